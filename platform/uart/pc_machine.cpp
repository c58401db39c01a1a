/*
 * Models the part of a PC that serial code touches: the UARTs, the interrupt controller pair, the
 * vectors and the interrupt flag. Port access and passing time change the UARTs; update_irq_lines
 * turns their state into controller lines, and dispatch_pc_interrupts runs the handlers. Model
 * time in now_ns moves on only in pump_pc_machine, so a waiting program must keep pumping or
 * idling. A machine has to be reset before use, which pc_machine does for the shared one.
 */
#include "platform/uart/pc_machine.h"

#include "platform/host/host_clock.h"

namespace {

PCMACHINE machine;  // zero-initialised: no lines to destroy at first reset
bool machine_ready = false;

// The two controllers have separate vector ranges: IRQ 4 gives 0x0C and IRQ 10 gives 0x72.
int irq_vector(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + irq - 8; }

// The BIOS's handler for an interrupt nobody claimed: counts it and ends it
// with a non-specific EOI (both controllers for IRQ 8-15).
void bios_irq_stub(PCREGS*, void* ctx)
{
    PCMACHINE* m = pc_machine();
    uint32_t* counter = static_cast<uint32_t*>(ctx);
    // ctx points at the IRQ's own counter, so its distance from the start of the array is the IRQ
    // number.
    int irq = int(counter - m->stray_irqs);
    (*counter)++;
    if (irq >= 8) write_pic_port(&m->pic, 0xA0, 0x20);
    write_pic_port(&m->pic, 0x20, 0x20);
}

// A line is the OR of all its sources, so one shared by two devices stays high until the last lets
// go.
void update_irq_lines(PCMACHINE* m)
{
    for (int irq = 0; irq < 16; irq++) {
        bool level = (m->extra_lines >> irq) & 1;
        for (int i = 0; i < PC_COM_PORTS; i++)
            if (PC_COM_IRQ[i] == irq && uart_irq_level(&m->com[i])) level = true;
        set_pic_line(&m->pic, irq, level);
    }
}

void uart_irq_changed(void* ctx) { update_irq_lines(static_cast<PCMACHINE*>(ctx)); }

uint64_t host_model_ns(PCMACHINE* m)
{
    int64_t ms = host_monotonic_ms() - m->clock_origin_ms;
    return ms > 0 ? uint64_t(ms) * 1000000ull : 0;
}

uint64_t next_uart_event(PCMACHINE* m)
{
    uint64_t next = UART_NO_EVENT;
    for (UARTMODEL& u : m->com) {
        uint64_t e = uart_next_event(&u, m->now_ns);
        if (e < next) next = e;
    }
    return next;
}

UARTMODEL* uart_at(PCMACHINE* m, uint16_t port)
{
    for (int i = 0; i < PC_COM_PORTS; i++)
        if (port >= PC_COM_BASE[i] && port < PC_COM_BASE[i] + 8) return &m->com[i];
    return nullptr;
}

bool is_pic_port(uint16_t port) { return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1; }

}  // namespace

PCMACHINE* pc_machine()
{
    if (!machine_ready) {
        // Set before the reset, so that a call back into pc_machine during it cannot start
        // another.
        machine_ready = true;
        reset_pc_machine(&machine, UART_16550A);
    }
    return &machine;
}

void reset_pc_machine(PCMACHINE* m, UARTKIND kind)
{
    // Attached lines must be destroyed before the assignment below wipes the pointers to them.
    // This reads line.ops, so m must already be initialised.
    for (UARTMODEL& u : m->com)
        if (u.line.ops) destroy_line(&u.line);
    *m = PCMACHINE{};
    for (int irq = 0; irq < 16; irq++) m->vectors[irq_vector(irq)] = INTVECTOR{bios_irq_stub, &m->stray_irqs[irq]};
    reset_pic_pair(&m->pic);
    for (UARTMODEL& u : m->com) {
        u.irq_changed = uart_irq_changed;
        u.irq_ctx = m;
        reset_uart(&u, kind);
    }
    m->interrupts_enabled = true;
    m->clock_origin_ms = host_monotonic_ms();
}

// Takes ownership of line in either case and destroys it on failure. The new line is opened before
// the old one goes, so a failed open leaves the port's present line attached. A line without ops
// just detaches the old one.
int attach_uart_line(PCMACHINE* m, int port, LINE line)
{
    if (port < 0 || port >= PC_COM_PORTS || (line.ops && line_open(&line) != 0)) {
        if (line.ops) destroy_line(&line);
        return -1;
    }
    UARTMODEL* u = &m->com[port];
    if (u->line.ops) destroy_line(&u->line);
    u->line = line;
    u->signals_out = 0xFF;  // hand the current outputs over at the next write
    u->break_out = 0;
    u->rate_divisor = 0;
    return 0;
}

