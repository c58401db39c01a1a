/*
 * Plays a caller at the pause prompts and checks what the paging code sends and remembers. Answers
 * are typed before the call that asks for them, then the test looks at out_state, the terminal's
 * cursor and rows, and the bytes sent. Calling sent() also discards output so far, so it comes
 * first wherever earlier output could be mistaken for the result. The output flags and the
 * installed page handler decide whether a full page asks, waits for Enter, calls the handler or
 * passes silently.
 */
#include "tests/session/paths/terminal_call_fixture.h"

#include <cstring>

#include "session/logon/session_reset.h"
#include "session/paths/session_util.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_store.h"

namespace {

// The pause prompts as the paging asks for them; the caller's answers are
// typed on the line.
constexpr char PAUSE_PROMPTS[] = ":more with ns:YNC\r\n<more or non-stop?>\r\n"
                                 ":more:YN\r\n<more?>\r\n"
                                 ":wait prompt:Press Enter\r\n";

// Kept outside the fixture because the page handler is a plain function with no access to the test
// object.
struct Seen {
    int handler_calls = 0, handler_answer = 0;
    int16_t handler_arg = 0;
} seen;

// Notes its argument and overwrites handler_data with 77, so a test can tell whether the change
// outlives the call. The answer is whatever the test put into seen.
int fake_handler(int16_t data)
{
    ++seen.handler_calls;
    seen.handler_arg = data;
    out_state.handler_data = 77;
    return seen.handler_answer;
}

class Paging : public TerminalCall {
protected:
    // The drive must exist before the prompt file is put on it, and the prompts must be loaded
    // before a pause asks for one. seen is a global and would otherwise carry counts over from an
    // earlier test.
    void SetUp() override
    {
        TerminalCall::SetUp();
        use_temp_drive("paging");
        put("PROMPTS.TXT", PAUSE_PROMPTS);
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.TXT"), PROMPTLOAD_OK);
        seen = Seen{};
    }
    // Looks for the start that both questions share, "<more or non-stop?>" and "<more?>".
    bool asked_more() { return text_sent().find("<more") != std::string::npos; }
};

}  // namespace

TEST_F(Paging, MorePromptAnswersStopAndNonStop)
{
    begin_list_output();
    sent();
    type("n");
    EXPECT_EQ(handle_page_full(), 0);
    EXPECT_NE(text_sent().find("<more or non-stop?>"), std::string::npos);  // non-stop is on offer
    EXPECT_TRUE(out_state.flags & OUTF_ABORTED);

    // Starting a new list clears the abort, so a "stop" holds only for the list it was given in.
    begin_list_output();
    EXPECT_FALSE(out_state.flags & OUTF_ABORTED);
    type("c");
    handle_page_full();
    EXPECT_TRUE(out_state.flags & OUTF_NON_STOP);
    // Drops the question just answered; asked_more() would find it otherwise.
    sent();
    handle_page_full();
    handle_page_full();
    EXPECT_FALSE(asked_more());  // non-stop: no more pauses
}

TEST_F(Paging, EnterAtTheMorePromptGoesOn)
{
    begin_list_output();
    type("\r");
    handle_page_full();
    EXPECT_FALSE(out_state.flags & (OUTF_ABORTED | OUTF_NON_STOP));
    EXPECT_FALSE(is_key_waiting());
}

TEST_F(Paging, MoreWithoutNonStopOffer)
{
    // Setting the flag directly, without begin_list_output, leaves the question without its
    // non-stop choice. The "c" is then swallowed without effect and the "y" goes on.
    out_state.flags = OUTF_MORE_PROMPT;
    sent();
    type("cy");  // the non-stop key is not on offer here
    handle_page_full();
    std::string got = text_sent();
    EXPECT_NE(got.find("<more?>"), std::string::npos) << got;
    EXPECT_EQ(got.find("non-stop"), std::string::npos);
    EXPECT_FALSE(out_state.flags & (OUTF_ABORTED | OUTF_NON_STOP));
    EXPECT_FALSE(is_key_waiting());
}

TEST_F(Paging, PlainWaitForEnterErasesThePrompt)
{
    out_printf("abc");
    sent();
    // The "x" doesn't end the wait; only the Enter behind it does.
    type("x\r");
    handle_page_full();
    EXPECT_EQ(term()->cur_x, 3);
    std::string bytes = sent();
    EXPECT_NE(bytes.find("Press Enter"), std::string::npos);
    EXPECT_EQ(bytes.find("<more"), std::string::npos);
    size_t erasers = 0;
    // Each backspace, blank, backspace wipes one character, so the 11 characters of "Press Enter"
    // need 11 of them. The cursor ends up behind "abc", at column 3.
    for (size_t p = bytes.find("\b \b"); p != std::string::npos; p = bytes.find("\b \b", p + 1)) ++erasers;
    EXPECT_EQ(erasers, strlen("Press Enter"));
}

// Both keys end the pause, but the result tells them apart: 1 for a blank, 0 for Enter.
TEST_F(Paging, BlankEndsTheKindTwoPause)
{
    type(" ");
    EXPECT_EQ(pause_prompt(2), 1);
    type("\r");
    EXPECT_EQ(pause_prompt(2), 0);
}

