/*
 * Installs and removes the driver and receives its FOSSIL calls. Installing allocates one block
 * for the image and all rings, fills the shared variables and then points the FOSSIL vector at
 * driver_entry. Each call finds the slot open for the port in DX and goes on to the function
 * table, except 04h, which opens one. Removal undoes this in reverse.
 */
#include <cstdlib>
#include <cstring>

#include "platform/uart/uart_driver_internal.h"

namespace {

UARTDRIVER vars;
bool installed = false;
void* heap_block = nullptr;        // the allocation as made, for freeing
FOSSILVECTOR saved_fossil_vector;  // what the FOSSIL vector was before us

// Indexed by the top three bits of AL in function 00h, hence the order.
constexpr uint32_t RATE_TABLE[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// Layout of the resident image's variables at the start of the block.
constexpr uint16_t IMAGE_RX_SIZE = 0;
constexpr uint16_t IMAGE_TX_SIZE = 2;
constexpr uint16_t IMAGE_RTS_THRESHOLD = 4;
constexpr uint16_t IMAGE_SLOTS = 6;

void put_u16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void driver_entry(void*, FOSSILREGS* r)
{
    // Time has passed since the last call: the UARTs catch up first, so the
    // call sees the machine as it is now.
    pump_pc_machine(pc());
    // The waiting functions need interrupts on, whatever state the caller left.
    pc_sti(pc());
    if (r->dx == 0xFF) {
        r->ax = r->bx = 0;
        return;
    }
    uint8_t fn = fossil_ah(r);
    if (fn == 0x04) {
        uart_fossil_init(r);
        return;
    }
    UARTSLOT* s = nullptr;
    // DX is checked before it indexes port_base. Free slots have base 0, which matches no port.
    if (r->dx < UART_SLOTS) {
        for (int i = 0; i < vars.slots && !s; i++)
            if (vars.slot[i].base == vars.port_base[r->dx]) s = &vars.slot[i];
    }
    if (!s) {
        r->ax = r->bx = 0;
        return;
    }
    dispatch_fossil_table(uart_fossil_table(), s, r);
}

void driver_prepare_wait(void*, HOSTWAIT* wait) { prepare_pc_wait(pc(), wait); }
void driver_service(void*) { pump_pc_machine(pc()); }

// Fails when (rx + tx) x ports + image leaves 16 bits or the block limit.
bool block_size(uint16_t rx, uint16_t tx, uint16_t ports, uint32_t* size)
{
    // Ring positions are 16-bit offsets, so the sums are done in 32 bits and checked. Rings of
    // 8192 + 2048 for 4 ports take 40960 + 1998 = 42958 bytes and fit; 16384 per port makes 65536
    // and fails.
    uint32_t sum = uint32_t(rx) + tx;
    if (sum > 0xFFFF) return false;
    uint32_t product = sum * ports;
    if (product > 0xFFFF) return false;
    *size = product + UART_IMAGE_SIZE;
    return *size <= UART_BLOCK_LIMIT;
}

void write_image(uint8_t* block)
{
    std::memset(block, 0, UART_IMAGE_SIZE);
    put_u16(block + IMAGE_RX_SIZE, vars.rx_size);
    put_u16(block + IMAGE_TX_SIZE, vars.tx_size);
    put_u16(block + IMAGE_RTS_THRESHOLD, vars.rts_threshold);
    block[IMAGE_SLOTS] = vars.slots;
}

void lay_out_buffers()
{
    // With sizes 1024 and 512, slot 0 receives in 1998..3021 and transmits in 3022..3533, and slot
    // 1 starts at 3534. Each end is one past the last byte, as ring_next expects.
    uint16_t p = UART_IMAGE_SIZE;
    for (int i = 0; i < vars.slots; i++) {
        UARTSLOT& s = vars.slot[i];
        s.rx_start = s.rx_read = s.rx_write = p;
        s.rx_end = s.tx_start = s.tx_read = s.tx_write = uint16_t(p + vars.rx_size);
        s.tx_end = uint16_t(p + vars.rx_size + vars.tx_size);
        p = s.tx_end;
    }
}

}  // namespace

UARTDRIVER& driver_vars() { return vars; }

uint8_t install_serial_driver(uint16_t rx_size, uint16_t tx_size, uint16_t ports)
{
    if (installed) return 0;
    if (rx_size < 64) rx_size = 64;
    if (tx_size < 64) tx_size = 64;
    if (ports == 0) ports = 1;
    if (ports > UART_SLOTS) ports = UART_SLOTS;
    uint32_t size = 0;
    if (!block_size(rx_size, tx_size, ports, &size)) return 0;
    // Rounding up to a multiple of 16 moves the start by at most 15 bytes, which the extra 16
    // cover.
    void* heap = std::malloc(size + 16);
    if (!heap) return 0;
    uintptr_t start = (reinterpret_cast<uintptr_t>(heap) + 15) & ~uintptr_t(15);

    vars = UARTDRIVER{};
    vars.rx_size = rx_size;
    vars.tx_size = tx_size;
    vars.rts_threshold = uint16_t(rx_size / 4);
    for (int i = 0; i < UART_SLOTS; i++) {
        vars.port_base[i] = PC_COM_BASE[i];
        vars.port_irq[i] = PC_COM_IRQ[i];
    }
    std::memcpy(vars.rate_table, RATE_TABLE, sizeof RATE_TABLE);
    vars.slots = uint8_t(ports);
    vars.block = reinterpret_cast<uint8_t*>(start);
    heap_block = heap;
    write_image(vars.block);
    lay_out_buffers();

    saved_fossil_vector = get_fossil_vector();
    // The vector changes only when variables and rings are complete, since calls can arrive from
    // here on.
    set_fossil_vector(FOSSILVECTOR{driver_entry, driver_prepare_wait, driver_service, &vars});
    installed = true;
    return UART_ALLOC_HEAP + 1;
}

void remove_serial_driver()
{
    if (!installed) return;
    // Open slots close first, while their handlers' rings still exist; the block is freed after
    // the vector has been put back.
    for (int i = 0; i < vars.slots; i++)
        if (vars.slot[i].base != 0) uart_fossil_deinit(&vars.slot[i]);
    set_fossil_vector(saved_fossil_vector);
    saved_fossil_vector = FOSSILVECTOR{};
    std::free(heap_block);
    heap_block = nullptr;
    vars.block = nullptr;
    installed = false;
}

bool serial_driver_installed() { return installed; }

const UARTDRIVER* serial_driver() { return installed ? &vars : nullptr; }
