/*
 * Runs the statistics screens against a simulated caller and checks what that caller receives. The
 * fixture replaces selected prompts with tagged forms such as "<T:...>", so entries can pick the
 * values out of the received text without depending on layout. User and call logs are written as
 * raw record images to a temporary drive before a screen is called. Received text accumulates
 * through a test, so a second listing needs either forget_received or another tag.
 */
#include "session/statscreens/stat_screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layouts/prevcall.h"
#include "layouts/text_field.h"
#include "session/sacs/sacs.h"
#include "session/users/users.h"
#include "store/records/runstate.h"
#include "tests/support/session_call.h"

namespace {

constexpr int USER_BASE = 5000;

class StatScreens : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("statscreens");
        set_text_field(state.config.board_name, "BOARDNAME");
    }

    // The prompt file: the numbered prompts, with the lists' prompts showing
    // their values as "<a|b|c>".
    void load_list_prompts(const std::string& user_format = "<U:\x1cw>")
    {
        // The generated file shows prompt n as "[Pn]", which is the text the replacements below
        // look for.
        std::string text = numbered_prompt_text({});
        auto replace = [&](int n, const std::string& with) {
            std::string from = "[P" + std::to_string(n) + "]";
            size_t at = text.find(from);
            // A failed assertion returns from the lambda only; the remaining replacements still
            // run, with the failure recorded.
            ASSERT_NE(at, std::string::npos) << n;
            text.replace(at, from.size(), with);
        };
        replace(PROMPT_TOP_STATS_HDR, "<H:/DATA0|/DATA1>");
        replace(PROMPT_TOP_STATS_FMT, "<T:/DATA0|/DATA1|/DATA2>");
        replace(PROMPT_CALLS_TODAY_FMT, "<C:/DATA0|/DATA1|/DATA2|/DATA3|/DATA4|/DATA5>");
        // In the default format the code \x1c followed by w puts out the alias of the listed user.
        replace(PROMPT_USER_LIST_FORMAT, user_format);
        put("PROMPTS.NUM", text);
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    }

    // The other counters follow from posts, so one number fixes a record: 205 posts give 102
    // calls, 5 uploads and 2 downloads.
    static USERREC make_user(const std::string& alias, uint32_t posts, uint16_t flags = 0)
    {
        USERREC u{};
        set_text_field(u.alias, alias.c_str());
        set_text_field(u.real_name, ("Real " + alias).c_str());
        set_text_field(u.city, "Springfield");
        u.posts = posts;
        u.calls = posts / 2;
        u.uploads = static_cast<uint16_t>(posts % 100);
        u.downloads = static_cast<uint16_t>(posts % 7);
        u.flags = flags;
        return u;
    }

    // The file is a plain sequence of USERREC images in list order, so position in the vector is
    // position in the file. Any index of the previous user file has to be dropped once the bytes
    // change.
    void write_users(const std::vector<USERREC>& users)
    {
        std::string bytes;
        for (const USERREC& u : users) bytes.append(reinterpret_cast<const char*>(&u), sizeof u);
        put("USERREC", bytes);
        forget_user_index();
    }

    // A prepared user base: user i has (i * 7919) % 4999 posts, so values
    // spread without order; two pairs tie at the top, and the most active of
    // all is hidden.
    std::vector<USERREC> prepared_base()
    {
        std::vector<USERREC> users;
        for (int i = 0; i < USER_BASE; ++i) {
            char alias[36];
            std::snprintf(alias, sizeof alias, "User %04d", i);
            // 4999 is prime and does not divide 7919, so users 0 to 4998 receive each value from 0
            // to 4998 once, and user 4999 gets 0 again. User 1, for example, has 7919 - 4999 =
            // 2920 posts.
            users.push_back(make_user(alias, static_cast<uint32_t>((i * 7919) % 4999)));
        }
        users[100].posts = 90000;
        users[100].flags = USERF_HIDDEN;
        users[200].posts = 80000;
        users[4000].posts = 80000;  // ties with user 200, found later
        users[300].posts = 70000;
        users[3000].posts = 70000;
        users[50].posts = 75000;
        // With 75000 posts this user would stand between the two ties if deleted records were
        // counted.
        users[50].flags = USERF_DELETED;
        return users;
    }

    // The values between "<tag:" and ">" in what the caller saw.
    std::vector<std::string> entries(const std::string& tag)
    {
        std::vector<std::string> out;
        const std::string& seen = received();
        std::string open = "<" + tag + ":";
        // Moves on one character past each opening tag, so entries come out in the order received.
        for (size_t at = seen.find(open); at != std::string::npos; at = seen.find(open, at + 1)) {
            size_t end = seen.find('>', at);
            // An entry cut off before its ">" is dropped, which can happen when the carrier is
            // lost in the middle of a list.
            if (end == std::string::npos) break;
            out.push_back(seen.substr(at + open.size(), end - at - open.size()));
        }
        return out;
    }
};

