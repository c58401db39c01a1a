/*
 * Covers display_file, which picks the variant of a screen file for the caller's terminal, and the
 * printing of message text. The files are written under the host directory of the test drive and
 * then asked for by DOS name. A test sets the caller first, because that decides the variant, then
 * the paging, then the keys to be typed, and only then shows the file. Results are read from the
 * bytes sent, from the local window and, where colours matter, from a terminal emulator fed with
 * those bytes.
 */
#include <fstream>

#include "platform/terminal/terminal_context.h"
#include "session/providers/program_runner.h"
#include "store/paths/paths.h"
#include "tests/platform/terminal/vterm_screen.h"
#include "tests/session/prompts/prompt_fixture.h"

class DisplayFileTest : public PromptTest {
protected:
    void SetUp() override
    {
        PromptTest::SetUp();
        // The names are in mixed case so that a DOS name in another case has to find them on a
        // host that tells cases apart.
        put("SCREENS/welcome.asc", "plain welcome\r\n");
        put("SCREENS/WELCOME.ANS", "\033[1;33mansi welcome\r\n");
        put("SCREENS/Welcome.Avt", "\x16\x01\x0e"
                                   "avatar welcome\r\n");
        // A listing offers non-stop: the more prompt is "more with ns".
        ASSERT_EQ(load(":more with ns:YNC\r\nMore? \r\n"), 0);
    }
    // SCREENS\LONG.ASC with lines "line 1" to "line <count>".
    void put_long_file(int count)
    {
        std::string file;
        for (int i = 1; i <= count; ++i) file += "line " + std::to_string(i) + "\r\n";
        put("SCREENS/LONG.ASC", file);
    }
    // A plain caller who has asked for a pause at each full screen.
    void pausing_ascii_caller()
    {
        set_caller(TERM_ASCII);
        state.session.user.flags |= USERF_PAUSE;
        // Has to follow the pause flag and the terminal, or paging would be worked out from the
        // old values.
        reset_paging();
    }
    std::string error_log()
    {
        // The log is looked for under both spellings, as the host may tell upper from lower case.
        std::string log = file("SYS/errorlog.asc");
        return log.empty() ? file("SYS/ERRORLOG.ASC") : log;
    }
};

TEST_F(DisplayFileTest, VariantFollowsTheTerminal)
{
    set_caller(TERM_ASCII);
    // The name carries no extension; the terminal adds it, here .ASC.
    EXPECT_EQ(display_file("C:\\SCREENS\\WELCOME", 0), 0);
    EXPECT_EQ(text_sent(), "plain welcome\r\n");
    set_caller(TERM_ANSI);
    EXPECT_EQ(display_file("C:\\SCREENS\\WELCOME", 0), 0);
    // The file's CR LF goes out as one CR LF, not with its own CR in front.
    EXPECT_NE(sent().find("\033[1;33mansi welcome\r\n"), std::string::npos);
    EXPECT_EQ(sent().find("\r\r\n"), std::string::npos);
    set_caller(TERM_AVATAR);
    EXPECT_EQ(display_file("C:\\screens\\welcome", 0), 0);
    EXPECT_NE(sent().find("\x16\x01\x0e"
                          "avatar welcome"),
              std::string::npos);
    // A file shown to its end leaves no abort flags that would silence later output.
    EXPECT_EQ(out_state.flags & (OUTF_ABORTED | OUTF_KEY_ABORTS), 0);
}

TEST_F(DisplayFileTest, AnsiFileServesAvatarCallersWithoutAvt)
{
    // There is an .ANS but no .AVT of this name, so the AVATAR caller gets the ANSI file.
    put("SCREENS/NEWS.ANS", "\033[0;32mnews\r\n");
    set_caller(TERM_AVATAR);
    EXPECT_EQ(display_file("C:\\SCREENS\\NEWS", 0), 0);
    EXPECT_NE(sent().find("news"), std::string::npos);
    // Showing an ANSI file must not leave the caller's language on ANSI or the window's emulation
    // off.
    EXPECT_EQ(term_language(), TERM_AVATAR);
    EXPECT_TRUE(term()->flags & WINF_EMULATE);
}

