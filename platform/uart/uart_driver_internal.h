#pragma once
// Shared by the driver's files: its variables, port access for a slot, and
// the ring and transmitter steps that both the FOSSIL functions and the
// interrupt handler use.  Callers of the steps marked "interrupts off" hold
// pc_cli around them.

#include "platform/serial/fossil_driver.h"
#include "platform/uart/uart_driver.h"

UARTDRIVER& driver_vars();

inline PCMACHINE* pc() { return pc_machine(); }
inline uint8_t slot_in(const UARTSLOT* s, uint16_t reg) { return pc_in(pc(), uint16_t(s->base + reg)); }
inline void slot_out(const UARTSLOT* s, uint16_t reg, uint8_t v) { pc_out(pc(), uint16_t(s->base + reg), v); }

inline uint16_t ring_next(uint16_t pos, uint16_t start, uint16_t end)
{
    return uint16_t(pos + 1 == end ? start : pos + 1);
}

// Bytes between read and write of a ring of size bytes.
inline uint16_t ring_used(uint16_t read, uint16_t write, uint16_t size)
{
    return uint16_t(write >= read ? write - read : write + size - read);
}

inline bool rx_waiting(const UARTSLOT* s) { return s->rx_read != s->rx_write; }
inline bool rx_full(const UARTSLOT* s) { return ring_next(s->rx_write, s->rx_start, s->rx_end) == s->rx_read; }
inline bool tx_running(const UARTSLOT* s) { return (s->flags & SLOTF_TX_RUNNING) != 0; }
inline bool tx_full(const UARTSLOT* s) { return tx_running(s) && s->tx_read == s->tx_write; }

// Interrupt vector of an IRQ (0 = none hooked).
inline uint8_t irq_vector_of(uint16_t irq) { return uint8_t(irq < 8 ? 0x08 + irq : 0x70 + irq - 8); }

// Interrupts off.
void start_transmitter(UARTSLOT* s);
void stop_transmitter(UARTSLOT* s);
void receive_watch(UARTSLOT* s);
void queue_byte(UARTSLOT* s, uint8_t b);

uint16_t slot_status(UARTSLOT* s);

// The per-slot interrupt handler; its vector is {uart_slot_isr, slot}.
void uart_slot_isr(PCREGS* regs, void* slot);

// FOSSIL functions by number, the driver argument being the slot.
const FOSSILTABLE* uart_fossil_table();
void uart_fossil_init(FOSSILREGS* r);
void uart_fossil_deinit(UARTSLOT* s);

// Waits in the driver (01h, 02h, 08h): let model time pass.
void driver_idle();