TEST_F(StatScreens, TopPostersOfFiveThousandUsersInOrderWithTiesInFileOrder)
{
    load_list_prompts();
    write_users(prepared_base());
    // Kind 2 ranks by posts, and 5 is the number of rows wanted.
    top_users("2 5");
    EXPECT_EQ(entries("H"), std::vector<std::string>({"2|5"}));
    std::vector<std::string> top = entries("T");
    ASSERT_EQ(top.size(), 5u);
    // The third value carries the leader's alias on the first row and is empty on the rows after
    // it.
    EXPECT_EQ(top[0], "User 0200|80000|User 0200");
    EXPECT_EQ(top[1], "User 4000|80000|");
    EXPECT_EQ(top[2], "User 0300|70000|");
    EXPECT_EQ(top[3], "User 3000|70000|");
    // Then the largest value of the rest: 4998 posts.
    EXPECT_EQ(top[4].substr(top[4].find('|')), "|4998|");
}

TEST_F(StatScreens, TheCallersLiveRecordCountsAndAShortListHasNoEmptyRows)
{
    load_list_prompts();
    write_users({make_user("Ann", 5), make_user("Bob", 9), make_user("Hid", 99, USERF_HIDDEN)});
    // The file still says 5 for Ann. With the live 20 she passes Bob's 9; with the stored value
    // she would come second.
    state.session.user = make_user("Ann", 20);  // posted during this call
    // Asks for four rows when only two users qualify, and separates the numbers with a comma
    // instead of a blank.
    top_users("2,4");
    EXPECT_EQ(entries("T"), std::vector<std::string>({"Ann|20|Ann", "Bob|9|"}));
}

TEST_F(StatScreens, KindsOutsideTheTableAndBadCountsShowNothing)
{
    load_list_prompts();
    write_users({make_user("Ann", 5)});
    top_users("5 10");
    top_users("1 0");
    top_users("1 1001");
    // Checked before the next call, since entries reads everything received so far in the test.
    EXPECT_TRUE(entries("H").empty());
    // An empty argument falls back to kind 0 and ten rows.
    top_users("");
    EXPECT_EQ(entries("H"), std::vector<std::string>({"0|10"}));
    EXPECT_EQ(entries("T").size(), 1u) << "one user, one row";
}

// With room for three, the list goes from a to b a, then b a c; d equals the last value and finds
// no place. Then e enters at the top and pushes c out, leaving e b a.
TEST_F(StatScreens, TopListOrderKeepsEqualValuesInArrival)
{
    std::vector<TOPENTRY> list;
    insert_top_entry(list, 3, "a", 5);
    insert_top_entry(list, 3, "b", 7);
    insert_top_entry(list, 3, "c", 5);
    insert_top_entry(list, 3, "d", 5);
    insert_top_entry(list, 3, "e", 9);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].alias, "e");
    EXPECT_EQ(list[1].alias, "b");
    EXPECT_EQ(list[2].alias, "a");
}

