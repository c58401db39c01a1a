#include "tests/session/paths/terminal_call_fixture.h"

#include <cstring>

#include "session/paths/session_util.h"
#include "session/records/session_reset.h"

namespace {

struct Seen {
    int yes_no_calls = 0;
    int last_prompt = -1, last_default = -1;
    int answer = 1;
    int prompts_printed = 0, printed = -1;
    int handler_calls = 0, handler_answer = 0;
    int16_t handler_arg = 0;
} seen;

int fake_yes_no(int prompt, int def)
{
    ++seen.yes_no_calls;
    seen.last_prompt = prompt;
    seen.last_default = def;
    return seen.answer;
}

void fake_print_prompt(uint16_t n)
{
    ++seen.prompts_printed;
    seen.printed = n;
    out_printf("Press Enter");
}

int fake_handler(int16_t data)
{
    ++seen.handler_calls;
    seen.handler_arg = data;
    out_state.handler_data = 77;
    return seen.handler_answer;
}

class Paging : public TerminalCall {
protected:
    void SetUp() override
    {
        TerminalCall::SetUp();
        seen = Seen{};
        SESSUTILHOOKS h{};
        h.prompt_yes_no = fake_yes_no;
        set_sessutil_hooks(&h);
        terminal_hooks.print_prompt = fake_print_prompt;
    }
};

}  // namespace

TEST_F(Paging, MorePromptAnswersStopAndNonStop)
{
    begin_list_output();
    seen.answer = 0;
    EXPECT_EQ(handle_page_full(), 0);
    EXPECT_EQ(seen.last_prompt, 1);  // "more with ns": non-stop is on offer
    EXPECT_EQ(seen.last_default, 3);
    EXPECT_TRUE(out_state.flags & OUTF_ABORTED);

    begin_list_output();
    EXPECT_FALSE(out_state.flags & OUTF_ABORTED);
    seen.answer = 2;
    handle_page_full();
    EXPECT_TRUE(out_state.flags & OUTF_NON_STOP);
    int calls = seen.yes_no_calls;
    handle_page_full();
    handle_page_full();
    EXPECT_EQ(seen.yes_no_calls, calls);  // non-stop: no more pauses
}

TEST_F(Paging, MoreWithoutNonStopOffer)
{
    out_state.flags = OUTF_MORE_PROMPT;
    seen.answer = 1;
    handle_page_full();
    EXPECT_EQ(seen.last_prompt, 3);
    EXPECT_EQ(seen.last_default, 1);
    EXPECT_FALSE(out_state.flags & OUTF_ABORTED);
}

TEST_F(Paging, PlainWaitForEnterErasesThePrompt)
{
    out_printf("abc");
    sent();
    type("x\r");
    handle_page_full();
    EXPECT_EQ(seen.printed, 18);
    EXPECT_EQ(seen.yes_no_calls, 0);
    EXPECT_EQ(term()->cur_x, 3);
    std::string bytes = sent();
    EXPECT_NE(bytes.find("Press Enter"), std::string::npos);
    size_t erasers = 0;
    for (size_t p = bytes.find("\b \b"); p != std::string::npos; p = bytes.find("\b \b", p + 1)) ++erasers;
    EXPECT_EQ(erasers, strlen("Press Enter"));
}

TEST_F(Paging, BlankEndsTheKindTwoPause)
{
    type(" ");
    EXPECT_EQ(pause_prompt(2), 1);
    type("\r");
    EXPECT_EQ(pause_prompt(2), 0);
}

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
    EXPECT_EQ(seen.yes_no_calls, 0);
}

TEST_F(Paging, NothingDuringChat)
{
    state.runopts.activity = 109;
    out_state.flags = OUTF_MORE_PROMPT;
    handle_page_full();
    EXPECT_EQ(seen.yes_no_calls, 0);
}

TEST_F(Paging, ResetPagingFromTheCallersRows)
{
    state.session.user.flags = USERF_PAUSE;
    state.runopts.term_rows = 24;
    term()->keep_rows = 4;
    out_state.page_handler = fake_handler;
    reset_paging();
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
    capture_file = nullptr;
    fclose(f);
}

TEST_F(Paging, ClearPageBelowWithAnsi)
{
    term()->keep_rows = 22;
    sent();
    clear_page_below();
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
    EXPECT_EQ(bytes.substr(bytes.size() - 5), std::string("\x16\x0c\x07\x05P", 5));
}

TEST_F(Paging, RestartPageBelowTheCursor)
{
    state.session.user.flags = USERF_FULL_VIEWER | USERF_PAUSE;
    out_printf("line1\nab");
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

TEST_F(Paging, SessionResetEmptiesTypeAheadAndOutputState)
{
    install_session_reset_hooks();
    strcpy(type_ahead, "Y,N");
    out_state.flags = OUTF_ABORTED | OUTF_NON_STOP;
    out_state.page_lines = 20;
    reset_session();
    EXPECT_EQ(type_ahead[0], 0);
    EXPECT_EQ(out_state.flags, 0);
    EXPECT_EQ(out_state.page_lines, 0);
    EXPECT_EQ(state.session.connect_code, 50);
    set_session_reset_hooks(nullptr);
}
