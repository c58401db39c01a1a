/*
 * Keeps the registers, FIFOs and timing of one UART in a UARTMODEL. The program's side enters
 * through read_uart_port and write_uart_port, and time enters through step_uart, which finishes
 * sent characters, takes line input and raises the FIFO time-out. uart_next_event tells the pump
 * when the next step is due. LSR and MSR bits are derived from this state by the refresh
 * functions, and the interrupt output is worked out again after each access or step.
 */
#include "platform/uart/uart_model.h"

namespace {

constexpr uint8_t LSR_ERRORS = 0x1E;
constexpr uint8_t IIR_NONE = 0x01;
constexpr uint8_t IIR_MODEM = 0x00;
constexpr uint8_t IIR_THRE = 0x02;
constexpr uint8_t IIR_RDA = 0x04;
constexpr uint8_t IIR_LINE = 0x06;
constexpr uint8_t IIR_TIMEOUT = 0x0C;

bool fifo_on(const UARTMODEL* u) { return u->kind == UART_16550A && (u->fcr & 0x01); }
bool dlab(const UARTMODEL* u) { return (u->lcr & 0x80) != 0; }
bool loopback(const UARTMODEL* u) { return (u->mcr & MCR_LOOP) != 0; }
bool has_line(const UARTMODEL* u) { return u->line.ops != nullptr; }

int rx_trigger(const UARTMODEL* u)
{
    static const int LEVELS[4] = {1, 4, 8, 14};
    return LEVELS[(u->fcr >> 6) & 3];
}

uint16_t divisor(const UARTMODEL* u) { return uint16_t(u->dll | (u->dlm << 8)); }

// The order of the tests is the priority: a lower source shows only once those above it are gone.
// With FIFOs on, bytes below the trigger level stay silent until the time-out.
uint8_t interrupt_id(const UARTMODEL* u)
{
    if ((u->ier & 0x04) && (u->lsr & LSR_ERRORS)) return IIR_LINE;
    if (u->ier & 0x01) {
        if (fifo_on(u)) {
            if (u->rx_count >= rx_trigger(u)) return IIR_RDA;
            if (u->rx_timeout) return IIR_TIMEOUT;
        } else if (u->rx_count > 0) {
            return IIR_RDA;
        }
    }
    if ((u->ier & 0x02) && u->thre_pending) return IIR_THRE;
    if ((u->ier & 0x08) && (u->msr & 0x0F)) return IIR_MODEM;
    return IIR_NONE;
}

void update_irq(UARTMODEL* u)
{
    bool before = uart_irq_level(u);
    u->intr = interrupt_id(u) != IIR_NONE;
    if (uart_irq_level(u) != before && u->irq_changed) u->irq_changed(u->irq_ctx);
}

// Input signals as the UART pins see them: the line's, or in loopback the
// UART's own outputs (DTR->DSR, RTS->CTS, OUT1->RI, OUT2->DCD).
uint8_t input_signals(UARTMODEL* u)
{
    if (loopback(u)) {
        uint8_t m = u->mcr;
        return uint8_t(((m & 0x01) ? 0x20 : 0) | ((m & 0x02) ? 0x10 : 0) | ((m & 0x04) ? 0x40 : 0) |
                       ((m & 0x08) ? 0x80 : 0));
    }
    return has_line(u) ? uint8_t(line_get_signals(&u->line) & 0xF0) : 0;
}

// Change bits pile up in the low half until MSR is read. Ring counts only when it goes from on to
// off. CTS rising from an all-clear register gives 0x11: the level 0x10 and its change 0x01.
void refresh_msr(UARTMODEL* u)
{
    uint8_t now = input_signals(u);
    uint8_t was = u->msr & 0xF0;
    uint8_t delta = u->msr & 0x0F;
    if ((now ^ was) & 0x10) delta |= 0x01;
    if ((now ^ was) & 0x20) delta |= 0x02;
    if ((was & 0x40) && !(now & 0x40)) delta |= 0x04;
    if ((now ^ was) & 0x80) delta |= 0x08;
    u->msr = uint8_t(now | delta);
}

void refresh_lsr(UARTMODEL* u)
{
    // Error bits stay until LSR is read; the data and transmitter bits are built afresh from the
    // counts.
    uint8_t l = uint8_t(u->lsr & (LSR_ERRORS | 0x80));
    if (u->rx_count > 0) l |= LSR_DR;
    if (u->tx_count == 0) {
        l |= LSR_THRE;
        if (!u->tsr_busy) l |= LSR_TEMT;
    }
    u->lsr = l;
}

void push_output_signals(UARTMODEL* u)
{
    if (!has_line(u)) return;
    // In loopback the line sees DTR and RTS dropped, whatever MCR holds.
    uint8_t s = loopback(u) ? 0 : uint8_t(u->mcr & (MCR_DTR | MCR_RTS));
    if (s != u->signals_out) {
        u->signals_out = s;
        line_set_signals(&u->line, s);
    }
    uint8_t brk = (u->lcr & 0x40) ? 1 : 0;
    if (brk != u->break_out) {
        u->break_out = brk;
        line_set_break(&u->line, brk);
    }
}

void push_rate(UARTMODEL* u)
{
    // A divisor of 0 has no rate and is not passed on. Divisor 12 gives 115200 / 12 = 9600.
    uint16_t d = divisor(u);
    if (!has_line(u) || d == 0 || d == u->rate_divisor) return;
    u->rate_divisor = d;
    line_set_rate(&u->line, 115200u / d);
}

void receive_byte(UARTMODEL* u, uint8_t b, uint64_t t)
{
    int depth = fifo_on(u) ? UART_FIFO_SIZE : 1;
    if (u->rx_count < depth) {
        u->rx_fifo[(u->rx_head + u->rx_count) % UART_FIFO_SIZE] = b;
        u->rx_count++;
    } else {
        // FIFO full: the byte in the shift register is lost; without FIFO the
        // unread holding register is overwritten.
        if (depth == 1) u->rx_fifo[u->rx_head] = b;
        u->lsr |= LSR_OE;
        u->overruns++;
    }
    u->rx_idle_ns = t;
    u->rx_timeout = false;
}

// Needs at least one waiting byte. The start time comes from the caller, so bytes sent back to
// back follow each other without a gap even when the step runs late.
void load_shift_register(UARTMODEL* u, uint64_t start)
{
    u->tsr = u->tx_fifo[u->tx_head];
    u->tx_head = uint8_t((u->tx_head + 1) % UART_FIFO_SIZE);
    u->tx_count--;
    u->tsr_busy = true;
    u->tsr_done_ns = start + uart_char_ns(u);
    if (u->tx_count == 0) u->thre_pending = true;
}

void write_thr(UARTMODEL* u, uint8_t value)
{
    int depth = fifo_on(u) ? UART_FIFO_SIZE : 1;
    if (u->tx_count < depth) {
        u->tx_fifo[(u->tx_head + u->tx_count) % UART_FIFO_SIZE] = value;
        u->tx_count++;
    } else if (depth == 1) {
        u->tx_fifo[u->tx_head] = value;  // holding register overwritten
    }
    // Cleared before the load below: an idle shift register takes the byte at once, the holding
    // register is empty again and the interrupt is latched anew.
    u->thre_pending = false;
    if (!u->tsr_busy) load_shift_register(u, u->now_ns);
}

void write_fcr(UARTMODEL* u, uint8_t value)
{
    if (u->kind != UART_16550A) return;
    bool was_on = fifo_on(u);
    bool on = (value & 0x01) != 0;
    // Turning FIFOs on or off empties both sides, while bits 1 and 2 empty one side each. The byte
    // in the shift register is still sent.
    if (on != was_on || (value & 0x02)) {
        u->rx_count = 0;
        u->rx_head = 0;
        u->rx_timeout = false;
    }
    if (on != was_on || (value & 0x04)) {
        u->tx_count = 0;
        u->tx_head = 0;
    }
    // The reset bits act once and are not kept: 0xC7 empties both FIFOs and is stored as 0xC1,
    // trigger level 14.
    u->fcr = on ? uint8_t(value & 0xC9) : 0;
}

uint8_t read_rbr(UARTMODEL* u)
{
    // With nothing waiting, the byte last left at this position is returned and the head does not
    // move.
    uint8_t b = u->rx_fifo[u->rx_head];
    if (u->rx_count > 0) {
        u->rx_head = uint8_t((u->rx_head + 1) % UART_FIFO_SIZE);
        u->rx_count--;
    }
    u->rx_idle_ns = u->now_ns;
    u->rx_timeout = false;
    return b;
}

void step_transmitter(UARTMODEL* u, uint64_t t)
{
    // Loops because a late step may cover several finished characters. With no line plugged in and
    // no loopback, a finished byte just vanishes.
    while (u->tsr_busy && u->tsr_done_ns <= t) {
        if (loopback(u)) {
            receive_byte(u, u->tsr, u->tsr_done_ns);
        } else if (has_line(u) && line_write(&u->line, &u->tsr, 1) == 0) {
            // The line's own buffer is full: the byte stays on the wire.
            // A broken line (-1) takes it like a cut cable: it is gone.
            u->line_stalls++;
            // The same byte is offered again one character time later; the bytes behind it wait.
            u->tsr_done_ns = t + uart_char_ns(u);
            return;
        }
        uint64_t done = u->tsr_done_ns;
        u->tsr_busy = false;
        if (u->tx_count > 0) load_shift_register(u, done);
    }
}

}  // namespace