// The handler takes the place of the question although OUTF_MORE_PROMPT is set. It receives the
// old handler_data, 5, and its own 77 stays. An answer of 1 raises the abort flag, while the
// handler and OUTF_KEY_ABORTS survive the call.
TEST_F(Paging, PageHandlerRunsOnAClearedState)
{
    out_state.page_handler = fake_handler;
    out_state.handler_data = 5;
    out_state.flags = OUTF_NON_STOP_KEEP | OUTF_MORE_PROMPT | OUTF_KEY_ABORTS;
    seen.handler_answer = 1;
    handle_page_full();
    EXPECT_EQ(seen.handler_calls, 1);
    EXPECT_EQ(seen.handler_arg, 5);
    EXPECT_EQ(out_state.handler_data, 77);
    EXPECT_EQ(out_state.page_handler, fake_handler);
    EXPECT_TRUE(out_state.flags & OUTF_ABORTED);
    EXPECT_TRUE(out_state.flags & OUTF_KEY_ABORTS);
    EXPECT_FALSE(asked_more());
}

TEST_F(Paging, NothingDuringChat)
{
    state.runopts.activity = 109;
    out_state.flags = OUTF_MORE_PROMPT;
    sent();
    type("y");
    handle_page_full();
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(is_key_waiting());  // no question took the key
}

TEST_F(Paging, ResetPagingFromTheCallersRows)
{
    state.session.user.flags = USERF_PAUSE;
    state.runopts.term_rows = 24;
    term()->keep_rows = 4;
    out_state.page_handler = fake_handler;
    reset_paging();
    // 24 rows less the 4 kept at the top leave 20 lines a page. A handler from earlier output is
    // dropped.
    EXPECT_EQ(out_state.page_lines, 20);
    EXPECT_EQ(out_state.page_handler, nullptr);
    state.session.user.flags = 0;
    reset_paging();
    EXPECT_EQ(out_state.page_lines, 0);
}

TEST_F(Paging, ResetPagingLocalUsesTheWindow)
{
    state.session.mode = MODE_LOCAL;
    state.session.user.flags = USERF_PAUSE;
    reset_paging();
    EXPECT_EQ(out_state.page_lines, 25);
}

// Without a capture file the flag is stripped from the saved state. With one, the current flag
// survives even a null state, which sets the rest checked here to zero.
TEST_F(Paging, RestoreOutputStateKeepsTheCaptureFlagOnlyWithACapture)
{
    OUTSTATE saved{};
    saved.wrap_col = 79;
    saved.flags = OUTF_CAPTURE_NO_ESC;
    out_state.flags = 0;
    restore_output_state(&saved);
    EXPECT_EQ(out_state.wrap_col, 79);
    EXPECT_EQ(out_state.flags & OUTF_CAPTURE_NO_ESC, 0);
    FILE* f = tmpfile();
    capture_file = f;
    out_state.flags = OUTF_CAPTURE_NO_ESC;
    restore_output_state(nullptr);
    EXPECT_EQ(out_state.flags, OUTF_CAPTURE_NO_ESC);
    EXPECT_EQ(out_state.wrap_col, 0);
    // Cleared before the close so that the global never points at a closed file.
    capture_file = nullptr;
    fclose(f);
}

TEST_F(Paging, ClearPageBelowWithAnsi)
{
    term()->keep_rows = 22;
    sent();
    clear_page_below();
    // Rows are erased from the bottom up, 25 to 23, which leaves the cursor on the first row below
    // the 22 kept.
    EXPECT_EQ(sent(), "\x1b[25;1H\x1b[K\x1b[24;1H\x1b[K\x1b[23;1H\x1b[K");
}

TEST_F(Paging, ClearPageBelowWithAvatar)
{
    set_session_emulation(state.session, TERM_AVATAR);
    term()->keep_rows = 20;
    term()->attr = 0x07;
    sent();
    clear_page_below();
    std::string bytes = sent();
    ASSERT_GE(bytes.size(), 5u);
    // The tail clears an area in attribute 7: 5 rows, being 25 less the 20 kept, by 80 columns
    // ("P" is 80).
    EXPECT_EQ(bytes.substr(bytes.size() - 5), std::string("\x16\x0c\x07\x05P", 5));
}

TEST_F(Paging, RestartPageBelowTheCursor)
{
    state.session.user.flags = USERF_FULL_VIEWER | USERF_PAUSE;
    out_printf("line1\nab");
    // The text ends on the second row, so two rows are kept and 25 - 2 = 23 lines remain for the
    // page.
    restart_page(1);
    EXPECT_EQ(term()->keep_rows, 2);
    EXPECT_EQ(out_state.page_lines, 23);
    restart_page(0);
    EXPECT_EQ(term()->keep_rows, 0);
}

TEST_F(Paging, SetColorUsesTheTable)
{
    set_color(COLOR_YESNO);
    EXPECT_EQ(term()->attr, 0x12);
    set_color(29);
    EXPECT_EQ(term()->attr, 0x12);
}

// Typed-ahead answers must go too, or the leftover "Y,N" could answer prompts of the next session.
TEST_F(Paging, SessionResetEmptiesTypeAheadAndOutputState)
{
    strcpy(type_ahead, "Y,N");
    out_state.flags = OUTF_ABORTED | OUTF_NON_STOP;
    out_state.page_lines = 20;
    reset_session();
    EXPECT_EQ(type_ahead[0], 0);
    EXPECT_EQ(out_state.flags, 0);
    EXPECT_EQ(out_state.page_lines, 0);
    EXPECT_EQ(state.session.connect_code, 50);
}
