// run_menu_command with the node program's table of commands: loop-level
// numbers, features called with the command's data, the help queue and
// flags, single-node refusals, and commands whose feature is not built yet.

#include <string>
#include <vector>

#include "session/providers/caller_extras.h"
#include "session/providers/program_runner.h"
#include "tests/session/menus/menu_call_fixture.h"

namespace {

class DispatchTest : public MenuCallTest {
protected:
    MENUCMD* list = nullptr;

    MENUCMD* cmd(uint16_t n, const char* data = nullptr)
    {
        free_menu_commands(list);
        list = nullptr;
        return append_menu_command(&list, n, "X", data, nullptr, nullptr);
    }

    void TearDown() override
    {
        free_menu_commands(list);
        MenuCallTest::TearDown();
    }

    // What the caller is told of a feature that is not built yet (on its
    // own lines).
    static std::string told(const char* feature)
    {
        return std::string("\r\n") + feature + " is not available yet.\r\n";
    }
    static std::string noted(const char* feature) { return std::string(feature) + " is not available yet"; }
};

TEST_F(DispatchTest, LoopNumbersComeBack)
{
    for (uint16_t n : {0, 2, 8, 20, 21, 22, 23, 24, 25, 26, 4, 7, 27, 99, 999})
        EXPECT_EQ(run_menu_command(cmd(n, "x"), 0), n) << n;
    EXPECT_EQ(run_menu_command(cmd(11), 0), 11) << "nothing queued";
}

TEST_F(DispatchTest, CommandWithoutDataGetsTheSharedEmptyString)
{
    MENUCMD* c = cmd(14);
    EXPECT_EQ(c->data, nullptr);
    EXPECT_EQ(run_menu_command(c, 0), DISPATCH_DONE);
    ASSERT_NE(c->data, nullptr);
    EXPECT_STREQ(c->data, "");
    EXPECT_EQ(c->data_len, 0);
}

TEST_F(DispatchTest, LogTextAndPrintText)
{
    EXPECT_EQ(run_menu_command(cmd(14, "hello log"), 0), DISPATCH_DONE);
    EXPECT_EQ(logged(), (std::vector<std::string>{"hello log"}));
    EXPECT_EQ(run_menu_command(cmd(36, "printed text"), 0), DISPATCH_DONE);
    EXPECT_NE(sent().find("printed text"), std::string::npos);
}

TEST_F(DispatchTest, MultinodeCommandsOnASingleNodeSystemDoNothing)
{
    state.node_number = 0;
    EXPECT_EQ(run_menu_command(cmd(CMD_JOIN_ROOM), 0), DISPATCH_SINGLE_NODE);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(read_file("log.asc").find("not available"), std::string::npos);
    state.node_number = 3;
    type_when_waiting("\r");
    EXPECT_EQ(run_menu_command(cmd(CMD_JOIN_ROOM), 0), DISPATCH_DONE);
    EXPECT_NE(sent().find("Enter number:"), std::string::npos);
}

TEST_F(DispatchTest, AFeatureNotBuiltTellsTheCallerAndLogsOnce)
{
    // A table of the test's own: the program's rows get their features as
    // they are built.
    static const MENUCOMMAND TABLE[] = {{CMD_UPLOAD, CMD_UPLOAD, "Uploading files", FEATURE_NOT_BUILT}};
    install_menu_commands(TABLE);
    EXPECT_EQ(run_menu_command(cmd(CMD_UPLOAD), 0), DISPATCH_DONE);
    EXPECT_EQ(sent(), told("Uploading files"));
    EXPECT_EQ(logged(), (std::vector<std::string>{noted("Uploading files")}));
}

TEST_F(DispatchTest, ViewingAProgramsOutputNeedsTheProgramRunner)
{
    // A built command whose outside program cannot be run: the runner says
    // so, and no captured output is left behind.
    install_program_runner(PROGRAMRUNNER_NOT_BUILT);
    EXPECT_EQ(run_menu_command(cmd(CMD_VIEW_FILE, "dir"), 0), DISPATCH_DONE);
    EXPECT_NE(sent().find(told("Running outside programs")), std::string::npos);
    EXPECT_EQ(logged(), (std::vector<std::string>{noted("Running outside programs")}));
    EXPECT_FALSE(exists("view.asc"));
}

TEST_F(DispatchTest, ViewingAProgramsOutputShowsWhatItWrote)
{
    EXPECT_EQ(run_menu_command(cmd(CMD_VIEW_FILE, "echo written-by-the-program"), 0), DISPATCH_DONE);
    EXPECT_NE(sent().find("written-by-the-program"), std::string::npos);
    EXPECT_FALSE(exists("view.asc"));
}

TEST_F(DispatchTest, EveryRowWithoutAFeatureIsDoneAfterItsNotice)
{
    // Nothing in the table falls through silently: each row without a
    // feature answers DISPATCH_DONE after one line to the caller and one to
    // the caller log.
    size_t count = 0;
    const MENUCOMMAND* table = menu_command_table(&count);
    ASSERT_GT(count, 0u);
    size_t unbuilt = 0;
    for (size_t i = 0; i < count; ++i) {
        if (table[i].feature != FEATURE_NOT_BUILT) continue;
        ++unbuilt;
        EXPECT_EQ(run_menu_command(cmd(table[i].first), 0), DISPATCH_DONE) << table[i].first;
        EXPECT_EQ(sent(), told(table[i].name)) << table[i].first;
        ASSERT_EQ(logged().size(), unbuilt) << table[i].first;
        EXPECT_EQ(logged().back(), noted(table[i].name));
    }
    // The program's table may have none left; the notice itself is shown
    // by AFeatureNotBuiltTellsTheCallerAndLogsOnce on a table of its own.
}

TEST_F(DispatchTest, NumbersWithoutARowGoBackToTheLoop)
{
    for (uint16_t n : {2, 21, 22, 23, 24, 25, 26, 4, 7, 27, 99, 999}) {
        EXPECT_EQ(find_menu_command(n), nullptr) << n;
        EXPECT_EQ(run_menu_command(cmd(n, "x"), 0), n) << n;
    }
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(logged(), std::vector<std::string>{});
}

// The dispatcher itself on a table of the test's own: a feature gets the
// command record with its data, and the number of a feature that answers
// FEATURE_TO_LOOP goes back to the loop.
TEST_F(DispatchTest, TheInstalledTableIsWhatRuns)
{
    static std::string got;
    static uint16_t number = 0;
    got.clear();
    static const MENUCOMMAND TABLE[] = {
        {CMD_READ_MESSAGES, CMD_READ_MESSAGES, "Reading messages",
         [](MENUCMD* c) {
             got = c->data;
             number = c->command;
             return FEATURE_DONE;
         }},
        {CMD_BBS_LIST, CMD_BBS_ADD, "The BBS list",
         [](MENUCMD* c) {
             number = c->command;
             return FEATURE_TO_LOOP;
         }},
    };
    install_menu_commands(TABLE);
    EXPECT_EQ(run_menu_command(cmd(CMD_READ_MESSAGES, "/A=3"), 0), DISPATCH_DONE);
    EXPECT_EQ(got, "/A=3");
    EXPECT_EQ(number, CMD_READ_MESSAGES);
    EXPECT_EQ(run_menu_command(cmd(CMD_BBS_BROWSE), 0), CMD_BBS_BROWSE);
    EXPECT_EQ(number, CMD_BBS_BROWSE);
    EXPECT_EQ(run_menu_command(cmd(CMD_LOG_TEXT, "not in this table"), 0), CMD_LOG_TEXT);
    EXPECT_EQ(logged(), std::vector<std::string>{});
}

TEST_F(DispatchTest, QuitAfterCallSetsClearsAndToggles)
{
    EXPECT_EQ(run_menu_command(cmd(550, "1"), 0), DISPATCH_DONE);
    EXPECT_TRUE(state.session.mode & MODE_QUIT_AFTER_CALL);
    run_menu_command(cmd(550, "0"), 0);
    EXPECT_FALSE(state.session.mode & MODE_QUIT_AFTER_CALL);
    run_menu_command(cmd(550, "5"), 0);
    EXPECT_TRUE(state.session.mode & MODE_QUIT_AFTER_CALL);
    run_menu_command(cmd(550), 0);
    EXPECT_FALSE(state.session.mode & MODE_QUIT_AFTER_CALL);
}

TEST_F(DispatchTest, UserSettingCommandsPassTheirNumber)
{
    static int setting;
    static std::string spec;
    setting = -1;
    spec.clear();
    CALLEREXTRAS extras = caller_extras();
    extras.change_user_setting = [](const char* s, uint16_t n) -> int16_t {
        spec = s;
        setting = n;
        return 0;
    };
    install_caller_extras(extras);
    EXPECT_EQ(run_menu_command(cmd(312, "/X"), 0), DISPATCH_DONE);
    EXPECT_EQ(setting, 12);
    EXPECT_EQ(spec, "/X");
}

TEST_F(DispatchTest, ChatAvailabilitySteps)
{
    state.sysstat.chat_avail = 0;
    run_menu_command(cmd(39, "2"), 0);
    EXPECT_EQ(state.sysstat.chat_avail & 3, 2);
    run_menu_command(cmd(39), 0);
    EXPECT_EQ(state.sysstat.chat_avail & 3, 0);
    run_menu_command(cmd(39, "x"), 0);
    EXPECT_EQ(state.sysstat.chat_avail & 3, 1);
    EXPECT_NE(sent().find("Sysop chat available is now "), std::string::npos);
}

TEST_F(DispatchTest, HelpFlagsFollowTheCallersChoices)
{
    write_file("H.ASC", "help text\r\n");
    run_menu_command(cmd(9, "h"), 1);
    EXPECT_EQ(help_queue_length(), 1);
    EXPECT_EQ(run_menu_command(cmd(10), 1), DISPATCH_DONE);
    EXPECT_TRUE(help_shown());
    EXPECT_TRUE(help_taken());
    EXPECT_NE(sent().find("help text"), std::string::npos);
    // Shown: a second automatic show-once shows nothing.
    run_menu_command(cmd(10), 1);
    EXPECT_EQ(sent().find("help text"), std::string::npos);
    // A command the caller chooses clears shown; an automatic one does not.
    run_menu_command(cmd(14, "auto"), 1);
    EXPECT_TRUE(help_shown());
    run_menu_command(cmd(14, "chosen"), 0);
    EXPECT_FALSE(help_shown());
    // Queued and taken: a further 9 adds nothing.
    run_menu_command(cmd(9, "other"), 1);
    EXPECT_EQ(help_queue_length(), 1);
    // An expert never sees show-once, always show.
    state.session.user.flags |= USERF_EXPERT;
    run_menu_command(cmd(10), 1);
    EXPECT_EQ(sent().find("help text"), std::string::npos);
    EXPECT_EQ(run_menu_command(cmd(11), 0), DISPATCH_DONE);
    EXPECT_NE(sent().find("help text"), std::string::npos);
}

TEST_F(DispatchTest, SetColorIgnoresTextWithoutANumber)
{
    state.config.colors[5] = 0x0E;
    EXPECT_EQ(run_menu_command(cmd(35, "5"), 0), DISPATCH_DONE);
    std::string out = sent();
    EXPECT_NE(out, "") << "colour 5 sent";
    EXPECT_EQ(run_menu_command(cmd(35, "yellow"), 0), DISPATCH_DONE);
    EXPECT_EQ(sent(), "");
}

}  // namespace
