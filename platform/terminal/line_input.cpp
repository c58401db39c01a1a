#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/context/session_link.h"
#include "platform/fileio/activity.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "platform/terminal/terminal_context.h"

namespace {

constexpr uint8_t BACKSPACE = 0x08;
constexpr uint8_t DEL = 0x7F;
constexpr uint8_t CTRL_C = 0x03;
constexpr int SCANF_LINE = 139;

enum INPUTKIND { INPUT_NORMAL, INPUT_STACKED, INPUT_NO_LINEFEED };

// The keys that take back the last character: backspace, and DEL, which
// telnet clients on today's hosts send for the backspace key.
bool is_rubout(uint8_t c) { return c == BACKSPACE || c == DEL; }

// Typed text is stored and may be shown to other callers later; it takes
// only printable bytes, so no colour code (10h) or display code (1Ch)
// typed by a caller can run on anyone's screen.
bool is_storable(uint8_t c) { return c >= 0x20 && c < DEL; }

void codes_as_text(bool on)
{
    if (on)
        out_state.flags |= OUTF_CODES_AS_TEXT;
    else
        out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
}

bool box_fits(int length, int start_column)
{
    return term_language() != TERM_ASCII && length > 0 && start_column + length < 80;
}

void draw_box(int length)
{
    OUTPUTHOLD one_block;
    session_link().set_color(COLOR_INPUT_LENGTH);
    out_printf("\033[s");
    for (int i = 0; i < length; ++i) out_char(' ');
    out_printf("\033[u");
}

void rub_out(bool boxed)
{
    OUTPUTHOLD one_block;
    if (boxed) {
        out_printf("\033[D");
        out_printf(" \033[D");
        return;
    }
    out_printf("%c %c", BACKSPACE, BACKSPACE);
}

bool stop_typing() { return term_session().logged_off || (out_state.flags & OUTF_ABORTED); }

// Whether the line ends before the next key is read.
bool stacked_answer_done(INPUTKIND kind)
{
    return (kind == INPUT_STACKED && type_ahead[0] == 0) || type_ahead[0] == ',';
}

void drop_answer_separator()
{
    if (type_ahead[0] == ',') std::memmove(type_ahead, type_ahead + 1, std::strlen(type_ahead));
}

// The echo of keys that came in together (a pasted name, a client that
// sends the whole line at once) waits until no further key does, and then
// leaves in one block instead of one send per character. Anything else the
// line input writes sends the waiting echo first, so the order holds.
class TYPEDECHO {
public:
    TYPEDECHO() = default;
    TYPEDECHO(const TYPEDECHO&) = delete;
    TYPEDECHO& operator=(const TYPEDECHO&) = delete;
    ~TYPEDECHO() { send(); }
    void add(uint8_t c)
    {
        pending_ += static_cast<char>(c);
        if (!is_key_waiting()) send();
    }
    void send()
    {
        if (pending_.empty()) return;
        OUTPUTHOLD one_block;
        for (char c : pending_) out_char(static_cast<uint8_t>(c));
        pending_.clear();
    }

private:
    std::string pending_;
};

int start_column()
{
    WINDOW* w = term_window();
    return w ? w->cur_x : 0;
}

}  // namespace

char* input_line(char* buffer, int16_t length)
{
    codes_as_text(true);
    int column = start_column();
    INPUTKIND kind = type_ahead[0] && type_ahead[0] != '/' ? INPUT_STACKED : INPUT_NORMAL;
    int max = length;
    if (length < 0) {
        max = -length;
        kind = INPUT_NO_LINEFEED;
    }
    bool boxed = box_fits(max, column);
    if (boxed && kind != INPUT_STACKED) draw_box(max);
    int typed = 0;
    TYPEDECHO echo;
    while (!stacked_answer_done(kind)) {
        uint8_t c = get_char();
        bool echo_goes_on = (is_storable(c) && typed < max) || c == '\r';
        if (!echo_goes_on || (term_runopts().flags & OPTF_REDRAW_INPUT)) echo.send();
        if (stop_typing() || c == CTRL_C) {
            buffer[0] = 0;
            codes_as_text(false);
            return buffer;
        }
        if (term_runopts().flags & OPTF_REDRAW_INPUT) {
            if (term_runopts().activity == ACT_MENU_PROMPT && typed == 0) {
                buffer[0] = 0;
                codes_as_text(false);
                return buffer;
            }
            term_runopts().flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT);
            out_printf("\n%.*s", typed, buffer);
        }
        if (c == '\r') break;
        if (is_rubout(c)) {
            if (typed > 0) {
                rub_out(boxed);
                --typed;
            }
            continue;
        }
        if (is_storable(c) && typed < max) {
            buffer[typed++] = static_cast<char>(c);
            if (kind != INPUT_STACKED) echo.add(c);
        }
    }
    buffer[typed] = 0;
    // The end of the line goes with the echo.
    OUTPUTHOLD one_block;
    echo.send();
    session_link().set_color(COLOR_REGULAR);
    if (kind == INPUT_NORMAL) out_printf("\n");
    drop_answer_separator();
    session_link().reset_paging();
    codes_as_text(false);
    return buffer;
}

char* input_password(char* buffer, uint16_t length)
{
    codes_as_text(true);
    uint16_t typed = 0;
    TYPEDECHO echo;
    for (;;) {
        uint8_t c = get_char();
        if (!((is_storable(c) && typed < length) || c == '\r')) echo.send();
        if (term_session().logged_off) {
            buffer[0] = 0;
            codes_as_text(false);
            return buffer;
        }
        if (c == '\r') break;
        if (is_rubout(c)) {
            if (typed > 0) {
                out_printf("%c %c", BACKSPACE, BACKSPACE);
                --typed;
            }
            continue;
        }
        if (is_storable(c) && typed < length) {
            buffer[typed++] = static_cast<char>(c);
            echo.add(static_cast<uint8_t>(term_config().hidden_char));
        }
    }
    buffer[typed] = 0;
    OUTPUTHOLD one_block;
    echo.send();
    out_printf("\n");
    session_link().reset_paging();
    codes_as_text(false);
    return buffer;
}

int input_scanf(const char* format, ...)
{
    char line[SCANF_LINE + 1];
    input_line(line, SCANF_LINE);
    if (term_session().logged_off) return -1;
    va_list args;
    va_start(args, format);
    int n = std::vsscanf(line, format, args);
    va_end(args);
    return n;
}
