/*
 * Carries out the FOSSIL functions on a slot's rings and UART registers, and opens and closes
 * slots. uart_fossil_init claims a free slot, readies the UART and hooks its IRQ; the table
 * functions then work on that slot until uart_fossil_deinit frees it. Ring and transmitter steps
 * shared with the interrupt handler run between pc_cli and pc_sti. Since pc_sti enables interrupts
 * whatever their state before, these sections must not be nested. Waits call driver_idle with
 * interrupts on, as the rings would otherwise not move.
 */
#include <cstring>

#include "platform/uart/uart_driver_internal.h"

namespace {

constexpr uint8_t IER_LOW_BITS = 0x0F;
constexpr int WAIT_STEP_MS = 1;

UARTSLOT* as_slot(void* driver) { return static_cast<UARTSLOT*>(driver); }

void set_ax_bx(FOSSILREGS* r, uint16_t ax, uint16_t bx)
{
    r->ax = ax;
    r->bx = bx;
}

// 00h.  Rate in units of 300 bits per second; the 600 code takes BX.  BX 0
// (never sent by the program) is read as the code's own 600, and BX above
// 384 as 115200, so the divisor is always 1..384.
void fn_set_rate(void* driver, FOSSILREGS* r)
{
    UARTSLOT* s = as_slot(driver);
    uint8_t al = fossil_al(r);
    uint8_t code = uint8_t(al >> 5);
    // AL E3h has code 7: 9600 / 300 = 32 units, so the divisor is 384 / 32 = 12. The division
    // rounds down, so BX 100 gives divisor 3, the same as 38400.
    uint32_t units = code == 3 ? r->bx : driver_vars().rate_table[code] / 300;
    if (units == 0) units = 2;
    if (units > 384) units = 384;
    uint16_t divisor = uint16_t(384 / units);
    pc_cli(pc());
    // While bit 7 of LCR is set, the first two registers are the divisor latch instead of data and
    // interrupt enable. Interrupts stay off until it is cleared, or a handler would read the
    // divisor as a received byte.
    slot_out(s, UART_LCR, uint8_t(0x80 | (al & 0x1F)));
    slot_out(s, UART_RBR, uint8_t(divisor & 0xFF));
    slot_out(s, UART_IER, uint8_t(divisor >> 8));
    slot_out(s, UART_LCR, uint8_t(al & 0x1F));
    pc_sti(pc());
    r->ax = slot_status(s);
}

// A transmitter that CTS holds while carrier is gone can never drain: the
// modem is off or gone.  The waits of 01h and 08h end there instead of
// hanging the node; 01h then drops its byte.
bool transmitter_stuck(UARTSLOT* s)
{
    if (!(s->flags & SLOTF_RTSCTS)) return false;
    uint8_t msr = slot_in(s, UART_MSR);
    return !(msr & MSR_CTS) && !(msr & MSR_DCD);
}

void fn_send_wait(void* driver, FOSSILREGS* r)
{
    UARTSLOT* s = as_slot(driver);
    while (tx_full(s)) {
        if (transmitter_stuck(s)) {
            r->ax = slot_status(s);
            return;
        }
        driver_idle();
    }
    pc_cli(pc());
    queue_byte(s, fossil_al(r));
    pc_sti(pc());
    r->ax = slot_status(s);
}

// The caller must have seen rx_waiting: on an empty ring the read position would pass the write
// position and old bytes would count as received. It moves before receive_watch, so the watch sees
// the space just freed.
uint8_t take_byte(UARTSLOT* s)
{
    uint8_t b = driver_vars().block[s->rx_read];
    s->rx_read = ring_next(s->rx_read, s->rx_start, s->rx_end);
    pc_cli(pc());
    receive_watch(s);
    pc_sti(pc());
    return b;
}

void fn_recv_wait(void* driver, FOSSILREGS* r)
{
    UARTSLOT* s = as_slot(driver);
    while (!rx_waiting(s)) driver_idle();
    r->ax = take_byte(s);
}

void fn_status(void* driver, FOSSILREGS* r) { r->ax = slot_status(as_slot(driver)); }

void purge_output(UARTSLOT* s)
{
    pc_cli(pc());
    // Equal positions mean empty only once the transmitter is stopped. An interrupt between these
    // two steps would find a full ring and could send tx_size stale bytes.
    s->tx_read = s->tx_write = s->tx_start;
    stop_transmitter(s);
    pc_sti(pc());
}

void purge_input(UARTSLOT* s)
{
    pc_cli(pc());
    s->rx_read = s->rx_write = s->rx_start;
    receive_watch(s);
    pc_sti(pc());
}

void fn_deinit(void* driver, FOSSILREGS*) { uart_fossil_deinit(as_slot(driver)); }

void fn_dtr(void* driver, FOSSILREGS* r)
{
    UARTSLOT* s = as_slot(driver);
    uint8_t mcr = slot_in(s, UART_MCR);
    // The other MCR bits are written back as read, so RTS and OUT2 keep their state.
    slot_out(s, UART_MCR, uint8_t(fossil_al(r) ? (mcr | MCR_DTR) : (mcr & ~MCR_DTR)));
}

void fn_flush_output(void* driver, FOSSILREGS*)
{
    UARTSLOT* s = as_slot(driver);
    while (tx_running(s) && !transmitter_stuck(s)) driver_idle();
}

void fn_purge_output(void* driver, FOSSILREGS*) { purge_output(as_slot(driver)); }
void fn_purge_input(void* driver, FOSSILREGS*) { purge_input(as_slot(driver)); }

void fn_send_nowait(void* driver, FOSSILREGS* r)
{
    UARTSLOT* s = as_slot(driver);
    pc_cli(pc());
    // The test and the queueing share one interrupts-off section, so the answer still holds when
    // the byte goes in.
    bool refused = tx_full(s);
    if (!refused) queue_byte(s, fossil_al(r));
    pc_sti(pc());
    r->ax = refused ? 0 : 1;
}

void fn_peek(void* driver, FOSSILREGS* r)
{
    UARTSLOT* s = as_slot(driver);
    // A waiting byte FFh gives 00FFh, so it cannot be mistaken for the empty answer FFFFh.
    r->ax = rx_waiting(s) ? driver_vars().block[s->rx_read] : 0xFFFF;
}

void fn_flow(void* driver, FOSSILREGS* r)
{
    UARTSLOT* s = as_slot(driver);
    pc_cli(pc());
    // Only bit 1 of AL counts. Switching off also raises RTS, because the watch may have lowered
    // it.
    if (!(fossil_al(r) & 0x02)) {
        s->flags = uint16_t(s->flags & ~(SLOTF_RTSCTS | SLOTF_RTS_LOW));
        slot_out(s, UART_MCR, uint8_t(slot_in(s, UART_MCR) | MCR_RTS));
    } else {
        s->flags |= SLOTF_RTSCTS;
        receive_watch(s);
    }
    if (tx_running(s)) {
        // The positions are kept, so queued bytes survive the restart under the new setting. With
        // the flag briefly clear a full ring reads as empty, which is why interrupts must be off
        // here.
        s->flags = uint16_t(s->flags & ~SLOTF_TX_RUNNING);
        start_transmitter(s);
    }
    pc_sti(pc());
}

void fn_read_block(void* driver, FOSSILREGS* r)
{
    UARTSLOT* s = as_slot(driver);
    uint8_t* out = static_cast<uint8_t*>(r->es_di);
    uint16_t n = 0;
    // Takes what is there and returns a short count instead of waiting; a null buffer gives 0.
    while (out && n < r->cx && rx_waiting(s)) {
        out[n++] = driver_vars().block[s->rx_read];
        s->rx_read = ring_next(s->rx_read, s->rx_start, s->rx_end);
    }
    pc_cli(pc());
    receive_watch(s);
    pc_sti(pc());
    r->ax = n;
}

void fn_write_block(void* driver, FOSSILREGS* r)
{
    UARTSLOT* s = as_slot(driver);
    const uint8_t* in = static_cast<const uint8_t*>(r->es_di);
    uint16_t n = 0;
    // Interrupts open after each byte, so pending ones are delivered during a long block. AX
    // counts the bytes accepted, and the caller resumes from there when the ring fills.
    while (in && n < r->cx) {
        pc_cli(pc());
        bool refused = tx_full(s);
        if (!refused) queue_byte(s, in[n]);
        pc_sti(pc());
        if (refused) break;
        n++;
    }
    r->ax = n;
}

const char DRIVER_TEXT[] = "Velnor pseudo-FOSSIL driver for graphics-capable BBS software.";
static_assert(sizeof(DRIVER_TEXT) == 63, "the identification text is 62 characters");

void fn_info(void* driver, FOSSILREGS* r)
{
    UARTSLOT* s = as_slot(driver);
    if (r->cx != sizeof(FOSSILINFO) || !r->es_di) {
        r->ax = 0;
        return;
    }
    const UARTDRIVER& d = driver_vars();
    FOSSILINFO info{};
    info.size = sizeof(FOSSILINFO);
    info.spec_version = 5;
    info.driver_revision = 1;
    info.id_text = make_far_text(DRIVER_TEXT);
    info.rx_size = d.rx_size;
    info.rx_free = uint16_t(d.rx_size - ring_used(s->rx_read, s->rx_write, d.rx_size));
    info.tx_size = d.tx_size;
    // ring_used gives 0 for equal positions, so the stopped and the full case are told apart
    // first. With tx_size 1024, read at 1000 and write at 10 from the start, 34 bytes are used and
    // 990 free.
    if (!tx_running(s))
        info.tx_free = d.tx_size;
    else if (s->tx_read == s->tx_write)
        info.tx_free = 0;
    else
        info.tx_free = uint16_t(d.tx_size - ring_used(s->tx_read, s->tx_write, d.tx_size));
    info.screen_width = 80;
    info.screen_height = 24;
    info.rate_code = 0;
    std::memcpy(r->es_di, &info, sizeof info);
    r->ax = sizeof(FOSSILINFO);
}

void fn_fifo_query(void* driver, FOSSILREGS* r) { r->ax = (as_slot(driver)->flags & SLOTF_FIFO) ? 1 : 0; }

FOSSILTABLE make_table()
{
    // Numbers without a function stay null. 04h is absent because driver_entry handles it before
    // any slot exists.
    FOSSILTABLE t{};
    t.function[0x00] = fn_set_rate;
    t.function[0x01] = fn_send_wait;
    t.function[0x02] = fn_recv_wait;
    t.function[0x03] = fn_status;
    t.function[0x05] = fn_deinit;
    t.function[0x06] = fn_dtr;
    t.function[0x08] = fn_flush_output;
    t.function[0x09] = fn_purge_output;
    t.function[0x0A] = fn_purge_input;
    t.function[0x0B] = fn_send_nowait;
    t.function[0x0C] = fn_peek;
    t.function[0x0F] = fn_flow;
    t.function[0x18] = fn_read_block;
    t.function[0x19] = fn_write_block;
    t.function[0x1B] = fn_info;
    t.function[0x1C] = fn_fifo_query;
    return t;
}

const FOSSILTABLE TABLE = make_table();

void hook_irq(UARTSLOT* s)
{
    if (s->irq == 0) return;
    uint8_t v = irq_vector_of(s->irq);
    // The old vector is saved before it is replaced, and the PIC mask is opened last, so no
    // interrupt arrives ahead of the handler. IRQ 4 turns mask B8h into A8h; IRQs from 8 up also
    // need the cascade open.
    s->saved_vector = get_pc_vector(pc(), v);
    set_pc_vector(pc(), v, INTVECTOR{uart_slot_isr, s});
    if (s->irq < 8) {
        pc_out(pc(), 0x21, uint8_t(pc_in(pc(), 0x21) & ~(1u << s->irq)));
    } else {
        pc_out(pc(), 0xA1, uint8_t(pc_in(pc(), 0xA1) & ~(1u << (s->irq - 8))));
        pc_out(pc(), 0x21, uint8_t(pc_in(pc(), 0x21) & ~0x04u));
    }
}

void unhook_irq(UARTSLOT* s)
{
    if (s->irq == 0) return;
    UARTDRIVER& d = driver_vars();
    INTVECTOR mine{uart_slot_isr, s};
    // COM1 and COM3 share IRQ 4. If COM1 opened first and closes first, COM3's saved vector names
    // COM1's slot and must take over COM1's saved one, or the chain would run into a closed slot.
    for (int i = 0; i < d.slots; i++) {
        UARTSLOT* other = &d.slot[i];
        if (other != s && other->base != 0 && other->saved_vector == mine) {
            // Another port on the same IRQ chained to us: it inherits what we
            // chained to, and the vector stays with it.
            other->saved_vector = s->saved_vector;
            return;
        }
    }
    set_pc_vector(pc(), irq_vector_of(s->irq), s->saved_vector);
}

void fifo_test(UARTSLOT* s)
{
    // This register is FIFO control when written and interrupt identification when read; bit 7
    // reads back set only if the FIFO came on.
    slot_out(s, UART_IIR, 0x01);
    if (slot_in(s, UART_IIR) & 0x80) {
        s->flags |= SLOTF_FIFO;
        slot_out(s, UART_IIR, 0xC7);
    }
}

UARTSLOT* slot_for_base(uint16_t base)
{
    UARTDRIVER& d = driver_vars();
    for (int i = 0; i < d.slots; i++)
        if (d.slot[i].base == base) return &d.slot[i];
    return nullptr;
}

}  // namespace

