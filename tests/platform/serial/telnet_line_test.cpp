/*
 * Drives a telnet line from both of its ends and checks what each side gets: the node through
 * FOSSIL calls and modem commands, the caller through a raw loopback socket or the system's telnet
 * program. Most tests start with connect_and_answer, which takes the call from RING over ATA to
 * CONNECT, and some then switch to binary with go_binary. What the node reads gathers in node_ and
 * what the caller reads in client_in_, so tests clear these before waiting for a text that may
 * already be there. Time in the fixture moves only when a test adds to clock_.ms. The last tests
 * work without the fixture and open lines directly, one of them with a second node in a forked
 * process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/line_relay.h"
#include "platform/serial/telnet_line.h"
#include "tests/platform/serial/serial_test_support.h"
#include "tests/platform/serial/telnet_call_fixture.h"

namespace {

using namespace telnet_call;

// Keeps the base's rule that client_ is open or -1, and adds second_ under the same rule. A test
// that closes one of them for good sets it to -1, or TearDown would close a descriptor number that
// may by then belong to something else.
class TelnetLine : public TelnetCallTest {
protected:
    TelnetLine()
    {
        // Rate and text are joined without a space, which gives the "CONNECT 2400/ARQ" that the
        // tests wait for.
        rate_ = 2400;
        ec_text_ = "/ARQ";
    }
    // Connects a raw client and answers the call.
    void connect_and_answer()
    {
        client_ = connect_local(port_);
        ASSERT_GE(client_, 0);
        ASSERT_TRUE(node_sees("RING"));
        send("ATA\r");
        ASSERT_TRUE(node_sees("CONNECT 2400/ARQ\r\n"));
        ASSERT_EQ(fossil_no_carrier(), 0);
        // The RING and CONNECT texts go, so later checks on node_ see only what follows.
        // client_in_ is left alone and may already hold the node's option offers.
        node_.clear();
    }
    bool client_sees_eof()
    {
        // read_socket returning false is taken as the end of the connection; bytes that came
        // before it are still gathered in client_in_.
        return pump_until([&] { return !read_socket(client_, &client_in_); });
    }
    // The caller on client_ is told the line is busy once nobody took it for
    // the grace time, and its connection ends.
    bool caller_hears_busy()
    {
        // Text from an earlier call must not count as this caller's refusal.
        client_in_.clear();
        bool heard = pump_until([&] {
            // The grace time runs on the manual clock, so each pass moves it on by 100 ms; with
            // the clock standing still the busy text would not come. The inner pump gives the line
            // one turn and returns at once.
            clock_.ms += 100;
            pump_fossil_until(&node_, [] { return true; });
            return !read_socket(client_, &client_in_);
        });
        // Both are needed: the connection has ended, and the text came before the end.
        return heard && has(client_in_, BUSY_TEXT);
    }
    void TearDown() override
    {
        // The base's TearDown has to be called from here, since it closes client_ and removes the
        // service that the next test's SetUp installs again.
        if (second_ >= 0) close(second_);
        TelnetCallTest::TearDown();
    }
    // Services the line n times; a connection already in the port's queue
    // is taken at the first pass that may take it.
    void pump_passes(int n)
    {
        // The predicate counts its own calls: with n = 20 it is false nineteen times and ends the
        // pump on the twentieth.
        int k = 0;
        pump_fossil_until(&node_, [&] { return ++k >= n; });
    }
    // Holds the first caller's socket while client_ is lent to another caller, because the helpers
    // work on client_ alone; -1 when there is none.
    int second_ = -1;
    // Agrees to BINARY both ways; the marker behind it shows the node has read it.
    void go_binary()
    {
        write_socket(client_, std::string{IAC, DO, BINARY, IAC, WILL, BINARY, '\x02'});
        ASSERT_TRUE(node_sees("\x02"));
        node_.clear();
        // Negotiation bytes still on their way can arrive after this. A test that compares
        // client_in_ as a whole has to read past them first, as the large block test does with its
        // "#".
        client_in_.clear();
    }
};

pid_t spawn_telnet(uint16_t port, int* to_client, int* from_client)
{
    std::string p = std::to_string(port);
    // -8 asks for an eight-bit path, which the client negotiates as BINARY both ways, and -E takes
    // away the escape character, so no data byte is read as a command to the client. The port's
    // text lives in p, which must last until the spawn call returns.
    const char* argv[] = {"telnet", "-8", "-E", "127.0.0.1", p.c_str(), nullptr};
    return spawn_on_pipes(argv, to_client, from_client);
}

}  // namespace

TEST_F(TelnetLine, RealTelnetClientRingsConnectsAndKeepsFFIntact)
{
    send("ATZ\r");
    ASSERT_TRUE(node_sees("OK\r\n"));
    int to_client = -1;
    int from_client = -1;
    pid_t pid = spawn_telnet(port_, &to_client, &from_client);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(node_sees("\r\nRING\r\n"));
    // Ringing is not carrier: 0x4000 stays until ATA has answered the call.
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
    send("ATA\r");
    ASSERT_TRUE(node_sees("\r\nCONNECT 2400/ARQ\r\n"));
    EXPECT_EQ(fossil_no_carrier(), 0);
    node_.clear();

    LINE line = fossil_service_line(0);
    // Data is sent only once both directions have agreed to BINARY, so that the bytes below test
    // the binary path and not the NVT one.
    ASSERT_TRUE(pump_until([&] { return telnet_line_modes(&line) == (TELNET_BINARY_IN | TELNET_BINARY_OUT); }))
        << int(telnet_line_modes(&line));

    std::string from_caller = "hi\xFFthere\r";
    ASSERT_EQ(write(to_client, from_caller.data(), from_caller.size()), static_cast<ssize_t>(from_caller.size()));
    ASSERT_TRUE(node_sees("hi\xFFthere\r")) << printable(node_);

    std::string out;
    send("from\xFFnode\r\n");
    ASSERT_TRUE(pump_until([&] {
        read_pipe(from_client, &out);
        return has(out, "from\xFFnode");
    })) << printable(out);

    // The end of its input makes the client quit and drop the connection, which the node sees as
    // lost carrier. The exit status is collected but not checked.
    close(to_client);
    ASSERT_TRUE(node_sees("\r\nNO CARRIER\r\n")) << printable(node_);
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
    int status = 0;
    waitpid(pid, &status, 0);
    close(from_client);
}

TEST_F(TelnetLine, NegotiationOffersBinaryEchoAndSuppressGoAhead)
{
    connect_and_answer();
    // Only this offer is waited for, so the others must be in client_in_ by the time it is found.
    // The braces build the string from single characters, which keeps BINARY's zero byte; a C
    // string would end there.
    ASSERT_TRUE(client_sees(std::string{IAC, DO, BINARY}));
    EXPECT_TRUE(has(client_in_, std::string{IAC, WILL, '\x01'}));  // ECHO
    EXPECT_TRUE(has(client_in_, std::string{IAC, WILL, '\x03'}));  // SUPPRESS-GO-AHEAD
    EXPECT_TRUE(has(client_in_, std::string{IAC, DO, '\x03'}));
    EXPECT_TRUE(has(client_in_, std::string{IAC, WILL, BINARY}));
}

TEST_F(TelnetLine, BinaryModeDoublesAndStripsIac)
{
    connect_and_answer();
    go_binary();
    // Four bytes: a, FF, b, CR. The literal is split because the b would otherwise be read as
    // another hex digit of the escape. On the wire the FF is doubled, which makes five bytes.
    send(std::string("a\xFF"
                     "b\r",
                     4));
    ASSERT_TRUE(client_sees(std::string("a\xFF\xFF"
                                        "b\r",
                                        5)))
        << printable(client_in_);
    EXPECT_FALSE(has(client_in_, std::string("\r\0", 2)));
    // Seven bytes go in and six come out: the doubled FF becomes one, while the NUL after the CR
    // stays, since in binary mode it is plain data.
    write_socket(client_, std::string("x\xFF\xFFy\r\0z", 7));
    ASSERT_TRUE(node_sees(std::string("x\xFFy\r\0z", 6))) << printable(node_);
}

// Blocks large enough to go to the socket without a copy, small writes
// with an IAC between them, and a caller reading a little at a time far
// behind the node: every byte arrives once and in the order written, while
// the socket keeps taking only parts of what is given.
TEST_F(TelnetLine, LargeBlocksKeepTheirOrderWhileTheCallerFallsBehind)
{
    connect_and_answer();
    go_binary();
    // The negotiation's last bytes come before the marker.
    send("#");
    ASSERT_TRUE(client_sees("#"));
    client_in_.clear();
    std::string expected;
    std::string written;
    // Runs until 12 MiB are written. Four blocks of every five have 16384 to 22384 bytes, which
    // fits the uint16_t length of fossil_write_block; the fifth is a few bytes with an IAC, such
    // as "<4", FF, ">" for b = 4.
    for (int b = 0; written.size() < (12u << 20); ++b) {
        std::string block;
        if (b % 5 == 4) {
            block = "<" + std::to_string(b) + "\xFF>";
        } else {
            block.resize(16384 + static_cast<size_t>(b % 7) * 1000);
            // The letter changes every 97 bytes and starts one further in each block, so a piece
            // that is lost, repeated or out of place shows up as a difference.
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + (b + i / 97) % 26);
        }
        for (char c : block) {
            // expected is the stream on the wire, with each FF doubled, and so grows longer than
            // written, which counts the node's own bytes.
            expected += c;
            if (c == '\xFF') expected += c;
        }
        written += block;
        size_t off = 0;
        while (off < block.size()) {
            // The line may take only part of a block. off moves on by what it took, and the rest
            // is offered again in the same order.
            uint16_t took = fossil_write_block(block.data() + off, static_cast<uint16_t>(block.size() - off));
            off += took;
            if (took > 0) continue;
            // The line is full: the caller reads a little and the line moves on.
            char buf[4096];
            // MSG_DONTWAIT keeps this single thread from blocking when nothing has arrived; it is
            // both the writer and the reader, so a blocked read would stop the line as well.
            ssize_t n = recv(client_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) client_in_.append(buf, static_cast<size_t>(n));
            pump_until([] { return true; });
        }
    }
    ASSERT_TRUE(pump_until([&] {
        read_socket(client_, &client_in_);
        return client_in_.size() >= expected.size();
    })) << client_in_.size()
        << " of " << expected.size();
    // The wait above ends at this size or beyond it, so the exact check is what catches extra
    // bytes. The content is compared inside EXPECT_TRUE, which makes a failure print the first
    // differing offset and not two strings of twelve megabytes.
    EXPECT_EQ(client_in_.size(), expected.size());
    EXPECT_TRUE(client_in_ == expected)
        << "first difference at "
        << std::mismatch(client_in_.begin(), client_in_.end(), expected.begin(), expected.end()).first -
               client_in_.begin();
}

TEST_F(TelnetLine, RelayGivesAChildACleanLine)
{
    connect_and_answer();
    go_binary();
    int child_end = -1;
    pid_t pid = spawn_cat(&child_end);
    ASSERT_GT(pid, 0);
    // The child should see x, FF, y and cat sends the same back; the line doubles the FF again, so
    // the caller must get the four bytes it wrote.
    write_socket(client_, std::string("x\xFF\xFFy", 4));
    struct ECHOWAIT {
        std::string* seen;
        int fd;
    } wait{&client_in_, client_};
    // Captures nothing, so that it can be passed as a plain function; its state travels through
    // ctx. Returning 1 ends the relay, which then reports RELAY_STOPPED.
    auto echoed = [](void* ctx) {
        ECHOWAIT* w = static_cast<ECHOWAIT*>(ctx);
        read_socket(w->fd, w->seen);
        return has(*w->seen, std::string("x\xFF\xFFy", 4)) ? 1 : 0;
    };
    EXPECT_EQ(relay_caller_line(child_end, echoed, &wait, 20), RELAY_STOPPED) << printable(client_in_);
    // Closed before the wait, because cat runs until its input ends.
    close(child_end);
    waitpid(pid, nullptr, 0);
}

TEST_F(TelnetLine, NvtModeSendsCrNulAndFoldsLineEnds)
{
    connect_and_answer();
    // The client leaves the option offers unanswered, so the call stays in NVT mode. The CR before
    // b is not part of a line end and gets a NUL, while CR LF passes as it is: five bytes become
    // six.
    send("a\rb\r\n");
    ASSERT_TRUE(client_sees(std::string("a\r\0b\r\n", 6))) << printable(client_in_);
    // In the other direction both CR NUL and CR LF reach the node as a single CR, so seven bytes
    // arrive as five.
    write_socket(client_, std::string("q\r\0w\r\ne", 7));
    ASSERT_TRUE(node_sees("e"));
    EXPECT_EQ(node_, "q\rw\re") << printable(node_);
}

TEST_F(TelnetLine, CarrierLostWhenClientQuits)
{
    connect_and_answer();
    close(client_);
    client_ = -1;
    ASSERT_TRUE(node_sees("NO CARRIER"));
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
}

TEST_F(TelnetLine, LastBytesBeforeLeavingComeBeforeNoCarrier)
{
    connect_and_answer();
    write_socket(client_, "bye now");
    close(client_);
    client_ = -1;
    ASSERT_TRUE(node_sees("NO CARRIER"));
    // Compared as a whole, so the farewell must be complete, come first and have nothing between
    // it and the modem's result.
    EXPECT_EQ(node_, "bye now\r\nNO CARRIER\r\n") << printable(node_);
}

TEST_F(TelnetLine, CarrierLossSeenWhileUnreadInputPilesUp)
{
    connect_and_answer();
    go_binary();
    // More than the node buffers, less than the kernel holds between the
    // two sockets by default, so the writer always finishes.
    int fd = client_;
    // The descriptor now belongs to the writer thread, which closes it; TearDown must not close it
    // too.
    client_ = -1;
    std::thread writer([fd] {
        write_socket(fd, std::string(120000, 'k'));
        close(fd);
    });
    // The node reads nothing; its carrier watch alone must see the end.
    EXPECT_TRUE(pump_until([] { return fossil_no_carrier() != 0; }));
    // The check above is an EXPECT so that this join is reached: leaving the test with a joinable
    // thread would terminate the whole program.
    writer.join();
}

TEST_F(TelnetLine, DtrDropHangsUpAndListeningResumesWithDtr)
{
    connect_and_answer();
    fossil_lower_dtr();
    ASSERT_TRUE(client_sees_eof());
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
    close(client_);
    // DTR low: the node is not waiting for a call, and the caller stays in
    // the port's queue until it is.
    client_ = connect_local(port_);
    ASSERT_GE(client_, 0);
    pump_passes(20);
    EXPECT_FALSE(has(node_, "RING"));
    fossil_raise_dtr();
    ASSERT_TRUE(node_sees("RING"));
}

TEST_F(TelnetLine, EscapeThenHangUpWithAth)
{
    connect_and_answer();
    // The escape needs silence on both sides. Two seconds pass before the "+++"; 500 ms after it
    // there must be no OK yet, and at 1100 ms it must come.
    clock_.ms += 2000;
    send("+++");
    clock_.ms += 500;
    pump_until([] { return true; });
    EXPECT_FALSE(has(node_, "OK"));
    clock_.ms += 600;
    ASSERT_TRUE(node_sees("\r\nOK\r\n"));
    // The modem is back in command mode, but the call is still up until ATH0 ends it.
    EXPECT_EQ(fossil_no_carrier(), 0);
    send("ATH0\r");
    ASSERT_TRUE(node_sees("ATH0\r\r\nOK\r\n")) << printable(node_);
    ASSERT_TRUE(client_sees_eof());
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
}

TEST_F(TelnetLine, EscapeNeedsSilenceBeforeAndAfter)
{
    connect_and_answer();
    clock_.ms += 10;
    // The first "+++" has an x right before it and the second a y right after it, so neither is an
    // escape and all eight characters go to the caller as data. Only the third, with two seconds
    // on each side, brings OK.
    send("x+++");
    clock_.ms += 2000;
    pump_until([] { return true; });
    send("+++y");
    clock_.ms += 2000;
    pump_until([] { return true; });
    EXPECT_FALSE(has(node_, "OK"));
    ASSERT_TRUE(client_sees("x++++++y"));
    clock_.ms += 2000;
    send("+++");
    clock_.ms += 2000;
    ASSERT_TRUE(node_sees("OK"));
    // ATO returns from command mode to the same call: CONNECT is reported again and the caller's
    // data flows as before.
    send("ATO\r");
    ASSERT_TRUE(node_sees("CONNECT 2400/ARQ"));
    node_.clear();
    write_socket(client_, "back");
    ASSERT_TRUE(node_sees("back"));
}

TEST_F(TelnetLine, OffHookRefusesCallsAndOnHookTakesThem)
{
    send("ATH1\r");
    ASSERT_TRUE(node_sees("OK"));
    client_ = connect_local(port_);
    ASSERT_GE(client_, 0);
    ASSERT_TRUE(caller_hears_busy());
    EXPECT_FALSE(has(node_, "RING"));
    close(client_);
    send("ATH0\r");
    // Drops the OK of ATH1, so the one awaited next can only be the answer to ATH0.
    node_.clear();
    ASSERT_TRUE(node_sees("OK"));
    client_ = connect_local(port_);
    ASSERT_GE(client_, 0);
    ASSERT_TRUE(node_sees("RING"));
    // In a call the node takes no other caller: a second one hears that the
    // line is busy, and the call goes on.
    std::swap(client_, second_);
    client_ = connect_local(port_);
    ASSERT_GE(client_, 0);
    ASSERT_TRUE(caller_hears_busy());
    close(client_);
    client_ = second_;
    second_ = -1;
    send("ATA\r");
    ASSERT_TRUE(node_sees("CONNECT 2400/ARQ"));
    EXPECT_EQ(fossil_no_carrier(), 0);
}

TEST_F(TelnetLine, CallerQueuesWhileTheProgramDoesNotWait)
{
    LINE line = fossil_service_line(0);
    // The call returns the previous setting: true here, as the line waits by default, and false
    // when waiting is switched on again below.
    EXPECT_TRUE(set_telnet_line_waiting(&line, false));
    client_ = connect_local(port_);
    ASSERT_GE(client_, 0);
    // Half the grace time, so the queued caller is still within it and can ring once the program
    // waits again.
    clock_.ms += BUSY_GRACE_MS / 2;
    pump_passes(20);
    EXPECT_FALSE(has(node_, "RING"));
    EXPECT_FALSE(has(client_in_, "busy"));
    EXPECT_FALSE(set_telnet_line_waiting(&line, true));
    ASSERT_TRUE(node_sees("RING"));
}

TEST_F(TelnetLine, RingsAgainAndAutoAnswers)
{
    // S0=2 answers on the second ring. The first RING must therefore come without CONNECT, and the
    // 6000 ms added below bring the ring that answers.
    send("ATS0=2\r");
    ASSERT_TRUE(node_sees("OK"));
    node_.clear();
    client_ = connect_local(port_);
    ASSERT_GE(client_, 0);
    ASSERT_TRUE(node_sees("RING"));
    EXPECT_FALSE(has(node_, "CONNECT"));
    clock_.ms += 6000;
    ASSERT_TRUE(node_sees("CONNECT 2400/ARQ"));
    EXPECT_EQ(fossil_no_carrier(), 0);
}

TEST_F(TelnetLine, CallerLeavingWhileRingingIsQuiet)
{
    client_ = connect_local(port_);
    ASSERT_TRUE(node_sees("RING"));
    close(client_);
    client_ = -1;
    // The first caller's RING is dropped, so the one awaited at the end must be a new one. No NO
    // CARRIER may appear, since the call was never answered.
    node_.clear();
    clock_.ms += 7000;
    pump_until([] { return true; });
    int again = -1;
    ASSERT_TRUE(pump_until([&] {
        again = connect_local(port_);
        return again >= 0;
    }));
    client_ = again;
    ASSERT_TRUE(node_sees("RING"));
    EXPECT_FALSE(has(node_, "NO CARRIER"));
}

TEST_F(TelnetLine, ClientThatNeverNegotiatesStillGetsData)
{
    connect_and_answer();
    std::string block(2000, 'd');
    send(block);
    ASSERT_TRUE(pump_until([&] {
        read_socket(client_, &client_in_);
        return client_in_.size() >= 2000;
    }));
    EXPECT_EQ(fossil_no_carrier(), 0);
    write_socket(client_, "answer");
    ASSERT_TRUE(node_sees("answer"));
}

TEST_F(TelnetLine, IacFloodDoesNotStallTheNode)
{
    connect_and_answer();
    std::string flood;
    for (int i = 0; i < 200000; i++) {
        char opt = static_cast<char>(i % 256);
        // Each round sends six bytes, with the commands chosen by the low two bits of i: round 1
        // sends DO 1 and WONT 1, round 2 DONT 2 and WILL 2. Every thousandth round adds a
        // subnegotiation with junk inside.
        flood += std::string{IAC, (i & 1) ? DO : '\xFE', opt, IAC, (i & 2) ? WILL : '\xFC', opt};
        if (i % 1000 == 0) flood += std::string{IAC, '\xFA', opt, 'j', 'u', 'n', 'k', IAC, '\xF0', IAC, '\xF1'};
    }
    flood += "after";
    // Writing needs its own thread: over a megabyte does not fit the socket buffers, and the write
    // would block while nobody serves the node. The main thread also reads and discards the node's
    // replies, so these cannot pile up.
    std::thread writer([&] { write_socket(client_, flood); });
    bool node_calls_returned = pump_fossil_until(&node_, [&] {
        read_socket(client_, &client_in_);
        client_in_.clear();
        return has(node_, "after");
    });
    writer.join();
    EXPECT_TRUE(node_calls_returned) << printable(node_.substr(0, 200));
    EXPECT_EQ(fossil_no_carrier(), 0);
}

TEST_F(TelnetLine, RandomBytesFromTheCallerLeaveTheLineWhole)
{
    connect_and_answer();
    std::string noise;
    // A fixed start value for the xorshift steps below, so the noise is the same in each run and a
    // failure can be repeated.
    uint32_t x = 2463534242u;
    for (int i = 0; i < 400000; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Weighted towards the command bytes.
        uint8_t b = static_cast<uint8_t>(x);
        // About one byte in four is forced into the range F0 to FF, where the telnet commands lie:
        // a low byte of 3A becomes FA.
        noise += static_cast<char>((x >> 8) % 4 == 0 ? static_cast<uint8_t>(0xF0 | (b & 0x0F)) : b);
    }
    int fd = client_;
    std::atomic<bool> written{false};
    std::thread writer([fd, &noise, &written] {
        write_socket(fd, noise);
        written = true;
    });
    std::string drained;
    // The node keeps reading until the writer is done, whatever the noise
    // did to the call, so the writer never waits on a full socket for good.
    EXPECT_TRUE(pump_fossil_until(&node_, [&] {
        read_socket(fd, &drained);
        drained.clear();
        // Keeps the buffer near 64 KB; the content of the noise is not checked.
        if (node_.size() > 65536) node_.clear();
        return written.load();
    }));
    writer.join();
    // Only after the join, since the writer uses the same descriptor. The carrier must then go and
    // a new caller must ring, which shows that the noise left the line usable.
    close(client_);
    client_ = -1;
    ASSERT_TRUE(pump_fossil_until(&node_, [] { return fossil_no_carrier() != 0; }));
    node_.clear();
    client_ = connect_local(port_);
    ASSERT_GE(client_, 0);
    ASSERT_TRUE(node_sees("RING"));
}

TEST_F(TelnetLine, ModemCommandsAnswerAsAHayesModem)
{
    struct CMDCASE {
        const char* command;
        const char* answer;
    };
    // The order matters, because the modem keeps its state from case to case. S7=60 is set before
    // S7? reads 060, ATE0 removes the echo from the answers after it, A/ repeats the last command
    // without a CR, V0 gives the numeric "0", and Q1 silences results until Q0V1E1 restores
    // everything. That last command is not echoed itself, as echo was still off when it was typed.
    const CMDCASE cases[] = {
        {"ATZ\r", "ATZ\r\r\nOK\r\n"},
        {"AT&F&C1&D2 S7=60 M0 L0\r", "AT&F&C1&D2 S7=60 M0 L0\r\r\nOK\r\n"},
        {"ATS7?\r", "ATS7?\r\r\n060\r\n\r\nOK\r\n"},
        {"AT!\r", "AT!\r\r\nERROR\r\n"},
        {"ATS99=1\r", "ATS99=1\r\r\nERROR\r\n"},
        {"ATDT5551234\r", "ATDT5551234\r\r\nNO CARRIER\r\n"},
        {"ATA\r", "ATA\r\r\nNO CARRIER\r\n"},
        {"hello\r", "hello\r"},
        {"+++ATH0\r", "+++ATH0\r\r\nOK\r\n"},
        {"ATE0\r", "ATE0\r\r\nOK\r\n"},
        {"AT\r", "\r\nOK\r\n"},
        {"A/", "\r\nOK\r\n"},
        {"ATV0\r", "0\r"},
        {"ATQ1\r", ""},
        {"AT\r", ""},
        {"ATQ0V1E1\r", "\r\nOK\r\n"},
        {"AT+FCLASS=0;I\r", "AT+FCLASS=0;I\r\r\nVelnor virtual modem\r\n\r\nOK\r\n"},
    };
    for (const CMDCASE& c : cases) {
        node_.clear();
        send(c.command);
        std::string want = c.answer;
        // Silence cannot be waited for, so the line gets two turns with the clock moved on between
        // them, and node_ must still be empty.
        if (want.empty()) {
            pump_until([] { return true; });
            clock_.ms += 1;
            pump_until([] { return true; });
            EXPECT_EQ(node_, "") << c.command;
            continue;
        }
        EXPECT_TRUE(pump_fossil_until(&node_, [&] { return node_.size() >= want.size(); })) << c.command;
        EXPECT_EQ(printable(node_), printable(want)) << c.command;
    }
}

TEST(TelnetLineSettings, UnusableAddressIsRefused)
{
    TELNETSETTINGS t;
    default_telnet_settings(&t);
    std::strcpy(t.address, "not-an-address");
    LINE l = create_telnet_line(&t);
    EXPECT_FALSE(line_present(&l));
    // This one is well formed, but the test relies on the machine not having it. In both cases
    // creating the line must already fail, before any line_open.
    std::strcpy(t.address, "10.255.255.1");
    l = create_telnet_line(&t);
    EXPECT_FALSE(line_present(&l));
}

// Another node: its own process with its own line on a free port, which it
// reports first (two bytes); then 'R' when its call rings.  It ends when
// told to.  It starts before this process opens any socket, so it holds no
// copy of ours.
pid_t spawn_other_node(int* report, int* stop)
{
    int up[2];
    int down[2];
    if (pipe2(up, O_CLOEXEC) != 0 || pipe2(down, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit on each path, so it does not run the exit handlers and
        // buffered output it inherited from the test program.
        TELNETSETTINGS t;
        default_telnet_settings(&t);
        LINE l = create_telnet_line(&t);
        if (!line_present(&l) || line_open(&l) != 0) _exit(1);
        line_set_signals(&l, LINE_DTR | LINE_RTS);
        uint16_t port = telnet_line_port(&l);
        if (write(up[1], &port, sizeof port) != sizeof port) _exit(1);
        bool rang = false;
        for (;;) {
            wait_line(&l, 0, 20);
            // The ring is reported once only; a second 'R' would stay in the pipe and could pass
            // for a later report. The call is not answered, so this node stays occupied until it
            // is stopped.
            if (!rang && (line_get_signals(&l) & LINE_RI)) {
                rang = true;
                if (write(up[1], "R", 1) != 1) _exit(1);
            }
            pollfd p{down[0], POLLIN, 0};
            if (poll(&p, 1, 0) > 0) break;
        }
        destroy_line(&l);
        _exit(0);
    }
    // The parent keeps the reading end of the reports and the writing end of the stop pipe. The
    // caller of this function closes both and waits for the process.
    close(up[1]);
    close(down[0]);
    *report = up[0];
    *stop = down[1];
    return pid;
}

bool read_report(int fd, char want)
{
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    // False after five seconds without a byte, at the end of the pipe, or when another byte comes.
    return poll(&p, 1, 5000) == 1 && read(fd, &c, 1) == 1 && c == want;
}

TEST(TelnetLineSharing, NodesInTwoProcessesShareOnePort)
{
    int report = -1;
    int stop = -1;
    pid_t other = spawn_other_node(&report, &stop);
    ASSERT_GT(other, 0);
    uint16_t port = 0;
    pollfd rp{report, POLLIN, 0};
    ASSERT_EQ(poll(&rp, 1, 5000), 1);
    ASSERT_EQ(read(report, &port, sizeof port), static_cast<ssize_t>(sizeof port));
    ASSERT_NE(port, 0);
    TELNETSETTINGS t;
    default_telnet_settings(&t);
    t.port = port;
    LINE mine = create_telnet_line(&t);
    ASSERT_TRUE(line_present(&mine));
    ASSERT_EQ(line_open(&mine), 0);
    line_set_signals(&mine, LINE_DTR | LINE_RTS);
    ASSERT_EQ(telnet_line_port(&mine), port);

    // Whichever node takes the first call takes no other, so the second
    // call goes to the other one: both ring.
    int c1 = connect_local(port);
    ASSERT_GE(c1, 0);
    bool mine_rang = false;
    bool other_rang = false;
    ASSERT_TRUE(pump_until([&] {
        mine_rang = (line_get_signals(&mine) & LINE_RI) != 0;
        pollfd p{report, POLLIN, 0};
        // Only looks whether the 'R' is there and leaves it in the pipe, for read_report to take
        // below.
        other_rang = poll(&p, 1, 0) == 1;
        return mine_rang || other_rang;
    }));
    int c2 = connect_local(port);
    ASSERT_GE(c2, 0);
    // If this node rang first, the second call must ring the other one. Otherwise the 'R' already
    // waiting belongs to the first call, and this node must ring for the second.
    if (mine_rang)
        EXPECT_TRUE(read_report(report, 'R'));
    else
        EXPECT_TRUE(read_report(report, 'R') && pump_until([&] { return (line_get_signals(&mine) & LINE_RI) != 0; }));
    // Both nodes in a call: the third caller hears that the lines are busy.
    int c3 = connect_local(port);
    ASSERT_GE(c3, 0);
    std::string heard;
    EXPECT_TRUE(pump_until([&] {
        // Called for its effect, not its result: it gives this process's line a turn, without
        // which it could not deal with the third caller.
        line_get_signals(&mine);
        return !read_socket(c3, &heard);
    }));
    // An exact match: a refused caller gets the busy text alone, with no option offers before it.
    EXPECT_EQ(heard, BUSY_TEXT);
    close(c3);
    ASSERT_EQ(write(stop, "x", 1), 1);
    waitpid(other, nullptr, 0);
    close(report);
    close(stop);
    close(c1);
    close(c2);
    destroy_line(&mine);
}

TEST(TelnetLineSharing, NodesOnOnePortTakeOneCallEach)
{
    TELNETSETTINGS t;
    default_telnet_settings(&t);
    LINE a = create_telnet_line(&t);
    ASSERT_TRUE(line_present(&a));
    ASSERT_EQ(line_open(&a), 0);
    line_set_signals(&a, LINE_DTR | LINE_RTS);
    // The first line opened on a free port; its number is put into the settings so that the second
    // line joins the same port.
    t.port = telnet_line_port(&a);
    ASSERT_NE(t.port, 0);
    LINE b = create_telnet_line(&t);
    ASSERT_TRUE(line_present(&b));
    ASSERT_EQ(line_open(&b), 0);
    line_set_signals(&b, LINE_DTR | LINE_RTS);

    // Asking for the signals also serves the line, so the waits below move the lines on as well as
    // test them.
    auto ringing = [](LINE* l) { return (line_get_signals(l) & LINE_RI) != 0; };
    int c1 = connect_local(t.port);
    ASSERT_GE(c1, 0);
    ASSERT_TRUE(pump_until([&] { return ringing(&a) || ringing(&b); }));
    // Only the node still waiting takes a call now.
    int c2 = connect_local(t.port);
    ASSERT_GE(c2, 0);
    ASSERT_TRUE(pump_until([&] { return ringing(&a) && ringing(&b); }));
    // Both nodes busy: the third caller hears so, and its connection ends.
    int c3 = connect_local(t.port);
    ASSERT_GE(c3, 0);
    std::string heard;
    EXPECT_TRUE(pump_until([&] {
        // Both lines are served in each pass, so it does not matter which of them turns the third
        // caller away.
        line_get_signals(&a);
        line_get_signals(&b);
        return !read_socket(c3, &heard);
    }));
    EXPECT_EQ(heard, BUSY_TEXT);
    close(c3);
    close(c1);
    close(c2);
    destroy_line(&a);
    destroy_line(&b);
}