void reset_uart(UARTMODEL* u, UARTKIND kind)
{
    // The line and the callback outlive the reset; the rest starts from zero. rate_divisor 0 makes
    // the first valid divisor count as new, so even 12 is handed to the line.
    LINE line = u->line;
    void (*cb)(void*) = u->irq_changed;
    void* ctx = u->irq_ctx;
    *u = UARTMODEL{};
    u->kind = kind;
    u->line = line;
    u->irq_changed = cb;
    u->irq_ctx = ctx;
    u->dll = 12;  // 9600 until programmed
    u->lcr = 0x03;
    u->lsr = LSR_THRE | LSR_TEMT;
    u->rate_divisor = 0;
}

bool uart_irq_level(const UARTMODEL* u) { return u->intr && (u->mcr & MCR_OUT2); }

uint64_t uart_char_ns(const UARTMODEL* u)
{
    // Counted in half bits because 5 data bits with the long stop setting take one and a half stop
    // bits. 8 data bits, no parity, one stop bit: 2 + 16 + 2 = 20 half bits, which at divisor 12
    // is 1041666 ns.
    uint64_t half_bits = 2 + 2 * uint64_t(5 + (u->lcr & 3));
    if (u->lcr & 0x08) half_bits += 2;
    if (u->lcr & 0x04)
        half_bits += (u->lcr & 3) == 0 ? 3 : 4;
    else
        half_bits += 2;
    // A divisor of 0 is timed as 65536, which also keeps the character time above zero.
    uint64_t d = divisor(u) ? divisor(u) : 65536u;
    return half_bits * d * 1000000000ull / (2 * 115200ull);
}

