/*
 * Prints prompts that contain display codes, each led in by the byte 1Ch (FS), and compares what
 * reaches the caller. The helpers show and show_raw write the text as a prompt named t, load it,
 * print it by name and take the output, so each call sees only its own text. The expected values
 * rest on the caller record and session times from SetUp and on a stopped clock. Later tests cover
 * codes that pause, page, run commands, show files or name their own prompt.
 */
#include <algorithm>

#include "session/prompts/display_codes.h"
#include "session/providers/program_runner.h"
#include "tests/session/prompts/prompt_fixture.h"

class DisplayCodeTest : public PromptTest {
protected:
    void SetUp() override
    {
        PromptTest::SetUp();
        USERREC& u = state.session.user;
        std::strcpy(u.alias, "Cool Cat");
        std::strcpy(u.real_name, "John Q Public");
        // Ten digits fill the field without a terminator; u2 prints them as (555)123-4567.
        std::memcpy(u.phone, "5551234567", 10);
        std::strcpy(u.city, "Springfield");
        // Month, day and year as digits. On 21 September 2026 the birthday of 5 October is still
        // to come, so u7 gives the age 35 and not 36.
        std::memcpy(u.birthday, "10051990", 8);
        u.online_sl = 10;
        u.actual_sl = 20;
        u.uploads = 5;
        // More than 16 bits can hold, so u11 would show a count that had been cut short.
        u.posts = 70000;
        // Counted from 0 here; u55 prints it as 42.
        u.user_number = 41;
        u.access_flags[0] = 0x02;  // general access flag 2
        // Zero is the start of 1970, which the year format of u8 prints.
        u.last_on = 0;
        // 600 seconds used of 3600: t2 prints 10 minutes used and a bare t prints 50 minutes left.
        state.session.logon_time = static_cast<int32_t>(START_TIME - 600);
        state.session.time_limit = 3600;
        state.session.pub_post_limit = -1;
        // With a password stored, the codes u1 and p1 in the table below still print nothing.
        std::strcpy(state.config.passwords[0], "SECRET");
        state.config.display_passwords = 0x0F;
    }

    // The CR LF only ends the prompt line in the file and is not part of the text sent. A failed
    // load or print is reported, but the helper goes on and returns what was sent.
    std::string show(const std::string& text)
    {
        EXPECT_EQ(load(":t:" + text + "\r\n"), 0);
        EXPECT_EQ(print_named_prompt("t"), 0);
        return text_sent();
    }
    // Like show, but returns the bytes with their colour sequences, which the colour tests
    // compare.
    std::string show_raw(const std::string& text)
    {
        EXPECT_EQ(load(":t:" + text + "\r\n"), 0);
        EXPECT_EQ(print_named_prompt("t"), 0);
        return sent();
    }
};

struct CODECASE {
    const char* code;  // after the FS
    int term;
    const char* printed;
};

