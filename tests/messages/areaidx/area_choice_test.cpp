/*
 * Checks which areas and groups a caller may enter, and how select_area, select_group and
 * set_start_areas move the session between them. Tests lay areas, rebuild the index, set the
 * caller's level and current area, and then compare three things: the returned number, the area
 * stored in the session and how often a prompt was shown. The return value alone is not enough,
 * since 0 can mean either that nothing changed or that area 0 was entered.
 */
#include "messages/areaidx/area_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "layouts/config.h"
#include "layouts/userrec.h"
#include "messages/areaidx/area_groups.h"
#include "session/prompts/paging.h"
#include "store/areaidx/area_index.h"
#include "tests/messages/areaidx/area_board.h"

namespace {

// Collecting the map into a set lets a failed comparison print the area numbers that differ.
std::set<int> open_areas(const AREAMAP& map)
{
    std::set<int> out;
    for (int n = 0; n < AREA_COUNT; ++n)
        if (map.open(n)) out.insert(n);
    return out;
}

std::set<int> allowed_groups(const GROUPMAP& map)
{
    std::set<int> out;
    for (int g = 0; g < GROUP_COUNT; ++g)
        if (map.has(g)) out.insert(g);
    return out;
}

// Who may see and enter what: callers by level and flags against areas
// guarded by levels, flags and both, in open and closed groups.
struct CALLER {
    const char* who;
    uint8_t level;
    bool flag3;
    std::set<int> in_main;   // areas open in group 0
    std::set<int> anywhere;  // areas open in every group they may use
    std::set<int> groups;    // groups they may use
};

// Level 60 passes S50, so it opens 2 and also 8, which asks for S50 or F3. Area 5 belongs to group
// 3 only, so it shows up in the second set and not in the first. Area 6 has no SACS of its own;
// group 7's S100 keeps it from everyone but level 120.
const CALLER CALLERS[] = {
    {"level 20", 20, false, {1}, {1, 5}, {0, 3}},
    {"level 60", 60, false, {1, 2, 8}, {1, 2, 5, 8}, {0, 3}},
    {"level 20, flag 3", 20, true, {1, 4, 8}, {1, 4, 5, 8}, {0, 3}},
    {"level 120", 120, false, {1, 2, 8}, {1, 2, 5, 6, 8}, {0, 3, 7}},
};

class AreaChoice : public AreaCall {
protected:
    void SetUp() override
    {
        AreaCall::SetUp();
        // Numbered prompts let shown() tell which prompt went out, whatever its usual wording.
        load_numbered_prompts();
    }

    void lay_table_areas()
    {
        groups(0, {{0, {"Main", ""}}, {3, {"Net", ""}}, {7, {"Staff", "S100"}}});
        msg_area(1, "Open");
        msg_area(2, "Level 50", "S50");
        msg_area(4, "Flag 3", "F3");
        msg_area(5, "Net open", "", {3});
        msg_area(6, "Staff room", "", {7});
        msg_area(8, "Level or flag", "S50|F3", {0, 3});
        rebuild_area_index(AREA_KIND_MSG);
    }

    // Puts the session back in group 0 and area 1 as well, so a move made by an earlier check does
    // not carry over. Flag 3 is the third bit, 0x04.
    void become(const CALLER& c)
    {
        state.session.user.online_sl = c.level;
        state.session.user.access_flags[0] = c.flag3 ? 0x04 : 0;
        state.session.msg_group = 0;
        state.session.msg_area = 1;
    }