uint8_t read_uart_port(UARTMODEL* u, uint16_t offset)
{
    uint8_t v = 0xFF;
    switch (offset & 7) {
    case UART_RBR: v = dlab(u) ? u->dll : read_rbr(u); break;
    case UART_IER: v = dlab(u) ? u->dlm : u->ier; break;
    case UART_IIR: {
        uint8_t id = interrupt_id(u);
        // Reading IIR ends the transmitter interrupt only when it is the one reported; hidden
        // behind a higher source it stays latched.
        if (id == IIR_THRE) u->thre_pending = false;
        v = uint8_t(id | (fifo_on(u) ? 0xC0 : 0));
        break;
    }
    case UART_LCR: v = u->lcr; break;
    case UART_MCR: v = u->mcr; break;
    case UART_LSR:
        refresh_lsr(u);
        v = u->lsr;
        // The caller gets the error bits once; reading them also ends the line status interrupt.
        u->lsr = uint8_t(u->lsr & ~LSR_ERRORS);
        break;
    case UART_MSR:
        refresh_msr(u);
        v = u->msr;
        u->msr &= 0xF0;
        break;
    case UART_SCR: v = u->kind == UART_8250 ? 0xFF : u->scr; break;
    }
    update_irq(u);
    return v;
}

void write_uart_port(UARTMODEL* u, uint16_t offset, uint8_t value)
{
    switch (offset & 7) {
    case UART_RBR:
        if (dlab(u))
            u->dll = value;
        else
            write_thr(u, value);
        break;
    case UART_IER:
        if (dlab(u)) {
            u->dlm = value;
        } else {
            u->ier = value & 0x0F;
            // Enabling the interrupt while the holding register is empty latches it at once.
            // start_transmitter in the driver depends on this to get its first byte out.
            if ((u->ier & 0x02) && u->tx_count == 0) u->thre_pending = true;
        }
        break;
    case UART_IIR: write_fcr(u, value); break;
    case UART_LCR:
        u->lcr = value;
        // The rate waits until DLAB is back to 0, so a divisor with only one half written does not
        // reach the line.
        if (!dlab(u)) push_rate(u);
        push_output_signals(u);
        break;
    case UART_MCR:
        u->mcr = value & 0x1F;
        push_output_signals(u);
        refresh_msr(u);
        break;
    case UART_LSR:
    case UART_MSR: break;
    case UART_SCR: u->scr = value; break;
    }
    refresh_lsr(u);
    update_irq(u);
}

