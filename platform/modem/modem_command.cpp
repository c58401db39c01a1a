#include "platform/host/host_clock.h"
#include "platform/modem/modem.h"
#include "platform/modem/modem_internal.h"
#include "platform/serial/fossil.h"

namespace {

void send_byte(uint8_t b) { fossil_raw(0x01, b); }

uint8_t ascii_upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 0x20) : c; }

// The character after a caret; returns the string position to go on from.
const char* send_caret(const char* p)
{
    uint8_t c = uint8_t(p[1]);
    if (c == 0) return p + 1;  // a caret at the end: nothing, and no reading past it
    if (c == '#')
        fossil_raw(0x06, 0);
    else if (c == '$')
        fossil_raw(0x06, 1);
    else if (c == '^')
        send_byte('^');
    else if (c >= '@')
        send_byte(uint8_t(ascii_upper(c) - 0x40));
    return p + 2;
}

}  // namespace

void modem_send_command(const char* text)
{
    if (no_modem() || !text) return;
    const char* p = text;
    while (*p) {
        switch (*p) {
        case '~':
            modem_pause(modem_line_pause(MODEM_TILDE_PAUSE_MS));
            p++;
            break;
        case '|':
            send_byte(0x0D);
            p++;
            break;
        case '^': p = send_caret(p); break;
        default:
            send_byte(uint8_t(*p));
            p++;
            break;
        }
    }
}