    int shown(int prompt)
    {
        std::vector<int> s = shown_prompts();
        return static_cast<int>(std::count(s.begin(), s.end(), prompt));
    }
};

TEST_F(AreaChoice, CallersAgainstAreasAndGroups)
{
    lay_table_areas();
    for (const CALLER& c : CALLERS) {
        SCOPED_TRACE(c.who);
        become(c);
        AREAMAP map{};
        build_area_access_map(AREA_KIND_MSG, &map);
        EXPECT_EQ(open_areas(map), c.in_main);
        // Adding AREA_MAP_ALL_GROUPS to the kind widens the map from the current group to every
        // group the caller may use.
        build_area_access_map(AREA_KIND_MSG + AREA_MAP_ALL_GROUPS, &map);
        EXPECT_EQ(open_areas(map), c.anywhere);
        GROUPMAP gmap{};
        build_group_access_map(AREA_KIND_MSG, &gmap);
        EXPECT_EQ(allowed_groups(gmap), c.groups);

        // Entering each area of group 0 by number at a menu: the open ones
        // are entered, the others refused with "access denied".
        for (int area : {2, 4, 6, 8}) {
            // Needed on each pass, because a successful entry changes the current area that the
            // next refusal is checked against.
            become(c);
            forget_shown();
            bool may = c.in_main.count(area) != 0;
            // A negative number asks for that area directly. Level 20 asking for 2 gets -1, stays
            // in area 1 and sees one denial. Area 6 is refused even at level 120, since the
            // current group is 0.
            EXPECT_EQ(select_area(AREA_KIND_MSG, "", -area), may ? area : -1) << area;
            EXPECT_EQ(state.session.msg_area, may ? area : 1) << area;
            EXPECT_EQ(shown(PROMPT_ACCESS_DENIED), may ? 0 : 1) << area;
        }

        // The staff group: only who passes its SACS gets in, and lands in
        // its area.
        become(c);
        forget_shown();
        select_group(AREA_KIND_MSG, "/7");
        bool staff = c.groups.count(7) != 0;
        EXPECT_EQ(state.session.msg_group, staff ? 7 : 0);
        // Entering a group also changes the area: 6 is the one area in group 7. A refused caller
        // keeps both group 0 and area 1.
        EXPECT_EQ(state.session.msg_area, staff ? 6 : 1);
        EXPECT_EQ(shown(PROMPT_ACCESS_DENIED), staff ? 0 : 1);
    }
}

TEST_F(AreaChoice, NextAndPreviousWrapAroundTheOpenAreas)
{
    for (int16_t n : {2, 9, 14}) msg_area(n, "Open");
    msg_area(5, "Closed", "S255");
    rebuild_area_index(AREA_KIND_MSG);
    state.session.msg_area = 9;
    EXPECT_EQ(select_area(AREA_KIND_MSG, "next", 0), 14);
    EXPECT_EQ(state.session.msg_area, 14);
    // 14 is the highest open area, so next goes round to 2, and prev from 2 goes back to 14.
    EXPECT_EQ(select_area(AREA_KIND_MSG, "next", 0), 2);
    EXPECT_EQ(state.session.msg_area, 2);
    EXPECT_EQ(select_area(AREA_KIND_MSG, "prev", 0), 14);
    EXPECT_EQ(select_area(AREA_KIND_MSG, "prev", 0), 9);
}

TEST_F(AreaChoice, NextWithOneOpenAreaChangesNothing)
{
    msg_area(9, "Open");
    msg_area(10, "Closed", "S255");
    rebuild_area_index(AREA_KIND_MSG);
    state.session.msg_area = 9;
    // Here 0 says there was nowhere else to go, and the session stays in area 9.
    EXPECT_EQ(select_area(AREA_KIND_MSG, "next", 0), 0);
    EXPECT_EQ(state.session.msg_area, 9);
}

TEST_F(AreaChoice, TheMapFollowsAChangeOfSecurity)
{
    msg_area(1, "Open");
    msg_area(2, "Level 50", "S50");
    rebuild_area_index(AREA_KIND_MSG);
    state.session.msg_area = 1;
    EXPECT_EQ(select_area(AREA_KIND_MSG, "next", 0), 0);
    // Only the level changes between these calls and the index is not rebuilt, so the access map
    // has to be worked out again for the new level. The drop back to 20 checks that area 2 closes
    // again.
    state.session.user.online_sl = 60;
    EXPECT_EQ(select_area(AREA_KIND_MSG, "next", 0), 2);
    state.session.user.online_sl = 20;
    state.session.msg_area = 1;
    EXPECT_EQ(select_area(AREA_KIND_MSG, "next", 0), 0);
}

TEST_F(AreaChoice, NumbersOutsideTheAreasAreRefused)
{
    msg_area(0, "Zero");
    msg_area(1, "One");
    rebuild_area_index(AREA_KIND_MSG);
    state.session.msg_area = 1;
    EXPECT_EQ(select_area(AREA_KIND_MSG, "A=1500", 0), -1);
    EXPECT_EQ(select_area(AREA_KIND_MSG, "", -1500), -1);
    // 42 is within the range but no such area was laid, and it is refused just like 1500.
    EXPECT_EQ(select_area(AREA_KIND_MSG, "", -42), -1);
    EXPECT_EQ(state.session.msg_area, 1);
    // Area 0 cannot be asked for as a negative number, and a plain 0 with no command data brings
    // up the list, so -1000 stands for it.
    EXPECT_EQ(select_area(AREA_KIND_MSG, "", -1000), 0);
    EXPECT_EQ(state.session.msg_area, 0);
    EXPECT_EQ(select_area(AREA_KIND_MSG, "A=1", 0), 1);
    EXPECT_EQ(state.session.msg_area, 1);
}

TEST_F(AreaChoice, TheListOffersOnlyWhatTheCallerMayEnter)
{
    msg_area(1, "Open");
    msg_area(2, "Level 50", "S50");
    msg_area(3, "Also open");
    rebuild_area_index(AREA_KIND_MSG);
    state.session.msg_area = 1;
    // Area 2 exists but needs level 50, so typing its number is refused and the session stays in
    // area 1.
    type("2\r");
    EXPECT_EQ(select_area(AREA_KIND_MSG, "", 0), -1);
    EXPECT_EQ(state.session.msg_area, 1);
    // Two areas listed fill one row of two columns.
    EXPECT_EQ(shown(PROMPT_CHG_MSG_AREA_FORMAT), 1);
    EXPECT_EQ(shown(PROMPT_CHG_MSG_AREA_CHOICE), 1);
    type("3\r");
    EXPECT_EQ(select_area(AREA_KIND_MSG, "", 0), 3);
    EXPECT_EQ(state.session.msg_area, 3);
}

TEST_F(AreaChoice, TheSysopsFormsTakeTheNumberAsGivenWithinTheRange)
{
    msg_area(1, "Open");
    msg_area(2, "Level 50", "S50");
    rebuild_area_index(AREA_KIND_MSG);
    state.session.msg_area = 1;
    // 1500 is out of range, so the question is put a second time, which makes two prompts. Area 2
    // is then entered although its S50 would stop a level 20 caller: this form does not apply the
    // SACS.
    type("1500\r2\r");
    EXPECT_EQ(select_area(AREA_KIND_MSG, "ask", 0), 2);
    EXPECT_EQ(state.session.msg_area, 2);
    EXPECT_EQ(shown(PROMPT_CHANGE_MSG_REAL_AREA), 2);
}

TEST_F(AreaChoice, ADestinationAreaIsOnlyReturned)
{
    msg_area(1, "Open");
    msg_area(3, "Open too");
    rebuild_area_index(AREA_KIND_MSG);
    state.session.msg_area = 1;
    // The question mark shows the list and then the question again, hence two destination prompts
    // and one list header. The chosen area is returned while the session stays in area 1.
    type("?\r3\r");
    EXPECT_EQ(select_area(AREA_KIND_MSG, "/NP", 2), 3);
    EXPECT_EQ(state.session.msg_area, 1);
    EXPECT_EQ(shown(PROMPT_DESTINATION_AREA), 2);
    EXPECT_EQ(shown(PROMPT_CHG_MSG_AREA_HEADER), 1);
}

TEST_F(AreaChoice, ANumberTypedAtTheFullPageIsTheChoice)
{
    // Each row of the list its own line.
    std::string prompts = numbered_prompt_text({});
    std::string row = "[P" + std::to_string(PROMPT_CHG_MSG_AREA_FORMAT) + "]";
    // The hex escape ends before the n, which is not a hex digit, so this adds the byte 0x1C and a
    // letter n after the row's number.
    prompts.replace(prompts.find(row), row.size(), row + "\x1Cn");
    put("PROMPTS.NUM", prompts);
    // The changed text replaces the prompts that SetUp loaded, so it has to be loaded before the
    // list is shown.
    ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    for (int16_t n = 0; n < 80; ++n) msg_area(n, "Area");
    rebuild_area_index(AREA_KIND_MSG);
    // The list stops at a full page only for a user with the pause flag, and 80 one-line rows are
    // more than a page holds.
    state.session.user.flags |= USERF_PAUSE;
    reset_paging();
    state.session.msg_area = 1;
    type_when_waiting("17\r");
    EXPECT_EQ(select_area(AREA_KIND_MSG, "", 0), 17);
    EXPECT_EQ(state.session.msg_area, 17);
    // Zero choice prompts proves that 17 was taken at the page stop and not at the question after
    // the list.
    EXPECT_EQ(shown(PROMPT_CHG_MSG_AREA_CHOICE), 0);
}

TEST_F(AreaChoice, AMissingIndexOpensNothing)
{
    msg_area(1, "Open");
    AREAMAP map{};
    // The area is on the drive but rebuild_area_index was not called. Access then fails closed:
    // the call returns -1 and the map has no open area.
    EXPECT_EQ(build_area_access_map(AREA_KIND_MSG, &map), -1);
    EXPECT_TRUE(open_areas(map).empty());
    EXPECT_EQ(list_areas(AREA_KIND_MSG, nullptr, AREA_LIST_ONLY, nullptr, nullptr), -1);
    EXPECT_EQ(shown(PROMPT_READ_ERROR), 1);
}

TEST_F(AreaChoice, FileAreasChooseTheirOwnWay)
{
    file_area(0, "Files");
    file_area(3, "Closed files", "S255");
    file_area(4, "More files");
    rebuild_area_index(AREA_KIND_FILE);
    state.session.file_area = 0;
    // Next passes over area 3, which S255 closes. Message and file areas keep separate current
    // numbers, so msg_area is still 0 at the end.
    EXPECT_EQ(select_area(AREA_KIND_FILE, "next", 0), 4);
    EXPECT_EQ(state.session.file_area, 4);
    EXPECT_EQ(select_area(AREA_KIND_FILE, "", -3), -1);
    EXPECT_EQ(state.session.file_area, 4);
    EXPECT_EQ(state.session.msg_area, 0);
}

TEST_F(AreaChoice, StartAreasAtLogonSkipWhatCanNoLongerBeEntered)
{
    msg_area(1, "Open");
    msg_area(2, "Level 50", "S50");
    msg_area(3, "Open too");
    rebuild_area_index(AREA_KIND_MSG);
    file_area(4, "Files");
    file_area(6, "More files");
    rebuild_area_index(AREA_KIND_FILE);
    state.config.flags |= CFGF_SAVE_DEFAULT_AREAS;
    state.session.user.last_msg_area = 2;
    state.session.user.last_file_area = 1500;
    // The saved message area 2 needs level 50 and the saved file area 1500 is out of range, so
    // each falls back to its first open area, 1 and 4.
    set_start_areas(0x3);
    EXPECT_EQ(state.session.msg_area, 1);
    EXPECT_EQ(state.session.file_area, 4);
    state.session.user.last_msg_area = 3;
    state.session.user.last_file_area = 6;
    set_start_areas(0x3);
    EXPECT_EQ(state.session.msg_area, 3);
    EXPECT_EQ(state.session.file_area, 6);
    state.config.flags &= static_cast<uint16_t>(~CFGF_SAVE_DEFAULT_AREAS);
    // With the config flag off the saved area 3 is ignored and the start is area 1. The value 0x1
    // covers message areas only, so the file area stays at 6.
    set_start_areas(0x1);
    EXPECT_EQ(state.session.msg_area, 1);
    EXPECT_EQ(state.session.file_area, 6);
}

}  // namespace
