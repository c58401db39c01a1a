/*
 * Collects reply lines from the modem and compares them with reply patterns. read_modem_line
 * appends incoming bytes to the caller's buffer until a line ends, a key stops it or time runs
 * out. match_modem_reply expands a pattern with decode_pattern and compares it with a line whose
 * CR and LF bytes are skipped.
 */
#include <cctype>
#include <cstring>

#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/modem/modem.h"
#include "platform/serial/fossil.h"
#include "session/answer/answer.h"
#include "session/stats/line_wait.h"

namespace {

constexpr int PATTERN_MAX = 31;

// Decodes a reply pattern into out (at most 31 bytes); returns its length.
int decode_pattern(const char* pattern, char* out)
{
    int n = 0;
    for (const char* p = pattern; *p && n < PATTERN_MAX;) {
        if (*p != '\\') {
            out[n++] = *p++;
            continue;
        }
        p++;
        // A backslash without a digit after it is dropped, so two in a row do not give a literal
        // one; \92 does.
        if (!std::isdigit(uint8_t(*p))) continue;
        int value = 0;
        while (std::isdigit(uint8_t(*p))) {
            value = value * 10 + (*p - '0');
            // Clamped on each digit so that a long run cannot overflow: \300 gives 255.
            if (value > 255) value = 255;
            p++;
        }
        out[n++] = char(value);
    }
    return n;
}

}  // namespace

int match_modem_reply(const char* line, const char* pattern)
{
    char expected[PATTERN_MAX];
    int want = decode_pattern(pattern, expected);
    int count = 0;
    for (const char* p = line; *p; p++)
        if (*p != '\r' && *p != '\n') count++;
    // The match covers the whole line, so "CONNECT 2400" does not match "CONNECT". Equal lengths
    // also keep the index into expected within the decoded bytes.
    if (count != want) return 0;
    int i = 0;
    for (const char* p = line; *p; p++) {
        if (*p == '\r' || *p == '\n') continue;
        if (*p != expected[i++]) return 0;
    }
    return 1;
}

int read_modem_line(char* buffer, int32_t wait_seconds)
{
    int64_t start = host_monotonic_ms();
    // The buffer must hold a terminated string on entry; text already there is kept and extended.
    size_t len = std::strlen(buffer);
    for (;;) {
        if (bios_key_waiting()) {
            if (bios_read_key() == 'H') return 2;
            continue;
        }
        if (fossil_char_ready()) {
            uint8_t b = modem_read_echo();
            if (b == 0) continue;  // a NUL cannot extend a text line
            if (len < size_t(MODEM_LINE_MAX)) {
                buffer[len++] = char(b);
                buffer[len] = '\0';
            }
            if ((b == '\r' || b == '\n' || len >= size_t(MODEM_LINE_MAX)) && buffer[0] != '\0') return 1;
            continue;
        }
        int64_t spent = host_monotonic_ms() - start;
        if (spent >= int64_t(wait_seconds) * 1000) return 2;
        int64_t left = int64_t(wait_seconds) * 1000 - spent;
        wait_line_or_key(int32_t(left < 100 ? left : 100));
    }
}
