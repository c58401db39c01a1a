/*
 * Drives the fossil_ calls through the serial driver down to a simulated UART, with a scripted or
 * test-fed line at its far end. Most tests start the machine, open port 0 with fossil_init(), set
 * a rate and then move simulated time on with run_ms(), since bytes travel only as that time
 * passes. Two tests leave the driver out and work on the UART model's registers. The last one
 * checks what a port asks of the idle loop.
 */
#include <gtest/gtest.h>

#include "platform/serial/fossil.h"
#include "platform/serial/script_line.h"
#include "tests/platform/uart/uart_fixture.h"

namespace {

// The FOSSIL call layer on top of the internal driver.
class FossilOverUart : public ::testing::Test, public UartMachine {
protected:
    // Runs after a failed ASSERT as well, so the next test does not meet a machine still in use.
    void TearDown() override { stop(); }
};

TEST_F(FossilOverUart, InitOpensThePortAndRatesReachTheDivisor)
{
    start(UART_16550A);
    ASSERT_EQ(fossil_init(0), 0);
    fossil_set_rate(115200);
    // The divisor is 115200 over the rate, which gives 1 here.
    EXPECT_EQ(uart()->dll, 1);
    fossil_set_rate(57600);
    EXPECT_EQ(uart()->dll, 2);
    fossil_set_rate(38400);
    EXPECT_EQ(uart()->dll, 3);
    fossil_set_rate(300);
    // 115200 / 300 = 384 = 180h needs both latch bytes: 80h in the low one and 1 in the high one.
    EXPECT_EQ(uart()->dll | (uart()->dlm << 8), 384);
    fossil_set_rate(600);
    EXPECT_EQ(uart()->dll, 192);
}

TEST_F(FossilOverUart, PortWithoutASlotFailsInit)
{
    // The last argument allows a single slot, which port 0 then takes.
    start(UART_16550A, 512, 512, 1);
    ASSERT_EQ(fossil_init(0), 0);
    EXPECT_EQ(fossil_init(1), 1);            // the only slot is taken
    EXPECT_EQ(fossil_init(7), 1);            // beyond the port table
    EXPECT_EQ(fossil_no_carrier(), 0x4000);  // a closed port reads as no carrier
}

TEST_F(FossilOverUart, CarrierPeekAndEmptyAnswerAsTheLayerPromises)
{
    start(UART_8250);
    ASSERT_EQ(fossil_init(0), 0);
    fossil_set_rate(115200);
    EXPECT_EQ(fossil_no_carrier(), 0);
    // FFFFh cannot be mistaken for a received byte, which lies between 0 and FFh.
    EXPECT_EQ(fossil_peek(), 0xFFFF);
    EXPECT_EQ(fossil_char_ready(), 0);
    EXPECT_EQ(fossil_out_empty(), 0x40);
    feed(&line, "k");
    run_ms(1);
    // Asking for readiness, counting and peeking leave the byte in the buffer, and
    // fossil_recv_wait() takes it out.
    EXPECT_EQ(fossil_char_ready(), 0x0101);
    EXPECT_EQ(fossil_input_count(), 1);
    EXPECT_EQ(fossil_peek(), 'k');
    EXPECT_EQ(fossil_recv_wait(), 'k');
    line.signals = 0;
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
}

TEST_F(FossilOverUart, ScriptedLineAsTheUartsFarEnd)
{
    // The machine is put together by hand because its far end is a script and not a TESTLINE.
    install_manual_clock(&clock, 1700000000);
    reset_pc_machine(pc_machine(), UART_16550A);
    LINE script = create_script_line();
    // Doubled backslashes reach the script as \r and \n for it to decode, while a plain \n ends a
    // script line. The script waits for ATZ and CR before it answers.
    ASSERT_EQ(load_line_script(&script, "carrier on\ncts on\nexpect ATZ\\r\nsend \\r\\nOK\\r\\n\n"), 0);
    ASSERT_EQ(attach_uart_line(pc_machine(), 0, script), 0);
    ASSERT_EQ(install_serial_driver(512, 512, 1), 3);
    ASSERT_EQ(fossil_init(0), 0);
    fossil_set_rate(38400);
    EXPECT_EQ(fossil_write_block("ATZ\r", 4), 4);
    std::string got;
    // The answer may come in pieces, so they are joined until OK is complete, for at most 200
    // simulated milliseconds.
    for (int i = 0; i < 200 && got.find("OK\r\n") == std::string::npos; i++) {
        run_ms(1);
        char buf[16];
        got.append(buf, fossil_read_block(buf, sizeof buf));
    }
    EXPECT_EQ(got, "\r\nOK\r\n");
    EXPECT_EQ(line_script_done(&pc_machine()->com[0].line), 1);
    EXPECT_EQ(fossil_no_carrier(), 0);
}

TEST_F(FossilOverUart, WaitsEndWhenCtsHoldsTheTransmitterWithoutCarrier)
{
    start(UART_16550A, 64, 64);
    ASSERT_EQ(fossil_init(0), 0);
    // Function 0Fh with bit 1 turns on CTS/RTS flow control, so that a missing CTS holds the
    // transmitter.
    call(0x0F, 0x02);
    line.signals = 0;  // modem switched off: no CTS, no carrier
    EXPECT_EQ(write_block(std::string(64, 'z')), 64);
    fossil_send_wait('!');  // full ring: returns instead of waiting for ever
    call(0x08);             // flush: the same
    EXPECT_EQ(line.output, "");
    EXPECT_EQ(fossil_out_empty(), 0);
}

TEST_F(FossilOverUart, FullLineHoldsTheByteUntilThereIsRoom)
{
    start(UART_16550A);
    ASSERT_EQ(fossil_init(0), 0);
    fossil_set_rate(115200);
    // The test line counts its room down as it takes bytes: a, b and c use it up and d is refused
    // until the limit is lifted.
    line.room = 3;
    write_block("abcdef");
    run_ms(5);
    EXPECT_EQ(line.output, "abc");
    EXPECT_EQ(pc_in(pc_machine(), 0x3FD) & LSR_TEMT, 0);  // the rest waits in the UART
    line.room = -1;
    run_ms(5);
    EXPECT_EQ(line.output, "abcdef");
    EXPECT_GT(uart()->line_stalls, 0u);
}

TEST_F(FossilOverUart, BrokenLineSwallowsOutputAndFlushReturns)
{
    start(UART_16550A);
    ASSERT_EQ(fossil_init(0), 0);
    fossil_set_rate(115200);
    // Writes to the line now fail. The driver must still use up its bytes, or the flush (function
    // 08h) would wait without end.
    line.broken = true;
    write_block("into the void");
    call(0x08);
    EXPECT_EQ(fossil_out_empty(), 0x40);
    EXPECT_EQ(line.output, "");
}

TEST_F(FossilOverUart, BlockCallsWithoutABufferMoveNothing)
{
    start(UART_16550A);
    ASSERT_EQ(fossil_init(0), 0);
    // Functions 18h and 19h are the block read and block write. Both are asked for 10 bytes and
    // must answer that 0 were moved.
    EXPECT_EQ(call(0x18, 0, 0, 0, 10, nullptr).ax, 0);
    EXPECT_EQ(call(0x19, 0, 0, 0, 10, nullptr).ax, 0);
}

TEST_F(FossilOverUart, LoopbackModeReturnsWhatIsSent)
{
    start(UART_16550A);
    ASSERT_EQ(fossil_init(0), 0);
    fossil_set_rate(115200);
    // The loop bit (10h) feeds the transmitter into the receiver of the same UART, so the text
    // comes back as input and the line sees none of it.
    pc_out(pc_machine(), 0x3FC, 0x1B);  // DTR, RTS, OUT2, loop
    EXPECT_EQ(write_block("echo"), 4);
    run_ms(2);
    EXPECT_EQ(read_block(10), "echo");
    EXPECT_EQ(line.output, "");
}

TEST(UartModel, EightTwoFiftyOverrunLosesTheUnreadByte)
{
    UARTMODEL u{};
    TESTLINE t;
    u.line = make_test_line(&t);
    reset_uart(&u, UART_8250);
    // Bit 7 of LCR turns the first two registers into the divisor latch, so the next two writes
    // set divisor 1 (115200) and not data and interrupt enable. Writing 03h closes the latch and
    // leaves 8 data bits, no parity and one stop bit.
    write_uart_port(&u, UART_LCR, 0x83);
    write_uart_port(&u, UART_RBR, 1);
    write_uart_port(&u, UART_IER, 0);
    write_uart_port(&u, UART_LCR, 0x03);
    feed(&t, "ab");
    uint64_t ct = uart_char_ns(&u);
    EXPECT_EQ(ct, 86805u);  // ten bits at 115200
    step_uart(&u, 0);
    // One character time later b arrives while a is still unread. An 8250 holds a single received
    // byte, so a is lost and the overrun bit is set.
    step_uart(&u, ct);
    EXPECT_EQ(read_uart_port(&u, UART_LSR) & (LSR_DR | LSR_OE), LSR_DR | LSR_OE);
    EXPECT_EQ(read_uart_port(&u, UART_RBR), 'b');
    EXPECT_EQ(read_uart_port(&u, UART_LSR) & LSR_OE, 0);  // cleared by the read
    EXPECT_EQ(u.overruns, 1u);
    EXPECT_EQ(read_uart_port(&u, UART_SCR), 0xFF);  // no scratch register
}

TEST(UartModel, InterruptNeedsOut2ToReachTheBus)
{
    UARTMODEL u{};
    reset_uart(&u, UART_16450);
    write_uart_port(&u, UART_IER, 0x02);  // THRE with an empty holding register
    EXPECT_EQ(read_uart_port(&u, UART_IIR) & 0x0F, 0x02);
    // Reading IIR took back the transmitter interrupt. Writing IER again with the holding register
    // empty raises it once more for the checks below.
    write_uart_port(&u, UART_IER, 0x02);
    EXPECT_FALSE(uart_irq_level(&u));
    write_uart_port(&u, UART_MCR, MCR_OUT2);
    EXPECT_TRUE(uart_irq_level(&u));
    write_uart_port(&u, UART_SCR, 0x5A);
    EXPECT_EQ(read_uart_port(&u, UART_SCR), 0x5A);
}

}  // namespace

namespace {

class UartIdle : public ::testing::Test, public UartMachine {
protected:
    void TearDown() override { stop(); }
};

// An idle port asks the idle loop for no time-out at all (it sleeps until
// the line wakes it); a byte on the wire asks to be woken when it is done.
TEST_F(UartIdle, IdleLoopSleepsWithoutATimeoutUntilSomethingIsDue)
{
    start(UART_16550A);
    ASSERT_EQ(fossil_init(0), 0);
    fossil_set_rate(2400);
    run_ms(2);
    HOSTWAIT w{-1, 0, -1};
    fossil_prepare_wait(&w);
    EXPECT_EQ(w.timeout_ms, -1);
    write_block("x");
    HOSTWAIT busy{-1, 0, -1};
    fossil_prepare_wait(&busy);
    // Ten bits at 2400 take 4.17 ms, so a wait rounded up to whole milliseconds is 5 at most.
    EXPECT_GE(busy.timeout_ms, 1);
    EXPECT_LE(busy.timeout_ms, 5);
}

}  // namespace