TEST_F(StatScreens, TodaysCallersFromTheLogWithLocalCallsWithoutRate)
{
    load_list_prompts();
    PREVCALL a{}, b{};
    set_text_field(a.alias, "Ann");
    set_text_field(a.city_state, "Springfield, IL");
    // A stored node of 0 is listed as 1, while the 3 of the second record is listed unchanged.
    a.node = 0;
    a.rate = 33600;
    // START_TIME is 14:13:20, so 3600 and 3000 seconds earlier show as 13:13 and 13:23.
    a.logon_time = static_cast<uint32_t>(START_TIME - 3600);
    a.logoff_time = static_cast<uint32_t>(START_TIME - 3000);
    set_text_field(b.alias, "Bob");
    set_text_field(b.city_state, "Shelbyville, IL");
    b.node = 3;
    // The marker for a local call leaves the last value of the row empty instead of printing a
    // rate.
    b.rate = PREVCALL_RATE_LOCAL;
    b.logon_time = static_cast<uint32_t>(START_TIME - 600);
    b.logoff_time = static_cast<uint32_t>(START_TIME - 60);
    std::string bytes(reinterpret_cast<const char*>(&a), sizeof a);
    bytes.append(reinterpret_cast<const char*>(&b), sizeof b);
    put("prevcall.dat", bytes);
    list_calls_today();
    EXPECT_EQ(shown_prompts().front(), PROMPT_CALLS_TODAY_HDR);
    EXPECT_EQ(entries("C"), std::vector<std::string>(
                                {"Ann|Springfield, IL|13:13|13:23|1|33600", "Bob|Shelbyville, IL|14:03|14:12|3|"}));
}

TEST_F(StatScreens, WithoutPrevcallOnlyTheHeader)
{
    load_list_prompts();
    list_calls_today();
    EXPECT_EQ(shown_prompts(), std::vector<int>({PROMPT_CALLS_TODAY_HDR}));
}

TEST_F(StatScreens, UserListMatchesAnywhereWithoutWildcardsAndFromTheStartWithOne)
{
    load_list_prompts();
    write_users({make_user("John", 1), make_user("Majo", 2), make_user("Bob", 3),
                 make_user("jo hidden", 4, USERF_HIDDEN), make_user("Jolene", 5)});
    state.session.user = make_user("Caller", 1);
    // The answer is queued beforehand, because list_users does not return until its question has
    // been answered.
    type_when_waiting("jo\r");
    list_users(0);
    EXPECT_EQ(entries("U"), std::vector<std::string>({"John", "Majo", "Jolene"}));
    // The listing puts other users' records in session.user while it prints, so the caller's own
    // must be back afterwards and the borrowed flag cleared.
    EXPECT_STREQ(state.session.user.alias, "Caller");
    EXPECT_EQ(run_options().flags & OPTF_USER_BORROWED, 0);
    // Without this the second check would also find the three names of the first list.
    forget_received();
    type_when_waiting("jo*\r");
    list_users(0);
    EXPECT_EQ(entries("U"), std::vector<std::string>({"John", "Jolene"}));
}

TEST_F(StatScreens, ACarrierLossDuringTheUserListEndsTheCallWithTheCallersRecordBack)
{
    load_list_prompts();
    std::vector<USERREC> users;
    for (int i = 0; i < 200; ++i) users.push_back(make_user("Listed " + std::to_string(i), 1));
    write_users(users);
    state.session.user = make_user("Caller", 1);
    state.session.record_index = 0xFFFF;
    // The script answers the question with an empty line and drops the carrier once the fourth
    // user has arrived, well before the 200 are through.
    play("expect [P229]\nsend \r\nexpect <U:Listed 3>\ncarrier off\n");
    list_users(0);
    EXPECT_STREQ(state.session.user.alias, "Caller");
    EXPECT_EQ(run_options().flags & OPTF_USER_BORROWED, 0);
    EXPECT_NE(state.session.logged_off, 0);
    EXPECT_LT(entries("U").size(), 200u);
}