TEST_F(DisplayFileTest, RipCallerGetsTheRipVariant)
{
    put("SCREENS/MENU.RIP", "!|c02|Y00000100\r\n");
    put("SCREENS/MENU.ANS", "ansi menu\r\n");
    set_caller(TERM_ANSI);
    // A filled version marks the caller as RIP-capable. The terminal stays ANSI, so the .ANS file
    // would be the choice otherwise.
    std::memcpy(state.session.rip_version, "015400", 6);
    EXPECT_EQ(display_file("C:\\SCREENS\\MENU", 0), 0);
    std::string got = sent();
    EXPECT_NE(got.find("!|c02|Y00000100"), std::string::npos);
    EXPECT_EQ(got.find("ansi menu"), std::string::npos);
}

TEST_F(DisplayFileTest, NameWithExtensionAndMissingNames)
{
    put("SCREENS/Notes.Txt", "some notes\r\n");
    set_caller(TERM_ANSI);
    // A name that already has an extension is taken as it is, whatever the terminal.
    EXPECT_EQ(display_file("C:\\SCREENS\\NOTES.TXT", 0), 0);
    EXPECT_EQ(text_sent(), "some notes\r\n");
    // When no file of that name is found the result is -1, and the log names it.
    EXPECT_EQ(display_file("C:\\SCREENS\\NOTHING", 0), -1);
    EXPECT_EQ(text_sent(), "");
    EXPECT_NE(error_log().find("NOTHING"), std::string::npos);
    // A file without extension is seen but never chosen: the .ASC variant
    // is tried and its absence logged.
    put("SCREENS/BARE", "bare file\r\n");
    EXPECT_EQ(probe_display_file("C:\\SCREENS\\BARE"), DISPF_NO_EXT);
    // Returns 0 although nothing is shown, unlike the wholly missing name above.
    EXPECT_EQ(display_file("C:\\SCREENS\\BARE", 0), 0);
    EXPECT_EQ(text_sent(), "");
    EXPECT_NE(error_log().find("BARE.ASC"), std::string::npos);
}

TEST_F(DisplayFileTest, ListFileChoosesByCondition)
{
    put("SCREENS/ONE.ASC", "first\r\n");
    put("SCREENS/TWO.ASC", "second\r\n");
    // The list alternates a condition and a file. s50 asks for a security level of at least 50,
    // and the condition 1 holds for both levels tried.
    put("SCREENS/PICK.LST", "s50\r\nC:\\SCREENS\\ONE\r\n1\r\nC:\\SCREENS\\TWO\r\n");
    set_caller(TERM_ASCII);
    state.session.user.online_sl = 10;
    EXPECT_EQ(display_file("C:\\SCREENS\\PICK", 0), 0);
    EXPECT_EQ(text_sent(), "second\r\n");
    state.session.user.online_sl = 60;
    EXPECT_EQ(display_file("C:\\SCREENS\\PICK", 0), 0);
    // Both conditions hold at level 60 and both files are shown, so the list does not stop at the
    // first match.
    EXPECT_EQ(text_sent(), "first\r\nsecond\r\n");
}

TEST_F(DisplayFileTest, MorePromptStopsAPagedFile)
{
    put_long_file(60);
    pausing_ascii_caller();
    // With 25 lines to a page, 24 lines of the file go out and the question takes the last one.
    ASSERT_EQ(out_state.page_lines, 25);
    // The answer is sent only once the program waits for it. A key typed ahead would abort the
    // file before the question came up.
    type_when_waiting("n");
    EXPECT_EQ(display_file("C:\\SCREENS\\LONG", 0), 0);
    std::string got = text_sent();
    EXPECT_NE(got.find("line 24\r\nMore? "), std::string::npos) << got;
    EXPECT_EQ(got.find("line 25"), std::string::npos);
    // Stopping at the question sets the abort state only for this file; it is cleared on return.
    EXPECT_EQ(out_state.flags & (OUTF_ABORTED | OUTF_KEY_ABORTS), 0);
}

