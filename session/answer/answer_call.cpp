/*
 * Takes the modem from ringing to a settled connection. answer_call either matches raw byte bursts
 * against the connect table, or waits for the ring line, answers, and then matches text lines.
 * Both ways leave their result in an ANSWERSTATE, whose rate decides what follows: a session, an
 * external command or nothing. Only a session gets as far as settle_connection, which fills in the
 * SESSION fields and clears the input.
 */
#include <cstdio>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/links/line_port.h"
#include "platform/modem/modem.h"
#include "platform/serial/fossil.h"
#include "session/answer/answer.h"
#include "session/providers/program_runner.h"
#include "session/stats/line_wait.h"
#include "session/stats/wfc_status.h"
#include "store/logs/call_log.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// A rate of 0 means no table row has matched yet. wait_ms is the time left as of clock, and
// abort_key 'H' ends the line waits.
struct ANSWERSTATE {
    int64_t wait_ms;
    int abort_key;
    uint32_t rate;
    bool arq;
    int64_t clock;
};

// Charges the time since the last call and moves clock along, so no stretch is counted twice.
void restart_clock(ANSWERSTATE& st)
{
    int64_t now = host_monotonic_ms();
    st.wait_ms -= now - st.clock;
    st.clock = now;
}

// One burst of received bytes in "\nnn" form: it ends when the line is
// quiet for one character time and a little, or on a key, or at the end of
// the whole wait.
void collect_decimal_burst(char* buffer, size_t size, uint32_t rate, int64_t start, int64_t limit_ms)
{
    size_t len = 0;
    buffer[0] = '\0';
    // Ten bits per character in milliseconds, plus 10: 2400 gives 4 + 10 = 14 ms. A rate of 0 is
    // taken as 1 to avoid dividing by zero.
    int32_t quiet = int32_t(10000 / (rate ? rate : 1)) + 10;
    for (;;) {
        int64_t until = host_monotonic_ms() + quiet;
        while (!fossil_char_ready() && host_monotonic_ms() < until && !bios_key_waiting())
            wait_line_or_key(int32_t(until - host_monotonic_ms()));
        if (!fossil_char_ready()) return;
        char piece[8];
        // Codes are written without leading zeros, so "OK" and CR become "\79\75\13"; the table
        // strings have to be spelled the same way.
        int n = std::snprintf(piece, sizeof piece, "\\%u", unsigned(modem_read_echo()));
        // A code that does not fit whole is left out and ends the burst, so the text is never cut
        // inside a number.
        if (len + size_t(n) >= size) return;
        std::memcpy(buffer + len, piece, size_t(n) + 1);
        len += size_t(n);
        if (host_monotonic_ms() - start >= limit_ms || bios_key_waiting()) return;
    }
}

void answer_decimal(ANSWERSTATE& st)
{
    RUNSTATE& rs = run_state();
    int64_t start = host_monotonic_ms();
    int64_t limit = int64_t(rs.config.conn_time) * 1000;
    do {
        char buffer[MODEM_LINE_SIZE];
        // The connection's own rate is not known yet, so the quiet time follows the rate the
        // session already holds.
        collect_decimal_burst(buffer, sizeof buffer, rs.session.connect_rate, start, limit);
        for (int row = 0; row < CONNECT_TABLE_ROWS; row++) {
            uint32_t r = rs.config.connect_rates[row];
            if (r == 0) continue;
            char want[41];
            get_text_field(want, sizeof want, rs.config.connect_strings[row]);
            // The whole burst must equal the table string; one extra byte before or after it
            // spoils the match.
            if (std::strcmp(buffer, want) == 0) {
                st.rate = r;
                rs.session.connect_code = CONNECT_CODE_DECIMAL;
                break;
            }
        }
    } while (st.rate == 0 && host_monotonic_ms() - start < limit && !bios_key_waiting());
    // Any key ends the wait, but only 'H' undoes a match already found.
    if (bios_key_waiting()) st.abort_key = bios_read_key();
}

void wait_for_ring(ANSWERSTATE& st)
{
    char ring[31];
    get_text_field(ring, sizeof ring, run_state().config.ring_result);
    while (st.abort_key != 'H') {
        char buffer[MODEM_LINE_SIZE] = "";
        // Rounded up to whole seconds, so 1 ms left still waits 1 second instead of none.
        int32_t secs = st.wait_ms > 0 ? int32_t((st.wait_ms + 999) / 1000) : 0;
        if (read_modem_line(buffer, secs) == 2) st.abort_key = 'H';
        if (match_modem_reply(buffer, ring)) {
            modem_answer();
            // Answering starts a fresh allowance: time spent waiting for the ring does not shorten
            // the wait for the connect message.
            st.wait_ms = int64_t(run_state().config.conn_time) * 1000;
            st.clock = host_monotonic_ms();
            return;
        }
        restart_clock(st);
    }
}

