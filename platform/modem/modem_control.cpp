#include <cstdio>
#include <cstring>

#include "platform/context/session_link.h"
#include "platform/host/host_clock.h"
#include "platform/modem/modem.h"
#include "platform/modem/modem_internal.h"
#include "platform/serial/fossil.h"

namespace {

bool modem_initialised = false;

constexpr size_t REPLY_LINE_MAX = 81;

// How the bytes of a wait for OK are recorded.  While carrier is up they are
// the caller's (typed text, a password) as much as the modem's: they are
// matched but neither shown nor written to modem.log.  During a hang-up the
// caller is on the line until the modem has gone on hook, and bytes typed
// before that may still be buffered when carrier drops, so nothing received
// while hanging up is recorded at all.
enum class RECORD { UNLESS_CARRIER, NEVER };

uint8_t read_reply_byte(RECORD record)
{
    if (record == RECORD::NEVER || fossil_no_carrier() == 0) return uint8_t(fossil_recv_wait() & 0xFF);
    return modem_read_echo();
}

void discard_input() { fossil_purge_input(); }

int wait_for_ok(RECORD record)
{
    char ok[32];
    copy_config_text(ok, run_config().ok_result);
    if (ok[0] == '\0' || no_modem()) return 1;
    char line[REPLY_LINE_MAX + 1];
    size_t len = 0;
    int64_t start = host_monotonic_ms();
    int64_t wait_ms = modem_is_virtual() ? MODEM_VIRTUAL_OK_WAIT_MS : MODEM_OK_WAIT_MS;
    for (;;) {
        bool busy = false;
        if (fossil_char_ready()) {
            busy = true;
            uint8_t b = read_reply_byte(record);
            if (b == '\r' || b == '\n') {
                line[len] = '\0';
                if (std::strcmp(line, ok) == 0) {
                    modem_pause(modem_line_pause(MODEM_OK_PAUSE_MS));
                    discard_input();
                    return 1;
                }
                len = 0;
            } else if (len < REPLY_LINE_MAX) {
                line[len++] = char(b);
            }
        }
        if (take_modem_quit_key()) return 1;
        if (host_monotonic_ms() - start >= wait_ms) return 0;
        if (!busy) modem_idle();
    }
}

bool send_init_string(const char* text)
{
    char status[40];
    for (unsigned attempt = 1; attempt <= MODEM_INIT_TRIES; attempt++) {
        std::snprintf(status, sizeof status, "Initializing modem, try#%u", attempt);
        session_link().show_wfc_status(status);
        modem_send_command(text);
        check_cts_flow();
        if (modem_wait_ok()) return true;
    }
    return false;
}

}  // namespace

int modem_wait_ok() { return wait_for_ok(RECORD::UNLESS_CARRIER); }

void check_cts_flow()
{
    CONFIG& cfg = run_config();
    if (!(cfg.flags & CFGF_CTS_RTS)) return;
    int64_t start = host_monotonic_ms();
    for (;;) {
        FOSSILINFO info{};
        fossil_raw(0x1B, 0, sizeof info, &info);
        if (info.tx_free == info.tx_size) return;
        if (host_monotonic_ms() - start >= MODEM_CTS_WAIT_MS) break;
        modem_idle();
    }
    cfg.flags = uint16_t(cfg.flags & ~CFGF_CTS_RTS);
    fossil_raw(0x0F, 0x00);
    write_modem_console("\r\nWARNING: CTS not high, CTS/RTS flow disabled\r\n");
}

void modem_init()
{
    CONFIG& cfg = run_config();
    modem_log("Init Modem");
    open_com_port();
    fossil_set_rate(cfg.baud_rate);
    for (unsigned i = 0; i < MODEM_INIT_STRINGS; i++) {
        char text[47];
        copy_config_text(text, cfg.modem_init[i]);
        const char* send = text;
        if (send[0] == '\0') continue;
        if (send[0] == '*') {
            if (modem_initialised) continue;
            send++;
        }
        if (!send_init_string(send)) {
            char message[64];
            std::snprintf(message, sizeof message, "COM%u:%lu:Error initializing modem\n", unsigned(cfg.port) + 1,
                          static_cast<unsigned long>(cfg.baud_rate));
            session_link().exit_program(1, message);
            return;
        }
        if (i + 1 < MODEM_INIT_STRINGS) modem_pause(cfg.init_delay);
    }
    modem_initialised = true;
}

void modem_answer()
{
    char text[32];
    copy_config_text(text, run_config().answer_cmd);
    modem_send_command(text);
    modem_log("Answer");
}

void modem_offhook()
{
    char text[32];
    copy_config_text(text, run_config().offhook_cmd);
    if (text[0]) {
        modem_send_command(text);
        modem_log("Offhook");
        modem_pause(modem_line_pause(MODEM_OK_PAUSE_MS));
    }
    discard_input();
}

void modem_hangup()
{
    char text[32];
    copy_config_text(text, run_config().hangup_cmd);
    modem_flush_output();
    discard_input();
    if (text[0] == '\0') {
        fossil_lower_dtr();
        return;
    }
    session_link().show_wfc_status("Hanging up");
    // A modem of this host's own hangs up the moment DTR drops, and a caller
    // on it never hears the hang-up string: the escape in it is a real
    // modem's, and a telnet caller would receive it as text. What follows
    // then finds the modem on hook, as on a real modem after the escape.
    if (modem_is_virtual() && fossil_no_carrier() == 0) {
        fossil_lower_dtr();
        fossil_raise_dtr();
    }
    for (int attempt = 1;; attempt++) {
        modem_log("Hanging up");
        modem_send_command(text);
        if (wait_for_ok(RECORD::NEVER)) break;
        if (fossil_no_carrier() != 0) break;
        if (attempt == MODEM_HANGUP_TRIES) {
            fossil_lower_dtr();
            break;
        }
    }
    modem_pause(modem_line_pause(MODEM_OK_PAUSE_MS));
    discard_input();
}

void modem_reset()
{
    char text[32];
    copy_config_text(text, run_config().reset_cmd);
    modem_flush_output();
    if (text[0] == '\0') {
        fossil_lower_dtr();
        return;
    }
    session_link().show_wfc_status("Resetting Modem");
    modem_log("Modem Reset");
    modem_send_command(text);
    modem_wait_ok();
}

bool modem_is_initialised() { return modem_initialised; }

void reset_modem_state() { modem_initialised = false; }