TEST_F(DisplayFileTest, MorePromptGoesOnWithYes)
{
    // Thirty lines reach past the first page but not the second, so one answer is enough.
    put_long_file(30);
    pausing_ascii_caller();
    type_when_waiting("y");
    EXPECT_EQ(display_file("C:\\SCREENS\\LONG", 0), 0);
    std::string got = text_sent();
    EXPECT_NE(got.find("More? "), std::string::npos) << got;
    EXPECT_NE(got.find("line 30\r\n"), std::string::npos) << got;
}

TEST_F(DisplayFileTest, NonStopAnswerRunsToTheEnd)
{
    // Eighty lines fill more than three pages, so a plain yes would be asked for again.
    put_long_file(80);
    pausing_ascii_caller();
    type_when_waiting("c");
    EXPECT_EQ(display_file("C:\\SCREENS\\LONG", 0), 0);
    std::string got = text_sent();
    EXPECT_EQ(got.find("More? "), got.rfind("More? "));  // asked once
    EXPECT_NE(got.find("line 80\r\n"), std::string::npos);
}

TEST_F(DisplayFileTest, QuietFilePausesWithoutTheStopChoice)
{
    // Both prompts are loaded, so the output shows which one was chosen.
    ASSERT_EQ(load(":more with ns:YNC\r\nMore? \r\n:wait prompt:[Enter] \r\n"), 0);
    put_long_file(30);
    pausing_ascii_caller();
    // The n would stop the file at the more prompt; here all thirty lines still come out.
    type_when_waiting("n\r");
    EXPECT_EQ(display_file("C:\\SCREENS\\LONG", DISPLAY_QUIET), 0);
    std::string got = text_sent();
    EXPECT_NE(got.find("line 24\r\n[Enter] "), std::string::npos) << got;
    EXPECT_EQ(got.find("More? "), std::string::npos);
    EXPECT_NE(got.find("line 30\r\n"), std::string::npos);
}

TEST_F(DisplayFileTest, KeyFromTheCallerAbortsTheFile)
{
    put_long_file(40);
    set_caller(TERM_ASCII);
    // The key is already waiting when the file starts. Paging is off, so the stop comes from the
    // key and not from a question.
    type(" ");
    EXPECT_EQ(display_file("C:\\SCREENS\\LONG", 0), 0);
    EXPECT_EQ(text_sent().find("line 40"), std::string::npos);
    // Quiet: the same key does not stop it.
    EXPECT_EQ(display_file("C:\\SCREENS\\LONG", DISPLAY_QUIET), 0);
    EXPECT_NE(text_sent().find("line 40"), std::string::npos);
}

TEST_F(DisplayFileTest, ToiletAnsiRendersOnTheCallersTerminal)
{
    std::ifstream in(std::string(VL_TESTDATA_DIR) + "/vl_logo.ans", std::ios::binary);
    std::string art((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(art.empty());
    put("SCREENS/LOGO.ANS", art);
    // The bytes sent to the caller and the original art go through two emulators, and the two
    // screens must agree cell by cell. This allows the sequences themselves to differ.
    set_caller(TERM_ANSI);
    EXPECT_EQ(display_file("C:\\SCREENS\\LOGO", 0), 0);
    VtermScreen caller;
    caller.feed(sent());
    VtermScreen direct;
    direct.feed(art);
    int ink = 0;
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 40; ++col) {
            EXPECT_EQ(caller.ch(row, col), direct.ch(row, col)) << row << "," << col;
            EXPECT_EQ(caller.attr(row, col), direct.attr(row, col)) << row << "," << col;
            // The local window shows the same cells; libvterm without UTF-8
            // keeps the low seven bits of a CP437 byte above 7Fh.
            EXPECT_EQ(cell_char(term(), row, col) & 0x7F, direct.ch(row, col)) << row << "," << col;
            // Counts cells that are not blank, because two empty screens would agree as well.
            if (direct.ch(row, col) != ' ') ++ink;
        }
    }
    EXPECT_GT(ink, 20);
    // The first half block of the V, bright red, as toilet coloured it.
    EXPECT_EQ(static_cast<uint8_t>(cell_char(term(), 1, 1)), 0xDC);
    // The emulator keeps seven bits, so the half block DCh reads as 5Ch.
    EXPECT_EQ(caller.ch(1, 1), 0xDC & 0x7F);
    EXPECT_EQ(caller.attr(1, 1), 0x0C);
}