TEST_F(DisplayCodeTest, ValueCodesAgainstCallerData)
{
    // A code may be followed by a comparison and two texts, each ended by a tilde:
    // u7>=18Adult~Minor~ compares 35 with 18 and prints Adult. Without a comparison, as in
    // u20gfx~plain~, the value itself decides. Access flags count from 0, so the bit 02h makes
    // u101 on and leaves u100 off. Line drawing uses CP437 bytes on ANSI and AVATAR and plain
    // characters on ASCII. The unknown code Z prints as its letter, while u99 prints nothing.
    const CODECASE cases[] = {
        {"b", TERM_ASCII, "Velnor Test"},
        {"s", TERM_ANSI, "Sy Sop"},
        {"w", TERM_AVATAR, "Cool Cat"},
        {"V", TERM_ASCII, "1.19"},
        {"N", TERM_ANSI, "1"},
        {"u1", TERM_ASCII, ""},
        {"p1", TERM_ASCII, ""},
        {"u2", TERM_ANSI, "(555)123-4567"},
        {"u4", TERM_ASCII, "Springfield"},
        {"u7", TERM_ASCII, "35"},
        {"u7>=18Adult~Minor~", TERM_ANSI, "Adult"},
        {"u9", TERM_ASCII, "5"},
        {"u11", TERM_ASCII, "70000"},
        {"u12", TERM_ANSI, "10"},
        {"u12>=100Sysop~User~", TERM_ANSI, "User"},
        {"u13=20yes~no~", TERM_ASCII, "yes"},
        {"u20gfx~plain~", TERM_ASCII, "plain"},
        {"u20gfx~plain~", TERM_ANSI, "gfx"},
        {"u20gfx~plain~", TERM_AVATAR, "gfx"},
        {"u38avt~other~", TERM_ANSI, "other"},
        {"u38avt~other~", TERM_AVATAR, "avt"},
        {"u31", TERM_ASCII, "10-05-1990"},
        {"u45<0none~some~", TERM_ASCII, "none"},
        {"u45", TERM_ASCII, "-1"},
        {"u55", TERM_ASCII, "42"},
        {"u56", TERM_ASCII, "Cat"},
        {"u57", TERM_ASCII, "John"},
        {"u58", TERM_ASCII, "Q Public"},
        {"u100on~off~", TERM_ASCII, "off"},
        {"u101on~off~", TERM_ASCII, "on"},
        {"u8\"%Y\"", TERM_ASCII, "1970"},
        {"u99", TERM_ASCII, ""},
        {"LJ10", TERM_ASCII, "----------"},
        {"LJ10", TERM_ANSI, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
        {"LJ10", TERM_AVATAR, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
        {"LA", TERM_ANSI, "\xDA"},
        {"LK3", TERM_ASCII, "|||"},
        {"LZ5", TERM_ASCII, ""},
        {"Z", TERM_ASCII, "Z"},
        {"u12", TERM_AVATAR, "10"},
    };
    for (const CODECASE& c : cases) {
        // The terminal has to be set before the prompt is printed, as several codes choose their
        // text by it.
        set_caller(c.term);
        // The brackets show that the text around a code survives, also where the code itself
        // prints nothing.
        EXPECT_EQ(show(std::string("[\x1c") + c.code + "]"), std::string("[") + c.printed + "]")
            << c.code << " on terminal " << c.term;
    }
}

TEST_F(DisplayCodeTest, NodeComparison)
{
    const char* text = "\x1cN=1Main node~Other node~";
    state.node_number = 1;
    EXPECT_EQ(show(text), "Main node");
    // Node number 0 counts as node 1 in the comparison.
    state.node_number = 0;
    EXPECT_EQ(show(text), "Main node");
    state.node_number = 2;
    EXPECT_EQ(show(text), "Other node");
    // Without both texts the code prints nothing; the rest stays text.
    EXPECT_EQ(show("\x1cN=1only one~"), "only one~");
}

TEST_F(DisplayCodeTest, TimeAndDateCodes)
{
    // The clock stands at Monday 21 Sep 2026 14:13:20 UTC.
    EXPECT_EQ(show("\x1ct\"%H:%M\""), "14:13");
    EXPECT_EQ(show("\x1ct0"), "14:13:20");
    // A one-digit month is padded with a blank, hence the two blanks after Mon.
    EXPECT_EQ(show("\x1ct1"), "Mon  9-21-2026");
    EXPECT_EQ(show("\x1ct2"), "10");
    // X is no part of the code: the bare t prints the minutes left and X follows as text.
    EXPECT_EQ(show("\x1ctX"), "50X");
    // The literal is split because a hex escape takes in all hex digits after it, and d and B are
    // both hex digits. From 21 September to 5 October is 14 days.
    EXPECT_EQ(show("\x1c"
                   "dB"),
              "14");
    // Days since the last birthday: 365 less the 14 still to go.
    EXPECT_EQ(show("\x1c"
                   "dP"),
              "351");
    // 9 days left in September, 31 in October, 30 in November and 25 in December make 95.
    EXPECT_EQ(show("\x1c"
                   "d\"12252026\""),
              "95");
    EXPECT_EQ(show("\x1c"
                   "dL\"01012026\""),
              "263");
    // There is no month 13, so the code prints nothing and the text after it goes on.
    EXPECT_EQ(show("\x1c"
                   "d\"13012026\"!"),
              "!");
    // This birthday has passed in 2026, so the count runs to 1 March 2027: 161 days ahead and 204
    // behind, together a year.
    std::memcpy(state.session.user.birthday, "03011980", 8);
    EXPECT_EQ(show("\x1c"
                   "dB/\x1c"
                   "dP"),
              "161/204");
}

TEST_F(DisplayCodeTest, ControlCodesByTerminal)
{
    uint8_t seq[TERM_SEQ_MAX];
    set_caller(TERM_ANSI);
    // format_attr_seq fills seq and returns the length. Both arguments are evaluated before the
    // string is built, so the bytes are in place when they are copied.
    std::string ansi(reinterpret_cast<char*>(seq), format_attr_seq(TERM_ANSI, 0x0E, seq));
    EXPECT_EQ(show_raw("a\x1c#14"
                       "b"),
              "a" + ansi + "b");
    // The same code also colours the local window: b in column 1 has attribute 14, which is 0Eh.
    EXPECT_EQ(cell_attr(term(), 0, 1), 0x0E);
    set_caller(TERM_AVATAR);
    std::string avt(reinterpret_cast<char*>(seq), format_attr_seq(TERM_AVATAR, 0x1F, seq));
    // The $ code takes its number as a place in the colour table, where the # code takes the
    // attribute itself.
    state.config.colors[COLOR_QUOTED] = 0x1F;
    EXPECT_EQ(show_raw("\x1c$13x"), avt + "x");
    set_caller(TERM_ASCII);
    EXPECT_EQ(show_raw("\x1c#14q"), "q");
    // Starts a fresh line and discards its bytes, because the next expectation depends on the
    // cursor column.
    out_char('\n');
    sent();
    // A plain terminal has no erase sequence: after two characters the other 78 of 80 columns are
    // overwritten with blanks and the cursor is backed up again.
    EXPECT_EQ(show("ab\x1cK|"), std::string("ab") + std::string(78, ' ') + std::string(78, '\b') + "|");
    set_caller(TERM_ANSI);
    EXPECT_EQ(show("\x1cK"), "\033[K");
    EXPECT_EQ(show("x\x1cnY"), "x\r\nY");
    out_char('\n');
    sent();
    // Moves to column 6 counted from 1: after ab three blanks are needed before c.
    EXPECT_EQ(show("ab\x1c"
                   "fX6c"),
              "ab   c");
}

TEST_F(DisplayCodeTest, CodesOffShowsLaterCodesAsText)
{
    // The first w is expanded; after D the second one goes out with its FS byte as it stands.
    EXPECT_EQ(show("\x1cw \x1c"
                   "D\x1cw"),
              "Cool Cat \x1cw");
}

TEST_F(DisplayCodeTest, NamedPromptAndWait)
{
    // The inner prompt is printed in place, without a line end of its own, so the closing bracket
    // follows directly.
    ASSERT_EQ(load(":t:[\x1cP\"inner\"]\r\n:inner:in\r\n"), 0);
    ASSERT_EQ(print_named_prompt("t"), 0);
    EXPECT_EQ(text_sent(), "[in]");
    // The key is typed ahead so that the wait code finds one. The wait takes it, which is why none
    // is left at the end.
    type("k");
    ASSERT_EQ(load(":t:a\x1cWb\r\n"), 0);
    ASSERT_EQ(print_named_prompt("t"), 0);
    EXPECT_EQ(text_sent(), "ab");
    EXPECT_FALSE(is_key_waiting());
}

TEST_F(DisplayCodeTest, PagingOffAndOn)
{
    state.session.user.flags |= USERF_PAUSE;
    // Paging is worked out from the user flags, so the flag has to be set first.
    reset_paging();
    EXPECT_GT(out_state.page_lines, 0);
    show("\x1c"
         "fP0");
    EXPECT_EQ(out_state.page_lines, 0);
    EXPECT_TRUE(out_state.flags & OUTF_NO_LINE_COUNT);
    show("\x1c"
         "fP1");
    EXPECT_GT(out_state.page_lines, 0);
    EXPECT_FALSE(out_state.flags & OUTF_NO_LINE_COUNT);
}

namespace {
// Function-local storage that outlives a single test, so record_commands empties it before use.
std::vector<std::string>& commands()
{
    static std::vector<std::string> c;
    return c;
}
// Reports success without running anything.
int record_command(const char* command, int)
{
    commands().push_back(command);
    return 0;
}
// The program runner in the wiring, with the commands it is given recorded
// instead of run.
void record_commands()
{
    commands().clear();
    // Starts from a copy of the installed runner, so only run_command is exchanged.
    PROGRAMRUNNER runner = program_runner();
    runner.run_command = record_command;
    install_program_runner(runner);
}
}  // namespace

TEST_F(DisplayCodeTest, CommandRunsOnlyWhenTheSysopAllowsIt)
{
    record_commands();
    // Without the configuration flag the whole code is swallowed: neither the command nor its
    // quotes are shown.
    EXPECT_EQ(show("a\x1cx\"door \"x\"\"b"), "ab");
    EXPECT_TRUE(commands().empty());
    state.config.flags |= CFGF_TEXT_SHELLS;
    EXPECT_EQ(show("a\x1cx\"door \"x\"\"b"), "ab");
    ASSERT_EQ(commands().size(), 1u);
    // The command reaches to the last quote, so the quotes inside it are kept.
    EXPECT_EQ(commands()[0], "door \"x\"");
}

TEST_F(DisplayCodeTest, InjectedCodesInCallerDataDoNothing)
{
    record_commands();
    // Commands are allowed here, so an empty command list can only come from the way caller data
    // is printed.
    state.config.flags |= CFGF_TEXT_SHELLS;
    put("SCREENS/SECRET.ASC", "secret screen\r\n");
    // An alias and a city carrying display and colour codes.
    std::strcpy(state.session.user.alias, "x\x1cx\"rm -rf\"\x1cl\x10\x1f");
    std::strcpy(state.session.user.city, "\x1c@\"C:\\SCREENS\\SECRET\"");
    // Text on the screen that would vanish if the clear-screen code in the alias took effect.
    out_printf("keep");
    sent();
    // Control bytes in a value come out as dots, so no FS is left to start a code. The alias holds
    // four of them: two FS bytes, 10h and 1Fh.
    EXPECT_EQ(show("[\x1cw][\x1cu4]"), "[x.x\"rm -rf\".l..][.@\"C:\\SCREENS\\SECRET\"]");
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(row_text(term(), 0).substr(0, 4), "keep");  // no clear screen ran
}

TEST_F(DisplayCodeTest, ExpandedValuesKeepControlCodes)
{
    char out[CODE_TEXT_SIZE];
    // Only value codes are replaced. The colour code stays in the text for a later print to act
    // on.
    expand_display_codes("Hi \x1cw \x1c$3!", out, sizeof out);
    EXPECT_STREQ(out, "Hi Cool Cat \x1c$3!");
    std::string path = host("SYS/out.txt");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(write_display_codes("\x1cw|\x1c$3|\x1cZ", f), 0);
    // Closing flushes the buffer, which must happen before the file is read back.
    std::fclose(f);
    EXPECT_EQ(file("SYS/out.txt"), "Cool Cat|\x1c$3|\x1cZ");
    std::strcpy(state.session.user.alias, "a\x1cl");
    expand_display_codes("\x1cw", out, sizeof out);
    // The FS inside the alias becomes a dot here too, so a later print of the expanded text finds
    // no code in it.
    EXPECT_STREQ(out, "a.l");
}

TEST_F(DisplayCodeTest, DaysHelpers)
{
    EXPECT_EQ(days_until_date(12, 25, 2026), 95);
    EXPECT_EQ(days_since_date(1, 1, 2026), 263);
    // Year 0 stands for the yearly return of the date.
    EXPECT_EQ(days_until_date(9, 21, 0), 365);  // today counts as the last anniversary
    EXPECT_EQ(days_since_date(9, 21, 0), 0);
    char bd[16];
    format_birthday("01021999", bd, sizeof bd);
    EXPECT_STREQ(bd, "01-02-1999");
    format_birthday("", bd, sizeof bd);
    // An empty birthday gives ten blanks, the width of a printed date.
    EXPECT_STREQ(bd, "          ");
}

TEST_F(DisplayCodeTest, SelfNamingPromptsAndFilesStop)
{
    ASSERT_EQ(load(":loop:x\x1cP\"loop\"\r\n"), 0);
    ASSERT_EQ(print_named_prompt("loop"), 0);
    // The first print and eight nested ones; then the nesting stops and the call still returns 0.
    EXPECT_EQ(text_sent(), std::string(9, 'x'));
    put("SCREENS/SELF.ASC", "s\x1c@\"C:\\SCREENS\\SELF\"\r\n");
    set_caller(TERM_ASCII);
    EXPECT_EQ(display_file("C:\\SCREENS\\SELF", 0), 0);
    std::string got = text_sent();
    // A file that shows itself stops after eight showings, one fewer than the prompt.
    EXPECT_EQ(std::count(got.begin(), got.end(), 's'), 8);
}

TEST_F(DisplayCodeTest, PromptsNamingThemselvesSeveralTimesStayWithinABudget)
{
    // Six self-references on one line: 6^8 prompts without a budget.
    std::string line = ":six:x";
    for (int i = 0; i < 6; ++i) line += "\x1cP\"six\"";
    ASSERT_EQ(load(line + "\r\n"), 0);
    ASSERT_EQ(print_named_prompt("six"), 0);
    std::string got = text_sent();
    long shown = std::count(got.begin(), got.end(), 'x');
    EXPECT_GE(shown, 9) << "the first chain still runs to the nesting limit";
    // The bound is 385, far below the 1679616 prompts of 6^8.
    EXPECT_LE(shown, 1 + 6 * 64);
    // Two prompts naming each other: the same bound.
    ASSERT_EQ(load(":a:a\x1cP\"b\"\x1cP\"b\"\x1cP\"b\"\r\n:b:b\x1cP\"a\"\x1cP\"a\"\x1cP\"a\"\r\n"), 0);
    ASSERT_EQ(print_named_prompt("a"), 0);
    got = text_sent();
    // Counts the letters of both prompts together, at most 257.
    EXPECT_LE(got.size(), size_t(1 + 3 * 64 + 64)) << got.size();
}

TEST_F(DisplayCodeTest, CodesOffLastsToTheEndOfThePromptLine)
{
    ASSERT_EQ(load(":t:\x1c"
                   "D\x1cw\r\n\x1cw\r\n"),
              0);
    ASSERT_EQ(print_named_prompt("t"), 0);
    // The second prompt line expands its code again, and no line break is sent between the two
    // lines.
    EXPECT_EQ(text_sent(), "\x1cwCool Cat");
}
