// The front-end mailer hand-off with a stand-in mailer program run through
// the node's own program runner: each errorlevel of mailer.ctl and what it
// comes to, the mailer's hours and mailer.ctl's bad lines.
#include <gtest/gtest.h>

#include <string>

#include "layouts/session.h"
#include "session/events/mailer.h"
#include "tests/session/events/events_board.h"
#include "tests/support/short_program_name.h"

namespace {

const std::string MAILER_BINARY = VL_BINARY_DIR "/bin/vl_standin_mailer";

class Mailer : public EventsBoard {
protected:
    void SetUp() override
    {
        EventsBoard::SetUp();
        // The same two directories are named twice: made here by their host paths, and given to
        // the node below as DOS paths on the test's drive.
        ASSERT_EQ(mkdir((root + "/TEMP").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/NODES").c_str(), 0700), 0);
        set_text_field(state.config.temp_dir, "C:\\TEMP\\");
        set_text_field(state.config.node_dir, "C:\\NODES\\");
        // The mark looked for in a connect line: "38400/ARQ/V42" holds it and "19200" does not.
        set_text_field(state.config.arq_string, "/ARQ");
        state.session.user.flags = USERF_GUEST;
        watch_providers();
        mailer = short_program_name(root, "mailer", MAILER_BINARY);
        ASSERT_NE(mailer, "");
    }

    // The stand-in under a short name in the test's tree: a program's path
    // holds 127 characters.
    std::string mailer;

    // mailer.ctl (name: its file name) running the stand-in with the list
    // of errorlevels, then the lines.
    void write_ctl(const std::string& lines, const std::string& name = "mailer.ctl")
    {
        put(name, mailer + " " + root + "/levels\r\n" + lines);
    }

    // One hand-off whose mailer ends with the errorlevel.
    int hand_off(int level, int32_t* start = nullptr)
    {
        // Rewritten for each hand-off, while levels.log grows, so one test can check the whole row
        // of runs at its end.
        put("levels", std::to_string(level) + "\n");
        int32_t ignored = 0;
        // The start time is set aside in a local when the test has no use for it.
        return run_mailer(start ? start : &ignored);
    }

    std::string runs() const { return file("levels.log"); }
};

// Level 7 is missing on purpose, 8 stands twice so that a bad first line can be followed by a good
// one, and 9 has a rate that equals one of the result codes.
const char TABLE[] = "1 quit\r\n"
                     "2 events\r\n"
                     "3 local\r\n"
                     "4 disable\r\n"
                     "5 connect 19200\r\n"
                     "6 CONNECT 38400/ARQ/V42\r\n"
                     "8 fetch the mail\r\n"
                     "8 quit\r\n"
                     "9 connect 3\r\n"
                     "10 connect\r\n"
                     "11\r\n"
                     "12 Local\r\n";

TEST_F(Mailer, WithoutMailerCtlThereIsNoMailer)
{
    int32_t start = 0;
    EXPECT_EQ(run_mailer(&start), MAILER_NONE);
}

// Levels 11 and 7 differ: a line with no action hangs up, while a level without a line goes on to
// the events.
TEST_F(Mailer, EachErrorlevelOfTheTable)
{
    write_ctl(TABLE);
    EXPECT_EQ(hand_off(1), MAILER_QUIT);
    EXPECT_EQ(hand_off(2), MAILER_EVENTS);
    EXPECT_EQ(hand_off(3), MAILER_LOCAL);
    EXPECT_EQ(hand_off(4), MAILER_DISABLE);
    EXPECT_EQ(hand_off(12), MAILER_LOCAL) << "keywords in any case";
    EXPECT_EQ(hand_off(11), MAILER_HANG_UP) << "a line without an action";
    EXPECT_EQ(hand_off(7), MAILER_EVENTS) << "a level no line names";
    // One line for each hand-off, in order, shows that the mailer ran once each time, also for the
    // level the table does not have.
    EXPECT_EQ(runs(), "ran 1\nran 2\nran 3\nran 4\nran 12\nran 11\nran 7\n");
}

// A rate comes back through the same int as the MAILER_ codes, so 19200 is itself the result.
TEST_F(Mailer, AConnectGivesTheCallersRate)
{
    write_ctl(TABLE);
    EXPECT_EQ(hand_off(5), 19200);
    // Checked before level 6 sets the bit, so it shows that a bare rate leaves the bit alone.
    EXPECT_EQ(state.session.mode2 & MODE2_ARQ, 0);
    EXPECT_EQ(hand_off(6), 38400);
    EXPECT_NE(state.session.mode2 & MODE2_ARQ, 0) << "the error-correction text after the rate";
}

TEST_F(Mailer, BadActionsAreLoggedAndSkipped)
{
    write_ctl(TABLE);
    EXPECT_EQ(hand_off(8), MAILER_QUIT) << "the unknown action is skipped, the next line for 8 counts";
    EXPECT_NE(error_log().find("unknown action \"fetch the mail\""), std::string::npos) << error_log();
    EXPECT_EQ(hand_off(9), MAILER_EVENTS) << "rate 3 would read as local";
    EXPECT_EQ(hand_off(10), MAILER_EVENTS) << "no rate";
    EXPECT_NE(error_log().find("no usable rate"), std::string::npos) << error_log();
    EXPECT_TRUE(seen_calls.empty()) << "nothing was run for them";
}

TEST_F(Mailer, ACommandLongerThanALineIsNotRunCutShort)
{
    // The 300 filler characters alone pass the limit of 255. The good "1 quit" line is there so
    // that MAILER_NONE can only come from the command.
    put("mailer.ctl", mailer + " " + root + "/levels " + std::string(300, 'x') + "\r\n1 quit\r\n");
    EXPECT_EQ(hand_off(1), MAILER_NONE);
    EXPECT_EQ(runs(), "") << "nothing ran";
    EXPECT_NE(error_log().find("longer than 255 characters; not run"), std::string::npos) << error_log();
}

TEST_F(Mailer, ALineLongerThanALineIsSkippedWhole)
{
    // Cut at 255 characters, its end would read as a line "1 quit".
    write_ctl("2 " + std::string(253, 'x') + "1 quit\r\n2 local\r\n");
    // The long line is 2 + 253 = 255 characters before its "1 quit". If the rest were read as a
    // line of its own, this would be MAILER_QUIT.
    EXPECT_EQ(hand_off(1), MAILER_EVENTS) << "no line names 1";
    EXPECT_NE(error_log().find("longer than 255 characters is skipped"), std::string::npos) << error_log();
    EXPECT_EQ(hand_off(2), MAILER_LOCAL) << "the next line for 2 counts";
    // 255 characters and the DOS line end still make one line.
    write_ctl("3 local" + std::string(248, ' ') + "\r\n");
    // "3 local" is 7 characters and 248 blanks make it 255. The line end does not count towards
    // the limit, and the blanks do not spoil the keyword.
    EXPECT_EQ(hand_off(3), MAILER_LOCAL);
}

// The import's command gets a file of its own, tosser, so its log is kept apart from the mailer's
// levels.log. After the import the call ends in a hang-up.
TEST_F(Mailer, ImportRunsItsCommandThenTheImport)
{
    write_ctl("7 import " + mailer + " " + root + "/tosser 0\r\n");
    put("tosser", "");
    EXPECT_EQ(hand_off(7), MAILER_HANG_UP);
    EXPECT_EQ(file("tosser.log"), "ran 0\n");
    EXPECT_EQ(seen_calls, std::vector<std::string>{"import"});
}

// Two ways to have no mailer: a path with no program behind it, and an empty first line. The "1
// quit" line must not be acted on in either.
TEST_F(Mailer, AMailerThatDoesNotStart)
{
    put("mailer.ctl", "C:\\NOWHERE\\MAILER\r\n1 quit\r\n");
    int32_t start = 0;
    EXPECT_EQ(run_mailer(&start), MAILER_NONE);
    put("mailer.ctl", "\r\n1 quit\r\n");
    EXPECT_EQ(run_mailer(&start), MAILER_NONE);
}

TEST_F(Mailer, HoursPastMidnight)
{
    // The start is later than the end, so the window runs over midnight: 23:30 and 06:00 are
    // inside, 12:00 is outside.
    write_ctl("hours 22:00-06:00\r\n1 quit\r\n");
    set_now(at(2027, 1, 6, 23, 30));
    EXPECT_EQ(hand_off(1), MAILER_QUIT);
    set_now(at(2027, 1, 7, 6, 0, 30));
    EXPECT_EQ(hand_off(1), MAILER_QUIT) << "through the end minute";
    set_now(at(2027, 1, 7, 12, 0));
    int32_t start = 0;
    EXPECT_EQ(hand_off(1, &start), MAILER_OUT_OF_HOURS);
    // Out of hours, the start comes back as the next opening: from noon on the 7th that is 22:00
    // the same day.
    EXPECT_EQ(start, int32_t(at(2027, 1, 7, 22, 0)));
    set_now(at(2027, 1, 7, 22, 1));
    // At 22:01 the second window is open and the first is shut, so a result other than out of
    // hours would mean the second line was used.
    write_ctl("hours 08:00-09:00\r\nhours 22:00-23:00\r\n1 quit\r\n");
    EXPECT_EQ(hand_off(1, &start), MAILER_OUT_OF_HOURS) << "only the first hours line counts";
    EXPECT_EQ(start, int32_t(at(2027, 1, 8, 8, 0))) << "tomorrow's start";
    // Four hand-offs and two runs: out of hours the mailer is not started at all.
    EXPECT_EQ(runs(), "ran 1\nran 1\n");
}

TEST_F(Mailer, HoursThatAreNoTimesOfDayAreSkipped)
{
    write_ctl("hours 25:00-06:00\r\n1 quit\r\n");
    // Noon lies outside a window that ends at 06:00, so MAILER_QUIT shows that the bad line sets
    // no limit.
    set_now(at(2027, 1, 7, 12, 0));
    EXPECT_EQ(hand_off(1), MAILER_QUIT);
    EXPECT_NE(error_log().find("hours"), std::string::npos);
}

TEST_F(Mailer, EachNodeHasItsOwnFile)
{
    state.node_number = 4;
    write_ctl("1 quit\r\n", "mailer.4");
    EXPECT_EQ(hand_off(1), MAILER_QUIT);
    state.node_number = 1;
    // The mailer.4 written before still says quit for level 1, so MAILER_DISABLE can only come
    // from mailer.ctl.
    write_ctl("1 disable\r\n");
    EXPECT_EQ(hand_off(1), MAILER_DISABLE);
}

// The comparison is by whole minutes: at 12:00:40 the answer for 12:00 is today's 12:00:00, 40
// seconds ago, while 11:59 has passed and moves to the next day.
TEST_F(Mailer, NextTimeOfDay)
{
    set_now(at(2027, 1, 7, 12, 0, 40));
    EXPECT_EQ(next_time_of_day(12, 0), at(2027, 1, 7, 12, 0)) << "the current minute is today";
    EXPECT_EQ(next_time_of_day(13, 5), at(2027, 1, 7, 13, 5));
    EXPECT_EQ(next_time_of_day(11, 59), at(2027, 1, 8, 11, 59));
}

}  // namespace
