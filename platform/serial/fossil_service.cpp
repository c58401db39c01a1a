#include "platform/serial/fossil_service.h"

#include <algorithm>
#include <cstring>
#include <poll.h>

#include "platform/serial/byte_ring.h"
#include "platform/serial/fossil_driver.h"
#include "platform/serial/line_clock.h"

namespace {

// A wait inside the driver (01h, 08h) that sees no progress on the line for
// this long gives up, so a caller that stops reading cannot hang the node.
constexpr uint64_t STALL_LIMIT_MS = 30000;
constexpr int32_t WAIT_SLICE_MS = 50;
// How often a port whose receive buffer is full is looked at while idle.
constexpr int32_t FULL_LOOK_MS = 1000;

const char SERVICE_ID[] = "Velnor host FOSSIL service for serial, telnet and modem lines";

// Rate table by FOSSIL rate code (AL bits 7-5).
constexpr uint32_t RATE_BY_CODE[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

struct SVCPORT {
    LINE line{};
    bool initialised = false;
    bool broken = false;
    bool check_ctrl_c = false;
    bool ctrl_c_seen = false;
    uint8_t signals = 0;
    uint8_t rate_code = 0;
    // Bytes reached the receive ring that the idle loop has not been told
    // of. A pump after the program's last look (a status call, say) moves
    // them off the line, so the line's descriptor no longer shows them and
    // only this tells the loop not to sleep.
    bool fresh_input = false;
    BYTERING rx;
    BYTERING tx;
};

struct SERVICE {
    bool installed = false;
    FOSSILVECTOR saved{};
    uint16_t rx_size = 0;
    uint16_t tx_size = 0;
    uint16_t active_port = 0;
    SVCPORT ports[FOSSIL_SERVICE_PORTS];
};

SERVICE service;

SVCPORT* find_port(uint16_t port)
{
    if (port >= FOSSIL_SERVICE_PORTS || !line_present(&service.ports[port].line)) return nullptr;
    return &service.ports[port];
}

void note_received(SVCPORT* p, const uint8_t* bytes, uint32_t n)
{
    if (!p->check_ctrl_c) return;
    for (uint32_t i = 0; i < n; i++) {
        if (bytes[i] == 0x03 || bytes[i] == 0x0B) {
            p->ctrl_c_seen = true;
            p->tx.head = 0;
            p->tx.count = 0;
        }
    }
}

void pull_input(SVCPORT* p)
{
    for (int round = 0; round < 4 && !p->broken; round++) {
        uint8_t* span = nullptr;
        uint32_t room = ring_write_span(&p->rx, &span);
        if (room == 0) return;
        int got = line_read(&p->line, span, static_cast<int>(room));
        if (got < 0) {
            p->broken = true;
            return;
        }
        if (got == 0) return;
        note_received(p, span, static_cast<uint32_t>(got));
        ring_commit(&p->rx, static_cast<uint32_t>(got));
        p->fresh_input = true;
    }
}

// Returns bytes moved from the transmit ring to the line.
uint32_t push_output(SVCPORT* p)
{
    uint32_t moved = 0;
    while (p->tx.count > 0 && !p->broken) {
        const uint8_t* span = nullptr;
        uint32_t have = ring_read_span(&p->tx, &span);
        int took = line_write(&p->line, span, static_cast<int>(have));
        if (took < 0) {
            p->broken = true;
            break;
        }
        if (took == 0) break;
        ring_consume(&p->tx, static_cast<uint32_t>(took));
        moved += static_cast<uint32_t>(took);
    }
    if (!p->broken && line_flush(&p->line) < 0) p->broken = true;
    return moved;
}

void pump(SVCPORT* p)
{
    push_output(p);
    pull_input(p);
}

// The program took everything: nothing is left to wake the idle loop for.
void note_taken(SVCPORT* p)
{
    if (p->rx.count == 0) p->fresh_input = false;
}

bool has_carrier(SVCPORT* p) { return !p->broken && (line_get_signals(&p->line) & LINE_DCD) != 0; }

uint16_t port_status(SVCPORT* p)
{
    pump(p);
    uint16_t st = FOSSIL_ST_ALWAYS;
    if (has_carrier(p)) st |= FOSSIL_ST_DCD;
    if (p->rx.count > 0) st |= FOSSIL_ST_RX_READY;
    if (ring_free(&p->rx) == 0) st |= FOSSIL_ST_RX_OVERRUN;
    if (ring_free(&p->tx) > 0) st |= FOSSIL_ST_TX_ROOM;
    if (p->tx.count == 0 && (p->broken || line_flush(&p->line) == 0)) st |= FOSSIL_ST_TX_EMPTY;
    return st;
}

// Waits until the transmit ring has room; false when it gave up.
bool wait_tx_room(SVCPORT* p)
{
    uint64_t last_progress = line_clock_now(nullptr);
    for (;;) {
        if (push_output(p) > 0) last_progress = line_clock_now(nullptr);
        if (ring_free(&p->tx) > 0) return true;
        if (p->broken || !has_carrier(p)) return false;
        if (line_clock_now(nullptr) - last_progress > STALL_LIMIT_MS) return false;
        wait_line(&p->line, 1, WAIT_SLICE_MS);
    }
}

SVCPORT* port_of(FOSSILREGS* r)
{
    SVCPORT* p = find_port(r->dx);
    if (p == nullptr || !p->initialised) {
        r->ax = 0;
        r->bx = 0;
        return nullptr;
    }
    return p;
}

void fn_set_rate(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    uint8_t code = fossil_al(r) >> 5;
    uint32_t rate = RATE_BY_CODE[code];
    if (code == 3 && r->bx != 0) rate = static_cast<uint32_t>(std::min<uint16_t>(r->bx, 384)) * 300u;
    p->rate_code = code;
    line_set_rate(&p->line, rate);
    r->ax = port_status(p);
}

void fn_send_wait(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    uint8_t byte = fossil_al(r);
    if (ring_free(&p->tx) == 0 && !wait_tx_room(p)) {
        r->ax = port_status(p);
        return;
    }
    ring_put(&p->tx, &byte, 1);
    r->ax = port_status(p);
}

void fn_recv_wait(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    pump(p);
    while (p->rx.count == 0 && !p->broken) {
        wait_line(&p->line, p->tx.count > 0, 1000);
        pump(p);
    }
    uint8_t byte = 0;
    ring_get(&p->rx, &byte, 1);
    note_taken(p);
    r->ax = byte;
}

void fn_status(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p != nullptr) r->ax = port_status(p);
}

void fn_init(void*, FOSSILREGS* r)
{
    SVCPORT* p = find_port(r->dx);
    r->ax = 0;
    r->bx = 0;
    if (p == nullptr || line_open(&p->line) != 0) return;
    p->initialised = true;
    p->broken = false;
    p->check_ctrl_c = false;
    p->ctrl_c_seen = false;
    p->signals = LINE_DTR | LINE_RTS;
    line_set_signals(&p->line, p->signals);
    p->rx.head = p->rx.count = 0;
    p->tx.head = p->tx.count = 0;
    p->fresh_input = false;
    service.active_port = r->dx;
    r->ax = FOSSIL_SIGNATURE;
    r->bx = 0x051B;
}

// The line (and with it a caller's connection) stays as it is: the port is
// closed around a child program and opened again after it.
void fn_deinit(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    push_output(p);
    p->initialised = false;
    r->ax = 0;
}

void fn_dtr(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    if (fossil_al(r) != 0)
        p->signals |= LINE_DTR;
    else
        p->signals &= static_cast<uint8_t>(~LINE_DTR);
    line_set_signals(&p->line, p->signals);
    r->ax = 0;
}

void fn_flush_output(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    uint64_t last_progress = line_clock_now(nullptr);
    int queued_before = -1;
    for (;;) {
        uint32_t moved = push_output(p);
        int queued = p->broken ? 0 : line_flush(&p->line);
        if (p->tx.count == 0 && queued <= 0) break;
        if (moved > 0 || queued < queued_before) last_progress = line_clock_now(nullptr);
        queued_before = queued;
        if (!has_carrier(p) && moved == 0) break;
        if (line_clock_now(nullptr) - last_progress > STALL_LIMIT_MS) break;
        wait_line(&p->line, 1, WAIT_SLICE_MS);
    }
    r->ax = 0;
}

void fn_purge_output(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    p->tx.head = p->tx.count = 0;
    r->ax = 0;
}

// What the host already holds for us counts as received: it is read and
// dropped with the buffer (bounded, so a flood cannot keep us here).
void fn_purge_input(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    for (int round = 0; round < 8; round++) {
        p->rx.head = p->rx.count = 0;
        pull_input(p);
        if (p->rx.count == 0) break;
    }
    p->rx.head = p->rx.count = 0;
    p->fresh_input = false;
    r->ax = 0;
}

void fn_send_no_wait(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    push_output(p);
    uint8_t byte = fossil_al(r);
    r->ax = static_cast<uint16_t>(ring_put(&p->tx, &byte, 1));
    push_output(p);
}

void fn_peek(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    pump(p);
    if (p->rx.count == 0) {
        r->ax = 0xFFFF;
        return;
    }
    r->ax = p->rx.data[p->rx.head];
}

void fn_flow(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    line_set_flow(&p->line, (fossil_al(r) & 0x02) != 0);
    r->ax = 0;
}

// AL bit 0: Ctrl-C/Ctrl-K checking; AX = 1 when one came since the last call.
void fn_ctrl_c(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    p->check_ctrl_c = (fossil_al(r) & 0x01) != 0;
    r->ax = p->ctrl_c_seen ? 1 : 0;
    p->ctrl_c_seen = false;
}

void fn_read_block(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    pump(p);
    uint32_t got = r->cx == 0 ? 0 : ring_get(&p->rx, static_cast<uint8_t*>(r->es_di), r->cx);
    if (got < r->cx && got > 0) {
        pull_input(p);
        got += ring_get(&p->rx, static_cast<uint8_t*>(r->es_di) + got, r->cx - got);
    }
    note_taken(p);
    r->ax = static_cast<uint16_t>(got);
}

// With nothing queued the block goes straight to the line; what the line
// does not take now is queued in the ring as far as it has room.
void fn_write_block(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    const uint8_t* src = static_cast<const uint8_t*>(r->es_di);
    uint32_t want = r->cx;
    uint32_t done = 0;
    push_output(p);
    if (p->tx.count == 0 && want > 0 && !p->broken) {
        int took = line_write(&p->line, src, static_cast<int>(want));
        if (took < 0)
            p->broken = true;
        else
            done = static_cast<uint32_t>(took);
    }
    if (done < want) done += ring_put(&p->tx, src + done, want - done);
    push_output(p);
    r->ax = static_cast<uint16_t>(done);
}

void fn_break(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    line_set_break(&p->line, fossil_al(r) != 0);
    r->ax = 0;
}

void fn_info(void*, FOSSILREGS* r)
{
    SVCPORT* p = port_of(r);
    if (p == nullptr) return;
    if (r->cx != sizeof(FOSSILINFO) || r->es_di == nullptr) {
        r->ax = 0;
        return;
    }
    // Only output is moved: the idle loop asks for the counts after it
    // prepared its wait, and input taken off the line here would be in
    // the ring without having woken it.
    push_output(p);
    FOSSILINFO info{};
    info.size = sizeof(FOSSILINFO);
    info.spec_version = 5;
    info.driver_revision = 1;
    info.id_text = make_far_text(SERVICE_ID);
    info.rx_size = static_cast<uint16_t>(ring_capacity(&p->rx));
    info.rx_free = static_cast<uint16_t>(ring_free(&p->rx));
    info.tx_size = static_cast<uint16_t>(ring_capacity(&p->tx));
    info.tx_free = static_cast<uint16_t>(ring_free(&p->tx));
    info.screen_width = 80;
    info.screen_height = 24;
    info.rate_code = p->rate_code;
    std::memcpy(r->es_di, &info, sizeof info);
    r->ax = sizeof(FOSSILINFO);
}

void fn_fifo(void*, FOSSILREGS* r)
{
    if (port_of(r) != nullptr) r->ax = 0;
}

const FOSSILTABLE SERVICE_TABLE = {{
    fn_set_rate,                                                            // 00h
    fn_send_wait,                                                           // 01h
    fn_recv_wait,                                                           // 02h
    fn_status,                                                              // 03h
    fn_init,                                                                // 04h
    fn_deinit,                                                              // 05h
    fn_dtr,                                                                 // 06h
    nullptr,                                                                // 07h timer tick information
    fn_flush_output,                                                        // 08h
    fn_purge_output,                                                        // 09h
    fn_purge_input,                                                         // 0Ah
    fn_send_no_wait,                                                        // 0Bh
    fn_peek,                                                                // 0Ch
    nullptr,                                                                // 0Dh keyboard read without wait
    nullptr,                                                                // 0Eh keyboard read with wait
    fn_flow,                                                                // 0Fh
    fn_ctrl_c,                                                              // 10h
    nullptr,         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 11h-17h screen and system
    fn_read_block,                                                          // 18h
    fn_write_block,                                                         // 19h
    fn_break,                                                               // 1Ah
    fn_info,                                                                // 1Bh
    fn_fifo,                                                                // 1Ch
}};

void service_entry(void* driver, FOSSILREGS* regs)
{
    if (regs->dx == 0x00FF) {
        regs->ax = 0;
        regs->bx = 0;
        return;
    }
    dispatch_fossil_table(&SERVICE_TABLE, driver, regs);
}

// Received bytes the program has not taken are its own business, not a
// reason to wake: with the receive buffer full the line's input is not
// waited for (only its output, and a look now and then for the carrier).
// Bytes that came in since the loop last heard of them end the wait at
// once, one time: the program has not yet had its look at them.
void service_prepare_wait(void*, HOSTWAIT* wait)
{
    SVCPORT* p = find_port(service.active_port);
    if (p == nullptr || !p->initialised) return;
    pump(p);
    if (p->fresh_input && p->rx.count > 0) merge_wait_timeout(wait, 0);
    p->fresh_input = false;
    if (ring_free(&p->rx) > 0) {
        line_prepare_wait(&p->line, wait, p->tx.count > 0);
        return;
    }
    merge_wait_timeout(wait, FULL_LOOK_MS);
    if (p->tx.count == 0) return;
    HOSTWAIT out{-1, 0, -1};
    line_prepare_wait(&p->line, &out, 1);
    if (out.fd >= 0 && (out.events & POLLOUT)) {
        wait->fd = out.fd;
        wait->events = POLLOUT;
    }
}

void service_pump(void*)
{
    SVCPORT* p = find_port(service.active_port);
    if (p != nullptr && p->initialised) pump(p);
}

uint16_t held_size(uint16_t size) { return std::clamp<uint16_t>(size, 64, 32768); }

}  // namespace

