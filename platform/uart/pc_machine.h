#pragma once
// The part of a PC that the internal UART driver programs: the I/O ports of
// up to four UART models (COM1-COM4) and the 8259 pair, the interrupt vector
// table, and the processor's interrupt flag.  One machine serves the program
// (pc_machine()); tests reset it between cases.
//
// Time: model time in nanoseconds follows the host clock (host_clock.h), so
// an installed manual clock makes every wait finish at once.  pump_pc_machine
// brings the UARTs up to the host clock's now event by event, delivering
// interrupts between events exactly as the hardware would raise them.
// Interrupts are also delivered at once when code enables them (pc_sti) or
// when a port write raises one while they are enabled.

#include "platform/serial/host_wait.h"
#include "platform/serial/line.h"
#include "platform/uart/pic_model.h"
#include "platform/uart/uart_model.h"
#include <cstdint>

// Registers an interrupt handler sees; hardware interrupts pass a scratch
// set.  buffer stands for ES:DI.
struct PCREGS {
    uint16_t ax, bx, cx, dx, di, es;
    void* buffer;
};

// A vector: the handler's code and its data (the segment it runs in).  Two
// vectors are the same when both parts are.
using INTCODE = void (*)(PCREGS* regs, void* ctx);
struct INTVECTOR {
    INTCODE code;
    void* ctx;
};
inline bool operator==(const INTVECTOR& a, const INTVECTOR& b) { return a.code == b.code && a.ctx == b.ctx; }

constexpr int PC_COM_PORTS = 4;
constexpr uint16_t PC_COM_BASE[PC_COM_PORTS] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t PC_COM_IRQ[PC_COM_PORTS] = {4, 3, 4, 3};

struct PCMACHINE {
    INTVECTOR vectors[256];
    bool interrupts_enabled;  // the processor's IF
    PICPAIR pic;
    UARTMODEL com[PC_COM_PORTS];
    uint16_t extra_lines;     // IRQ levels driven by other devices (tests)
    uint64_t now_ns;          // model time
    int64_t clock_origin_ms;  // host monotonic ms at model time 0
    // Interrupts that reached the BIOS's default handlers, by IRQ.
    uint32_t stray_irqs[16];
    int dispatch_depth;
};

PCMACHINE* pc_machine();

// Power-on state: default vectors (BIOS stubs), PIC as the BIOS leaves it,
// UARTs of the given kind on COM1-COM4 with no line, interrupts enabled,
// model time 0 at the host clock's now.  Lines attached before are destroyed.
void reset_pc_machine(PCMACHINE* m, UARTKIND kind);

// Puts a line on the serial side of a COM port's UART (0..3) and opens it
// (the cable plugged in); the machine owns it from then on and destroys a
// line that was there.  0, or -1 when the port is out of range or the line
// would not open (it is destroyed).
int attach_uart_line(PCMACHINE* m, int port, LINE line);

uint8_t pc_in(PCMACHINE* m, uint16_t port);
void pc_out(PCMACHINE* m, uint16_t port, uint8_t value);
void pc_cli(PCMACHINE* m);
void pc_sti(PCMACHINE* m);

INTVECTOR get_pc_vector(PCMACHINE* m, uint8_t n);
void set_pc_vector(PCMACHINE* m, uint8_t n, INTVECTOR v);

// Sets the level of an IRQ line driven by some other device.
void set_extra_irq_line(PCMACHINE* m, int irq, bool level);

// Delivers what the PIC has while interrupts are enabled.
void dispatch_pc_interrupts(PCMACHINE* m);

// Runs the UARTs up to the host clock's now.
void pump_pc_machine(PCMACHINE* m);

// Lets time pass in a wait loop: sleeps (host clock) until the next UART
// event, at most max_ms, then pumps.
void idle_pc_machine(PCMACHINE* m, int32_t max_ms);

// What the idle loop should poll for: the lines' descriptors are not known
// to the UART, so this asks for a wake-up at the next UART event.
void prepare_pc_wait(PCMACHINE* m, HOSTWAIT* wait);
