// The Hayes-style command interpreter and call states of the telnet line.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/serial/telnet_internal.h"

namespace {

// S-registers used; the rest are kept and answered but mean nothing here.
constexpr int S_AUTO_ANSWER = 0;
constexpr int S_RING_COUNT = 1;
constexpr int S_ESCAPE = 2;
constexpr int S_CR = 3;
constexpr int S_LF = 4;
constexpr int S_BS = 5;
constexpr int S_GUARD = 12;  // escape guard time in 1/50 s
// type_byte stores one character more than this, so a stored length of 81 marks a line that was
// too long, and execute_line answers it with ERROR.
constexpr size_t COMMAND_MAX = 80;
constexpr int SREG_COUNT = 32;

// A program that never reads what the modem says cannot make it hold more.
constexpr size_t RESULTS_CAP = 64 * 1024;

// The order matters: each value but the last is both the digit sent in numeric mode and the index
// into RESULT_TEXT, so R_ERROR goes out as 4 or as ERROR. R_NONE has no text and means that
// nothing more is to be said.
enum RESULT : uint8_t { R_OK, R_CONNECT, R_RING, R_NO_CARRIER, R_ERROR, R_NONE };

const char* const RESULT_TEXT[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR"};

// Queues a result in the form that the Q and V settings ask for. With the registers set by
// reset_modem, R_OK becomes CR LF OK CR LF, or 0 and CR once V0 is set. The cap is tested before
// appending, so a message is queued whole or not at all.
void say(TELNETLINE* tl, RESULT r, const char* verbose_text = nullptr)
{
    VMODEM* m = &tl->modem;
    if (m->quiet || r == R_NONE || m->results.size() > RESULTS_CAP) return;
    char cr = static_cast<char>(m->sreg[S_CR]);
    char lf = static_cast<char>(m->sreg[S_LF]);
    if (!m->verbose) {
        m->results += static_cast<char>('0' + r);
        m->results += cr;
        return;
    }
    m->results += cr;
    m->results += lf;
    m->results += verbose_text ? verbose_text : RESULT_TEXT[r];
    m->results += cr;
    m->results += lf;
}

void say_connect(TELNETLINE* tl)
{
    char text[64];
    std::snprintf(text, sizeof text, "CONNECT %lu%s", static_cast<unsigned long>(tl->settings.connect_rate),
                  tl->settings.ec_text);
    say(tl, R_CONNECT, text);
}

void say_line(TELNETLINE* tl, const char* text)
{
    VMODEM* m = &tl->modem;
    if (m->quiet || !m->verbose || m->results.size() > RESULTS_CAP) return;
    m->results += static_cast<char>(m->sreg[S_CR]);
    m->results += static_cast<char>(m->sreg[S_LF]);
    m->results += text;
    m->results += static_cast<char>(m->sreg[S_CR]);
    m->results += static_cast<char>(m->sreg[S_LF]);
}

void go_online(TELNETLINE* tl, uint64_t now)
{
    VMODEM* m = &tl->modem;
    m->state = VM_ONLINE;
    // The silence before an escape is measured from here, so an escape character typed straight
    // after CONNECT does not count as following a pause.
    m->last_tx_ms = now;
    m->plus_count = 0;
    say_connect(tl);
}

// Serves both ATA and auto-answer. It queues its own result, CONNECT or NO CARRIER, which is why
// run_command returns R_NONE after it.
void answer(TELNETLINE* tl, uint64_t now)
{
    if (tl->modem.state != VM_RINGING || tl->peer == nullptr) {
        say(tl, R_NO_CARRIER);
        return;
    }
    // Bytes that came in before the answer are dropped. cr_seen goes with them, or an LF or NUL
    // opening the call would be swallowed as the tail of a dropped CR.
    clear_peer_input(tl->peer);
    tl->peer->cr_seen = false;
    go_online(tl, now);
}

// Reads the decimal number at cmd[*i]; none = 0.
unsigned read_number(const std::string& cmd, size_t* i)
{
    unsigned v = 0;
    // The value stops growing once it reaches 100000, so it stays below 1000000 and cannot
    // overflow. The loop after this one still steps over the remaining digits, which would
    // otherwise be read as commands.
    while (*i < cmd.size() && std::isdigit(static_cast<unsigned char>(cmd[*i])) && v < 100000) {
        v = v * 10 + static_cast<unsigned>(cmd[*i] - '0');
        (*i)++;
    }
    while (*i < cmd.size() && std::isdigit(static_cast<unsigned char>(cmd[*i]))) (*i)++;
    return v;
}

// Handles what follows an S, with *i at the register number. S0? prints three digits such as 001,
// S0= without a number stores 0, and a bare S0 changes nothing. A value of 256 is refused because
// a register is one byte.
RESULT do_register(TELNETLINE* tl, const std::string& cmd, size_t* i)
{
    unsigned n = read_number(cmd, i);
    if (n >= SREG_COUNT) return R_ERROR;
    if (*i < cmd.size() && cmd[*i] == '?') {
        (*i)++;
        char text[8];
        std::snprintf(text, sizeof text, "%03u", tl->modem.sreg[n]);
        say_line(tl, text);
        return R_OK;
    }
    if (*i < cmd.size() && cmd[*i] == '=') {
        (*i)++;
        unsigned v = read_number(cmd, i);
        if (v > 255) return R_ERROR;
        tl->modem.sreg[n] = static_cast<uint8_t>(v);
    }
    return R_OK;
}

RESULT do_hook(TELNETLINE* tl, unsigned v)
{
    if (v > 1) return R_ERROR;
    hang_up_caller(tl);
    // Set after the hang-up, so that H0 or H1 decides the final state whatever hang_up_caller did
    // to it.
    tl->modem.state = v == 1 ? VM_OFF_HOOK : VM_ON_HOOK;
    return R_OK;
}

RESULT do_online(TELNETLINE* tl, uint64_t now)
{
    if (tl->modem.state != VM_ONLINE_COMMAND || tl->peer == nullptr) return R_NO_CARRIER;
    go_online(tl, now);
    return R_NONE;
}

void do_reset(TELNETLINE* tl)
{
    hang_up_caller(tl);
    reset_modem(&tl->modem, tl->settings.guard_ms);
}

// Runs one command line (without the AT).  Returns the final result.
RESULT run_command(TELNETLINE* tl, const std::string& cmd, uint64_t now)
{
    VMODEM* m = &tl->modem;
    size_t i = 0;
    // Commands take effect one by one, so those before a bad one stay done: E0H2 turns the echo
    // off and then ends in ERROR. A, D and O end the line, and anything after them is not run.
    while (i < cmd.size()) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd[i++])));
        unsigned v = 0;
        switch (c) {
        case ' ': break;
        case 'A': answer(tl, now); return R_NONE;
        case 'D':
            // This line cannot dial out.
            return R_NO_CARRIER;
        case 'O': read_number(cmd, &i); return do_online(tl, now);
        case 'E': m->echo = read_number(cmd, &i) != 0; break;
        case 'Q': m->quiet = read_number(cmd, &i) != 0; break;
        case 'V': m->verbose = read_number(cmd, &i) != 0; break;
        case 'H':
            v = read_number(cmd, &i);
            if (do_hook(tl, v) == R_ERROR) return R_ERROR;
            break;
        case 'Z':
            read_number(cmd, &i);
            do_reset(tl);
            break;
        case 'S':
            if (do_register(tl, cmd, &i) == R_ERROR) return R_ERROR;
            break;
        case 'I':
            read_number(cmd, &i);
            say_line(tl, "Velnor virtual modem");
            break;
        case '&':
        case '\\':
        case '%':
        case '*':
        case '#':
        case '$':
            // Of these prefixed commands only &F acts. For the others the next character and its
            // number are stepped over, so &C1 is accepted without effect.
            if (i < cmd.size() && std::toupper(static_cast<unsigned char>(cmd[i])) == 'F' && c == '&') do_reset(tl);
            if (i < cmd.size()) i++;
            read_number(cmd, &i);
            break;
        case '+':
            while (i < cmd.size() && cmd[i] != ';') i++;
            if (i < cmd.size()) i++;
            break;
        default:
            // Letters without a case of their own, as in X4 or M0, are accepted with their number
            // and ignored, so a setup string containing them still gets OK.
            if (!std::isalpha(static_cast<unsigned char>(c))) return R_ERROR;
            read_number(cmd, &i);
            break;
        }
    }
    return R_OK;
}