// Removes the first occurrence of arq (case ignored) from line.
bool cut_arq(char* line, const char* arq)
{
    // An unset ARQ string must not count as found, or the ARQ bit would be set on every
    // connection.
    if (arq[0] == '\0') return false;
    const char* at = find_nocase(line, arq);
    if (at == nullptr) return false;
    char* p = line + (at - line);
    size_t n = std::strlen(arq);
    // The count includes the closing NUL. With "/ARQ", "CONNECT 9600/ARQ" becomes "CONNECT 9600",
    // so one table row serves both forms.
    std::memmove(p, p + n, std::strlen(p + n) + 1);
    return true;
}

void wait_for_connect(ANSWERSTATE& st)
{
    RUNSTATE& rs = run_state();
    char arq[11];
    get_text_field(arq, sizeof arq, rs.config.arq_string);
    while (st.abort_key != 'H' && st.rate == 0) {
        if (st.wait_ms <= 0) return;
        char buffer[MODEM_LINE_SIZE] = "";
        if (read_modem_line(buffer, int32_t((st.wait_ms + 999) / 1000)) == 2) {
            st.abort_key = 'H';
        } else {
            // Set anew for each line, so it belongs to the line that brings the match.
            st.arq = cut_arq(buffer, arq);
            // The search runs on after a match: when several rows fit, the last one gives rate and
            // connect_code.
            for (int row = 0; row < CONNECT_TABLE_ROWS; row++) {
                if (rs.config.connect_rates[row] == 0) continue;
                char want[41];
                get_text_field(want, sizeof want, rs.config.connect_strings[row]);
                if (match_modem_reply(buffer, want)) {
                    st.rate = rs.config.connect_rates[row];
                    rs.session.connect_code = uint8_t(row);
                }
            }
        }
        restart_clock(st);
    }
}

// The port rate set, the connection's settling time, stale input dropped.
void settle_connection(uint32_t rate, bool arq)
{
    RUNSTATE& rs = run_state();
    rs.session.mode |= MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
    rs.session.connect_rate = rate;
    if (arq) rs.session.mode2 |= MODE2_ARQ;
    set_port_baud(rate);
    // The wait may return early on input or a key, hence the loop. The purge comes last so that
    // whatever arrives while the connection settles is dropped too.
    int64_t end = host_monotonic_ms() + modem_line_pause(int32_t(rs.config.conn_delay));
    while (host_monotonic_ms() < end) wait_line_or_key(int32_t(end - host_monotonic_ms()));
    fossil_purge_input();
}

}  // namespace

int answer_call(int mode)
{
    RUNSTATE& rs = run_state();
    if (rs.runopts.flags & OPTF_NO_MODEM) {
        host_sleep_ms(500);
        fossil_purge_input();
        return 0;
    }
    char peer[64];
    peer_address_of(rs.config.port, peer, sizeof peer);
    log_connection_arrived(peer);
    ANSWERSTATE st{int64_t(rs.config.conn_time) * 1000, 0, 0, false, host_monotonic_ms()};
    show_wfc_status("Answering line, 'H' to abort.");
    if (rs.config.flags & CFGF_DEC_COMPARE) {
        answer_decimal(st);
        if (st.rate == 0) return 0;
    } else {
        if (rs.config.ring_result[0] != '\0' && !(mode & ANSWER_SENT)) wait_for_ring(st);
        wait_for_connect(st);
    }
    // Rates 2 to 9 are not speeds but choose a command: a row with rate 3 runs "connect3", and no
    // session follows.
    if (st.rate >= 2 && st.rate <= 9) {
        char command[16];
        std::snprintf(command, sizeof command, "connect%u", unsigned(st.rate));
        program_runner().run_command(command, 0);
        return 0;
    }
    // A row with rate 1 recognises a message that must not lead to a session.
    if (st.abort_key == 'H' || st.wait_ms <= 0 || st.rate == 1 || st.rate == 0) return 0;
    settle_connection(st.rate, st.arq);
    return 1;
}
