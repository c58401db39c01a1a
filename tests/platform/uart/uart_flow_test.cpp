/*
 * Drives a simulated machine through the FOSSIL interrupt and checks CTS and RTS flow control,
 * ring accounting, the information block and receive pacing. A test starts the machine with chosen
 * ring sizes, opens the port, sets rate and flow mode, then changes the line's signals or feeds it
 * bytes. Line time passes only when a test advances the manual clock, which run_ms does one
 * millisecond at a time with a pump after each step.
 */
#include <gtest/gtest.h>

#include "tests/platform/uart/uart_fixture.h"
#include <cstring>
#include <vector>

namespace {

class UartFlow : public ::testing::Test, public UartMachine {
protected:
    void TearDown() override { stop(); }

    // Passes exactly 19 as the length, because any other request, such as the 20 tried further
    // down, returns 0 and leaves the buffer untouched.
    FOSSILINFO info()
    {
        FOSSILINFO i{};
        EXPECT_EQ(call(0x1B, 0, 0, 0, 19, &i).ax, 19);
        return i;
    }
};

TEST_F(UartFlow, CtsLowHoldsTheTransmitterUntilCtsReturns)
{
    start(UART_16550A);
    open_port();
    set_rate(5);
    call(0x0F, 0x02);
    line.signals = LINE_DCD | LINE_DSR;  // CTS low
    EXPECT_EQ(write_block("ATZ\r"), 4);
    run_ms(100);
    EXPECT_EQ(line.output, "");
    EXPECT_EQ(status() & 0x4000, 0);  // still queued
    // 508 free means all four bytes are still in the ring; none has moved on into the UART while
    // CTS is low.
    EXPECT_EQ(info().tx_free, 512 - 4);

    line.signals = LINE_DCD | LINE_DSR | LINE_CTS;
    run_ms(30);
    EXPECT_EQ(line.output, "ATZ\r");
    EXPECT_EQ(status() & 0x4000, 0x4000);
}

TEST_F(UartFlow, CtsDroppingMidStreamStopsAfterTheByteInFlight)
{
    start(UART_8250);
    open_port();
    set_rate(5);
    call(0x0F, 0x02);
    write_block("0123456789");
    // At 2400 baud a byte of ten bits takes about 4.2 ms, so two are complete after 8.3 ms.
    run_ms(9);  // two bytes out, a third in the shift register
    line.signals = LINE_DCD;
    run_ms(100);
    size_t held = line.output.size();
    // A range is checked, not an exact count, because a byte already being shifted out when CTS
    // drops may still complete.
    EXPECT_LT(held, 10u);
    EXPECT_GE(held, 2u);
    line.signals = LINE_DCD | LINE_CTS;
    run_ms(60);
    EXPECT_EQ(line.output, "0123456789");
}

TEST_F(UartFlow, FlowControlOffIgnoresCts)
{
    start(UART_16550A);
    open_port();
    set_rate(3, 384);
    line.signals = LINE_DCD;
    write_block("hello");
    // Five bytes in 2 ms need at least 2500 bytes a second, far beyond the 240 of rate code 5 used
    // above.
    run_ms(2);
    EXPECT_EQ(line.output, "hello");
}

TEST_F(UartFlow, TurningFlowOffRestartsAHeldTransmitter)
{
    start(UART_16550A);
    open_port();
    set_rate(3, 384);
    call(0x0F, 0x02);
    line.signals = LINE_DCD;
    write_block("stuck");
    run_ms(5);
    EXPECT_EQ(line.output, "");
    // No byte is written after this call, so switching flow control off must itself set the
    // transmitter going again.
    call(0x0F, 0x00);
    run_ms(2);
    EXPECT_EQ(line.output, "stuck");
}

TEST_F(UartFlow, SixtyFourByteRingTakesSixtyFourThenRefuses)
{
    start(UART_16550A, 64, 64);
    open_port();
    call(0x0F, 0x02);
    line.signals = LINE_DCD;
    std::string block(64, 'x');
    // With CTS low nothing drains, and all 64 slots are usable: none is kept empty to tell a full
    // ring from an empty one.
    EXPECT_EQ(write_block(block), 64);
    EXPECT_EQ(call(0x0B, 'y').ax, 0);
    EXPECT_EQ(status() & 0x2000, 0);  // no room
    EXPECT_EQ(info().tx_free, 0);
}

TEST_F(UartFlow, RtsDropsNearFullAndReturnsWhenDrainedAlsoAcrossTheWrap)
{
    start(UART_16550A, 4096, 512);
    open_port();
    set_rate(3, 384);
    call(0x0F, 0x02);
    line.honours_rts = true;
    std::vector<int> used_at_change;
    // Notes the ring's fill at each RTS change. Adding 4096 keeps the difference positive after a
    // wrap: with read at 2500 and write at 1477 the fill is 1477 - 2500 + 4096 = 3073.
    line.on_signals = [&](uint8_t) {
        const UARTSLOT* s = slot();
        used_at_change.push_back((s->rx_write - s->rx_read + 4096) % 4096);
    };

    // Move the ring positions past the middle so the next fill wraps.
    feed(&line, std::string(2500, 'a'));
    run_ms(300);
    EXPECT_EQ(read_block(4096), std::string(2500, 'a'));
    EXPECT_EQ(line.rts_drops, 0);

    std::string sent;
    // A varying pattern, so that a lost or reordered byte shows in the final comparison.
    for (int i = 0; i < 4000; i++) sent += char('0' + i % 64);
    feed(&line, sent);
    run_ms(600);
    ASSERT_EQ(line.rts_drops, 1);
    ASSERT_EQ(used_at_change.size(), 1u);
    EXPECT_EQ(used_at_change[0], 3073);  // the first byte that left under 1024 free
    EXPECT_EQ(line.held & LINE_RTS, 0);
    EXPECT_LT(slot()->rx_write, slot()->rx_read);  // the data wraps past the end
    EXPECT_FALSE(line.input.empty());              // the far end holds the rest

    // Read one byte at a time until RTS comes back: fewer than 1024 used.
    std::string got;
    while (!(line.held & LINE_RTS) && got.size() < 4000) got += read_block(1);
    ASSERT_EQ(used_at_change.size(), 2u);
    // RTS fell at 3073 used but returns only at 1023, a wide gap that keeps it from toggling with
    // each byte read.
    EXPECT_EQ(used_at_change[1], 1023);
    run_ms(600);
    got += read_block(4096);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(serial_driver()->rx_dropped, 0u);
    EXPECT_EQ(uart()->overruns, 0u);
}

TEST_F(UartFlow, InformationBlockDescribesTheDriver)
{
    start(UART_16550A, 1024, 256);
    open_port();
    set_rate(3, 384);
    feed(&line, "12345");
    run_ms(2);
    FOSSILINFO i = info();
    EXPECT_EQ(i.size, 19);
    EXPECT_EQ(i.spec_version, 5);
    EXPECT_EQ(i.driver_revision, 1);
    EXPECT_EQ(i.rx_size, 1024);
    EXPECT_EQ(i.rx_free, 1024 - 5);
    EXPECT_EQ(i.tx_size, 256);
    EXPECT_EQ(i.tx_free, 256);
    EXPECT_EQ(i.screen_width, 80);
    EXPECT_EQ(i.screen_height, 24);
    EXPECT_EQ(i.rate_code, 0);
    const char* text = resolve_far_text(i.id_text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 62u);
    EXPECT_NE(std::strstr(text, "pseudo-FOSSIL"), nullptr);
}

TEST_F(UartFlow, InformationBlockWithAnotherLengthWritesNothing)
{
    start(UART_16550A);
    open_port();
    uint8_t buf[32];
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(call(0x1B, 0, 0, 0, 20, buf).ax, 0);
    for (uint8_t b : buf) EXPECT_EQ(b, 0xAA);
}

TEST_F(UartFlow, TransmitFreeCountsQueuedBytesWhileRunning)
{
    start(UART_16550A, 64, 128);
    open_port();
    call(0x0F, 0x02);
    line.signals = LINE_DCD;
    write_block(std::string(100, 'q'));
    EXPECT_EQ(info().tx_free, 28);
}

}  // namespace

namespace {

class UartPacing : public ::testing::Test, public UartMachine {
protected:
    void TearDown() override { stop(); }
};

// A burst that turns up after a long quiet spell is paced at the line rate
// from the moment it is seen, so a ring smaller than the burst is not
// overrun while the program reads along.
TEST_F(UartPacing, BurstAfterAQuietSpellIsPacedFromWhenItArrives)
{
    start(UART_16550A, 64, 64);
    open_port();
    set_rate(5);  // 2400: 240 bytes a second
    run_ms(5);
    // An hour passes in one step. If the idle time counted as credit, the whole burst could arrive
    // at once and overflow the 64-byte ring.
    advance_manual_clock(&clock, 3600 * 1000);
    pump_pc_machine(pc_machine());
    std::string sent(200, 'p');
    feed(&line, sent);
    std::string got;
    // 200 bytes at 240 a second take about 833 ms; the limit of 2000 rounds ends the loop if
    // delivery stalls.
    for (int i = 0; i < 2000 && got.size() < sent.size(); i++) {
        run_ms(1);
        got += read_block(64);
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(serial_driver()->rx_dropped, 0u);
}

}  // namespace