void execute_line(TELNETLINE* tl, uint64_t now)
{
    VMODEM* m = &tl->modem;
    std::string line = m->command;
    m->command.clear();
    if (line.size() > COMMAND_MAX) {
        say(tl, R_ERROR);
        return;
    }
    // As a Hayes modem does, anything before the "AT" is passed over, so a
    // "+++ATH0" sent after the caller has already gone still hangs up.
    size_t at = 0;
    while (at + 1 < line.size() && !(std::toupper(static_cast<unsigned char>(line[at])) == 'A' &&
                                     std::toupper(static_cast<unsigned char>(line[at + 1])) == 'T'))
        at++;
    // A line without AT gets no result at all. A bare AT goes on, as at is 0 and the size is 2,
    // and its empty command gives OK.
    if (at + 1 >= line.size()) return;
    std::string cmd = line.substr(at + 2);
    m->last_command = cmd;
    // The result is put into words after the commands have run, so Q1 silences its own OK and V0
    // turns it into 0.
    say(tl, run_command(tl, cmd, now));
}

void type_byte(TELNETLINE* tl, uint8_t b, uint64_t now)
{
    VMODEM* m = &tl->modem;
    if (m->echo && m->results.size() < RESULTS_CAP) m->results += static_cast<char>(b);
    if (b == m->sreg[S_CR]) {
        m->saw_a = false;
        execute_line(tl, now);
        return;
    }
    if (b == m->sreg[S_BS]) {
        if (!m->command.empty()) m->command.pop_back();
        return;
    }
    // A/ repeats the last command at once, without waiting for a CR. The length test keeps the
    // same two characters from acting further along in a line.
    if (b == '/' && m->saw_a && m->command.size() == 1) {
        m->command.clear();
        m->saw_a = false;
        say(tl, run_command(tl, m->last_command, now));
        return;
    }
    m->saw_a = (b == 'A' || b == 'a');
    // Control characters are not stored, so the LF of a CR LF does not become part of the next
    // command.
    if (b < 0x20 || m->command.size() > COMMAND_MAX) return;
    m->command += static_cast<char>(b);
}

