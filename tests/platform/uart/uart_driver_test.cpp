/*
 * Tests the serial driver through its numbered FOSSIL functions and looks at the result on three
 * levels: the driver's own records, the registers of the simulated UART and the bytes on the test
 * line. start() comes first, then the port is opened and given a rate. Bytes move only while
 * run_ms() lets simulated time pass. The line rate therefore decides how much has arrived at each
 * check.
 */
#include <gtest/gtest.h>

#include "tests/platform/uart/uart_fixture.h"
#include <cstring>

namespace {

class UartDriver : public ::testing::Test, public UartMachine {
protected:
    void TearDown() override { stop(); }
};

TEST_F(UartDriver, SizesBelowTheMinimumAreRaisedAndPortsHeldToOne)
{
    start(UART_16550A, 10, 10, 0);
    ASSERT_EQ(installed, 3);
    // Sizes of 10 become 64 and 0 ports become 1. The slot's receive ring follows its register
    // image, and the transmit ring follows that: 64 bytes each, so it ends at image size + 128.
    const UARTDRIVER* d = serial_driver();
    EXPECT_EQ(d->rx_size, 64);
    EXPECT_EQ(d->tx_size, 64);
    EXPECT_EQ(d->rts_threshold, 16);
    EXPECT_EQ(d->slots, 1);
    EXPECT_EQ(d->slot[0].rx_start, UART_IMAGE_SIZE);
    EXPECT_EQ(d->slot[0].tx_start, UART_IMAGE_SIZE + 64);
    EXPECT_EQ(d->slot[0].tx_end, UART_IMAGE_SIZE + 128);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d->block) % 16, 0u);
}

TEST_F(UartDriver, BlockOverTheLimitIsRefused)
{
    // Two slots with two rings of 30000 bytes each ask for 120000 bytes, more than the driver
    // accepts.
    start(UART_16550A, 30000, 30000, 2);
    EXPECT_EQ(installed, 0);
    EXPECT_FALSE(serial_driver_installed());
    EXPECT_EQ(get_fossil_vector().entry, nullptr);
}

TEST_F(UartDriver, SecondInstallationIsRefusedAndTheFirstStays)
{
    start(UART_16550A, 512, 512, 1);
    ASSERT_EQ(installed, 3);
    // Read after the first installation, so the comparison below shows that the refused one did
    // not touch the vector.
    FOSSILVECTOR v = get_fossil_vector();
    EXPECT_EQ(install_serial_driver(1024, 1024, 1), 0);
    EXPECT_EQ(serial_driver()->rx_size, 512);
    EXPECT_EQ(get_fossil_vector().entry, v.entry);
}

TEST_F(UartDriver, RemovalPutsTheFossilVectorBack)
{
    // Has to be read before start(), which replaces the vector.
    FOSSILVECTOR before = get_fossil_vector();
    start(UART_16550A);
    ASSERT_NE(get_fossil_vector().entry, before.entry);
    remove_serial_driver();
    EXPECT_EQ(get_fossil_vector().entry, before.entry);
    EXPECT_EQ(serial_driver(), nullptr);
}

TEST_F(UartDriver, InitAnswersTheSignatureAndRaisesDtrRtsOut2)
{
    start(UART_16550A);
    FOSSILREGS r = call(0x04, 0, 0);
    // 1954h is the signature by which a caller knows a FOSSIL driver. BX holds its revision (5) in
    // the high byte and the highest function number (1Bh) in the low one.
    EXPECT_EQ(r.ax, 0x1954);
    EXPECT_EQ(r.bx, 0x051B);
    // DTR (1), RTS (2) and OUT2 (8) add up to 0Bh. IER has just the receive interrupt on, as
    // nothing waits to be sent.
    EXPECT_EQ(uart()->mcr, 0x0B);
    EXPECT_EQ(uart()->ier, 0x01);
    EXPECT_EQ(line.held, LINE_DTR | LINE_RTS);
}

TEST_F(UartDriver, FifoTestFindsNoFifoOnAn8250)
{
    start(UART_8250);
    ASSERT_EQ(open_port(), 0x1954);
    EXPECT_EQ(slot()->flags & SLOTF_FIFO, 0);
    EXPECT_EQ(call(0x1C).ax, 0);
    // Bits 6 and 7 of IIR are both set when a working FIFO is on, and both clear on a chip without
    // one.
    EXPECT_EQ(pc_in(pc_machine(), 0x3FA) & 0xC0, 0);
}

