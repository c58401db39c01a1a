/*
 * Moves bytes between a serial port and the two rings of its slot, driven by the port's
 * interrupts. uart_slot_isr reads the cause from IIR and hands it to the receive, transmit or
 * modem status service until nothing is pending. queue_byte fills the transmit ring and starts the
 * transmitter, which then runs on interrupts until the ring is empty. With SLOTF_RTSCTS set, CTS
 * gates sending and receive_watch works RTS from the room left in the receive ring.
 */
#include "platform/uart/uart_driver_internal.h"

namespace {

constexpr uint8_t IER_RDA = 0x01;
constexpr uint8_t IER_THRE = 0x02;
constexpr uint8_t IER_MODEM = 0x08;

// On a port without FIFO the handler waits for the holding register; the
// model never needs long, the bound only keeps a broken chip from hanging.
constexpr int THRE_SPIN_LIMIT = 0xFFFF;

uint16_t pic_mask_port(uint16_t irq) { return irq < 8 ? 0x21 : 0xA1; }
uint8_t pic_bit(uint16_t irq) { return uint8_t(1u << (irq & 7)); }

void mask_irq(const UARTSLOT* s)
{
    uint16_t p = pic_mask_port(s->irq);
    pc_out(pc(), p, uint8_t(pc_in(pc(), p) | pic_bit(s->irq)));
}

void unmask_irq(const UARTSLOT* s)
{
    uint16_t p = pic_mask_port(s->irq);
    pc_out(pc(), p, uint8_t(pc_in(pc(), p) & ~pic_bit(s->irq)));
}

// An IRQ of the second controller has to be ended on both chips: IRQ 10 sends 0x62 to 0xA0, then
// 0x62 to 0x20 for the cascade on IRQ 2.
void specific_eoi(const UARTSLOT* s)
{
    if (s->irq < 8) {
        pc_out(pc(), 0x20, uint8_t(0x60 + s->irq));
    } else {
        pc_out(pc(), 0xA0, uint8_t(0x60 + s->irq - 8));
        pc_out(pc(), 0x20, 0x62);
    }
}

// Offset 1 is the IER only while DLAB is 0. A bit given in both set and clear ends up clear.
void set_ier_bits(const UARTSLOT* s, uint8_t set, uint8_t clear)
{
    uint8_t ier = slot_in(s, UART_IER);
    slot_out(s, UART_IER, uint8_t((ier | set) & ~clear));
}

void service_receive(UARTSLOT* s)
{
    UARTDRIVER& d = driver_vars();
    while (slot_in(s, UART_LSR) & LSR_DR) {
        uint8_t b = slot_in(s, UART_RBR);
        d.block[s->rx_write] = b;
        uint16_t next = ring_next(s->rx_write, s->rx_start, s->rx_end);
        // When the next slot is rx_read the ring is full: rx_write stays put and the next byte
        // overwrites this one. One slot thus stays unused, which tells full from empty.
        if (next != s->rx_read)
            s->rx_write = next;
        else
            d.rx_dropped++;
        receive_watch(s);
        if (s->flags & SLOTF_RTS_LOW) return;
    }
}

bool cts_low(const UARTSLOT* s) { return !(slot_in(s, UART_MSR) & MSR_CTS); }

void service_transmit(UARTSLOT* s)
{
    UARTDRIVER& d = driver_vars();
    if (!tx_running(s)) {
        set_ier_bits(s, 0, IER_THRE);
        return;
    }
    int burst = 16;
    if (!(s->flags & SLOTF_FIFO)) {
        for (int spin = 0; spin < THRE_SPIN_LIMIT && !(slot_in(s, UART_LSR) & LSR_THRE); spin++) {}
        burst = 1;
    }
    for (int i = 0; i < burst; i++) {
        slot_out(s, UART_RBR, d.block[s->tx_read]);
        s->tx_read = ring_next(s->tx_read, s->tx_start, s->tx_end);
        if (s->tx_read == s->tx_write) {
            stop_transmitter(s);
            return;
        }
        // SLOTF_TX_RUNNING stays set here, so service_modem_status can switch the interrupt back
        // on when CTS returns.
        if ((s->flags & SLOTF_RTSCTS) && cts_low(s)) {
            set_ier_bits(s, 0, IER_THRE);
            return;
        }
    }
}

void service_modem_status(UARTSLOT* s)
{
    uint8_t msr = slot_in(s, UART_MSR);
    if ((msr & MSR_CTS) && tx_running(s))
        set_ier_bits(s, IER_THRE, 0);
    else if (!(msr & MSR_CTS))
        set_ier_bits(s, 0, IER_THRE);
}

void service(UARTSLOT* s, uint8_t iir)
{
    // The FIFO time-out, 0x0C, masks to 0x04 and is served as received data.
    switch (iir & 0x06) {
    case 0x04: service_receive(s); break;
    case 0x02: service_transmit(s); break;
    case 0x00: service_modem_status(s); break;
    default:
        // Line status is never enabled; reading the register ends it.
        slot_in(s, UART_LSR);
        break;
    }
}

}  // namespace

