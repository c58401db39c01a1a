#pragma once
// Software model of an 8250, 16450 or 16550A UART as seen through its eight
// I/O ports, with a line back end (platform/serial/line.h) on its serial
// side.  Time is model time in nanoseconds, given by the machine that pumps
// it (pc_machine.h); a character takes (start + data + parity + stop bits) x
// divisor / 115200 seconds on the wire, both ways.
//
// Kinds: the 8250 has no scratch register and no FIFO; the 16450 adds the
// scratch register; the 16550A adds 16-byte receive and transmit FIFOs with
// the receive trigger levels 1, 4, 8 and 14 and the character time-out.
// Interrupt sources and priorities are the chip's: line status, received
// data (or time-out), transmitter empty, modem status.  The INTRPT output
// reaches the bus only through OUT2 (MCR bit 3), as on the PC's serial card.

#include "platform/serial/line.h"
#include <cstdint>

enum UARTKIND : uint8_t { UART_8250 = 0, UART_16450 = 1, UART_16550A = 2 };

// Register offsets from the base port.
constexpr uint16_t UART_RBR = 0;  // read, DLAB 0 (THR on write; DLL with DLAB 1)
constexpr uint16_t UART_IER = 1;  // DLAB 0 (DLM with DLAB 1)
constexpr uint16_t UART_IIR = 2;  // read (FCR on write)
constexpr uint16_t UART_LCR = 3;
constexpr uint16_t UART_MCR = 4;
constexpr uint16_t UART_LSR = 5;
constexpr uint16_t UART_MSR = 6;
constexpr uint16_t UART_SCR = 7;

constexpr uint8_t LSR_DR = 0x01;
constexpr uint8_t LSR_OE = 0x02;
constexpr uint8_t LSR_BI = 0x10;
constexpr uint8_t LSR_THRE = 0x20;
constexpr uint8_t LSR_TEMT = 0x40;
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT2 = 0x08;
constexpr uint8_t MCR_LOOP = 0x10;
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DCD = 0x80;

constexpr int UART_FIFO_SIZE = 16;
constexpr uint64_t UART_NO_EVENT = UINT64_MAX;

struct UARTMODEL {
    UARTKIND kind;
    uint8_t ier, lcr, mcr, lsr, msr, scr, fcr;
    uint8_t dll, dlm;
    // Receive side: the FIFO (one entry deep when FIFOs are off).
    uint8_t rx_fifo[UART_FIFO_SIZE];
    uint8_t rx_head, rx_count;
    // Transmit side: holding register or FIFO, then the shift register.
    uint8_t tx_fifo[UART_FIFO_SIZE];
    uint8_t tx_head, tx_count;
    uint8_t tsr;
    bool tsr_busy;
    uint64_t tsr_done_ns;   // when the byte in the shift register has left
    uint64_t rx_free_ns;    // earliest time the receiver takes the next byte
    uint64_t rx_idle_ns;    // last receive or read, for the FIFO time-out
    bool rx_timeout;        // character time-out pending
    bool thre_pending;      // transmitter-empty interrupt latched
    bool line_idle;         // the line had nothing at the last look this pump
    bool intr;              // INTRPT output as last computed
    uint8_t signals_out;    // DTR/RTS as last handed to the line
    uint8_t break_out;      // break as last handed to the line
    uint16_t rate_divisor;  // divisor as last handed to the line
    uint64_t now_ns;        // model time of the last register access or step
    LINE line;              // serial side; ops null = nothing plugged in
    // Counters for tests and the debug screen.
    uint32_t overruns;     // bytes lost in the UART (receiver not read in time)
    uint32_t line_stalls;  // times the line would not take a finished byte
    // Told whenever the INTRPT-through-OUT2 level may have changed.
    void (*irq_changed)(void* ctx);
    void* irq_ctx;
};

void reset_uart(UARTMODEL* u, UARTKIND kind);

uint8_t read_uart_port(UARTMODEL* u, uint16_t offset);
void write_uart_port(UARTMODEL* u, uint16_t offset, uint8_t value);

// Interrupt output as the bus sees it (INTRPT and OUT2).
bool uart_irq_level(const UARTMODEL* u);

// Nanoseconds one character takes at the current divisor and line format.
uint64_t uart_char_ns(const UARTMODEL* u);

// Earliest model time at or after now at which something happens inside the
// UART or on its line; UART_NO_EVENT when nothing is due.
uint64_t uart_next_event(UARTMODEL* u, uint64_t now_ns);

// Performs everything due at time t (t not before the last step).
void step_uart(UARTMODEL* u, uint64_t t);

// Takes in the line's current signals (modem status deltas and interrupt).
void sync_uart_signals(UARTMODEL* u);

// A new pump begins: the line is asked for input again.
inline void poll_uart_line(UARTMODEL* u) { u->line_idle = false; }