TEST_F(UartDriver, FifoTestFindsTheFifoOnA16550)
{
    start(UART_16550A);
    ASSERT_EQ(open_port(), 0x1954);
    EXPECT_EQ(slot()->flags & SLOTF_FIFO, SLOTF_FIFO);
    EXPECT_EQ(call(0x1C).ax, 1);
    EXPECT_EQ(uart()->fcr & 0xC1, 0xC1);  // enabled, trigger at 14
    EXPECT_EQ(pc_in(pc_machine(), 0x3FA) & 0xC0, 0xC0);
}

TEST_F(UartDriver, FifoIsSwitchedOffAtClose)
{
    start(UART_16550A);
    open_port();
    call(0x05);
    EXPECT_EQ(uart()->fcr, 0);
    EXPECT_EQ(uart()->ier & 0x0F, 0);
}

struct RateCase {
    uint8_t code;
    uint16_t bx;
    uint16_t divisor;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << "code " << int(c.code) << ", BX " << c.bx << ": divisor " << c.divisor;
}

class UartRates : public UartDriver, public ::testing::WithParamInterface<RateCase> {};

TEST_P(UartRates, DivisorFollowsTheRateCode)
{
    start(UART_16550A);
    open_port();
    set_rate(GetParam().code, GetParam().bx);
    EXPECT_EQ(uart()->dll | (uart()->dlm << 8), GetParam().divisor);
    // The divisor latch is closed again, with 8 data bits, no parity and one stop bit.
    EXPECT_EQ(uart()->lcr, 0x03);
    EXPECT_EQ(line.rate, 115200u / GetParam().divisor);
}

// Code 3 takes the rate from BX in units of 300, so the divisor is 384 / BX: 192 gives 2 (57600),
// 384 gives 1 (115200) and 2 gives 192 (600). The other codes name a fixed rate, such as 5 for
// 2400 with divisor 48.
INSTANTIATE_TEST_SUITE_P(Codes, UartRates,
                         ::testing::Values(RateCase{3, 192, 2}, RateCase{3, 384, 1}, RateCase{2, 0, 384},
                                           RateCase{5, 0, 48}, RateCase{7, 0, 12}, RateCase{0, 0, 6}, RateCase{1, 0, 3},
                                           RateCase{3, 2, 192}));

TEST_F(UartDriver, IdlePortStatusShowsRoomAndEmpty)
{
    start(UART_16550A);
    open_port();
    uint16_t st = status();
    // 2000h says there is room for output and 4000h that the output buffer is empty.
    EXPECT_EQ(st & 0x6000, 0x6000);
    EXPECT_EQ(st & 0x0008, 0x0008);
    EXPECT_EQ(st & 0x0080, 0x0080);  // the test line holds carrier
    line.signals = 0;
    EXPECT_EQ(status() & 0x0080, 0);
}

TEST_F(UartDriver, CallsForAPortNoSlotHasAnswerZero)
{
    start(UART_16550A);
    FOSSILREGS r = call(0x03, 0, 1);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx, 0);
    open_port();
    r = call(0x1D);
    EXPECT_EQ(r.ax, 0);
    r = call(0x03, 0, 0xFF);
    EXPECT_EQ(r.ax, 0);
    r = call(0x04, 0, 5);
    EXPECT_EQ(r.ax, 0);
    r = call(0x1A, 1);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx, 0);
}

TEST_F(UartDriver, BytesGoOutAtTheLineRate)
{
    start(UART_16550A);
    open_port();
    set_rate(5);  // 2400: 10 bits take 4.17 ms
    EXPECT_EQ(write_block("HELLO, WORLD"), 12);
    // 21 ms at 4.17 ms a character is time for five. All twelve need 50 ms, which the further 40
    // ms cover.
    run_ms(21);
    EXPECT_EQ(line.output, "HELLO");
    run_ms(40);
    EXPECT_EQ(line.output, "HELLO, WORLD");
    EXPECT_EQ(status() & 0x4000, 0x4000);
}

