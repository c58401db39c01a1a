/*
 * Decides which interrupt request reaches the processor next. set_pic_line latches rising edges
 * into IRR, port writes set masks and clear in-service bits, and acknowledge_pic moves the winning
 * request from IRR to ISR. The slave's request to the master is worked out afresh from the slave's
 * registers whenever it is needed, so the two cannot disagree.
 */
#include "platform/uart/pic_model.h"

namespace {

constexpr uint8_t CASCADE_BIT = 0x04;

void reset_one(PIC8259* p, uint8_t base, uint8_t imr, bool slave)
{
    *p = PIC8259{};
    p->vector_base = base;
    p->imr = imr;
    p->is_slave = slave ? 1 : 0;
}

// Highest-priority deliverable level of one controller; extra is a request
// bit that is held as a level rather than latched (the cascade input).
int pending_level(const PIC8259* p, uint8_t extra)
{
    uint8_t req = uint8_t((p->irr | extra) & ~p->imr);
    // The scan stops at the first level in service, so that level and those below it wait for an
    // EOI. With ISR 10h, a request on level 3 returns 3, while one on level 5 returns -1.
    for (int level = 0; level < 8; level++) {
        uint8_t bit = uint8_t(1u << level);
        if (p->isr & bit) return -1;  // one of equal or higher priority is in service
        if (req & bit) return level;
    }
    return -1;
}

uint8_t slave_request(const PICPAIR* pic) { return pending_level(&pic->slave, 0) >= 0 ? CASCADE_BIT : 0; }

void end_of_interrupt(PIC8259* p, uint8_t value)
{
    if ((value & 0xE0) == 0x20) {
        for (int level = 0; level < 8; level++) {
            if (p->isr & (1u << level)) {
                p->isr = uint8_t(p->isr & ~(1u << level));
                return;
            }
        }
    } else if ((value & 0xE0) == 0x60) {
        p->isr = uint8_t(p->isr & ~(1u << (value & 7)));
    }
}

void write_command(PIC8259* p, uint8_t value)
{
    if (value & 0x10) {  // ICW1 starts an initialisation
        p->init_step = 2;
        p->init_icw4 = value & 0x01;
        // The mask is cleared as well, so all levels are open until a data write after the
        // sequence sets it.
        p->irr = p->isr = p->imr = 0;
        p->read_isr = 0;
        return;
    }
    if (value & 0x08) {  // OCW3
        if ((value & 0x02) != 0) p->read_isr = value & 0x01;
        return;
    }
    end_of_interrupt(p, value);  // OCW2
}

void write_data(PIC8259* p, uint8_t value)
{
    switch (p->init_step) {
    case 2:
        p->vector_base = uint8_t(value & 0xF8);
        p->init_step = 3;
        return;
    case 3: p->init_step = p->init_icw4 ? 4 : 0; return;
    case 4: p->init_step = 0; return;
    default: p->imr = value;
    }
}

PIC8259* by_port(PICPAIR* pic, uint16_t port) { return (port & 0x80) ? &pic->slave : &pic->master; }

}  // namespace

void reset_pic_pair(PICPAIR* pic)
{
    reset_one(&pic->master, 0x08, 0xB8, false);
    reset_one(&pic->slave, 0x70, 0xBD, true);
}

void set_pic_line(PICPAIR* pic, int irq, bool level)
{
    if (irq < 0 || irq > 15) return;
    PIC8259* p = irq < 8 ? &pic->master : &pic->slave;
    uint8_t bit = uint8_t(1u << (irq & 7));
    bool was = (p->lines & bit) != 0;
    if (level)
        p->lines |= bit;
    else
        p->lines = uint8_t(p->lines & ~bit);
    // Lowering the line later does not withdraw the request.
    if (level && !was) p->irr |= bit;
}

uint8_t read_pic_port(PICPAIR* pic, uint16_t port)
{
    PIC8259* p = by_port(pic, port);
    if (port & 1) return p->imr;
    if (p->read_isr) return p->isr;
    return p == &pic->master ? uint8_t(p->irr | slave_request(pic)) : p->irr;
}

void write_pic_port(PICPAIR* pic, uint16_t port, uint8_t value)
{
    PIC8259* p = by_port(pic, port);
    if (port & 1)
        write_data(p, value);
    else
        write_command(p, value);
}

int acknowledge_pic(PICPAIR* pic)
{
    int level = pending_level(&pic->master, slave_request(pic));
    if (level < 0) return -1;
    uint8_t bit = uint8_t(1u << level);
    pic->master.isr |= bit;
    // Level 2 with no slave request came from the master's own IRR. A cascaded one was never
    // latched there, so the master has no bit to clear.
    if (level != 2 || !slave_request(pic)) {
        pic->master.irr = uint8_t(pic->master.irr & ~bit);
        return pic->master.vector_base + level;
    }
    int s = pending_level(&pic->slave, 0);
    uint8_t sbit = uint8_t(1u << s);
    // Both controllers are now in service and each needs its own EOI. IRQ 10 is slave level 2 and
    // gives 70h + 2 = 72h.
    pic->slave.isr |= sbit;
    pic->slave.irr = uint8_t(pic->slave.irr & ~sbit);
    return pic->slave.vector_base + s;
}
