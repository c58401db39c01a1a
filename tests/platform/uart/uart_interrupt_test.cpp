#include <gtest/gtest.h>

#include "tests/platform/uart/uart_fixture.h"

namespace {

// A handler that was in the vector before the driver: counts and ends the
// interrupt as a well-behaved device driver would.
struct PREVIOUS {
    int calls = 0;
};

void previous_handler(PCREGS*, void* ctx)
{
    static_cast<PREVIOUS*>(ctx)->calls++;
    pc_out(pc_machine(), 0x20, 0x20);
}

class UartInterrupts : public ::testing::Test, public UartMachine {
protected:
    void TearDown() override { stop(); }
};

TEST_F(UartInterrupts, OpeningHooksTheIrqVectorAndUnmasksIt)
{
    start(UART_16550A);
    INTVECTOR bios = get_pc_vector(pc_machine(), 0x0C);
    pc_out(pc_machine(), 0x21, 0xFF);
    open_port();
    INTVECTOR now = get_pc_vector(pc_machine(), 0x0C);
    EXPECT_FALSE(now == bios);
    EXPECT_TRUE(slot()->saved_vector == bios);
    EXPECT_EQ(pc_in(pc_machine(), 0x21) & 0x10, 0);
    EXPECT_EQ(pc_in(pc_machine(), 0x21) & 0x08, 0x08);  // COM2's IRQ untouched
}

TEST_F(UartInterrupts, ForeignInterruptIsChainedAndOwnInterruptsAreServed)
{
    start(UART_16550A);
    PREVIOUS prev;
    set_pc_vector(pc_machine(), 0x0C, INTVECTOR{previous_handler, &prev});
    open_port();
    set_rate(3, 384);

    // Another device on IRQ 4 with nothing pending in our UART.
    set_extra_irq_line(pc_machine(), 4, true);
    set_extra_irq_line(pc_machine(), 4, false);
    EXPECT_EQ(prev.calls, 1);
    EXPECT_EQ(serial_driver()->chain_target.ctx, &prev);

    // Our own traffic is served by the driver's handler.
    feed(&line, "RING\r\n");
    write_block("ATA\r");
    run_ms(5);
    EXPECT_EQ(read_block(20), "RING\r\n");
    EXPECT_EQ(line.output, "ATA\r");
    EXPECT_EQ(pc_machine()->pic.master.isr, 0);      // every interrupt ended
    EXPECT_EQ(pc_in(pc_machine(), 0x21) & 0x10, 0);  // and the IRQ unmasked again
}

TEST_F(UartInterrupts, ClosingRestoresThePreviousVector)
{
    start(UART_16550A);
    PREVIOUS prev;
    INTVECTOR mine{previous_handler, &prev};
    set_pc_vector(pc_machine(), 0x0C, mine);
    open_port();
    call(0x05);
    EXPECT_TRUE(get_pc_vector(pc_machine(), 0x0C) == mine);
    // After closing, a foreign interrupt goes straight to it.
    set_extra_irq_line(pc_machine(), 4, true);
    set_extra_irq_line(pc_machine(), 4, false);
    EXPECT_EQ(prev.calls, 1);
}

TEST_F(UartInterrupts, TwoPortsOnOneIrqRestoreInEitherOrder)
{
    for (int first_closed : {0, 2}) {
        start(UART_16550A, 256, 256, 2);
        TESTLINE com3;
        attach_uart_line(pc_machine(), 2, make_test_line(&com3));
        PREVIOUS prev;
        INTVECTOR before{previous_handler, &prev};
        set_pc_vector(pc_machine(), 0x0C, before);
        ASSERT_EQ(open_port(0), 0x1954);
        ASSERT_EQ(open_port(2), 0x1954);
        // Both ports work while chained.
        set_rate(3, 384);
        call(0x00, 0x63, 2, 384);
        feed(&line, "one");
        feed(&com3, "three");
        run_ms(5);
        EXPECT_EQ(read_block(10), "one");
        std::string buf(10, '\0');
        buf.resize(call(0x18, 0, 2, 0, 10, buf.data()).ax);
        EXPECT_EQ(buf, "three");

        int second = first_closed == 0 ? 2 : 0;
        call(0x05, 0, uint16_t(first_closed));
        EXPECT_FALSE(get_pc_vector(pc_machine(), 0x0C) == before);
        call(0x05, 0, uint16_t(second));
        EXPECT_TRUE(get_pc_vector(pc_machine(), 0x0C) == before);
        stop();
    }
}

TEST_F(UartInterrupts, RemovalClosesPortsAndRestoresVectors)
{
    start(UART_8250);
    INTVECTOR bios = get_pc_vector(pc_machine(), 0x0C);
    open_port();
    remove_serial_driver();
    EXPECT_TRUE(get_pc_vector(pc_machine(), 0x0C) == bios);
    EXPECT_EQ(uart()->ier & 0x0F, 0);
}

TEST_F(UartInterrupts, SlaveIrqIsAcknowledgedOnBothControllers)
{
    start(UART_16550A);
    // COM1 moved to IRQ 10 by hand in the port table (a card jumpered so).
    const_cast<UARTDRIVER*>(serial_driver())->port_irq[0] = 10;
    open_port();
    EXPECT_EQ(pc_in(pc_machine(), 0xA1) & 0x04, 0);
    EXPECT_EQ(pc_in(pc_machine(), 0x21) & 0x04, 0);
    EXPECT_TRUE(get_pc_vector(pc_machine(), 0x72).code != nullptr);
    call(0x05);
}

}  // namespace