void ring(TELNETLINE* tl, uint64_t now)
{
    VMODEM* m = &tl->modem;
    m->rings++;
    m->sreg[S_RING_COUNT] = static_cast<uint8_t>(m->rings > 255 ? 255 : m->rings);
    m->next_ring_ms = now + tl->settings.ring_interval_ms;
    say(tl, R_RING);
    // RING is queued before this test, so with S0 at 2 the program is told RING twice and then
    // CONNECT.
    if (m->sreg[S_AUTO_ANSWER] != 0 && m->rings >= m->sreg[S_AUTO_ANSWER]) answer(tl, now);
}

uint64_t guard_ms(const TELNETLINE* tl) { return static_cast<uint64_t>(tl->modem.sreg[S_GUARD]) * 20u; }

}  // namespace

void reset_modem(VMODEM* m, uint32_t guard)
{
    VMODEM fresh;
    // Results still waiting to be read, such as the echo of the ATZ itself, outlive the reset.
    fresh.results = m->results;
    *m = fresh;
    m->sreg[S_ESCAPE] = '+';
    m->sreg[S_CR] = '\r';
    m->sreg[S_LF] = '\n';
    m->sreg[S_BS] = 8;
    // The register counts steps of 20 ms: a guard of 1000 is stored as 50, which guard_ms turns
    // back into 1000. The limit of 255 makes 5100 ms the longest guard.
    m->sreg[S_GUARD] = static_cast<uint8_t>(std::min<uint32_t>(guard / 20, 255));
}

void modem_command_bytes(TELNETLINE* tl, const uint8_t* data, size_t n, uint64_t now)
{
    for (size_t i = 0; i < n; i++) {
        type_byte(tl, data[i], now);
        // Tested after each byte, since an ATA or ATO anywhere in the block can put the line
        // online.
        if (tl->modem.state == VM_ONLINE) {
            // The rest of the block is data for the caller.
            if (i + 1 < n) modem_online_bytes(tl, data + i + 1, n - i - 1, now);
            return;
        }
    }
}

