#include "platform/terminal/remote_keys.h"

namespace {

constexpr int LOOK_PAUSE_MS = 50;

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

int decode_escape(const REMOTELINE& line)
{
    if (look(line) != '[') return KEY_ESC;
    line.recv_byte(line.ctx);
    if (!line.byte_waiting(line.ctx)) line.pause_ms(line.ctx, LOOK_PAUSE_MS);
    if (!line.byte_waiting(line.ctx)) return KEY_ESC;
    switch (line.recv_byte(line.ctx)) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    case 'H': return decode_home(line);
    case 'K': return KEY_END;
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