uint8_t pc_in(PCMACHINE* m, uint16_t port)
{
    uint8_t v = 0xFF;
    if (UARTMODEL* u = uart_at(m, port)) {
        // A signal that changed since the last pump raises its interrupt
        // before the read can clear the delta, as on the real chip.
        sync_uart_signals(u);
        dispatch_pc_interrupts(m);
        v = read_uart_port(u, uint16_t(port & 7));
    } else if (is_pic_port(port))
        v = read_pic_port(&m->pic, port);
    dispatch_pc_interrupts(m);
    return v;
}

void pc_out(PCMACHINE* m, uint16_t port, uint8_t value)
{
    if (UARTMODEL* u = uart_at(m, port))
        write_uart_port(u, uint16_t(port & 7), value);
    else if (is_pic_port(port))
        write_pic_port(&m->pic, port, value);
    // An EOI or a new mask may free a waiting interrupt, whose handler then runs before pc_out
    // returns if interrupts are enabled.
    dispatch_pc_interrupts(m);
}

void pc_cli(PCMACHINE* m) { m->interrupts_enabled = false; }

void pc_sti(PCMACHINE* m)
{
    m->interrupts_enabled = true;
    dispatch_pc_interrupts(m);
}

INTVECTOR get_pc_vector(PCMACHINE* m, uint8_t n) { return m->vectors[n]; }

void set_pc_vector(PCMACHINE* m, uint8_t n, INTVECTOR v) { m->vectors[n] = v; }

void set_extra_irq_line(PCMACHINE* m, int irq, bool level)
{
    if (irq < 0 || irq > 15) return;
    if (level)
        m->extra_lines = uint16_t(m->extra_lines | (1u << irq));
    else
        m->extra_lines = uint16_t(m->extra_lines & ~(1u << irq));
    update_irq_lines(m);
    dispatch_pc_interrupts(m);
}

void dispatch_pc_interrupts(PCMACHINE* m)
{
    while (m->interrupts_enabled) {
        int v = acknowledge_pic(&m->pic);
        if (v < 0) return;
        INTVECTOR h = m->vectors[v];
        PCREGS scratch{};
        // Handlers start with interrupts off, as on the CPU, so port access inside one does not
        // start a second. The loop picks up whatever became pending meanwhile.
        m->interrupts_enabled = false;
        m->dispatch_depth++;
        if (h.code) h.code(&scratch, h.ctx);
        m->dispatch_depth--;
        m->interrupts_enabled = true;
    }
}

void pump_pc_machine(PCMACHINE* m)
{
    uint64_t target = host_model_ns(m);
    // Keeps model time from running backwards.
    if (target < m->now_ns) target = m->now_ns;
    // Input that turns up now is paced from the end of the last pump at the
    // earliest (uart_next_event never answers a time before it).
    for (UARTMODEL& u : m->com) poll_uart_line(&u);
    // Events are taken in time order with handlers run in between, so after a long pause a handler
    // can still react to one event before the next is stepped.
    for (;;) {
        uint64_t next = next_uart_event(m);
        if (next > target) break;
        m->now_ns = next;
        for (UARTMODEL& u : m->com)
            if (uart_next_event(&u, next) <= next) step_uart(&u, next);
        dispatch_pc_interrupts(m);
    }
    m->now_ns = target;
    for (UARTMODEL& u : m->com) step_uart(&u, target);
    dispatch_pc_interrupts(m);
}

void idle_pc_machine(PCMACHINE* m, int32_t max_ms)
{
    uint64_t next = next_uart_event(m);
    int32_t ms = max_ms;
    if (next != UART_NO_EVENT) {
        uint64_t now = host_model_ns(m);
        uint64_t gap = next > now ? next - now : 0;
        // Rounded up so that the sleep is not cut short of the event: 1500000 ns becomes 2 ms.
        uint64_t want = (gap + 999999) / 1000000;
        if (want < uint64_t(ms)) ms = int32_t(want);
    }
    host_sleep_ms(ms < 1 ? 1 : ms);
    pump_pc_machine(m);
}

void prepare_pc_wait(PCMACHINE* m, HOSTWAIT* wait)
{
    for (UARTMODEL& u : m->com) {
        if (u.line.ops && u.line.ops->prepare_wait) {
            int want_write = u.tsr_busy ? 1 : 0;
            line_prepare_wait(&u.line, wait, want_write);
            break;
        }
    }
    uint64_t next = next_uart_event(m);
    // With no event due, the wait keeps the timeout it came with.
    if (next == UART_NO_EVENT) return;
    uint64_t now = host_model_ns(m);
    uint64_t gap = next > now ? next - now : 0;
    merge_wait_timeout(wait, int32_t((gap + 999999) / 1000000));
}