// Plain text is wrapped in stars to match anywhere, and text with a wildcard is kept as typed. At
// 34 letters the stars would make 36 characters, and the text is returned without them.
TEST_F(StatScreens, UserListPatterns)
{
    EXPECT_EQ(user_list_pattern(""), "*");
    EXPECT_EQ(user_list_pattern("jo"), "*jo*");
    EXPECT_EQ(user_list_pattern("j?n"), "j?n");
    EXPECT_EQ(user_list_pattern(std::string(34, 'a').c_str()), std::string(34, 'a'));
}

TEST_F(StatScreens, AliasesWithDisplayCodesPrintAsText)
{
    load_list_prompts();
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \x1c escape.
    write_users({make_user("Evil\x1c"
                           "b",
                           1),
                 make_user("Plain", 2)});
    type_when_waiting("\r");
    list_users(0);
    std::vector<std::string> listed = entries("U");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1], "Plain");
    EXPECT_EQ(listed[0].substr(0, 4), "Evil");
    // BOARDNAME is the board name set in SetUp; its absence shows that the code inside the alias
    // was not carried out as a display code.
    EXPECT_EQ(received().find("BOARDNAME"), std::string::npos);
    top_users("2 2");
    std::vector<std::string> top = entries("T");
    ASSERT_EQ(top.size(), 2u);
    // Plain leads with 2 posts against 1, so this row also shows that the ranking works past the
    // odd alias.
    EXPECT_EQ(top[0].substr(0, 4), "Plai");
}

// The span runs from Sunday 12:00:00 to Monday 14:13:20. Hours 12 and 13 are full on both days,
// 120 minutes; hour 14 has 60 + 13 = 73, with the 20 seconds dropped; hour 0 occurs once. Sunday
// gets 720 minutes and Monday 853.
TEST_F(StatScreens, UsageBucketsCountTheMinutesOfEachHourAndDay)
{
    uint32_t hours[24], days[7];
    // Mon 21 Sep 2026 14:13:20 UTC back to Sun 20 Sep 12:00:00.
    time_t start = START_TIME - (26 * 3600 + 13 * 60 + 20);
    usage_buckets(start, START_TIME, hours, days);
    EXPECT_EQ(hours[12], 120u);
    EXPECT_EQ(hours[13], 120u);
    EXPECT_EQ(hours[14], 73u);
    EXPECT_EQ(hours[0], 60u);
    EXPECT_EQ(days[0], 12u * 60);
    EXPECT_EQ(days[1], 14u * 60 + 13);
}

TEST_F(StatScreens, UsageGraphDrawsTheBusiestHourToTheTop)
{
    load_list_prompts();
    // A period of seven days gives each hour 7 * 60 = 420 possible minutes, so hour 20 stands at
    // 100 percent and hour 8, with 210, at 50.
    state.sysstat.stats_since = static_cast<int32_t>(START_TIME - 7 * 86400);
    state.sysstat.hour_minutes[20] = 7 * 60;  // every minute of 20:00
    state.sysstat.hour_minutes[8] = 7 * 30;
    state.sysstat.day_minutes[2] = 600;
    set_caller(TERM_ASCII);
    usage_graph();
    const std::string& seen = received();
    EXPECT_NE(seen.find("[P78]"), std::string::npos);
    EXPECT_NE(seen.find("[P79]"), std::string::npos);
    // The top row: level 100 with only the column of 20:00.
    std::string top_row = "100| " + std::string(20 * 3, ' ') + "** " + std::string(3 * 3, ' ');
    EXPECT_NE(seen.find(top_row), std::string::npos) << seen;
    EXPECT_NE(seen.find("Midnight"), std::string::npos);
    EXPECT_NE(seen.find(" Sun Mon Tue Wed Thu Fri Sat"), std::string::npos);
}

TEST_F(StatScreens, AnEmptyPeriodDrawsNoBars)
{
    load_list_prompts();
    // One day has passed but no minutes were counted, so every share is zero.
    state.sysstat.stats_since = static_cast<int32_t>(START_TIME - 86400);
    set_caller(TERM_ASCII);
    usage_graph();
    EXPECT_EQ(received().find("**"), std::string::npos);
}

}  // namespace