int install_fossil_service(uint16_t rx_size, uint16_t tx_size)
{
    if (service.installed) return -1;
    service.rx_size = held_size(rx_size);
    service.tx_size = held_size(tx_size);
    for (SVCPORT& p : service.ports) {
        reset_ring(&p.rx, service.rx_size);
        reset_ring(&p.tx, service.tx_size);
    }
    service.saved = get_fossil_vector();
    set_fossil_vector({service_entry, service_prepare_wait, service_pump, &service});
    service.installed = true;
    return 0;
}

void remove_fossil_service()
{
    if (!service.installed) return;
    for (SVCPORT& p : service.ports) {
        destroy_line(&p.line);
        p = SVCPORT{};
    }
    set_fossil_vector(service.saved);
    service.installed = false;
}

int attach_fossil_line(uint16_t port, LINE line)
{
    if (!service.installed || port >= FOSSIL_SERVICE_PORTS) return -1;
    SVCPORT* p = &service.ports[port];
    destroy_line(&p->line);
    p->line = line;
    p->initialised = false;
    p->broken = false;
    reset_ring(&p->rx, service.rx_size);
    reset_ring(&p->tx, service.tx_size);
    return 0;
}

LINE fossil_service_line(uint16_t port)
{
    if (port >= FOSSIL_SERVICE_PORTS) return LINE{};
    return service.ports[port].line;
}
