#include <cctype>
#include <cstring>

#include "platform/host/host_clock.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "session/answer/answer.h"
#include "session/stats/line_wait.h"
#include "store/records/runstate.h"

namespace {

constexpr int64_t PROBE_WAIT_MS = 10000;
constexpr char RIP_WORD[] = "RIPSCRIP";
constexpr int RIP_WORD_LEN = 8;
constexpr int RIP_VERSION_LEN = 6;

// The RIP answer "RIPSCRIP" and six version bytes, matched byte by byte.
struct RIPMATCH {
    int matched;  // 0..8 letters, then 9..14 version bytes stored
};

void feed_rip(RIPMATCH& m, uint8_t c, int ansi_state, char* rip_version)
{
    if (ansi_state == 0 && m.matched < RIP_WORD_LEN && c == uint8_t(RIP_WORD[m.matched])) {
        m.matched++;
        return;
    }
    if (ansi_state == 0 && m.matched >= RIP_WORD_LEN) {
        rip_version[m.matched - RIP_WORD_LEN] = char(c);
        m.matched++;
        if (m.matched == RIP_WORD_LEN + RIP_VERSION_LEN) m.matched = 0;
        return;
    }
    if (m.matched > 0) rip_version[0] = '\0';
    m.matched = 0;
}

int feed_ansi(int state, uint8_t c)
{
    switch (state) {
    case 0: return c == 0x1B ? 1 : 0;
    case 1: return c == '[' ? 2 : 0;
    case 2: return (std::isdigit(c) || c == ';') ? 3 : 0;
    case 3:
        if (std::isdigit(c) || c == ';') return 3;
        return c == 'R' ? 4 : 0;
    default: return state;
    }
}

// Next received byte within the deadline: 0..255, -1 time out, -2 carrier lost.
int next_byte(int64_t deadline)
{
    for (;;) {
        if (fossil_char_ready()) return int(fossil_recv_wait() & 0xFF);
        if (check_carrier()) return -2;
        int64_t left = deadline - host_monotonic_ms();
        if (left <= 0) return -1;
        wait_line_or_key(int32_t(left < 100 ? left : 100));
    }
}

// The probes go to the caller's terminal only: the sysop's copy of the
// caller's screen would show them as text, not answer them.
void send_probe(const char* bytes, size_t n)
{
    flush_caller_output();
    for (size_t i = 0; i < n; i++) fossil_send_wait(uint8_t(bytes[i]));
}

// 5 when the terminal places the cursor by the Avatar command, else 4;
// -1 when the carrier went.
int probe_avatar()
{
    static const char PROBE[] = "\x1b[s\x16\x08\x02\x09\x1b[6n\x1b[u\x1b[K";
    send_probe(PROBE, sizeof PROBE - 1);
    int64_t deadline = host_monotonic_ms() + PROBE_WAIT_MS;
    char got[6];
    int held = 0;
    for (;;) {
        int c = next_byte(deadline);
        if (c == -2) return TERM_DETECT_LOST;
        if (c == -1) return TERM_DETECT_ANSI;
        got[held++] = char(c);
        if (held < 6) continue;
        if (std::memcmp(got, "\x1b[2;9R", 6) == 0) return TERM_DETECT_AVATAR;
        if (got[0] == 0x1B && got[1] == '[') return TERM_DETECT_ANSI;
        held = 0;
    }
}

}  // namespace

int detect_terminal()
{
    SESSION& s = run_state().session;
    static const char PROBE[] = "\x1b[!\x1b[6n";
    send_probe(PROBE, sizeof PROBE - 1);
    out_printf("\rDetecting ANSI/Avatar/RIP\n");
    time_t start = host_now();
    s.logon_time = int32_t(start);
    int64_t deadline = host_monotonic_ms() + PROBE_WAIT_MS;
    int state = 0;
    RIPMATCH rip{0};
    while (state != 4) {
        int c = next_byte(deadline);
        if (c == -2) return TERM_DETECT_LOST;
        if (c == -1) break;
        feed_rip(rip, uint8_t(c), state, s.rip_version);
        state = feed_ansi(state, uint8_t(c));
    }
    if (state != 4) return state;
    if (s.rip_version[0] != '\0') return TERM_DETECT_ANSI;
    return probe_avatar();
}
