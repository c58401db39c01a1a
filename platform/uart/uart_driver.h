#pragma once
// The internal UART driver: an interrupt-driven driver for 8250, 16450 and
// 16550A UARTs that answers the FOSSIL interrupt (functions 00h..1Ch) on the
// machine of pc_machine.h, so the FOSSIL call layer works unchanged on top of
// it.  Up to four port slots, each with receive and transmit rings inside one
// driver block, per-slot interrupt handlers chained to the vector they found,
// the 16550A transmit FIFO filled 16 bytes at a time, CTS/RTS flow control.
//
// Wiring on this host: the program picks the UART kind (reset_pc_machine),
// plugs a line back end into the COM port (attach_uart_line), then installs
// the driver; install points the FOSSIL vector here, remove puts back what
// was there (this host's own FOSSIL service, or nothing).  The machine and
// its lines outlive removal, so a caller stays connected around a child.

#include "platform/uart/pc_machine.h"
#include <cstdint>

constexpr int UART_SLOTS = 4;
constexpr uint16_t UART_IMAGE_SIZE = 1998;  // resident part of the block
constexpr uint32_t UART_BLOCK_LIMIT = 65000;

// UARTSLOT.flags
constexpr uint16_t SLOTF_FIFO = 0x0001;    // working FIFO (16550A)
constexpr uint16_t SLOTF_RTSCTS = 0x0002;  // CTS/RTS flow control on
constexpr uint16_t SLOTF_TX_RUNNING = 0x0008;
constexpr uint16_t SLOTF_RTS_LOW = 0x0010;  // RTS lowered by the receive watch

// Buffer positions are offsets within the driver block.  Receive ring:
// equal read and write = empty, so it holds at most rx_size - 1 bytes.
// Transmit ring: equal positions mean empty while the transmitter is
// stopped and full (tx_size bytes) while it runs.
struct UARTSLOT {
    uint16_t irq;
    uint16_t base;  // 0 = slot free
    uint16_t flags;
    uint16_t rx_start, rx_end, rx_read, rx_write;
    uint16_t tx_start, tx_end, tx_read, tx_write;
    INTVECTOR saved_vector;
};

struct UARTDRIVER {
    INTVECTOR chain_target;
    uint16_t rx_size, tx_size, rts_threshold;
    uint16_t port_base[UART_SLOTS];
    uint8_t port_irq[UART_SLOTS];
    uint32_t rate_table[8];
    uint8_t slots;
    UARTSLOT slot[UART_SLOTS];
    uint8_t* block;       // paragraph-aligned start of the block
    uint32_t rx_dropped;  // bytes lost because a receive ring was full
};

// Allocation kinds as install_serial_driver reports them (minus one).
constexpr uint8_t UART_ALLOC_HEAP = 2;

// Nonzero (3: the heap block) when installed; 0 when installed already, when
// the sizes do not fit one block of 65,000 bytes, or without memory.
uint8_t install_serial_driver(uint16_t rx_size, uint16_t tx_size, uint16_t ports);
// Closes every open slot, puts the FOSSIL vector back, frees the block.
void remove_serial_driver();
bool serial_driver_installed();
// The driver's variables while installed, else null (debug screen, tests).
const UARTDRIVER* serial_driver();
