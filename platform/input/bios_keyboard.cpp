/*
 * Feeds a small key ring from a terminal descriptor. A pump reads raw bytes into the decoder, then
 * moves decoded events out, keys to the ring and mouse reports to the mouse driver. Calls that
 * look for or take a key pump first, so no separate reader is needed; stuffed keys enter the same
 * ring directly and keep their arrival order.
 */
#include "platform/input/bios_keyboard.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/host/host_clock.h"
#include "platform/input/key_decoder.h"
#include "platform/input/mouse_driver.h"

namespace {

struct KEYBUFFER {
    uint16_t keys[BIOS_KEY_BUFFER];
    int head;
    int count;
};

KEYBUFFER buffer;
KEYDECODER decoder = [] {
    KEYDECODER d;
    keydec_init(&d);
    return d;
}();
int keyboard_fd = -1;

bool buffer_full() { return buffer.count >= BIOS_KEY_BUFFER; }

void buffer_put(uint16_t key)
{
    // The ring wraps: with head 13 and count 4, the new key goes to slot 17 % 15 = 2. Callers
    // check for room first, or the oldest key would be overwritten.
    buffer.keys[(buffer.head + buffer.count) % BIOS_KEY_BUFFER] = key;
    buffer.count++;
}

bool input_ready(int fd)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    // Hang-up and error count as ready so that the read runs and discovers the end.
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// One read of what the descriptor holds, as much as the decoder has room for.
void read_input()
{
    int space = keydec_space(&decoder);
    // With no decoder space the bytes stay in the descriptor for a later pump.
    if (keyboard_fd < 0 || space <= 0 || !input_ready(keyboard_fd)) return;
    uint8_t bytes[KEYDEC_QUEUE];
    ssize_t n;
    do {
        n = read(keyboard_fd, bytes, size_t(space));
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        keydec_push(&decoder, bytes, int(n), host_monotonic_ms());
        return;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) keyboard_fd = -1;  // end of input: the keyboard is gone
}

void decode_input()
{
    KEYEVENT ev;
    // Room is tested before an event is taken, so a full ring loses no key; mouse reports queued
    // behind it wait too.
    while (!buffer_full() && keydec_next(&decoder, host_monotonic_ms(), &ev)) {
        if (ev.kind == KEYEV_KEY)
            buffer_put(ev.key);
        else
            mouse_driver_queue(&console_mouse, ev.mouse);
    }
}

}  // namespace

void bios_keyboard_attach(int fd)
{
    keyboard_fd = fd;
    // The initialisation resets the decoder, so its configured timeout is carried across. Keys
    // already in the ring stay.
    int32_t timeout = decoder.esc_timeout_ms;
    keydec_init(&decoder, timeout);
}

int bios_keyboard_fd() { return keyboard_fd; }

void bios_keyboard_pump()
{
    read_input();
    decode_input();
}

int bios_key_waiting()
{
    bios_keyboard_pump();
    return buffer.count > 0;
}

uint16_t bios_read_key()
{
    bios_keyboard_pump();
    if (buffer.count == 0) return 0;
    uint16_t key = buffer.keys[buffer.head];
    buffer.head = (buffer.head + 1) % BIOS_KEY_BUFFER;
    buffer.count--;
    return key;
}

int bios_take_key(uint16_t key)
{
    bios_keyboard_pump();
    for (int i = 0; i < buffer.count; ++i) {
        if (buffer.keys[(buffer.head + i) % BIOS_KEY_BUFFER] != key) continue;
        // Closes the gap by moving later keys down one slot: taking B from A B C leaves A C.
        for (int j = i; j + 1 < buffer.count; ++j)
            buffer.keys[(buffer.head + j) % BIOS_KEY_BUFFER] = buffer.keys[(buffer.head + j + 1) % BIOS_KEY_BUFFER];
        buffer.count--;
        return 1;
    }
    return 0;
}

int bios_stuff_key(uint16_t key)
{
    if (buffer_full()) return 0;
    buffer_put(key);
    return 1;
}

void bios_flush_keys()
{
    // Emptying first gives the pump room to decode pending input, which the second emptying
    // discards. Clearing the decoder's count then drops bytes still undecoded.
    buffer = KEYBUFFER{};
    bios_keyboard_pump();
    buffer = KEYBUFFER{};
    decoder.count = 0;
}

int64_t bios_keyboard_deadline()
{
    if (buffer_full()) return -1;  // decoding waits for room, not for time
    return keydec_deadline(&decoder);
}
