/*
 * Runs the real FOSSIL service on port 0 with a scripted line instead of hardware, and checks what
 * the driver functions do to registers, buffers and signals. Bytes from feed_script_line are what
 * the caller sent; bytes written through the port pass the transmit buffer to the line, where
 * output() collects them. Both buffers hold 256 bytes, which sets the limits seen in the tests. A
 * script room of 0 keeps output queued, and -1 lets it flow again. Some tests call
 * fossil_char_ready just to bring fed bytes into the receive buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <string>

#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/script_line.h"
#include "tests/platform/serial/serial_test_support.h"

namespace {

class FossilService : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(install_fossil_service(256, 256), 0);
        ASSERT_EQ(attach_fossil_line(0, create_script_line()), 0);
        // This handle names the same line the port uses, so feeding or reading it acts on the
        // port. The fixture does not destroy it; removing the service is its only clean-up.
        line_ = fossil_service_line(0);
        ASSERT_EQ(fossil_init(0), 0);
    }
    void TearDown() override { remove_fossil_service(); }
    std::string output()
    {
        uint8_t buf[4096];
        int n = take_script_output(&line_, buf, sizeof buf);
        return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    LINE line_{};
};

}  // namespace

// SetUp has already initialised the port, so this is a repeated init, which must answer in full
// again. The high byte of bx is 5, the same as spec_version in the information record.
TEST_F(FossilService, InitAnswersSignatureAndRaisesDtr)
{
    FOSSILREGS r{};
    r.ax = 0x0400;
    raise_fossil(&r);
    EXPECT_EQ(r.ax, FOSSIL_SIGNATURE);
    EXPECT_EQ(r.bx, 0x051B);
    EXPECT_EQ(script_output_signals(&line_), LINE_DTR | LINE_RTS);
}

TEST_F(FossilService, PortWithoutLineIsRefused)
{
    EXPECT_EQ(fossil_init(3), 1);
    EXPECT_EQ(fossil_init(200), 1);
    FOSSILREGS r{};
    r.ax = 0x0300;
    r.dx = 0x00FF;
    r.bx = 9;
    raise_fossil(&r);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx, 0);
}

TEST_F(FossilService, SecondInstallIsRefused) { EXPECT_EQ(install_fossil_service(256, 256), -1); }

// 256 bytes fill the buffer exactly, so one call takes them all. 0x03 passes as plain data because
// fossil_init turned Ctrl-C checking off.
TEST_F(FossilService, BlocksGoBothWaysWithEveryByteValue)
{
    std::string all;
    for (int i = 0; i < 256; i++) all += static_cast<char>(i);
    EXPECT_EQ(fossil_write_block(all.data(), static_cast<uint16_t>(all.size())), 256);
    EXPECT_EQ(output(), all);
    feed_script_line(&line_, all.data(), static_cast<int>(all.size()));
    std::string got;
    ASSERT_TRUE(pump_fossil_until(&got, [&] { return got.size() >= all.size(); }));
    EXPECT_EQ(got, all);
}

TEST_F(FossilService, StatusPeekAndSingleBytes)
{
    set_script_signals(&line_, LINE_CTS);
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
    EXPECT_EQ(fossil_char_ready(), 0);
    EXPECT_EQ(fossil_peek(), 0xFFFF);
    EXPECT_EQ(fossil_out_empty(), 0x40);
    set_script_signals(&line_, LINE_CTS | LINE_DCD);
    EXPECT_EQ(fossil_no_carrier(), 0);
    // The hex escape ends at z, which is no hex digit, so these are two bytes. Peeking must leave
    // the 0xFF in place for the receive that follows.
    feed_script_line(&line_, "\xFFz", 2);
    EXPECT_EQ(fossil_char_ready(), 0x0101);
    EXPECT_EQ(fossil_peek(), 0x00FF);
    EXPECT_EQ(fossil_recv_wait(), 0x00FF);
    EXPECT_EQ(fossil_recv_wait(), 'z');
    EXPECT_EQ(fossil_peek(), 0xFFFF);
    uint16_t st = fossil_send_wait('q');
    EXPECT_TRUE(st & FOSSIL_ST_DCD);
    EXPECT_TRUE(st & FOSSIL_ST_ALWAYS);
    EXPECT_EQ(output(), "q");
}

// With the line shut, 256 of 1000 bytes are taken and the next block gets 0, so callers must look
// at the count. Function 0x0B also answers 0 instead of waiting. After the purge only "ok" comes
// out, which shows that the queued bytes never reached the line.
TEST_F(FossilService, WriteBlockStopsAtAFullBuffer)
{
    set_script_room(&line_, 0);
    std::string big(1000, 'x');
    EXPECT_EQ(fossil_write_block(big.data(), 1000), 256);
    EXPECT_EQ(fossil_write_block(big.data(), 10), 0);
    EXPECT_EQ(fossil_out_empty(), 0);
    FOSSILREGS r{};
    r.ax = 0x0B41;
    raise_fossil(&r);
    EXPECT_EQ(r.ax, 0);
    fossil_purge_output();
    EXPECT_EQ(fossil_out_empty(), 0x40);
    set_script_room(&line_, -1);
    EXPECT_EQ(fossil_write_block("ok", 2), 2);
    EXPECT_EQ(output(), "ok");
}

// The buffer is full and the line takes nothing, so waiting for room would never end. Without
// carrier the send returns with the room bit clear, and function 8 must return as well. Reaching
// the last line is the proof.
TEST_F(FossilService, SendWaitWithoutCarrierGivesUpInsteadOfHanging)
{
    set_script_signals(&line_, LINE_CTS);
    set_script_room(&line_, 0);
    std::string big(256, 'x');
    EXPECT_EQ(fossil_write_block(big.data(), 256), 256);
    uint16_t st = fossil_send_wait('y');
    EXPECT_FALSE(st & FOSSIL_ST_TX_ROOM);
    FOSSILREGS r{};
    r.ax = 0x0800;
    raise_fossil(&r);
    SUCCEED();
}

TEST_F(FossilService, ReceiveWaitOnABrokenLineReturns)
{
    break_script_line(&line_);
    // A received zero byte would look the same, so the result alone does not tell a caller that
    // the line broke.
    EXPECT_EQ(fossil_recv_wait(), 0);
}

TEST_F(FossilService, PurgeInputDropsWhatWasReceived)
{
    feed_script_line(&line_, "abc", 3);
    EXPECT_EQ(fossil_char_ready(), 0x0101);
    fossil_purge_input();
    EXPECT_EQ(fossil_char_ready(), 0);
}

// The two high rates travel as multiples of 300 in bx and must come out whole: 192 * 300 = 57600
// and 384 * 300 = 115200.
TEST_F(FossilService, RateReachesTheLine)
{
    fossil_set_rate(57600);
    EXPECT_EQ(script_line_rate(&line_), 57600u);
    fossil_set_rate(115200);
    EXPECT_EQ(script_line_rate(&line_), 115200u);
    fossil_set_rate(2400);
    EXPECT_EQ(script_line_rate(&line_), 2400u);
    fossil_set_rate(300);
    EXPECT_EQ(script_line_rate(&line_), 300u);
}

TEST_F(FossilService, DtrFollowsFunction06)
{
    fossil_lower_dtr();
    EXPECT_EQ(script_output_signals(&line_) & LINE_DTR, 0);
    fossil_raise_dtr();
    EXPECT_EQ(script_output_signals(&line_) & LINE_DTR, LINE_DTR);
}

// Ending the driver leaves DTR up, so the modem is not told to hang up. Until the next init the
// port behaves as if it had no line: carrier reads as lost and writes take 0 bytes.
TEST_F(FossilService, DeinitKeepsDtrAndRefusesFurtherCalls)
{
    fossil_deinit();
    EXPECT_EQ(script_output_signals(&line_) & LINE_DTR, LINE_DTR);
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
    EXPECT_EQ(fossil_write_block("x", 1), 0);
    EXPECT_EQ(fossil_init(0), 0);
}

TEST_F(FossilService, InformationRecordOnlyForItsLength)
{
    feed_script_line(&line_, "abcd", 4);
    // Called for its side effect: it moves the four bytes into the buffer, so rx_free becomes 256
    // - 4 = 252.
    fossil_char_ready();
    FOSSILINFO info{};
    FOSSILREGS r{};
    r.ax = 0x1B00;
    r.cx = 19;
    r.es_di = &info;
    raise_fossil(&r);
    EXPECT_EQ(r.ax, 19);
    EXPECT_EQ(info.size, 19);
    EXPECT_EQ(info.spec_version, 5);
    EXPECT_EQ(info.rx_size, 256);
    EXPECT_EQ(info.rx_free, 252);
    EXPECT_EQ(info.tx_size, 256);
    EXPECT_EQ(info.tx_free, 256);
    EXPECT_EQ(info.screen_width, 80);
    EXPECT_EQ(info.screen_height, 24);
    EXPECT_NE(resolve_far_text(info.id_text), nullptr);
    EXPECT_EQ(fossil_input_count(), 4);
    FOSSILINFO untouched{};
    r.ax = 0x1B00;
    // One byte short of the record length: the service must write nothing and answer 0, since the
    // caller's memory may not hold the whole record.
    r.cx = 18;
    r.es_di = &untouched;
    raise_fossil(&r);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(untouched.size, 0);
}

TEST_F(FossilService, FunctionsOfTheConsoleAreNotProvided)
{
    for (uint8_t fn : {0x07, 0x0D, 0x0E, 0x11, 0x17, 0x1D, 0x40}) {
        FOSSILREGS r{};
        r.ax = static_cast<uint16_t>(fn << 8);
        r.bx = 0x1234;
        raise_fossil(&r);
        EXPECT_EQ(r.ax, 0) << int(fn);
        EXPECT_EQ(r.bx, 0) << int(fn);
    }
    FOSSILREGS r{};
    r.ax = 0x1C00;
    raise_fossil(&r);
    EXPECT_EQ(r.ax, 0);
}

// While checking is on, a received 0x03 throws away queued output, so the buffer reads empty
// although the line accepted nothing. The next function 0x10 call reports it with 1 and, with al
// 0, ends the checking. The report is given once, so the second call answers 0.
TEST_F(FossilService, CtrlCCheckingReportsAndPurgesOutput)
{
    FOSSILREGS r{};
    r.ax = 0x1001;
    raise_fossil(&r);
    set_script_room(&line_, 0);
    fossil_write_block("queued", 6);
    feed_script_line(&line_, "\x03", 1);
    fossil_char_ready();
    EXPECT_EQ(fossil_out_empty(), 0x40);
    r.ax = 0x1000;
    raise_fossil(&r);
    EXPECT_EQ(r.ax, 1);
    r.ax = 0x1000;
    raise_fossil(&r);
    EXPECT_EQ(r.ax, 0);
}

TEST_F(FossilService, ScriptRunsAModemDialogue)
{
    // Doubled backslashes reach the script as escapes that it decodes itself, while a real newline
    // ends each step. Carrier comes on only in the last step, after both expected commands have
    // been seen.
    ASSERT_EQ(load_line_script(&line_, "expect ATZ\\r\nsend \\r\\nOK\\r\\n\nexpect ATA\\r\n"
                                       "send CONNECT 2400/ARQ\\r\\n\ncarrier on\n"),
              0);
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
    fossil_write_block("ATZ\r", 4);
    std::string got;
    ASSERT_TRUE(pump_fossil_until(&got, [&] { return got.find("OK\r\n") != std::string::npos; }));
    fossil_write_block("ATA\r", 4);
    ASSERT_TRUE(pump_fossil_until(&got, [&] { return got.find("CONNECT 2400/ARQ") != std::string::npos; }));
    EXPECT_EQ(fossil_no_carrier(), 0);
    EXPECT_EQ(line_script_done(&line_), 1);
}

// The refusals are, in turn, an unknown command, an unknown escape, a hex escape with one digit, a
// backslash at the end and an unknown carrier word. The accepted script shows that sent text may
// contain a zero byte.
TEST(ScriptLine, BadScriptsAreRefused)
{
    LINE l = create_script_line();
    EXPECT_EQ(load_line_script(&l, "wait 5\n"), -1);
    EXPECT_EQ(load_line_script(&l, "send \\q\n"), -1);
    EXPECT_EQ(load_line_script(&l, "send \\x4\n"), -1);
    EXPECT_EQ(load_line_script(&l, "send abc\\\n"), -1);
    EXPECT_EQ(load_line_script(&l, "carrier maybe\n"), -1);
    EXPECT_EQ(load_line_script(&l, "send \\x41\\x00\n"), 0);
    destroy_line(&l);
}

namespace {

// Mirrors what the idle loop would be watching: the descriptor after an add, -1 after a remove.
int added_fd = -1;
short added_events = 0;
int removes = 0;

int record_add(int fd, short events)
{
    added_fd = fd;
    added_events = events;
    return 0;
}

void record_remove(int)
{
    removes++;
    added_fd = -1;
}

}  // namespace

// A result equal to the 1000 passed in ends the wait at once, and -1 sets no time limit. The calls
// build on each other, since sync remembers the descriptor and the service remembers which input
// was already announced.
TEST_F(FossilService, IdleLoopRegistrationFollowsTheLine)
{
    FOSSILWAITSYNC sync;
    EXPECT_EQ(sync_fossil_wait(&sync, record_add, record_remove, 1000), -1);
    EXPECT_GE(added_fd, 0);
    EXPECT_EQ(added_events, POLLIN);
    int before = removes;
    // Nothing changed on the line, so this pass must not take the descriptor out.
    sync_fossil_wait(&sync, record_add, record_remove, 1000);
    EXPECT_EQ(removes, before);
    // Input that came in ends the wait once, so the program gets its look;
    // unread input is then no reason to wake, and a full buffer stops the
    // waiting for input, so the loop cannot spin on bytes nobody takes.
    feed_script_line(&line_, "x", 1);
    EXPECT_EQ(sync_fossil_wait(&sync, record_add, record_remove, 1000), 1000);
    EXPECT_EQ(sync_fossil_wait(&sync, record_add, record_remove, 1000), -1);
    // Together with the x, 601 bytes have been fed. The buffer holds 256 of them and the rest
    // stays in the line.
    std::string many(600, 'm');
    feed_script_line(&line_, many.data(), 600);
    EXPECT_EQ(sync_fossil_wait(&sync, record_add, record_remove, 1000), 1000);
    EXPECT_EQ(sync_fossil_wait(&sync, record_add, record_remove, 1000), 2000);
    EXPECT_EQ(added_fd, -1);
    uint8_t buf[1024];
    // The 512 bytes are the full buffer of 256 and another 256 fetched from the line during the
    // same call. That leaves 601 - 512 = 89 for the last read.
    EXPECT_EQ(fossil_read_block(buf, sizeof buf), 512);
    // The read topped the ring up from the line: those bytes are new.
    EXPECT_EQ(sync_fossil_wait(&sync, record_add, record_remove, 1000), 1000);
    EXPECT_EQ(sync_fossil_wait(&sync, record_add, record_remove, 1000), -1);
    EXPECT_GE(added_fd, 0);
    EXPECT_EQ(fossil_read_block(buf, sizeof buf), 89);
    remove_fossil_service();
    // With the service gone, the next pass has to withdraw the descriptor, or the loop would go on
    // polling one that is no longer the line's.
    sync_fossil_wait(&sync, record_add, record_remove, 1000);
    EXPECT_EQ(added_fd, -1);
    EXPECT_EQ(sync.fd, -1);
    // TearDown removes a service, so one is put back.
    ASSERT_EQ(install_fossil_service(256, 256), 0);
}

namespace {

int add_calls = 0;

int count_add(int, short)
{
    add_calls++;
    return 0;
}

void ignore_remove(int) {}

}  // namespace

// The idle loop drops a descriptor that poll() reported closed; when the line
// holds one with the same number again the registration is renewed, not
// taken for still standing.
TEST_F(FossilService, IdleLoopRegistrationIsRenewedOnEveryPass)
{
    FOSSILWAITSYNC sync;
    add_calls = 0;
    sync_fossil_wait(&sync, count_add, ignore_remove, 1000);
    sync_fossil_wait(&sync, count_add, ignore_remove, 1000);
    // The add callback is called again for a descriptor it may already hold, so it has to accept
    // repeats.
    EXPECT_EQ(add_calls, 2);
    EXPECT_GE(sync.fd, 0);
}
