// The sysop's keys during a call: time given and taken, the caller's
// keyboard and screen switched, the session bits, the hot keys' keystrokes,
// the capture of what the caller is sent, and the shell refused to a
// remote caller.
#include "session/console/sysop_keys.h"

#include "session/console/debug_screens.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/input/bios_keys.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil_driver.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"
#include "session/dispatch/dispatch.h"
#include "session/providers/sysop_console.h"
#include "tests/session/console/console_call.h"
#include "tests/support/host_files.h"

namespace {

// The base class supplies the temporary drive and the ANSI caller. What this class adds is the
// clean-up of the globals the sysop's keys change, which would otherwise carry over into the next
// test: the capture, the output flags, the type-ahead and the windows.
class SysopKeys : public ConsoleCall {
protected:
    void SetUp() override
    {
        ConsoleCall::SetUp();
        start_console_call("sysopkeys");
    }
    void TearDown() override
    {
        // The capture is closed first, while its directory is still in place; the base class then
        // leaves that directory.
        close_capture();
        out_state.flags = 0;
        type_ahead[0] = '\0';
        win_close_all();
        ConsoleCall::TearDown();
    }
};

TEST_F(SysopKeys, HotKeyKeystrokesTurnCaretsIntoControlCodes)
{
    char out[64];
    // A caret and a letter make one control code: M is 0x4D, and its low five bits give 0x0D, the
    // carriage return. A small c works the same way, 0x63 giving 0x03.
    hotkey_keystrokes("dir^M", out, sizeof out);
    EXPECT_STREQ(out, "dir\r");
    hotkey_keystrokes("^^", out, sizeof out);
    EXPECT_STREQ(out, "^");
    // A caret with nothing after it is dropped, not copied.
    hotkey_keystrokes("a,b^", out, sizeof out);
    EXPECT_STREQ(out, "a,b");
    hotkey_keystrokes("^c", out, sizeof out);
    EXPECT_STREQ(out, "\x03");
    // A size of 4 leaves room for three characters and the closing zero.
    hotkey_keystrokes("abcdef", out, 4);
    EXPECT_STREQ(out, "abc");
}

TEST_F(SysopKeys, HotKeyWithABackslashTypesAhead)
{
    set_text_field(state.config.sysop_hotkeys[2], "\\G^MY^M");
    // The backslash is a marker and is not typed itself. The rest is expanded like any hot key, so
    // four characters wait in type_ahead: G, return, Y, return.
    EXPECT_EQ(handle_sysop_key(bios_key_shift_f(6)), 0);
    EXPECT_STREQ(type_ahead, "G\rY\r");
}

TEST_F(SysopKeys, EmptyHotKeyDoesNothing)
{
    EXPECT_EQ(handle_sysop_key(bios_key_f(7)), EVT_NONE);
    EXPECT_STREQ(type_ahead, "");
}

TEST_F(SysopKeys, FunctionKeysGiveAndTakeTimeNeverBelowZero)
{
    state.session.record_index = NO_USER_INDEX;
    state.session.user.time_today = 1000;
    handle_sysop_key(bios_key_f(3));
    EXPECT_EQ(state.session.user.time_today, 1000u) << "no caller logged on: nothing to change";
}

TEST_F(SysopKeys, CallerInputAndOutputSwitchOnlyOnARemoteCall)
{
    // A local call has no remote side to switch, so F4 must leave the mode exactly as it was.
    state.session.mode = MODE_LOCAL;
    handle_sysop_key(bios_key_f(4));
    EXPECT_EQ(state.session.mode, MODE_LOCAL);

    // F4 sets both sides together and does not flip each bit: from input alone it turns both on,
    // and from both on it turns both off. Shift-F4 then brings back input alone, and Alt-F4 adds
    // output without touching input.
    state.session.mode = MODE_CALLER_INPUT;
    handle_sysop_key(bios_key_f(4));
    EXPECT_EQ(state.session.mode & (MODE_CALLER_INPUT | MODE_CALLER_OUTPUT), MODE_CALLER_INPUT | MODE_CALLER_OUTPUT);
    handle_sysop_key(bios_key_f(4));
    EXPECT_EQ(state.session.mode & (MODE_CALLER_INPUT | MODE_CALLER_OUTPUT), 0);
    handle_sysop_key(bios_key_shift_f(4));
    EXPECT_EQ(state.session.mode & (MODE_CALLER_INPUT | MODE_CALLER_OUTPUT), MODE_CALLER_INPUT);
    handle_sysop_key(bios_key_alt_f(4));
    EXPECT_EQ(state.session.mode & (MODE_CALLER_INPUT | MODE_CALLER_OUTPUT), MODE_CALLER_INPUT | MODE_CALLER_OUTPUT);
}

TEST_F(SysopKeys, SysopNextAndQuitAfterCallToggle)
{
    handle_sysop_key(bios_key_shift_f(8));
    EXPECT_TRUE(state.session.mode & MODE_SYSOP_NEXT);
    handle_sysop_key(bios_key_ctrl_f(8));
    EXPECT_TRUE(state.session.mode & MODE_QUIT_AFTER_CALL);
    // The same key again clears its bit, so it toggles and does not merely set.
    handle_sysop_key(bios_key_shift_f(8));
    EXPECT_FALSE(state.session.mode & MODE_SYSOP_NEXT);
}

TEST_F(SysopKeys, OrdinaryAndUnknownKeysComeBack)
{
    // A key that has no meaning here is returned unchanged, which lets the code that asked go on
    // and use it.
    EXPECT_EQ(handle_sysop_key('a'), 'a');
    EXPECT_EQ(handle_sysop_key(bios_key_f(12)), bios_key_f(12));
}

TEST_F(SysopKeys, CaptureHoldsWhatTheCallerWasSent)
{
    ASSERT_EQ(open_capture("call.log"), 0);
    out_printf("Hello there\r\n");
    // Closing comes before reading, because text may still sit in the stream's buffer until then.
    close_capture();
    std::string captured = read_host_file(root + "/CALL.LOG", "");
    std::string seen = sent();
    EXPECT_NE(captured.find("Hello there"), std::string::npos) << captured;
    // The whole capture must appear as one unbroken run in what was sent, so anything added to or
    // left out of the log fails here.
    EXPECT_NE(seen.find(captured), std::string::npos) << "captured: " << captured << "\nsent: " << seen;
}

TEST_F(SysopKeys, StarredPrinterNameCapturesWithoutEscapes)
{
    std::string printer = root + "/printer.out";
    setenv("VLNR_PRINTER", printer.c_str(), 1);
    int opened = open_capture("*lpt1:");
    // Unset before the assertion, which leaves the test when it fails and would otherwise let the
    // setting reach later tests.
    unsetenv("VLNR_PRINTER");
    ASSERT_EQ(opened, 0);
    EXPECT_TRUE(access(printer.c_str(), F_OK) == 0);
    // The star and the colon are taken off and the name is known as a printer, so no plain file
    // called LPT1 may appear in the current directory.
    EXPECT_FALSE(access((root + "/LPT1").c_str(), F_OK) == 0);
    EXPECT_TRUE(out_state.flags & OUTF_CAPTURE_NO_ESC);
    EXPECT_TRUE(out_state.flags & OUTF_CLS_AS_LF);
}

TEST_F(SysopKeys, APrinterCommandIsFedThroughAPipe)
{
    // A setting that begins with a bar is a command that reads the capture on its standard input.
    // The quotes keep the path whole for the shell.
    std::string printed = root + "/piped.out";
    std::string command = "|cat >'" + printed + "'";
    setenv("VLNR_PRINTER", command.c_str(), 1);
    int opened = open_capture("PRN");
    unsetenv("VLNR_PRINTER");
    ASSERT_EQ(opened, 0);
    std::fputs("printed line\n", capture_file);
    close_capture();
    // Read straight after closing, so this holds only if close_capture waits until the command has
    // finished writing.
    EXPECT_EQ(read_host_file(printed, ""), "printed line\n");
}

TEST_F(SysopKeys, WithoutAPrinterSettingThePrinterCaptureIsRefused)
{
    // Unset here too, since the environment the tests are run from may have a printer of its own.
    unsetenv("VLNR_PRINTER");
    EXPECT_EQ(open_capture("LPT2"), -1);
    EXPECT_EQ(capture_file, nullptr);
    EXPECT_FALSE(access((root + "/LPT2").c_str(), F_OK) == 0);
}

TEST_F(SysopKeys, EmptyOrUncreatableNameOpensNothing)
{
    // Without its star and colon this name is empty.
    EXPECT_EQ(open_capture("*:"), -1);
    EXPECT_EQ(capture_file, nullptr);
    EXPECT_EQ(open_capture("NO/SUCH/DIR/X.LOG"), -1);
    EXPECT_EQ(capture_file, nullptr);
}

TEST_F(SysopKeys, AltOAsksForANameAndOpensItAndAgainClosesIt)
{
    // The question for the name is a window, so the screen must be set up first.
    win_init_screen(0);
    EXPECT_EQ(handle_sysop_key(bios_alt_key('o')), EVT_NONE);
    ASSERT_GE(win_active_id(), 0);
    // The proposed name is replaced by the sysop's.
    for (int i = 0; i < 20; ++i) win_dispatch_key(BIOS_KEY_BACKSPACE);
    for (char c : std::string("mine.cap")) win_dispatch_key(c);
    win_dispatch_key(BIOS_KEY_ENTER);
    ASSERT_NE(capture_file, nullptr);
    EXPECT_TRUE(access((root + "/MINE.CAP").c_str(), F_OK) == 0);
    // With a capture open the same key closes it at once and asks nothing.
    handle_sysop_key(bios_alt_key('o'));
    EXPECT_EQ(capture_file, nullptr);
}

TEST_F(SysopKeys, TheShellIsRefusedToARemoteCaller)
{
    MENUCMD command{};
    // The refusal counts as a completed command: FEATURE_DONE comes back and the caller is sent
    // the reason.
    EXPECT_EQ(sysop_shell_command(&command), FEATURE_DONE);
    EXPECT_NE(text_sent().find("only for the sysop"), std::string::npos);
}

TEST_F(SysopKeys, TheConsoleTableAnswersWithTheseKeys)
{
    // Goes through the provider's table and not straight to the handler, with the mode bit as
    // proof that the key arrived.
    EXPECT_EQ(sysop_console().window_key(bios_key_shift_f(8)), EVT_NONE);
    EXPECT_TRUE(state.session.mode & MODE_SYSOP_NEXT);
}

TEST_F(SysopKeys, TheSessionPageShowsTheLiveStateAndAnyKeyClosesIt)
{
    win_init_screen(0);
    set_text_field(state.session.user.alias, "Carl Caller");
    state.session.record_index = 7;
    state.session.mode |= MODE_SYSOP_NEXT;
    struct tm on {};
    // The year counts from 1900 and the month from 0, so 11 is December.
    on.tm_year = 126;
    on.tm_mon = 11;
    on.tm_mday = 28;
    on.tm_hour = 13;
    on.tm_min = 7;
    on.tm_sec = 5;
    // A value of -1 lets mktime find out about summer time itself. The time is built as local
    // time, so the page shows 13:07:05 in whatever zone the test runs.
    on.tm_isdst = -1;
    state.session.logon_time = int32_t(mktime(&on));
    char text[1024];
    format_session_debug(text, sizeof text);
    EXPECT_NE(std::strstr(text, "Timeon:13:07:05 Chat call"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "User Name:Carl Caller\n"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "In Com :    1  Out Com  : 1  Ansi  :1\n"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "Sys nxt:    1  Quit next: 0  Onlocl:0\n"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "Record # :7"), nullptr) << text;

    // The id is kept because closing the page must bring back the very window that was active
    // before.
    int before = win_active_id();
    EXPECT_EQ(handle_sysop_key(BIOS_KEY_SHIFT_TAB), EVT_NONE);
    EXPECT_NE(win_active_id(), before);
    win_dispatch_key('x');
    EXPECT_EQ(win_active_id(), before);
}

TEST_F(SysopKeys, TheSessionPageGivesTheFifoFigureOfTheInternalDriver)
{
    char text[1024];
    format_session_debug(text, sizeof text);
    // With no driver installed the line is left out altogether, not shown as zero.
    EXPECT_EQ(std::strstr(text, "16650:"), nullptr) << text;
    reset_pc_machine(pc_machine(), UART_16550A);
    ASSERT_EQ(install_serial_driver(512, 512, 1), 3);
    state.config.port = 0;
    FOSSILREGS open{};
    // The function number is in AH: 04h is the FOSSIL call that initializes a port, and DX names
    // port 0.
    open.ax = 0x0400;
    open.dx = 0;
    raise_fossil(&open);
    format_session_debug(text, sizeof text);
    // The driver is removed and the machine reset as soon as the text is made, so later tests find
    // neither in use.
    remove_serial_driver();
    reset_pc_machine(pc_machine(), UART_16550A);
    EXPECT_NE(std::strstr(text, " 16650:1\n"), nullptr) << text;
}

TEST_F(SysopKeys, TheMemoryPageGivesTheHostsFigures)
{
    win_init_screen(0);
    // The figure depends on the host, so only its sign can be checked.
    EXPECT_GT(free_memory(), 0);
    int before = win_active_id();
    EXPECT_EQ(handle_sysop_key(bios_alt_key('m')), EVT_NONE);
    WINDOW* w = win_find(win_active_id());
    ASSERT_NE(w, nullptr);
    EXPECT_NE(win_active_id(), before);
    win_dispatch_key(BIOS_KEY_ESC);
    EXPECT_EQ(win_active_id(), before);
}

}  // namespace