// The escape is three escape characters with the guard time of silence
// before them and after them; the characters still go to the caller.  All
// bytes of one block share one time, so only its first few bytes can take
// part: any byte after them ends a possible escape.
void modem_online_bytes(TELNETLINE* tl, const uint8_t* data, size_t n, uint64_t now)
{
    VMODEM* m = &tl->modem;
    uint8_t esc = m->sreg[S_ESCAPE];
    uint64_t guard = guard_ms(tl);
    size_t lead = n < 4 ? n : 4;
    for (size_t i = 0; i < lead; i++) {
        // With a guard of 1000 and the last byte sent at 3000, a block of three escape characters
        // at 5000 counts 1 for the pause of 2000, then 2 and 3 because last_tx_ms is now 5000 and
        // the gap is 0. A fourth finds the count at 3 and clears it. A guard of 0 or an escape
        // character from 128 up turns the escape off.
        bool quiet_before = guard > 0 && now - m->last_tx_ms >= guard;
        if (data[i] == esc && esc < 128 && guard > 0 &&
            ((m->plus_count == 0 && quiet_before) || (m->plus_count > 0 && m->plus_count < 3 && !quiet_before)))
            m->plus_count++;
        else
            m->plus_count = 0;
        m->last_tx_ms = now;
    }
    if (n > lead) m->plus_count = 0;
    if (n > 0) m->plus_ms = now;
    if (tl->peer != nullptr) send_peer(tl->peer, data, n, now);
}

void modem_tick(TELNETLINE* tl, uint64_t now)
{
    VMODEM* m = &tl->modem;
    if (m->state == VM_RINGING && now >= m->next_ring_ms) ring(tl, now);
    // The silence after the third character completes the escape. Only the state changes; the
    // caller stays connected, so ATO can resume the call.
    if (m->state == VM_ONLINE && m->plus_count == 3 && now - m->plus_ms >= guard_ms(tl)) {
        m->plus_count = 0;
        m->state = VM_ONLINE_COMMAND;
        m->command.clear();
        say(tl, R_OK);
    }
}

void modem_call_arrived(TELNETLINE* tl, uint64_t now)
{
    tl->modem.state = VM_RINGING;
    tl->modem.rings = 0;
    ring(tl, now);
}

void modem_call_ended(TELNETLINE* tl)
{
    // Read before it is overwritten: NO CARRIER is due only for a call that had been answered, and
    // a caller who gives up while it rings ends without a result.
    VMSTATE was = tl->modem.state;
    tl->modem.state = VM_ON_HOOK;
    tl->modem.rings = 0;
    tl->modem.sreg[S_RING_COUNT] = 0;
    tl->modem.plus_count = 0;
    if (was == VM_ONLINE || was == VM_ONLINE_COMMAND) say(tl, R_NO_CARRIER);
}

void modem_dtr_dropped(TELNETLINE* tl)
{
    // Both values are taken before the hang-up, so that it cannot influence whether NO CARRIER is
    // reported.
    bool had_call = tl->peer != nullptr;
    VMSTATE was = tl->modem.state;
    hang_up_caller(tl);
    tl->modem.state = VM_ON_HOOK;
    if (had_call && (was == VM_ONLINE || was == VM_ONLINE_COMMAND)) say(tl, R_NO_CARRIER);
}

// Milliseconds until modem_tick has something to do, 0 if it is due already, -1 if nothing is
// timed. The two cases mirror the conditions in modem_tick and must change along with them.
int32_t modem_next_timeout(const TELNETLINE* tl, uint64_t now)
{
    const VMODEM* m = &tl->modem;
    if (m->state == VM_RINGING) return m->next_ring_ms > now ? static_cast<int32_t>(m->next_ring_ms - now) : 0;
    if (m->state == VM_ONLINE && m->plus_count == 3) {
        uint64_t due = m->plus_ms + guard_ms(tl);
        return due > now ? static_cast<int32_t>(due - now) : 0;
    }
    return -1;
}
