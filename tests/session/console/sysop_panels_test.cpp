// The sysop's panels and small windows: the chat availability choice, the
// logon SACS, the key help, the file viewer and its flash onto the caller's
// screen, the resident shell, the validation key and the local keyboard as
// the platform's key test sees it.
#include "session/console/sysop_panels.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "layouts/nodequeue.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/bios_keys.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/console/sysop_keys.h"
#include "session/editors/user_editor.h"
#include "session/providers/node_queues.h"
#include "session/providers/program_runner.h"
#include "session/startup/console_panels.h"
#include "session/users/users.h"
#include "tests/session/console/console_call.h"
#include "tests/support/host_files.h"

namespace {

// Every character a window holds, row by row.
std::string window_text(int id)
{
    WINDOW* w = win_find(id);
    // A closed window gives an empty text, so a search in it fails the test without touching a
    // null pointer.
    if (!w) return "";
    std::string out;
    for (int r = 0; r < w->buf_rows; ++r) {
        // Each cell is a character byte followed by a second byte that is skipped here. With 80
        // columns, row 1 column 2 is at (80 + 2) * 2 = 164.
        for (int c = 0; c < w->buf_cols; ++c) out += char(w->cells[(r * w->buf_cols + c) * 2]);
        // The line end keeps a search from matching text that runs from one row into the next.
        out += '\n';
    }
    return out;
}

// The recording function below is a plain function without access to the fixture, so it leaves
// what it was given here. A test clears the text before it starts.
std::string ran_command;
int ran_flags = -1;

// Takes the place of the program runner's command call: it notes the command line and flags,
// starts nothing and reports 0. Only the latest call is kept.
int note_command(const char* command, int flags)
{
    ran_command = command;
    ran_flags = flags;
    return 0;
}

// Builds on the console call with a real terminal window, so panels have something to open over
// and to give the keys back to. The panels keep their window ids in the global console_windows,
// and that is why the clean-up resets more than the windows.
class SysopPanels : public ConsoleCall {
protected:
    void SetUp() override
    {
        ConsoleCall::SetUp();
        start_console_call("sysoppanels");
        // The console as the node has it: the terminal window first.
        console_windows[0] = -1;
        init_console(1);
    }
    void TearDown() override
    {
        // The editor must be closed by its own keys while its window still exists, so this comes
        // before win_close_all.
        close_user_editor();
        win_close_all();
        // These slots outlive the windows. An old id left in one would make the next test's panel
        // look open already.
        for (int slot : {SLOT_KEY_HELP, SLOT_FILE_VIEWER, SLOT_BROADCAST, SLOT_CHAT_AVAIL, SLOT_LOGON_SACS})
            console_windows[slot] = -1;
        // Keys stuffed but never read would be taken by the next test.
        bios_flush_keys();
        unsetenv("COMSPEC");
        // Mode 3 is the text screen of 80 by 25, needed again after the test that works with 132
        // by 60.
        set_video_mode(3);
        ConsoleCall::TearDown();
    }

