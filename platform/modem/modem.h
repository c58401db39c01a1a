#pragma once
// Modem control: the configured command strings and their small command
// language, opening and closing the serial port with the configured rate and
// flow control, initialising with retries, answering, off hook, hang-up and
// reset, the CTS/RTS check, and the diagnostic log modem.log.
//
// Command language of the configured strings:
//   ~        a pause of 550 ms (nothing sent)
//   |        a carriage return
//   ^#  ^$   DTR lowered / raised (FOSSIL 06h)
//   ^^       a caret
//   ^c       c from '@' on: c upper-cased minus 40h (^M is CR, ^A is 01h)
//   ^c       c below '@': nothing, both characters used up
//   other    itself
// A caret that ends the string sends nothing.  With -K nothing is sent.
//
// Every pause goes through the host clock, so tests run them at once.

#include <cstdint>

// Sends a configured string through FOSSIL 01h on the configured port.
void modem_send_command(const char* text);

// 0 = the port is open; -1 = no FOSSIL answered.
int16_t open_com_port();
void close_com_port();
int is_port_locked();
void set_port_baud(uint32_t rate);
void modem_flush_output();

// One received byte (fossil_recv_wait); while modem.log is open it is also
// shown in the terminal window and written to the log.
uint8_t modem_read_echo();
// "\n<text> at <local date and time>\n" into modem.log when it is open.
void modem_log(const char* text);

int modem_wait_ok();
void check_cts_flow();
void modem_init();
void modem_answer();
void modem_offhook();
void modem_hangup();
void modem_reset();

// modem.log: opened for appending by start-up when Diag. Enable is set (the
// caller names the file: the system directory's modem.log under the node's
// name), closed at exit.  0 = open, -1 = it could not be opened.
int open_modem_log(const char* dos_path);
void close_modem_log();
bool modem_log_is_open();

// Set after the first complete initialisation of the run.
bool modem_is_initialised();
// Back to the start of a run (no initialisation done yet); tests use it.
void reset_modem_state();

// A pause the design makes for a real modem's sake (the guard time of "~",
// the settling after OK, after off hook, after a hang-up and after CONNECT,
// the drain of its buffer): as designed on a real modem, none on a modem of
// this host's own (the telnet line's, the scripted line's), which is ready
// the moment it answers.
int32_t modem_line_pause(int32_t designed_ms);
bool modem_is_virtual();

// Pauses of the modem layer, in milliseconds.
constexpr int32_t MODEM_TILDE_PAUSE_MS = 550;
constexpr int32_t MODEM_FLUSH_PAUSE_MS = 500;
constexpr int32_t MODEM_OK_PAUSE_MS = 1000;
constexpr int64_t MODEM_OK_WAIT_MS = 5000;
// This host's own modem answers a command at once: a reply that has not
// come within this wait never comes.
constexpr int64_t MODEM_VIRTUAL_OK_WAIT_MS = 500;
constexpr int64_t MODEM_CTS_WAIT_MS = 6000;
constexpr int MODEM_INIT_TRIES = 5;
// Hang-up commands sent while the caller's carrier stays up without an OK;
// after the last one DTR is lowered. Once carrier has gone the modem is on
// hook, and a command it does not confirm is not sent again.
constexpr int MODEM_HANGUP_TRIES = 3;
