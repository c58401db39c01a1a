#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/prompt_numbers.h"
#include "layouts/runopts.h"
#include "messages/editor/editor.h"
#include "messages/editor/editor_lines.h"
#include "platform/context/run_records.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/file_base.h"
#include "session/sacs/sacs.h"
#include "store/records/runstate.h"

namespace {

constexpr int TEXT_COLUMN = 7;      // 1-based screen column of a line's first character
constexpr int LINE_CHARS = 70;      // visible characters of one line
constexpr int WRAP_MIN_INDEX = 40;  // a blank at this index or before does not carry a word
// Screen column from which a tab is ignored: 7 + 62 = 69, so a line of 62 visible characters or
// more takes no tab.
constexpr int TAB_LIMIT = 69;
constexpr uint8_t NUMBER_ATTR = 2;
constexpr uint8_t KEY_CTRL_P = 16;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_BS = 8;
constexpr uint8_t KEY_CR = 13;
constexpr size_t MAX_LINES = 65535;

bool call_ended() { return run_state().session.logged_off != 0; }

// Bytes one line may take as it is typed: 70 characters and colour codes.
constexpr size_t LINE_ROOM = 256;

// The bytes the text takes in the file, a line end for each line.
size_t text_bytes(const EDITTEXT& t)
{
    size_t bytes = 0;
    for (const EDITLINE& l : t) bytes += l.text.size() + 1;
    return bytes;
}

// True, and the caller told so, when another line would pass the limit.
bool at_text_limit(const EDITTEXT& t)
{
    if (text_bytes(t) + LINE_ROOM <= EDIT_TEXT_MAX) return false;
    out_printf("\n%s\n", EDIT_LIMIT_TEXT);
    return true;
}

// The colour a line's text starts in: its own leading colour code, else the
// last colour code of the nearest earlier line holding one, else the
// message colour.
uint8_t line_color(const EDITTEXT& t, size_t at)
{
    if (t[at].text.size() >= 2 && t[at].text[0] == EDIT_COLOR) return static_cast<uint8_t>(t[at].text[1]);
    for (size_t i = at; i-- > 0;) {
        const std::string& s = t[i].text;
        // k stands one past the attribute byte. An EDIT_COLOR byte right after another one is that
        // code's attribute, not the start of a new code, so it is passed over.
        for (size_t k = s.size(); k >= 2; --k)
            if (s[k - 2] == EDIT_COLOR && (k < 3 || s[k - 3] != EDIT_COLOR)) return static_cast<uint8_t>(s[k - 1]);
    }
    return run_state().config.colors[COLOR_MESSAGE];
}

void show_line(const EDITTEXT& t, size_t at)
{
    set_attr(NUMBER_ATTR);
    out_printf("%5u:", static_cast<unsigned>(at + 1));
    set_attr(line_color(t, at));
    if (t[at].file_item) {
        set_attr(run_state().config.colors[COLOR_MESSAGE]);
        out_printf("<Text file#%s>", t[at].text.c_str() + 1);
        return;
    }
    uint16_t saved = out_state.flags;
    out_state.flags |= OUTF_CODES_AS_TEXT;
    const std::string& text = t[at].text;
    for (size_t i = 0; i < text.size(); ++i) {
        // A colour code and its attribute become the colour, never bytes.
        if (text[i] == EDIT_COLOR && i + 1 < text.size()) {
            set_attr(static_cast<uint8_t>(text[++i]));
            continue;
        }
        out_char(static_cast<uint8_t>(text[i]));
    }
    out_state.flags = saved;
}

void echo(uint8_t c)
{
    uint16_t saved = out_state.flags;
    out_state.flags |= OUTF_CODES_AS_TEXT;
    out_char(c);
    out_state.flags = saved;
}

void show_all(const EDITTEXT& t)
{
    for (size_t i = 0; i < t.size() && !call_ended(); ++i) {
        show_line(t, i);
        out_char('\n');
    }
}

// Returns the number typed, or -1 when the call ended or the answer does not start with a number.
// Answer 0 shows the attribute list and asks again; "12" gives 12, "x" gives -1.
int choose_color()
{
    for (;;) {
        print_prompt(PROMPT_COLOR_CHOICE);
        char buf[8] = {};
        input_line(buf, 3);
        if (call_ended()) return -1;
        int n = -1;
        if (sscanf(buf, "%d", &n) != 1) n = -1;
        if (n != 0) return n;
        print_prompt(PROMPT_ATTRIBUTE_LIST);
        for (int a = 0; a < 256 && !is_key_waiting(); ++a) {
            set_attr(static_cast<uint8_t>(a));
            out_printf("%3u ", a);
            if (a % 16 == 15) out_char('\n');
        }
        set_attr(run_state().config.colors[COLOR_MESSAGE]);
    }
}

// Typing from line at (created when there is none) on: lines are placed
// before the line that was at position at. limit_one: only this line.
// 0 when input ended, 2 when no more lines fit.
int enter_lines(EDITTEXT& t, size_t at, bool insert, bool limit_one, int flags)
{
    const size_t begin = at;
    // Reopening an existing line is let through even when the text is at its limit. at must not be
    // greater than t.size(), since the insert below uses it as a position.
    if ((insert || at >= t.size()) && !limit_one && at_text_limit(t)) return 2;
    if (insert || at >= t.size()) {
        EDITLINE fresh;
        set_line_color(fresh, run_state().config.colors[COLOR_MESSAGE]);
        t.insert(t.begin() + static_cast<long>(at), fresh);
    }
    show_line(t, at);
    for (;;) {
        uint8_t c = get_char();
        if (call_ended()) return 0;
        if (run_options().flags & OPTF_REDRAW_INPUT) {
            run_options().flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT);
            out_char('\n');
            print_prompt(PROMPT_LINEED_BAR);
            show_line(t, at);
        }
        EDITLINE& line = t[at];
        int visible = visible_chars(line.text);
        // When set, return and wrapping open no further line: '/' is then treated like other
        // characters, and a full line drops what is typed past it.
        bool last_allowed = limit_one || t.size() >= MAX_LINES;
        if (c == KEY_CR) {
            out_char('\n');
            if (limit_one) return 0;
            // Return on a line without text ends the entry and removes that line. In a one-line
            // edit the return above comes first, so there the empty line stays.
            if (!has_line_text(line)) {
                t.erase(t.begin() + static_cast<long>(at));
                return 0;
            }
            line.hard_end = true;
            if (last_allowed) return 0;
            if (at_text_limit(t)) return 2;
            // The insert may move the vector's storage, so line must not be used after it. The new
            // line has no colour code, and line_color finds its colour in the lines before it.
            t.insert(t.begin() + static_cast<long>(++at), EDITLINE{});
            show_line(t, at);
            continue;
        }
        if (c == '/' && !has_line_text(line) && !last_allowed) {
            out_char('\n');
            t.erase(t.begin() + static_cast<long>(at));
            return 0;
        }
        if (c == KEY_BS) {
            if (visible > 0 || (line.text.size() >= 2 && line.text[line.text.size() - 2] == EDIT_COLOR)) {
                // A colour code goes as a pair and takes no screen column, so nothing is rubbed
                // out for it; a plain character is one byte and one column.
                if (line.text.size() >= 2 && line.text[line.text.size() - 2] == EDIT_COLOR) {
                    line.text.resize(line.text.size() - 2);
                } else {
                    line.text.pop_back();
                    out_printf("\b \b");
                }
            } else if (at > begin && at > 0 && !t[at - 1].file_item) {
                // Backspace on an empty line steps up to the line before, but not above the line
                // where this entry began, nor into a file item. That line is open again, so its
                // hard_end is taken back.
                t.erase(t.begin() + static_cast<long>(at));
                --at;
                t[at].hard_end = false;
                out_char('\r');
                show_line(t, at);
            }
            continue;
        }
        if (c == KEY_TAB) {
            if (TEXT_COLUMN + visible >= TAB_LIMIT) continue;
            // Blanks are added up to the next multiple of 8, at least one: from 5 visible
            // characters to 8, from 8 to 16. The highest start is 61, which ends at 64, so a tab
            // never fills the line.
            do {
                if (!append_char(line, ' ')) break;
                out_char(' ');
                ++visible;
            } while (visible % 8 != 0);
            continue;
        }
        if (c == KEY_CTRL_P) {
            int attr = choose_color();
            if (call_ended()) return 0;
            set_line_color(line, static_cast<uint8_t>(attr < 0 ? 255 : attr));
            show_line(t, at);
            continue;
        }
        if (!is_typable(c, flags)) continue;
        if (visible >= LINE_CHARS) continue;  // the last allowed line is full
        if (!append_char(line, static_cast<char>(c))) continue;
        echo(c);
        if (++visible < LINE_CHARS) continue;
        if (last_allowed) continue;
        if (at_text_limit(t)) {
            line.hard_end = true;
            return 2;
        }
        // Wrap: the last word moves down when its blank stands far enough in.
        size_t blank = last_blank(line.text);
        EDITLINE next;
        // Example without colour codes: with 70 characters and the last blank at index 64, the 5
        // characters after it are rubbed out and moved to next, and the line is cut to 64,
        // dropping the blank. With that blank at index 40, or none, the line keeps all 70 and next
        // starts empty.
        if (blank != std::string::npos && static_cast<int>(blank) > WRAP_MIN_INDEX) {
            std::string carried = line.text.substr(blank + 1);
            for (int k = visible_chars(carried); k > 0; --k) out_printf("\b \b");
            next.text = carried;
            line.text.resize(blank);
        }
        line.hard_end = false;
        out_char('\n');
        t.insert(t.begin() + static_cast<long>(++at), next);
        show_line(t, at);
    }
}

