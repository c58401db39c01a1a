/*
 * Stops output when a screen page is full and prepares the next page. On the output engine's call,
 * handle_page_full picks a page handler, the more prompt or a plain pause, and turns the answer
 * into flags in the shared out_state. reset_paging works out the page length from the window or
 * the remote terminal's rows, less the kept rows. Those rows are stored in the window:
 * restart_page sets them, and clear_page_below wipes what lies under them before the next page is
 * written.
 */
#include "session/prompts/paging.h"

#include <cstring>

#include "layouts/prompt_numbers.h"
#include "platform/context/session_link.h"
#include "platform/input/bios_keyboard.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/paths/paths.h"

namespace {

constexpr int16_t ACTIVITY_CHAT = 109;
constexpr int MIN_LOCAL_PAGE = 5;
constexpr uint8_t AVATAR_CTRL_V = 0x16;
constexpr uint8_t AVATAR_CLEAR_AREA = 0x0C;
constexpr uint8_t AVATAR_FULL_WIDTH = 'P';

bool local_call() { return (term_session().mode & MODE_LOCAL) != 0; }

bool call_ended() { return term_session().logged_off != 0; }

int graphics_terminal()
{
    int lang = term_language();
    return lang == MODE_EMU_ANSI || lang == MODE_EMU_AVATAR;
}

int16_t kept_rows()
{
    WINDOW* w = term_window();
    return w ? w->keep_rows : 0;
}

void set_kept_rows(int16_t rows)
{
    if (WINDOW* w = term_window()) w->keep_rows = rows;
}

// No caller on the line and no console keyboard (a node started without a
// terminal, before or between calls): a pause could never be answered.
bool nobody_to_answer()
{
    // All of these must hold; a key already waiting on the console still counts as somebody there.
    return !(term_session().mode & MODE_CALLER_INPUT) && bios_keyboard_fd() < 0 && !bios_key_waiting();
}

// Waits for Enter (or a blank when blank_ends); 1 when a blank ended it.
int wait_for_enter(int blank_ends)
{
    for (;;) {
        uint16_t key = get_key(0);
        if (key == KEY_CALL_ENDED || call_ended()) return 0;
        // The local marker is stripped so that Enter and blank count from the console as well as
        // from the caller.
        uint16_t plain = static_cast<uint16_t>(key & ~KEY_LOCAL);
        if (plain == '\r') return 0;
        if (blank_ends && plain == ' ') return 1;
    }
}

void erase_back_to(int16_t column)
{
    // The aborted test ends the loop even when the cursor no longer moves back.
    WINDOW* w = term_window();
    while (w && w->cur_x > column && !(out_state.flags & OUTF_ABORTED)) out_printf("\b \b");
}

// The page handler's turn: runs it on a cleared state and puts the state
// back, keeping the handler word it left.
int run_page_handler(const OUTSTATE& saved)
{
    // Clearing the state also removes page_handler, so a page filled by the handler's own output
    // does not call it again.
    restore_output_state(nullptr);
    out_state.flags = static_cast<uint16_t>(out_state.flags | (saved.flags & OUTF_NON_STOP_KEEP));
    out_state.handler_data = saved.handler_data;
    int answer = saved.page_handler(saved.handler_data);
    int16_t word = out_state.handler_data;
    restore_output_state(&saved);
    out_state.handler_data = word;
    return answer;
}

}  // namespace

void begin_list_output()
{
    // With the keep flag set, handle_page_full no longer drops a non-stop answer at the next full
    // page, so one answer lasts for the listing.
    out_state.flags = static_cast<uint16_t>((out_state.flags & ~OUTF_ABORTED) | OUTF_MORE_PROMPT | OUTF_NON_STOP_KEEP);
}

void reset_paging()
{
    int lines;
    if (local_call()) {
        WINDOW* w = term_window();
        lines = w ? w->bottom - w->top : 0;
        // The minimum applies before the kept rows are taken off, so the result can be smaller: 24
        // lines less 20 kept rows gives 4.
        if (lines < MIN_LOCAL_PAGE) lines = MIN_LOCAL_PAGE;
    } else {
        lines = term_runopts().term_rows;
    }
    lines -= kept_rows();
    if (lines < 0) lines = 0;
    // The length is passed as one byte; without this limit 256 would become 0.
    if (lines > 255) lines = 255;
    set_page_length(static_cast<uint8_t>(lines), term_session().user.flags & USERF_PAUSE);
    out_state.page_handler = nullptr;
}

void restore_output_state(const OUTSTATE* saved)
{
    // Read before out_state is overwritten, since the flag belongs to the open capture and not to
    // the saved state.
    uint16_t keep = capture_file ? (out_state.flags & OUTF_CAPTURE_NO_ESC) : 0;
    if (saved)
        out_state = *saved;
    else
        out_state = OUTSTATE{};
    out_state.flags = static_cast<uint16_t>((out_state.flags & ~OUTF_CAPTURE_NO_ESC) | keep);
}