uint64_t uart_next_event(UARTMODEL* u, uint64_t now_ns)
{
    uint64_t e = UART_NO_EVENT;
    if (u->tsr_busy) e = u->tsr_done_ns;
    // Once the line had nothing, line_idle leaves it out until the next pump; otherwise the answer
    // would be now again and again.
    if (!loopback(u) && has_line(u) && !u->line_idle) {
        uint64_t r = u->rx_free_ns > now_ns ? u->rx_free_ns : now_ns;
        if (r < e) e = r;
    }
    if (fifo_on(u) && u->rx_count > 0 && !u->rx_timeout) {
        uint64_t to = u->rx_idle_ns + 4 * uart_char_ns(u);
        if (to < e) e = to;
    }
    return e < now_ns ? now_ns : e;
}

void step_uart(UARTMODEL* u, uint64_t t)
{
    if (t > u->now_ns) u->now_ns = t;
    step_transmitter(u, t);
    // At most one byte is taken per step, and rx_free_ns holds back the next for a character time,
    // so input arrives no faster than the programmed rate.
    if (!loopback(u) && has_line(u) && !u->line_idle && t >= u->rx_free_ns) {
        uint8_t b = 0;
        if (line_read(&u->line, &b, 1) == 1) {
            receive_byte(u, b, t);
            u->rx_free_ns = t + uart_char_ns(u);
        } else {
            u->line_idle = true;  // asked again at the next pump
        }
    }
    // Must use the same limit as uart_next_event: if this one were later, the pump would be sent
    // back to a time at which nothing happens.
    if (fifo_on(u) && u->rx_count > 0 && !u->rx_timeout && t >= u->rx_idle_ns + 4 * uart_char_ns(u))
        u->rx_timeout = true;
    refresh_msr(u);
    refresh_lsr(u);
    update_irq(u);
}

void sync_uart_signals(UARTMODEL* u)
{
    refresh_msr(u);
    update_irq(u);
}