bool has_signature(int flags) { return !caller_signature((flags & EDITF_REAL_NAME_SIG) != 0).empty(); }

// Gives 0 when no number was typed; the callers accept line numbers from 1 on, so 0 fails their
// range test and the command does nothing.
int ask_number(const char* question)
{
    out_printf("%s", question);
    unsigned n = 0;
    if (input_scanf("%u", &n) != 1) return 0;
    return static_cast<int>(n);
}

enum class ENDING { SAVE, SIGN, ABORT };

ENDING command_loop(EDITTEXT& t, int flags)
{
    const bool upload = sacs_test(run_state().config.msg_upload_sacs, 0) != 0;
    bool out_of_memory = false;
    for (;;) {
        int key = prompt_choice(PROMPT_LINEED_COMMANDS, 9, "SQCDILEUG", 0, static_cast<uint16_t>(t.size()));
        if (key < 0 || call_ended()) return ENDING::ABORT;
        // Saving without text counts as an abort, so under EDITF_NO_ABORT both are refused.
        if ((key == 'Q' && (flags & EDITF_NO_ABORT)) || (key == 'S' && (flags & EDITF_NO_ABORT) && !has_text(t))) {
            out_printf("Can't abort this message\n");
            continue;
        }
        switch (key) {
        case 'S': return ENDING::SAVE;
        case 'Q': return ENDING::ABORT;
        case 'G':
            if (!has_signature(flags)) break;
            return ENDING::SIGN;
        case 'C':
            print_prompt(PROMPT_LINEED_BAR);
            // The last line is reopened and typing goes on at its end. After a file item, or in an
            // empty text, a new line is opened instead.
            if (!t.empty() && !t.back().file_item) {
                t.back().hard_end = false;
                if (enter_lines(t, t.size() - 1, false, false, flags) == 2) out_of_memory = true;
            } else {
                if (enter_lines(t, t.size(), true, false, flags) == 2) out_of_memory = true;
            }
            break;
        case 'D': {
            int from = ask_number("Enter starting line #:");
            int to = ask_number("Enter ending line #:");
            // Numbers are 1-based and both ends are included: 2 to 4 erases indexes 1 to 3. A
            // reversed range or one past the end erases nothing.
            if (from >= 1 && to >= from && static_cast<size_t>(to) <= t.size())
                t.erase(t.begin() + from - 1, t.begin() + to);
            break;
        }
        case 'I': {
            if (out_of_memory) break;
            int before = ask_number("Insert before which line? ");
            if (before < 1 || static_cast<size_t>(before) > t.size()) break;
            print_prompt(PROMPT_LINEED_BAR);
            enter_lines(t, static_cast<size_t>(before - 1), true, false, flags);
            break;
        }
        case 'L':
            print_prompt(PROMPT_LINEED_BAR);
            show_all(t);
            break;
        case 'E': {
            int n = ask_number("Edit which line? ");
            if (n < 1 || static_cast<size_t>(n) > t.size() || t[n - 1].file_item) break;
            t[n - 1].hard_end = false;
            enter_lines(t, static_cast<size_t>(n - 1), false, true, flags);
            // A line edited empty keeps its place; it ends its paragraph.
            t[n - 1].hard_end = true;
            break;
        }
        case 'U': {
            if (!upload) break;
            int n = upload_text_file();
            if (n > 0) t.push_back(file_item_line(n));
            break;
        }
        default: break;
        }
    }
}

}  // namespace

void line_editor(const char* path, int flags)
{
    print_prompt(PROMPT_LINEED_HEADER);
    print_prompt(PROMPT_LINEED_BAR);
    EDITTEXT t;
    load_editor_lines(path, t, (flags & EDITF_KEEP_COLORS) != 0);
    show_all(t);
    enter_lines(t, t.size(), true, false, flags);
    // A call that ended during the typing skips the command prompts and counts as an abort, so the
    // text is not saved.
    ENDING end = call_ended() ? ENDING::ABORT : command_loop(t, flags);
    if (end == ENDING::ABORT || save_editor_lines(path, t, flags, end == ENDING::SIGN) != 0)
        file_base().clear_temp_dir();
}