const FOSSILTABLE* uart_fossil_table() { return &TABLE; }

uint16_t slot_status(UARTSLOT* s)
{
    uint16_t st = uint16_t((slot_in(s, UART_MSR) & MSR_DCD) | FOSSIL_ST_ALWAYS);
    if (rx_waiting(s)) st |= FOSSIL_ST_RX_READY;
    if (rx_full(s)) st |= FOSSIL_ST_RX_OVERRUN;
    if (!tx_full(s)) st |= FOSSIL_ST_TX_ROOM;
    if (!tx_running(s)) st |= FOSSIL_ST_TX_EMPTY;
    return st;
}

void driver_idle() { idle_pc_machine(pc(), WAIT_STEP_MS); }

// Ports beyond the table (the configuration allows up to 7) are answered
// like a port no slot has open, so fossil_init reports failure.
void uart_fossil_init(FOSSILREGS* r)
{
    UARTDRIVER& d = driver_vars();
    if (r->dx >= UART_SLOTS) {
        set_ax_bx(r, 0, 0);
        return;
    }
    uint16_t base = d.port_base[r->dx];
    // Without this close, a reopened port would occupy a second slot and be hooked twice.
    if (UARTSLOT* open = slot_for_base(base)) uart_fossil_deinit(open);
    UARTSLOT* s = slot_for_base(0);
    if (!s) {
        set_ax_bx(r, 0, 0);
        return;
    }
    pc_cli(pc());
    s->irq = d.port_irq[r->dx];
    // The base must be set before the first slot_in or slot_out, which add it to the register
    // number.
    s->base = base;
    s->flags = 0;
    fifo_test(s);
    // The reads here and below clear conditions left from earlier use, before the handler is
    // hooked.
    slot_in(s, UART_RBR);
    slot_out(s, UART_IER, 0x01);
    slot_out(s, UART_MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
    slot_in(s, UART_RBR);
    slot_in(s, UART_IIR);
    slot_in(s, UART_LSR);
    slot_in(s, UART_MSR);
    hook_irq(s);
    s->rx_read = s->rx_write = s->rx_start;
    s->tx_read = s->tx_write = s->tx_start;
    stop_transmitter(s);
    pc_sti(pc());
    set_ax_bx(r, FOSSIL_SIGNATURE, 0x051B);
}

void uart_fossil_deinit(UARTSLOT* s)
{
    pc_cli(pc());
    // unhook_irq needs the IRQ number and the register writes need the base, so each is cleared
    // only after its last use. Base 0 frees the slot. MCR is not touched, so DTR keeps its level
    // and the caller stays connected.
    unhook_irq(s);
    s->irq = 0;
    slot_out(s, UART_IER, uint8_t(slot_in(s, UART_IER) & ~IER_LOW_BITS));
    if (s->flags & SLOTF_FIFO) slot_out(s, UART_IIR, 0x00);
    s->base = 0;
    pc_sti(pc());
}
