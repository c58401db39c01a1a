/*
 * Checks typed text for control bytes and reads a phone number key by key. input_phone echoes
 * through say, which chooses between console and caller, and keeps only the digits in the buffer.
 */
#include "session/users/user_input.h"

#include <cstdarg>
#include <cstdio>

#include "platform/screen/window.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "store/records/runstate.h"

namespace {

constexpr int PHONE_DIGITS = 10;
constexpr char BACKSPACE = 8;
constexpr int CONSOLE_SLOT = 2;

void say(int console, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(int console, const char* format, ...)
{
    // Longer texts are cut to 31 characters; the pieces echoed here are far shorter.
    char text[32];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (console)
        win_write(text, win_find(console_windows[CONSOLE_SLOT]));
    else
        out_printf("%s", text);
}

}  // namespace

int is_clean_text(const char* text)
{
    // The bytes are read as unsigned, since a signed char from 80h up would be negative and fail
    // the test. An empty text passes.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return 0;
    return 1;
}

void input_phone(char* buffer, int console)
{
    int n = 0;
    buffer[0] = 0;
    say(console, "(");
    for (;;) {
        uint8_t c = get_char();
        // Tested before the key is used, as get_char also returns when the call has ended.
        if (run_state().session.logged_off) {
            buffer[0] = 0;
            return;
        }
        if (c >= '0' && c <= '9' && n < PHONE_DIGITS) {
            say(console, "%c", c);
            buffer[n++] = static_cast<char>(c);
            if (n == 3) say(console, ")");
            if (n == 6) say(console, "-");
        } else if ((c == BACKSPACE || c == 0x7F) && n > 0) {
            // After digit 3 or 6 a mark follows the digit, so two characters are wiped instead of
            // one.
            if (n == 3 || n == 6)
                say(console, "%c%c  %c%c", BACKSPACE, BACKSPACE, BACKSPACE, BACKSPACE);
            else
                say(console, "%c %c", BACKSPACE, BACKSPACE);
            --n;
        } else if (c == '\r' && n == PHONE_DIGITS) {
            // Enter ends the input only with ten digits; before that it is ignored.
            break;
        }
    }
    buffer[n] = 0;
    say(console, "\n");
}