TEST_F(DisplayFileTest, MessageTextColouring)
{
    // Each kind of line gets a different colour, so an attribute tells how the line was classed.
    state.config.colors[COLOR_MESSAGE] = 0x07;
    state.config.colors[COLOR_QUOTED] = 0x0E;
    state.config.colors[COLOR_TEAR_LINE] = 0x08;
    state.config.colors[COLOR_ORIGIN_LINE] = 0x0B;
    state.config.flags = CFGF_STRIP_SEENBY;
    put("SYS/MSG.TXT", "Hello\r\n> quoted\r\n\x01MSGID: 1:2/3\r\n--- Velnor\r\n * Origin: here\r\nSEEN-BY: 1/2\r\n");
    set_caller(TERM_ANSI);
    FILE* f = std::fopen(host("SYS/MSG.TXT").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The file is handed over open and stays the test's to close.
    print_msg_text(f, MSGTEXT_MESSAGE);
    std::fclose(f);
    VtermScreen caller;
    caller.feed(sent());
    EXPECT_EQ(caller.row_text(0), "Hello");
    EXPECT_EQ(caller.row_text(1), "> quoted");
    EXPECT_EQ(caller.attr(1, 0), 0x0E);
    // The control byte 01h that begins a kludge line is shown as an at sign.
    EXPECT_EQ(caller.row_text(2), "@MSGID: 1:2/3");
    // 70h, dark on light, is none of the four colours set above.
    EXPECT_EQ(caller.attr(2, 0), 0x70);
    EXPECT_EQ(caller.row_text(3), "--- Velnor");
    EXPECT_EQ(caller.attr(3, 0), 0x08);
    EXPECT_EQ(caller.row_text(4), " * Origin: here");
    // Column 1, since the line begins with a blank.
    EXPECT_EQ(caller.attr(4, 1), 0x0B);
    // The SEEN-BY line is dropped because its strip flag is set.
    EXPECT_EQ(caller.row_text(5), "");
}

TEST_F(DisplayFileTest, CodesInMessagesAreTextUnlessTheSysopAllowsThem)
{
    // Static so that the lambda can count without a capture. It keeps its value between runs,
    // hence the reset.
    static int runs;
    runs = 0;
    PROGRAMRUNNER runner = program_runner();
    runner.run_command = [](const char*, int) {
        ++runs;
        return 0;
    };
    install_program_runner(runner);
    // Commands are allowed in general, so a count of 0 shows the rule for messages at work.
    state.config.flags |= CFGF_TEXT_SHELLS;
    put("SCREENS/SECRET.ASC", "secret\r\n");
    put("SYS/MSG.TXT", "hi \x1cw \x1cx\"cmd\" \x1c@\"C:\\SCREENS\\SECRET\" end\r\n");
    std::strcpy(state.session.user.alias, "Reader");
    set_caller(TERM_ASCII);
    // Opens the file anew each time, so every print starts at its first byte.
    auto print = [&] {
        FILE* f = std::fopen(host("SYS/MSG.TXT").c_str(), "rb");
        print_msg_text(f, MSGTEXT_MESSAGE);
        std::fclose(f);
        return text_sent();
    };
    EXPECT_EQ(print(), "hi \x1cw \x1cx\"cmd\" \x1c@\"C:\\SCREENS\\SECRET\" end\r\n");
    // A global switch; the fixture's SetUp turns it off again for the next test.
    set_message_codes_allowed(1);
    // Value codes work now, but a message never runs a command or shows a file.
    // The command runs to the last quote of the text, the file code inside it.
    EXPECT_EQ(print(), "hi Reader  end\r\n");
    EXPECT_EQ(runs, 0);
    state.config.flags |= CFGF_NO_CODES_IN_MSGS;
    // The configuration flag overrides the switch, which is still on.
    EXPECT_EQ(print(), "hi \x1cw \x1cx\"cmd\" \x1c@\"C:\\SCREENS\\SECRET\" end\r\n");
}

TEST_F(DisplayFileTest, HoursWindow)
{
    // 1790000000 is 14:13 UTC.
    const int32_t t = 1790000000;
    EXPECT_EQ(time_in_window(t, 14, 0, 15, 0), 1);
    EXPECT_EQ(time_in_window(t, 14, 14, 15, 0), 0);
    // The end minute belongs to the window: 14:13 is inside one that ends at 14:13, but not inside
    // one that ends at 14:12.
    EXPECT_EQ(time_in_window(t, 13, 0, 14, 13), 1);
    EXPECT_EQ(time_in_window(t, 13, 0, 14, 12), 0);
    // A start later than the end wraps around midnight, so 22:00 to 15:00 takes in 14:13 while
    // 22:00 to 06:00 does not.
    EXPECT_EQ(time_in_window(t, 22, 0, 15, 0), 1);  // past midnight
    EXPECT_EQ(time_in_window(t, 22, 0, 6, 0), 0);
    // Takes the time from the clock, which stands at the same moment.
    EXPECT_EQ(now_in_window(14, 0, 14, 59), 1);
}

TEST_F(DisplayFileTest, PlainCallersSkipLinesWithTerminalCodes)
{
    put("SCREENS/MIXED.ASC", "plain\r\n\033[1mbold\r\n\x16\x01\x0f"
                             "avt\r\nend\r\n");
    set_caller(TERM_ASCII);
    EXPECT_EQ(display_file("C:\\SCREENS\\MIXED", 0), 0);
    // A line holding an escape or an AVATAR byte is left out whole, its readable text included.
    EXPECT_EQ(text_sent(), "plain\r\nend\r\n");
    set_caller(TERM_ANSI);
    EXPECT_EQ(display_file("C:\\SCREENS\\MIXED", 0), 0);
    EXPECT_NE(sent().find("\033[1mbold"), std::string::npos);
}

TEST_F(DisplayFileTest, AvatarFileColoursTheLocalWindow)
{
    set_caller(TERM_AVATAR);
    // Moves the local window to row 1 and discards the bytes, so the file's line is looked for
    // there.
    out_char('\n');
    sent();
    EXPECT_EQ(display_file("C:\\SCREENS\\WELCOME", 0), 0);
    sent();
    EXPECT_EQ(row_text(term(), 1), "avatar welcome");
    // 16h 01h is AVATAR's set-attribute command and 0Eh the attribute that follows it.
    EXPECT_EQ(cell_attr(term(), 1, 0), 0x0E);
}

TEST_F(DisplayFileTest, RipCallerLoadsPromptsRip)
{
    put("SYS/prompts.rip", ":more:rip more\r\n");
    ASSERT_EQ(load(":more:text more\r\n"), 0);
    char head[PROMPT_LINE_SIZE];
    // Prompt 3 is the one named more in the file.
    get_prompt_head(3, head);
    EXPECT_STREQ(head, "text more");
    std::memcpy(state.session.rip_version, "015400", 6);
    // Changing the version alone does not exchange texts already loaded; the reload chooses
    // between the two files.
    ASSERT_EQ(reload_prompts(), 0);
    get_prompt_head(3, head);
    EXPECT_STREQ(head, "rip more");
    state.session.rip_version[0] = 0;
    ASSERT_EQ(reload_prompts(), 0);
    get_prompt_head(3, head);
    EXPECT_STREQ(head, "text more");
}