TEST_F(UartDriver, SendWithWaitOnAn8250DeliversEverything)
{
    start(UART_8250, 64, 64);
    open_port();
    set_rate(3, 384);
    std::string text;
    for (int i = 0; i < 300; i++) text += char('A' + i % 26);
    // 300 characters do not fit in a ring of 64, so function 01h has to wait for room again and
    // again without losing one.
    for (char c : text) call(0x01, uint8_t(c));
    call(0x08);
    // Gives the last character time to leave the UART after the ring has run empty.
    run_ms(1);
    EXPECT_EQ(line.output, text);
}

TEST_F(UartDriver, ReceivedBytesAreReadInOrder)
{
    for (UARTKIND kind : {UART_8250, UART_16450, UART_16550A}) {
        start(kind);
        open_port();
        set_rate(3, 384);
        feed(&line, "ATZ\rOK\r\n");
        run_ms(2);
        // Function 0Ch only looks at the next byte, so 02h gets the same A and the block read goes
        // on with T.
        EXPECT_EQ(call(0x0C).ax, 'A');
        EXPECT_EQ(call(0x02).ax, 'A');
        EXPECT_EQ(read_block(100), "TZ\rOK\r\n");
        EXPECT_EQ(call(0x0C).ax, 0xFFFF);
        EXPECT_EQ(uart()->overruns, 0u);
        // Needed before the next round, because a second installation is refused while one is in
        // force.
        stop();
    }
}

TEST_F(UartDriver, SixteenFiftyFifoTimeoutDeliversAShortTail)
{
    start(UART_16550A);
    open_port();
    set_rate(5);
    feed(&line, "abc");  // under the 14-byte trigger: only the time-out tells
    // Three characters are in after 12.5 ms, but the FIFO time-out needs about four more character
    // times (16.7 ms). It falls near 29 ms, between the two checks.
    run_ms(14);
    EXPECT_FALSE(status() & 0x0100);
    run_ms(20);
    EXPECT_EQ(read_block(10), "abc");
}

TEST_F(UartDriver, ReceiveOverflowLosesOnlyTheByteThatDoesNotFit)
{
    start(UART_16550A, 64, 64);
    open_port();
    set_rate(3, 384);
    std::string sent;
    // The ring of 64 takes 63 of these bytes, and the last one (3Fh) is dropped and counted. The
    // overrun count stays 0 because the loss is in the ring and not in the UART.
    for (int i = 0; i < 64; i++) sent += char(i);
    feed(&line, sent);
    run_ms(10);
    uint16_t st = status();
    EXPECT_EQ(st & 0x0200, 0x0200);  // receive buffer full
    EXPECT_EQ(serial_driver()->rx_dropped, 1u);
    EXPECT_EQ(uart()->overruns, 0u);
    EXPECT_EQ(read_block(100), sent.substr(0, 63));
    // With the ring read empty, a new byte is received as usual and the drop count stands still.
    feed(&line, "Z");
    run_ms(2);
    EXPECT_EQ(read_block(100), "Z");
    EXPECT_EQ(serial_driver()->rx_dropped, 1u);
}

TEST_F(UartDriver, PurgesEmptyBothRings)
{
    start(UART_16550A);
    open_port();
    set_rate(5);
    feed(&line, "0123456789ABCDEFGHIJ");
    // Twenty characters at 2400 take 83 ms, so all of them are in before the purge.
    run_ms(100);
    write_block("abcdefghijklmnopqrstuvwxyz");
    // Function 09h drops the waiting output and 0Ah the waiting input.
    call(0x09);
    EXPECT_EQ(status() & 0x4000, 0x4000);
    call(0x0A);
    EXPECT_EQ(call(0x0C).ax, 0xFFFF);
    // Long enough for all 26 letters (108 ms), so a shorter output shows that the purge took the
    // rest.
    run_ms(200);
    EXPECT_LT(line.output.size(), 26u);  // only what was already in the UART
}

TEST_F(UartDriver, DtrFollowsFunction06)
{
    start(UART_16550A);
    open_port();
    call(0x06, 0);
    EXPECT_EQ(line.held & LINE_DTR, 0);
    call(0x06, 1);
    EXPECT_EQ(line.held & LINE_DTR, LINE_DTR);
}

}  // namespace
