/*
 * Moves a caller between area groups and checks the group and area left in the session, the
 * prompts shown and the group names returned. select_group takes a word such as "next", a number
 * after a slash, or an empty string, in which case it reads the typed answer. A change of group
 * also moves the caller to an area inside it, so tests set msg_group and msg_area as a pair. The
 * last test covers the group check made at logon.
 */
#include "messages/areaidx/area_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "messages/areaidx/area_choice.h"
#include "tests/messages/areaidx/area_board.h"

namespace {

class AreaGroups : public AreaCall {
protected:
    void SetUp() override
    {
        AreaCall::SetUp();
        load_numbered_prompts();
    }
    // Lays groups 0, 3 and 7 with one open area each. Area 1 names no group and is found under
    // group 0. An empty name0 leaves group 0 unnamed.
    void lay_three_groups(const char* name0 = "Main")
    {
        groups(0, {{0, {name0, ""}}, {3, {"Three", ""}}, {7, {"Seven", ""}}});
        msg_area(1, "Main area");
        msg_area(3, "Area of three", "", {3});
        msg_area(7, "Area of seven", "", {7});
        rebuild_area_index(AREA_KIND_MSG);
    }
    int shown(int prompt)
    {
        std::vector<int> s = shown_prompts();
        return static_cast<int>(std::count(s.begin(), s.end(), prompt));
    }
};

TEST_F(AreaGroups, NextAndPreviousWrap)
{
    lay_three_groups();
    state.session.msg_group = 3;
    state.session.msg_area = 3;
    // Next goes from 3 straight to 7, as 4 to 6 are not in the file; from 7 it wraps to 0, and
    // prev from 0 wraps back to 7. The word is matched in either case.
    select_group(AREA_KIND_MSG, "next");
    EXPECT_EQ(state.session.msg_group, 7);
    EXPECT_EQ(state.session.msg_area, 7);
    select_group(AREA_KIND_MSG, "NEXT");
    EXPECT_EQ(state.session.msg_group, 0);
    EXPECT_EQ(state.session.msg_area, 1);
    select_group(AREA_KIND_MSG, "prev");
    EXPECT_EQ(state.session.msg_group, 7);
}

TEST_F(AreaGroups, AnUnnamedGroupZeroIsReachedOnlyByNext)
{
    lay_three_groups("");
    state.session.msg_group = 7;
    state.session.msg_area = 7;
    select_group(AREA_KIND_MSG, "next");
    EXPECT_EQ(state.session.msg_group, 0);
    // The step above left the caller in group 0, so the session is put back in group 3; staying
    // there then proves the refusal.
    state.session.msg_group = 3;
    state.session.msg_area = 3;
    forget_shown();
    select_group(AREA_KIND_MSG, "/0");
    EXPECT_EQ(state.session.msg_group, 3);
    EXPECT_EQ(shown(PROMPT_ACCESS_DENIED), 1);
    type("0\r");
    select_group(AREA_KIND_MSG, "");
    EXPECT_EQ(state.session.msg_group, 3);
}

TEST_F(AreaGroups, AGroupWithNoOpenAreaIsRefused)
{
    groups(0, {{0, {"Main", ""}}, {4, {"Closed inside", ""}}});
    msg_area(1, "Main area");
    // Group 4 itself has no access condition. It is refused because its one area is closed to the
    // caller.
    msg_area(4, "Closed", "S255", {4});
    rebuild_area_index(AREA_KIND_MSG);
    state.session.msg_area = 1;
    type("4\r");
    select_group(AREA_KIND_MSG, "");
    EXPECT_EQ(state.session.msg_group, 0);
    EXPECT_EQ(state.session.msg_area, 1);
    EXPECT_EQ(shown(PROMPT_ACCESS_DENIED), 1);
    EXPECT_EQ(shown(PROMPT_LIST_GROUPS_HDR), 1);
}

TEST_F(AreaGroups, WithoutAGroupFileThereIsOnlyGroupZero)
{
    msg_area(1, "Main area");
    rebuild_area_index(AREA_KIND_MSG);
    // Group 5 does not exist here, so next has to bring a stale group number back to 0.
    state.session.msg_group = 5;
    select_group(AREA_KIND_MSG, "next");
    EXPECT_EQ(state.session.msg_group, 0);
    GROUPMAP map{};
    build_group_access_map(AREA_KIND_MSG, &map);
    EXPECT_TRUE(map.has(0));
    EXPECT_TRUE(map.has(255));
    // The buffer starts non-empty, so the empty result proves that the function wrote to it.
    char name[32] = "x";
    get_group_name(AREA_KIND_MSG, name, sizeof name);
    EXPECT_STREQ(name, "");
}

TEST_F(AreaGroups, TheGroupNameIsTheCurrentGroups)
{
    lay_three_groups();
    state.session.msg_group = 3;
    char name[32] = "";
    get_group_name(AREA_KIND_MSG, name, sizeof name);
    EXPECT_STREQ(name, "Three");
    // The buffer still holds "Three" from the message group. No file groups were laid, so it must
    // be overwritten with an empty name.
    get_group_name(AREA_KIND_FILE, name, sizeof name);
    EXPECT_STREQ(name, "");
}

TEST_F(AreaGroups, ACallerWhoMayUseNoGroupIsRefusedAtLogon)
{
    // The only file group asks for S200, which this caller does not meet, so no group is left to
    // start in.
    groups(1, {{2, {"Staff", "S200"}}});
    EXPECT_EQ(set_start_group(AREA_KIND_FILE), -1);
    EXPECT_EQ(shown(PROMPT_ACCESS_DENIED), 1);
    std::vector<std::string> log = caller_log();
    EXPECT_NE(
        std::find_if(log.begin(), log.end(),
                     [](const std::string& l) { return l.find("can't access any file groups") != std::string::npos; }),
        log.end());
}

}  // namespace
