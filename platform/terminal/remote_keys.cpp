#include "platform/terminal/remote_keys.h"

namespace {

constexpr int LOOK_PAUSE_MS = 50;
// Ins and Del as the local keyboard gives them (256 + scan code).
constexpr int INSERT_KEY = 256 + 0x52;
constexpr int DELETE_KEY = 256 + 0x53;

// The decoder's "look": when nothing waits give the caller 50 ms, then
// compare the next byte without taking it.
int look(const REMOTELINE& line)
{
    if (!line.byte_waiting(line.ctx)) line.pause_ms(line.ctx, LOOK_PAUSE_MS);
    return line.peek_byte(line.ctx);
}

bool take_if(const REMOTELINE& line, int wanted)
{
    if (look(line) != wanted) return false;
    line.recv_byte(line.ctx);
    return true;
}

int decode_nul(const REMOTELINE& line)
{
    if (!line.byte_waiting(line.ctx)) line.pause_ms(line.ctx, LOOK_PAUSE_MS);
    if (!line.byte_waiting(line.ctx)) return 0;
    return 256 + line.recv_byte(line.ctx);
}

// Home, unless the caller's terminal follows it with ESC [ 2 J, which some
// terminals send for PgDn. Bytes matched before the sequence breaks off stay taken.
int decode_home(const REMOTELINE& line)
{
    if (take_if(line, 0x1B) && take_if(line, '[') && take_if(line, '2') && take_if(line, 'J')) return KEY_PGDN;
    return KEY_HOME;
}

// The next byte of a sequence, giving the caller 50 ms for it; -1 when
// none came.
int next_byte(const REMOTELINE& line)
{
    if (!line.byte_waiting(line.ctx)) line.pause_ms(line.ctx, LOOK_PAUSE_MS);
    if (!line.byte_waiting(line.ctx)) return -1;
    return line.recv_byte(line.ctx);
}

// ESC [ n ~ of VT220 and xterm keyboards, the first digit taken: the whole
// sequence is taken, so that none of it is read as keys of its own.
int decode_vt_number(const REMOTELINE& line, int first_digit)
{
    int n = first_digit - '0';
    for (int i = 0; i < 3; ++i) {
        int c = next_byte(line);
        if (c >= '0' && c <= '9') {
            n = n * 10 + (c - '0');
            continue;
        }
        if (c != '~') return KEY_ESC;
        switch (n) {
        case 1:
        case 7: return KEY_HOME;
        case 2: return INSERT_KEY;
        case 3: return DELETE_KEY;
        case 4:
        case 8: return KEY_END;
        case 5: return KEY_PGUP;
        case 6: return KEY_PGDN;
        default: return KEY_ESC;
        }
    }
    return KEY_ESC;
}

// ESC O x, the cursor keys of a terminal in application mode.
int decode_ss3(const REMOTELINE& line)
{
    switch (next_byte(line)) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    case 'H': return KEY_HOME;
    case 'F': return KEY_END;
    default: return KEY_ESC;
    }
}

int decode_escape(const REMOTELINE& line)
{
    int after = look(line);
    if (after == 'O') {
        line.recv_byte(line.ctx);
        return decode_ss3(line);
    }
    if (after != '[') return KEY_ESC;
    line.recv_byte(line.ctx);
    int c = next_byte(line);
    if (c < 0) return KEY_ESC;
    if (c >= '0' && c <= '9') return decode_vt_number(line, c);
    switch (c) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    case 'H': return decode_home(line);
    case 'K':
    case 'F': return KEY_END;
    case 'L': return KEY_ANSI_L;
    case 'M': return KEY_PGUP;
    default: return KEY_ESC;
    }
}

}  // namespace

int decode_remote_key(uint8_t first, const REMOTELINE& line, REMOTEKEYSTATE& state)
{
    uint8_t previous = state.last_byte;
    state.last_byte = first;
    if (first == 0x00) {
        // A telnet client ends a typed CR with NUL (RFC 854); it is no key.
        if (previous == '\r') return -1;
        return decode_nul(line);
    }
    if (first == 0x1B) return decode_escape(line);
    return first;
}
