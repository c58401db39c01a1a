#pragma once
// Software model of the PC's two 8259 interrupt controllers: master at ports
// 20h/21h (IRQ 0-7, vectors 08h-0Fh), slave at A0h/A1h (IRQ 8-15, vectors
// 70h-77h) cascaded into the master's IRQ 2.  Edge-triggered, fully nested,
// fixed priority (IRQ 0 highest), as the BIOS programs them.
//
// Commands understood on the command port: ICW1..ICW4 (vector base kept, the
// rest accepted), OCW2 non-specific EOI (20h) and specific EOI (60h + level),
// OCW3 register select (0Ah = read IRR, 0Bh = read ISR).  The data port is
// the mask register outside an initialisation sequence.

#include <cstdint>

struct PIC8259 {
    uint8_t irr;          // requests latched on a rising edge
    uint8_t isr;          // in service
    uint8_t imr;          // masked when set
    uint8_t lines;        // input levels as last seen (edge detection)
    uint8_t vector_base;  // vector of level 0
    uint8_t read_isr;     // OCW3: command-port reads give ISR (1) or IRR (0)
    uint8_t init_step;    // 0 = ready, 2..4 = next ICW expected
    uint8_t init_icw4;    // ICW1 asked for an ICW4
    uint8_t is_slave;
};

struct PICPAIR {
    PIC8259 master;
    PIC8259 slave;
};

// Power-on state as the BIOS leaves it: bases 08h and 70h, every line
// masked except the timer, keyboard and cascade.
void reset_pic_pair(PICPAIR* pic);

// Sets the level of IRQ 0..15; a rising edge latches a request.
void set_pic_line(PICPAIR* pic, int irq, bool level);

// Port access for 20h, 21h, A0h, A1h.
uint8_t read_pic_port(PICPAIR* pic, uint16_t port);
void write_pic_port(PICPAIR* pic, uint16_t port, uint8_t value);

// The interrupt acknowledge cycle: the vector of the highest request that is
// unmasked and not blocked by one in service of equal or higher priority,
// with its ISR bit set and IRR bit cleared; -1 when none is deliverable.
int acknowledge_pic(PICPAIR* pic);
