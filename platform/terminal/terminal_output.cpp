/*
 * Sends text and control sequences to the terminal window and, unless the call is local or its
 * output is off, to the caller. They pass through send_terminal, which hands the bytes to the
 * output engine and ends the call when the carrier is gone. set_attr and goto_xy first compare
 * with the window's state and send nothing that is already in force.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/context/session_link.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_shutdown.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "platform/terminal/terminal_context.h"

namespace {

// Longest text out_printf formats (the buffer holds one more for the NUL).
constexpr int PRINTF_BUFFER = 512;
constexpr int BREAK_MS = 300;

bool local_only()
{
    const SESSION& s = term_session();
    return !(s.mode & MODE_CALLER_OUTPUT) || (s.mode & MODE_LOCAL);
}

// Sequences are held back only when both flags are set; either one alone lets them through.
bool capture_without_sequences()
{
    uint16_t both = OUTF_CAPTURE_ONLY | OUTF_CAPTURE_NO_ESC;
    return (out_state.flags & both) == both;
}

// Writes bytes to the terminal window and, unless the call is local or its
// output is off, to the caller; a carrier drop seen there ends the call.
int send_terminal(const char* bytes, std::size_t length)
{
    // Chosen anew on each send, since out_printf can switch the caller's output off between two
    // sends.
    out_state.port = local_only() ? OUT_PORT_LOCAL : static_cast<uint8_t>(term_config().port);
    while (length > 0) {
        // The count is passed in 16 bits, so 70000 bytes go as 65535 and then 4465.
        uint16_t piece = length > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(length);
        out_write(bytes, piece, term_window());
        bytes += piece;
        length -= piece;
    }
    if (!(out_state.flags & OUTF_CARRIER_LOST)) return 0;
    // Output after the end of a call must not end it a second time, though the result is still 1.
    if (!term_session().logged_off) session_link().logoff_hung_up();
    return 1;
}

void send_sequence(const uint8_t* bytes, std::size_t length)
{
    send_terminal(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

int out_char(uint8_t c)
{
    char byte = static_cast<char>(c);
    return send_terminal(&byte, 1);
}

int out_printf(const char* format, ...)
{
    // Once the call has ended, this makes local_only true, so the text goes to the local side
    // only.
    if (term_session().logged_off) term_session().mode &= static_cast<uint16_t>(~MODE_CALLER_OUTPUT);
    if (!std::strchr(format, '%')) {
        send_terminal(format, std::strlen(format));
        return 0;
    }
    va_list args;
    va_start(args, format);
    // A plain %s skips the buffer and its length limit; a null text prints nothing.
    if (std::strcmp(format, "%s") == 0) {
        const char* text = va_arg(args, const char*);
        va_end(args);
        if (text) send_terminal(text, std::strlen(text));
        return 0;
    }
    char buffer[PRINTF_BUFFER];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return 0;
    // vsnprintf returns the untruncated length: for 600, only the 511 bytes held in the buffer are
    // sent.
    std::size_t length = static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1;
    send_terminal(buffer, length);
    return 0;
}

void set_attr(uint16_t attr)
{
    int term = term_language();
    if (term == TERM_ASCII) return;
    WINDOW* w = term_window();
    if (w && w->attr == (attr & 0xFF)) return;
    if (capture_without_sequences()) return;
    uint8_t seq[TERM_SEQ_MAX];
    std::size_t n = format_attr_seq(term, attr, seq);
    send_sequence(seq, n);
}

void clear_eol()
{
    if (capture_without_sequences()) return;
    uint8_t seq[TERM_SEQ_MAX];
    send_sequence(seq, format_clear_eol_seq(term_language(), seq));
}

void goto_xy(unsigned column, unsigned row)
{
    WINDOW* w = term_window();
    // Window positions count from 0, the arguments from 1.
    if (w && static_cast<unsigned>(w->cur_x + 1) == column && static_cast<unsigned>(w->cur_y + 1) == row) return;
    if (capture_without_sequences()) return;
    uint8_t seq[TERM_SEQ_MAX];
    send_sequence(seq, format_goto_seq(term_language(), column, row, seq));
}

int check_carrier()
{
    SESSION& s = term_session();
    if (s.logged_off) return 1;
    // An orderly end of the program ends the call as a hang-up would.
    if (!shutdown_requested()) {
        // Tested before the carrier, as a local call has no line to lose. A requested shutdown
        // skips this test and so ends local calls too.
        if (s.mode & MODE_LOCAL) return 0;
        if (!fossil_no_carrier()) return 0;
    }
    session_link().logoff_hung_up();
    return 1;
}

void clear_screen()
{
    if (out_state.flags & OUTF_CLS_AS_LF) {
        out_char('\n');
        return;
    }
    WINDOW* w = term_window();
    if (w && w->keep_rows) {
        session_link().clear_page_below();
        return;
    }
    if (term_language() == TERM_ANSI) {
        out_printf("\033[0m\033[2J");
        return;
    }
    out_char(0x0C);
}

void fossil_send_break()
{
    FOSSILREGS regs = {};
    regs.ax = 0x1A01;
    regs.dx = term_config().port;
    raise_fossil(&regs);
    host_sleep_ms(BREAK_MS);
    // Built afresh because raise_fossil gets the registers by pointer and may have changed them.
    regs = FOSSILREGS{};
    regs.ax = 0x1A00;
    regs.dx = term_config().port;
    raise_fossil(&regs);
}
