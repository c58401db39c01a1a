// run_menu_command: loop-level numbers, features called with the command's
// data, the help queue and flags, single-node refusals, and commands whose
// feature is not built yet.

#include <string>
#include <vector>

#include "extras/settings/user_settings.h"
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
        install_change_user_setting(nullptr);
        MenuCallTest::TearDown();
    }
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
    EXPECT_EQ(run_menu_command(cmd(704), 0), DISPATCH_SINGLE_NODE);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(read_file("log.asc").find("not available"), std::string::npos);
    state.node_number = 3;
    EXPECT_EQ(run_menu_command(cmd(704), 0), DISPATCH_DONE);
    EXPECT_NE(read_file("log.asc").find("Menu command 704 (join a chat room) is not available yet"), std::string::npos);
}

TEST_F(DispatchTest, PendingFeaturesLogOnceAndRunWhenInstalled)
{
    EXPECT_EQ(run_menu_command(cmd(102, "/A"), 0), DISPATCH_DONE);
    EXPECT_EQ(logged(), (std::vector<std::string>{"Menu command 102 (read messages) is not available yet"}));
    static std::string got;
    got.clear();
    ASSERT_EQ(install_menu_feature(102, [](const char* data) { got = data; }), 0);
    EXPECT_EQ(run_menu_command(cmd(102, "/A=3"), 0), DISPATCH_DONE);
    EXPECT_EQ(got, "/A=3");
    EXPECT_EQ(logged().size(), 1u);
    EXPECT_EQ(install_menu_feature(14, [](const char*) {}), -1) << "a built command";
    EXPECT_EQ(install_menu_feature(102, nullptr), 0);
    EXPECT_STREQ(pending_feature_name(501), "run a door");
    EXPECT_EQ(pending_feature_name(30), nullptr);
}

TEST_F(DispatchTest, EveryNumberOfTheTableIsHandledOrNamedAsPending)
{
    // Built features answer DISPATCH_DONE; pending ones do too, after their
    // log line; nothing in the table falls through silently.
    const uint16_t numbers[] = {6,   15,  16,  17,  40,  44,  45,  46,  48,  100, 101, 102, 103, 105, 106, 107,
                                108, 109, 140, 414, 500, 501, 502, 700, 701, 702, 703, 706, 707, 708, 1000};
    for (uint16_t n : numbers) {
        EXPECT_NE(pending_feature_name(n), nullptr) << n;
        EXPECT_EQ(run_menu_command(cmd(n), 0), DISPATCH_DONE) << n;
    }
    EXPECT_EQ(logged().size(), sizeof numbers / sizeof numbers[0]);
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
    static int setting = -1;
    static std::string spec;
    install_change_user_setting([](const char* s, uint16_t n) -> int16_t {
        spec = s;
        setting = n;
        return 0;
    });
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