int pause_prompt(int kind)
{
    if (!local_call() && is_key_waiting()) discard_unsent_output();
    out_state.flags &= static_cast<uint16_t>(~(OUTF_ABORTED | OUTF_KEY_ABORTS));
    WINDOW* w = term_window();
    uint8_t colour = w ? w->attr : 0;
    int16_t column = w ? w->cur_x : 0;
    // The prompt's own display codes must work even when the text being paged shows its codes
    // literally.
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    if (!(term_session().mode & MODE_KEEP_PAUSE_COLOR)) set_color(COLOR_YESNO);

    int result = 0;
    if (kind == 1) {
        // Only a listing that offers non-stop gets mode 3, whose third answer returns 2.
        bool ns = out_state.flags & OUTF_NON_STOP_KEEP;
        result = prompt_yes_no(ns ? PROMPT_MORE_WITH_NS : PROMPT_MORE, ns ? 3 : 1);
    } else {
        print_prompt(PROMPT_WAIT_PROMPT);
        int blank = wait_for_enter(kind == 2);
        result = kind == 2 ? blank : 0;
    }
    if (!call_ended()) {
        erase_back_to(column);
        if (graphics_terminal()) set_attr(colour);
        reset_paging();
    }
    return result;
}

int handle_page_full()
{
    WINDOW* w = term_window();
    if (term_runopts().activity == ACTIVITY_CHAT || !w) return 0;
    // Outside such a listing an earlier non-stop answer is dropped here, so this page pauses
    // again.
    if (!(out_state.flags & OUTF_NON_STOP_KEEP)) out_state.flags &= static_cast<uint16_t>(~OUTF_NON_STOP);
    if (!(out_state.flags & OUTF_NON_STOP) && !nobody_to_answer()) {
        OUTSTATE saved = out_state;
        uint8_t colour = w->attr;
        if (saved.page_handler) {
            int answer = run_page_handler(saved);
            // Handler answers differ from the more prompt's: 1 stops here, while 0 stops there; 2
            // means non-stop in both.
            if (answer == 1)
                out_state.flags |= OUTF_ABORTED;
            else if (answer == 2)
                out_state.flags |= OUTF_NON_STOP;
            if (!call_ended() && answer != 1) set_attr(colour);
        } else if ((out_state.flags & OUTF_MORE_PROMPT) && !(out_state.flags & OUTF_NON_STOP)) {
            int answer = pause_prompt(1);
            if (answer == 0)
                out_state.flags |= OUTF_ABORTED;
            else if (answer == 2)
                out_state.flags |= OUTF_NON_STOP;
        } else {
            pause_prompt(0);
        }
        if (call_ended()) out_state.flags |= OUTF_CARRIER_LOST;
    }
    // Kept rows are given up once output runs on or ends; otherwise the area below them is cleared
    // for the next page.
    if ((out_state.flags & OUTF_NON_STOP) || kept_rows() == 0 || call_ended() || (out_state.flags & OUTF_ABORTED))
        set_kept_rows(0);
    else
        clear_page_below();
    return 0;
}

void restart_page(int flag)
{
    WINDOW* w = term_window();
    if (flag && w && graphics_terminal() && (term_session().user.flags & USERF_FULL_VIEWER)) {
        if (w->cur_x != 0) out_printf("\n");
        // Everything above the cursor is kept. With the cursor at row 3 of a 24-row remote
        // terminal, 21 rows remain for each page.
        w->keep_rows = w->cur_y;
        reset_paging();
    } else {
        set_kept_rows(0);
    }
}

void clear_page_below()
{
    WINDOW* w = term_window();
    int16_t keep = kept_rows();
    if (!w || keep == 0) return;
    int last = local_call() ? w->buf_rows : term_runopts().term_rows;
    if (term_language() == MODE_EMU_ANSI) {
        // Going upwards leaves the last goto_xy on the first free row: with 3 kept rows of 24,
        // rows 24 to 4 are cleared.
        for (int row = last; row > keep; --row) {
            goto_xy(1, static_cast<unsigned>(row));
            clear_eol();
        }
    } else if (term_language() == MODE_EMU_AVATAR && last > keep) {
        goto_xy(1, static_cast<unsigned>(keep + 1));
        // The command takes attribute, rows and columns as raw bytes; 'P' is 80 columns. It is
        // written by length because the attribute may be zero.
        const char cmd[5] = {static_cast<char>(AVATAR_CTRL_V), static_cast<char>(AVATAR_CLEAR_AREA),
                             static_cast<char>(w->attr), static_cast<char>(last - keep),
                             static_cast<char>(AVATAR_FULL_WIDTH)};
        out_write(cmd, sizeof cmd, w);
    }
}