    // Sends only the characters; the tests press Enter themselves, as BIOS_KEY_ENTER.
    void type(const std::string& text)
    {
        for (char c : text) win_dispatch_key(static_cast<unsigned char>(c));
    }
};

TEST_F(SysopPanels, ChatAvailabilityIsChosenByLetterOrByArrowsAndEnter)
{
    EXPECT_EQ(handle_sysop_key(bios_key_f(8)), EVT_NONE);
    int id = console_windows[SLOT_CHAT_AVAIL];
    ASSERT_GE(id, 0);
    std::string shown = window_text(id);
    EXPECT_NE(shown.find("Use paging hours"), std::string::npos) << shown;
    EXPECT_NE(shown.find("forced Off"), std::string::npos) << shown;
    EXPECT_NE(shown.find("forced oN"), std::string::npos) << shown;
    // The letter is the one written large in "forced oN". It chooses and closes in one step, with
    // no Enter.
    win_dispatch_key('n');
    EXPECT_EQ(state.sysstat.chat_avail & CHAT_AVAIL_MASK, CHAT_FORCED_ON);
    EXPECT_EQ(console_windows[SLOT_CHAT_AVAIL], -1);

    // From "forced oN", Down wraps to the first choice.
    handle_sysop_key(bios_key_f(8));
    win_dispatch_key(BIOS_KEY_DOWN);
    win_dispatch_key(BIOS_KEY_ENTER);
    EXPECT_EQ(state.sysstat.chat_avail & CHAT_AVAIL_MASK, CHAT_BY_HOURS);

    // ESC keeps what was there.
    handle_sysop_key(bios_key_f(8));
    // Up moves the mark off the current choice first, so the check shows that ESC drops a changed
    // choice and not merely an unchanged one.
    win_dispatch_key(BIOS_KEY_UP);
    win_dispatch_key(BIOS_KEY_ESC);
    EXPECT_EQ(state.sysstat.chat_avail & CHAT_AVAIL_MASK, CHAT_BY_HOURS);
    EXPECT_EQ(console_windows[SLOT_CHAT_AVAIL], -1);
}

TEST_F(SysopPanels, ForcedOffTakesBackTheCallersPage)
{
    // The caller has a page outstanding; forcing chat off must clear that bit along with setting
    // the availability.
    state.session.mode |= MODE_PAGED_SYSOP;
    handle_sysop_key(bios_key_f(8));
    win_dispatch_key('O');
    EXPECT_EQ(state.sysstat.chat_avail & CHAT_AVAIL_MASK, CHAT_FORCED_OFF);
    EXPECT_FALSE(state.session.mode & MODE_PAGED_SYSOP);
}

TEST_F(SysopPanels, TheLogonSacsIsEditedAndAnUntouchedLongOneStaysWhole)
{
    EXPECT_EQ(handle_sysop_key(bios_alt_key('t')), EVT_NONE);
    ASSERT_GE(console_windows[SLOT_LOGON_SACS], 0);
    EXPECT_NE(window_text(console_windows[SLOT_LOGON_SACS]).find("SACS:"), std::string::npos);
    type("s50");
    win_dispatch_key(BIOS_KEY_ENTER);
    EXPECT_STREQ(state.session.logon_sacs, "s50");
    EXPECT_EQ(console_windows[SLOT_LOGON_SACS], -1);

    std::string longer(120, 'a');
    // Four characters and 120 more make 124. Enter without an edit must store all of them again,
    // even if the entry row cannot show so many.
    longer = "s10&" + longer;
    set_text_field(state.session.logon_sacs, longer.c_str());
    handle_sysop_key(bios_alt_key('t'));
    win_dispatch_key(BIOS_KEY_ENTER);
    EXPECT_EQ(std::string(state.session.logon_sacs), longer);

    handle_sysop_key(bios_alt_key('t'));
    win_dispatch_key(BIOS_KEY_ESC);
    EXPECT_EQ(std::string(state.session.logon_sacs), longer);
}

TEST_F(SysopPanels, KeyHelpOpensOnceAndEscCloses)
{
    EXPECT_EQ(handle_sysop_key(bios_alt_key('h')), EVT_NONE);
    int id = console_windows[SLOT_KEY_HELP];
    ASSERT_GT(id, 0);
    EXPECT_EQ(win_active_id(), id);
    EXPECT_NE(window_text(id).find("F10-Chat"), std::string::npos) << window_text(id);
    // The terminal is made active first, so the second Alt-H has to raise the panel as well as
    // find it.
    win_select(term_window_id());
    handle_sysop_key(bios_alt_key('h'));
    EXPECT_EQ(console_windows[SLOT_KEY_HELP], id) << "pressed again it raises the same panel";
    EXPECT_EQ(win_active_id(), id);
    win_dispatch_key(BIOS_KEY_ESC);
    EXPECT_EQ(console_windows[SLOT_KEY_HELP], -1);
    // Both halves are checked: the slot is marked empty and the window itself is gone.
    EXPECT_EQ(win_find(id), nullptr);
}

TEST_F(SysopPanels, ViewerLinesArePiecesOfSeventyNineCharacters)
{
    std::string hundred(100, 'x');
    put("view.txt", "first\r\n\r\n" + hundred + "\r\nlast\r\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(read_viewer_lines("C:\\VIEW.TXT", &lines));
    // The hundred characters become 79 and 21, which with "first", the empty line and "last" makes
    // five. The line end after "last" adds no sixth, empty line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], std::string(79, 'x'));
    EXPECT_EQ(lines[3], std::string(21, 'x'));
    EXPECT_EQ(lines[4], "last");
    EXPECT_FALSE(read_viewer_lines("C:\\MISSING.TXT", &lines));
}

TEST_F(SysopPanels, AHugeOrBinaryFileIsShownAsFarAsTheViewerHoldsIt)
{
    std::string many;
    // 120000 lines against the 100000 the viewer keeps: the rest is dropped and the read still
    // succeeds.
    for (int i = 0; i < 120000; ++i) many += "line\r\n";
    put("many.txt", many);
    std::vector<std::string> lines;
    ASSERT_TRUE(read_viewer_lines("C:\\MANY.TXT", &lines));
    EXPECT_EQ(lines.size(), 100000u);
    std::string binary;
    // Since 7 is odd, i * 7 runs through all 256 byte values in every 256 steps, so zeros, line
    // ends and escapes all occur, in no text-like order.
    for (int i = 0; i < 70000; ++i) binary += char(i * 7);
    put("binary.bin", binary);
    ASSERT_TRUE(read_viewer_lines("C:\\BINARY.BIN", &lines));
    for (const std::string& l : lines) EXPECT_LE(l.size(), 79u);
    handle_sysop_key(bios_alt_key('f'));
    type("binary.bin");
    win_dispatch_key(BIOS_KEY_ENTER);
    // Paging far down, then End, Home and Up at the top, tries both limits of the file. The viewer
    // must still be there to take the ESC.
    for (int i = 0; i < 40; ++i) win_dispatch_key(BIOS_KEY_PGDN);
    win_dispatch_key(BIOS_KEY_END);
    win_dispatch_key(BIOS_KEY_HOME);
    win_dispatch_key(BIOS_KEY_UP);
    win_dispatch_key(BIOS_KEY_ESC);
    EXPECT_EQ(console_windows[SLOT_FILE_VIEWER], -1);
}

TEST_F(SysopPanels, AFlashedLineIsCentredOnRowTwelveAndOnlyText)
{
    // The cursor is saved, row 12 is cleared, and the text starts after (80 - 4) / 2 = 38 columns;
    // then the cursor goes back to where the caller had it.
    EXPECT_EQ(flash_line_bytes("abcd"), "\x1b[s\x1b[12;1H\x1b[K\x1b[38Cabcd\x1b[u");
    // The escape character becomes a space, so the line cannot clear the caller's screen. What is
    // left, "a [2Jb", has 6 characters, and (80 - 6) / 2 = 37.
    EXPECT_EQ(flash_line_bytes("a\x1b[2Jb"), "\x1b[s\x1b[12;1H\x1b[K\x1b[37Ca [2Jb\x1b[u");
}

TEST_F(SysopPanels, TheViewerShowsAFileAndFlashesTheCurrentLine)
{
    put("view.txt", "alpha line\r\nbeta\x01line\r\ngamma line\r\n");
    EXPECT_EQ(handle_sysop_key(bios_alt_key('f')), EVT_NONE);
    int id = console_windows[SLOT_FILE_VIEWER];
    ASSERT_GT(id, 0);
    EXPECT_NE(window_text(id).find("Filename:"), std::string::npos);
    type("view.txt");
    win_dispatch_key(BIOS_KEY_ENTER);
    std::string shown = window_text(id);
    EXPECT_NE(shown.find("alpha line"), std::string::npos) << shown;
    // Code 1 is shown as 1 + 64 = 65, the letter A.
    EXPECT_NE(shown.find("betaAline"), std::string::npos) << "a control character as its letter: " << shown;
    // What was sent so far is forgotten, so the bytes found below can only come from the flash.
    forget_received();
    win_dispatch_key(BIOS_KEY_DOWN);
    win_dispatch_key(BIOS_KEY_DOWN);
    // Enter has two meanings: at the question it opened the file, and now it flashes the current
    // line, the third after two steps down.
    win_dispatch_key(BIOS_KEY_ENTER);
    EXPECT_NE(sent().find(flash_line_bytes("gamma line")), std::string::npos) << sent();
    win_dispatch_key(BIOS_KEY_ESC);
    EXPECT_EQ(console_windows[SLOT_FILE_VIEWER], -1);
}

TEST_F(SysopPanels, ThePlainCallerGetsNoFlash)
{
    // The flash is made of cursor sequences, which a plain terminal would not carry out, so
    // nothing of it may be sent.
    set_caller(TERM_ASCII);
    put("view.txt", "alpha line\r\n");
    handle_sysop_key(bios_alt_key('f'));
    type("view.txt");
    win_dispatch_key(BIOS_KEY_ENTER);
    forget_received();
    win_dispatch_key(BIOS_KEY_ENTER);
    EXPECT_EQ(sent().find("\x1b[12;1H"), std::string::npos) << sent();
}

TEST_F(SysopPanels, AFileThatCannotBeOpenedAsksAgainAndAnEmptyOneCloses)
{
    handle_sysop_key(bios_alt_key('f'));
    type("nothere.txt");
    win_dispatch_key(BIOS_KEY_ENTER);
    ASSERT_GT(console_windows[SLOT_FILE_VIEWER], 0);
    EXPECT_NE(window_text(console_windows[SLOT_FILE_VIEWER]).find("Filename:"), std::string::npos);
    put("empty.txt", "");
    // Typed without erasing the first name, so the question must come back ready for a new one.
    type("empty.txt");
    win_dispatch_key(BIOS_KEY_ENTER);
    // An empty file has no line to show, and the panel closes instead of asking again.
    EXPECT_EQ(console_windows[SLOT_FILE_VIEWER], -1);
}

TEST_F(SysopPanels, TheDefaultFileIsAltkeysOrTheLogWhileWaiting)
{
    put("altkeys.vln", "Call me at the desk\r\n");
    put("log.asc", "the caller log\r\n");
    // This event skips the question for a name and opens a file chosen by the activity. Both files
    // exist, so the text shown tells which was picked.
    file_viewer(EVT_VIEWER_DEFAULT);
    EXPECT_NE(window_text(console_windows[SLOT_FILE_VIEWER]).find("Call me at the desk"), std::string::npos);
    file_viewer(EVT_CLOSE);
    state.runopts.activity = ACT_WAITING;
    file_viewer(EVT_VIEWER_DEFAULT);
    EXPECT_NE(window_text(console_windows[SLOT_FILE_VIEWER]).find("the caller log"), std::string::npos);
}

TEST_F(SysopPanels, AltJRunsTheShellResidentAndF2SwappedOut)
{
    // The installed runner is copied and only its command call replaced, so its other entries stay
    // as they were.
    PROGRAMRUNNER runner = program_runner();
    runner.run_command = note_command;
    install_program_runner(runner);
    ran_command.clear();
    // The environment of the test run may have a COMSPEC, which would hide the fallback.
    unsetenv("COMSPEC");
    handle_sysop_key(bios_alt_key('j'));
    EXPECT_EQ(ran_command, "/bin/sh %M") << "no COMSPEC: /bin/sh";
    EXPECT_EQ(ran_flags, 2);
    // F2 runs the same shell without the %M that Alt-J adds at the end.
    handle_sysop_key(bios_key_f(2));
    EXPECT_EQ(ran_command, "/bin/sh");
    setenv("COMSPEC", "/bin/dash", 1);
    handle_sysop_key(bios_alt_key('j'));
    EXPECT_EQ(ran_command, "/bin/dash %M");
    handle_sysop_key(bios_key_f(2));
    EXPECT_EQ(ran_command, "/bin/dash");
    unsetenv("COMSPEC");
}

TEST_F(SysopPanels, CtrlF1ValidatesTheCallerByNewuserCtl)
{
    // Two sections with different levels: the key must use the one named \VALIDATE USER, so 30 is
    // right and 20 would mean the section for all was taken.
    put("newuser.ctl", "USER:all\r\nSL:20\r\nUSER:\\VALIDATE USER\r\nSL:30\r\nMONEY:77\r\n");
    set_text_field(state.session.user.alias, "Carl Caller");
    // Starts at 10, a level in neither section, so an unchanged value cannot pass for a validated
    // one.
    state.session.user.actual_sl = state.session.user.online_sl = 10;
    state.session.record_index = NO_USER_INDEX;
    handle_sysop_key(bios_key_ctrl_f(1));
    EXPECT_EQ(state.session.user.actual_sl, 10) << "nobody logged on: nothing to validate";
    // Index 0 is a real record, the first; only NO_USER_INDEX means nobody.
    state.session.record_index = 0;
    handle_sysop_key(bios_key_ctrl_f(1));
    EXPECT_EQ(state.session.user.actual_sl, 30);
    EXPECT_EQ(state.session.user.online_sl, 30);
    EXPECT_EQ(state.session.user.money, 77u);
}

// One message as the node queue was given it. The data is an own copy, so it stays readable after
// the sender's buffer is gone.
struct SENTLINE {
    int node;
    int type;
    std::string data;
};
std::vector<SENTLINE> sent_lines;

int note_sent(int node, int type, const void* data, int length)
{
    // Built from pointer and length, so a zero byte within the message is kept and the tests can
    // count it.
    sent_lines.push_back({node, type, std::string(static_cast<const char*>(data), size_t(length))});
    return 0;
}

TEST_F(SysopPanels, TheChatKeyInARoomOpensTheBroadcastWindow)
{
    NODEQUEUES queues = node_queues();
    queues.send_message = note_sent;
    install_node_queues(queues);
    sent_lines.clear();
    // A node number other than 0 is needed, since node 0 opens no broadcast window.
    state.node_number = 2;
    state.runopts.activity = ACT_CHAT_ROOM;
    EXPECT_EQ(handle_sysop_key(bios_key_f(10)), EVT_NONE);
    int id = console_windows[SLOT_BROADCAST];
    ASSERT_GE(id, 0);
    EXPECT_EQ(win_active_id(), id);
    type("Hello rooms");
    win_dispatch_key(BIOS_KEY_ENTER);
    ASSERT_EQ(sent_lines.size(), 1u);
    EXPECT_EQ(sent_lines[0].node, -2) << "every node, this one too";
    EXPECT_EQ(sent_lines[0].type, NODEMSG_SYSOP_LINE);
    // Eleven characters and the closing zero make 12 bytes: the zero travels with the line.
    // "Second" below is 6 + 1 = 7 in the same way.
    EXPECT_EQ(sent_lines[0].data, std::string("Hello rooms", 12));
    EXPECT_EQ(window_text(id).find("Hello rooms"), std::string::npos) << "the row is cleared for the next line";
    type("Second");
    win_dispatch_key(BIOS_KEY_ENTER);
    ASSERT_EQ(sent_lines.size(), 2u);
    EXPECT_EQ(sent_lines[1].data, std::string("Second", 7));
    win_dispatch_key(BIOS_KEY_ENTER);
    EXPECT_EQ(sent_lines.size(), 2u) << "an empty line is not sent";
    win_dispatch_key(BIOS_KEY_ESC);
    EXPECT_EQ(console_windows[SLOT_BROADCAST], -1);
}

TEST_F(SysopPanels, TheBroadcastWindowClosesAtTheFirstKeyAfterTheRoomIsLeft)
{
    state.node_number = 2;
    state.runopts.activity = ACT_CHAT_ROOM;
    handle_sysop_key(bios_key_shift_f(10));
    ASSERT_GE(console_windows[SLOT_BROADCAST], 0);
    state.runopts.activity = ACT_MENU_PROMPT;
    // The window notices at the key that the room is left, closes itself and hands the key back
    // unused.
    EXPECT_EQ(win_dispatch_key('x'), 'x');
    EXPECT_EQ(console_windows[SLOT_BROADCAST], -1);
}

TEST_F(SysopPanels, ASingleNodeHasNoBroadcastWindow)
{
    state.node_number = 0;
    state.runopts.activity = ACT_CHAT_ROOM;
    // The event comes back unchanged, which is how the window declines to open.
    EXPECT_EQ(sysop_broadcast_window(EVT_INIT), EVT_INIT);
    EXPECT_EQ(console_windows[SLOT_BROADCAST], -1);
}

TEST_F(SysopPanels, OnALargeScreenTheCallersPanelsOpenBesideTheTerminalWhileTheCallLasts)
{
    USERREC u{};
    set_text_field(u.alias, "Carl Caller");
    // The user is written as a record too, so that the editor has something to open at index 0.
    ASSERT_GE(add_user(&u), 0);
    state.session.user = u;
    state.session.record_index = 0;
    put("altkeys.vln", "Sysop hints\r\n");

    // 80 x 25: no room beside the terminal, nothing opens.
    arrange_console_panels();
    for (int slot : {SLOT_USER_EDITOR, SLOT_KEY_HELP, SLOT_FILE_VIEWER}) EXPECT_LT(console_windows[slot], 0) << slot;

    // The size is set before the console is built again. Slot 0 is emptied so that init_console
    // opens a new terminal window for the larger screen.
    ASSERT_EQ(video_set_size(132, 60), 0);
    console_windows[0] = -1;
    init_console(1);
    int terminal = term_window_id();
    arrange_console_panels();
    for (int slot : {SLOT_USER_EDITOR, SLOT_KEY_HELP, SLOT_FILE_VIEWER}) {
        // An assertion, because the window found by this id is dereferenced just below.
        ASSERT_GT(console_windows[slot], 0) << slot;
        const WINDOW* p = win_find(console_windows[slot]);
        const WINDOW* t = win_find(terminal);
        // A panel that begins at or past the terminal's right or bottom edge cannot cover any of
        // it.
        EXPECT_TRUE(p->left >= t->right || p->top >= t->bottom) << "beside or below it: " << slot;
    }
    EXPECT_NE(window_text(console_windows[SLOT_FILE_VIEWER]).find("Sysop hints"), std::string::npos);
    EXPECT_EQ(win_active_id(), terminal) << "the keys stay the call's";

    // Closed by the sysop, they come back with Alt-minus.
    show_key_help(EVT_CLOSE);
    file_viewer(EVT_CLOSE);
    EXPECT_EQ(handle_sysop_key(bios_alt_key('-')), EVT_NONE);
    EXPECT_GT(console_windows[SLOT_KEY_HELP], 0);
    EXPECT_GT(console_windows[SLOT_FILE_VIEWER], 0);
    EXPECT_EQ(win_active_id(), term_window_id());

    // The same function opens and closes: once the caller is logged off, it takes all three panels
    // away.
    state.session.logged_off = 1;
    arrange_console_panels();
    for (int slot : {SLOT_USER_EDITOR, SLOT_KEY_HELP, SLOT_FILE_VIEWER}) EXPECT_LT(console_windows[slot], 0) << slot;
}

TEST_F(SysopPanels, LocalKeysCountWhereverTheProgramAsksForAKey)
{
    // Keys left from earlier would make the first check fail.
    bios_flush_keys();
    EXPECT_EQ(local_key_ready(), 0);
    ASSERT_EQ(bios_stuff_key('x'), 1);
    EXPECT_EQ(local_key_ready(), 1);
    // Still waiting after local_key_ready has looked, so asking does not take the key out of the
    // buffer.
    EXPECT_EQ(is_key_waiting(), 1);
    bios_flush_keys();
    // With the buffer emptied the answer returns to 0, so the local key alone was behind the 1
    // above.
    EXPECT_EQ(is_key_waiting(), 0);
}

}  // namespace