// Sends nothing itself: enabling IER_THRE on an empty transmitter raises the interrupt that sends
// the first byte. Under RTS/CTS the modem interrupt is enabled as well, and with CTS low it alone
// gets sending under way later.
void start_transmitter(UARTSLOT* s)
{
    if (tx_running(s)) return;
    uint8_t bits = IER_THRE;
    if (s->flags & SLOTF_RTSCTS) {
        bits = IER_MODEM;
        if (slot_in(s, UART_MSR) & MSR_CTS) bits |= IER_THRE;
    }
    set_ier_bits(s, bits, 0);
    s->flags |= SLOTF_TX_RUNNING;
}

void stop_transmitter(UARTSLOT* s)
{
    s->flags = uint16_t(s->flags & ~SLOTF_TX_RUNNING);
    set_ier_bits(s, 0, IER_THRE | IER_MODEM);
}

void receive_watch(UARTSLOT* s)
{
    if (!(s->flags & SLOTF_RTSCTS)) return;
    const UARTDRIVER& d = driver_vars();
    uint16_t used = ring_used(s->rx_read, s->rx_write, d.rx_size);
    uint16_t free = uint16_t(d.rx_size - used);
    // The two limits lie apart so that RTS does not flutter: with a ring of 1024 and a threshold
    // of 128, RTS drops at 127 free bytes and rises again at 897.
    if (free < d.rts_threshold) {
        slot_out(s, UART_MCR, uint8_t(slot_in(s, UART_MCR) & ~MCR_RTS));
        s->flags |= SLOTF_RTS_LOW;
    } else if ((s->flags & SLOTF_RTS_LOW) && free > d.rx_size - d.rts_threshold) {
        slot_out(s, UART_MCR, uint8_t(slot_in(s, UART_MCR) | MCR_RTS));
        s->flags = uint16_t(s->flags & ~SLOTF_RTS_LOW);
    }
}

// The ring needs a free slot beforehand: moving tx_write onto tx_read would make a full ring look
// empty. The byte is stored before the start because the interrupt reads it from the ring.
void queue_byte(UARTSLOT* s, uint8_t b)
{
    UARTDRIVER& d = driver_vars();
    d.block[s->tx_write] = b;
    s->tx_write = ring_next(s->tx_write, s->tx_start, s->tx_end);
    start_transmitter(s);
}

void uart_slot_isr(PCREGS* regs, void* ctx)
{
    UARTSLOT* s = static_cast<UARTSLOT*>(ctx);
    UARTDRIVER& d = driver_vars();
    uint8_t iir = s->base ? slot_in(s, UART_IIR) : 0x01;
    if (iir & 0x01) {
        d.chain_target = s->saved_vector;
        if (d.chain_target.code) d.chain_target.code(regs, d.chain_target.ctx);
        return;
    }
    // The slot's own IRQ is masked before interrupts are allowed again, so other devices can be
    // served meanwhile but this handler is not entered twice for the same line.
    mask_irq(s);
    specific_eoi(s);
    pc_sti(pc());
    do {
        service(s, iir);
        iir = slot_in(s, UART_IIR);
    } while (!(iir & 0x01));
    pc_cli(pc());
    unmask_irq(s);
}
