// Line ends on a telnet call that stays in NVT mode (the caller refuses
// BINARY both ways): what the caller gets when the program writes CR and LF
// in separate writes, and what the program gets from the caller's CR NUL
// and CR LF however the caller's segments fall.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/telnet_line.h"
#include "tests/platform/serial/serial_test_support.h"
#include "tests/platform/serial/telnet_call_fixture.h"

namespace {

using namespace telnet_call;

// Longer than any wait the line makes for the byte after a CR.
constexpr uint64_t LONG_PAUSE_MS = 5000;

class TelnetNvt : public TelnetCallTest {
protected:
    // One line_write per byte, as the UART model's transmitter writes.
    void send_bytewise(const std::string& s)
    {
        LINE l = fossil_service_line(0);
        for (char c : s) {
            uint8_t b = static_cast<uint8_t>(c);
            ASSERT_EQ(line_write(&l, &b, 1), 1);
        }
    }
    void pump_once()
    {
        pump_until([] { return true; });
        read_socket(client_, &client_in_);
    }
    // A raw client that answers the call and refuses BINARY both ways; the
    // marker behind the refusal shows the node has read it.  Afterwards
    // client_in_ holds only data.
    void connect_refusing_binary()
    {
        client_ = connect_local(port_);
        ASSERT_GE(client_, 0);
        ASSERT_TRUE(node_sees("RING"));
        send("ATA\r");
        ASSERT_TRUE(node_sees("CONNECT 9600\r\n"));
        ASSERT_TRUE(client_sees(std::string{IAC, DO, BINARY}));
        write_socket(client_, std::string{IAC, DONT, BINARY, IAC, WONT, BINARY, '\x02'});
        ASSERT_TRUE(node_sees("\x02"));
        LINE l = fossil_service_line(0);
        ASSERT_EQ(telnet_line_modes(&l), 0);
        node_.clear();
        client_in_.clear();
    }
};

}  // namespace

TEST_F(TelnetNvt, CrEndingOneWriteAndLfStartingTheNextStayCrLf)
{
    connect_refusing_binary();
    send("A\r");
    send("\nB");
    send("\r");
    send("x");
    ASSERT_TRUE(client_sees("x")) << printable(client_in_);
    EXPECT_EQ(printable(client_in_), printable(std::string("A\r\nB\r\0x", 7)));
}

TEST_F(TelnetNvt, OneWriteOfManyLinesKeepsEveryLineEndAndDoublesIac)
{
    connect_refusing_binary();
    std::string block;
    std::string expected;
    for (int n = 0; n < 200; ++n) {
        block += "line " + std::to_string(n) + "\r\n";
        expected += "line " + std::to_string(n) + "\r\n";
    }
    block += std::string("cr\ralone\xff\r\r\nend\r\n!", 18);
    expected += std::string("cr\r\0alone\xff\xff\r\0\r\nend\r\n!", 21);
    send(block);
    ASSERT_TRUE(client_sees("!")) << printable(client_in_);
    EXPECT_EQ(printable(client_in_), printable(expected));
}

TEST_F(TelnetNvt, ByteAtATimeWriterGetsTheSameLineEnds)
{
    connect_refusing_binary();
    send_bytewise("Hi\r\nthere\r\r\n\rz");
    ASSERT_TRUE(client_sees("z")) << printable(client_in_);
    EXPECT_EQ(printable(client_in_), printable(std::string("Hi\r\nthere\r\0\r\n\r\0z", 16)));
}

TEST_F(TelnetNvt, CrGoesOutAtOnceAndItsNulFollowsWhenNothingElseComes)
{
    connect_refusing_binary();
    send("ok\r");
    ASSERT_TRUE(client_sees("ok\r"));
    pump_once();
    EXPECT_EQ(printable(client_in_), "ok<0D>");
    clock_.ms += LONG_PAUSE_MS;
    ASSERT_TRUE(client_sees(std::string("ok\r\0", 4))) << printable(client_in_);
    send("\n");
    ASSERT_TRUE(client_sees("\n"));
    EXPECT_EQ(printable(client_in_), printable(std::string("ok\r\0\n", 5)));
}

TEST_F(TelnetNvt, OutputCountsAsSentWhileTheCrWaitsForItsNextByte)
{
    connect_refusing_binary();
    send("A\r");
    ASSERT_TRUE(pump_until([] { return fossil_out_empty() == 0x40; }));
    send("\nB");
    ASSERT_TRUE(client_sees("B"));
    EXPECT_EQ(printable(client_in_), "A<0D><0A>B");
}

TEST_F(TelnetNvt, HangingUpAfterACrEndsItWithNul)
{
    connect_refusing_binary();
    send("bye\r");
    fossil_lower_dtr();
    ASSERT_TRUE(pump_until([&] { return !read_socket(client_, &client_in_); }));
    EXPECT_EQ(printable(client_in_), printable(std::string("bye\r\0", 5)));
}

TEST_F(TelnetNvt, NegotiationAnswerNeverSplitsCrFromItsNul)
{
    connect_refusing_binary();
    send("a\r");
    ASSERT_TRUE(client_sees("a\r"));
    // An option we do not have: the node's refusal must not come between
    // the CR and what ends it.
    write_socket(client_, std::string{IAC, DO, '\x18', '\x02'});
    ASSERT_TRUE(node_sees("\x02"));
    ASSERT_TRUE(client_sees(std::string{IAC, WONT, '\x18'}));
    EXPECT_EQ(printable(client_in_), printable(std::string{'a', '\r', '\0', IAC, WONT, '\x18'}));
}

TEST_F(TelnetNvt, CrBeforeSwitchingToBinaryIsEndedInNvt)
{
    connect_refusing_binary();
    send("a\r");
    ASSERT_TRUE(client_sees("a\r"));
    write_socket(client_, std::string{IAC, DO, BINARY, IAC, WILL, BINARY, '\x02'});
    ASSERT_TRUE(node_sees("\x02"));
    LINE l = fossil_service_line(0);
    ASSERT_EQ(telnet_line_modes(&l), TELNET_BINARY_IN | TELNET_BINARY_OUT);
    send("b\r");
    ASSERT_TRUE(client_sees("b\r"));
    clock_.ms += LONG_PAUSE_MS;
    pump_once();
    // The NUL goes ahead of the node's agreement; binary data has none.
    std::string want{'a', '\r', '\0', IAC, WILL, BINARY, IAC, DO, BINARY, 'b', '\r'};
    EXPECT_EQ(printable(client_in_), printable(want));
}

TEST_F(TelnetNvt, CallerCrNulAndCrLfArriveAsCrAcrossSegments)
{
    connect_refusing_binary();
    write_socket(client_, "a\r");
    ASSERT_TRUE(node_sees("a\r"));
    write_socket(client_, std::string("\0b\r", 3));
    ASSERT_TRUE(node_sees("b\r"));
    write_socket(client_, "\nc\r");
    ASSERT_TRUE(node_sees("c\r"));
    write_socket(client_, "d");
    ASSERT_TRUE(node_sees("d"));
    write_socket(client_, std::string("\0\0e", 3));
    ASSERT_TRUE(node_sees("e"));
    // Only the one byte after a CR belongs to it; a NUL on its own is data.
    EXPECT_EQ(printable(node_), printable(std::string("a\rb\rc\rd\0\0e", 10)));
}
TEST_F(TelnetNvt, LoneLfIsEnterAndEveryOneCounts)
{
    connect_refusing_binary();
    write_socket(client_, "a\nb\n\nc\r\nd");
    ASSERT_TRUE(node_sees("d"));
    EXPECT_EQ(printable(node_), printable("a\rb\r\rc\rd"));
}

TEST_F(TelnetNvt, AreYouThereIsAnswered)
{
    connect_refusing_binary();
    write_socket(client_, std::string{IAC, '\xF6'});
    ASSERT_TRUE(client_sees("[Yes]"));
    EXPECT_EQ(client_in_, "\r\n[Yes]\r\n");
    EXPECT_TRUE(node_.empty()) << printable(node_);
}

TEST_F(TelnetNvt, UnknownOptionIsRefusedOncePerWay)
{
    connect_refusing_binary();
    constexpr char NAWS = '\x1F';
    constexpr char STATUS = '\x05';
    std::string asks;
    for (int i = 0; i < 50; i++) asks += std::string{IAC, WILL, NAWS, IAC, DO, STATUS};
    write_socket(client_, asks + "x");
    ASSERT_TRUE(node_sees("x"));
    pump_once();
    EXPECT_EQ(printable(client_in_), printable(std::string{IAC, DONT, NAWS, IAC, WONT, STATUS}));
}

namespace {

// Debian's telnet client in its default mode, reading the test's commands
// from a pipe (stdbuf: coreutils); its escape character lets the test
// switch BINARY off.
pid_t spawn_default_telnet(uint16_t port, int* to_client, int* from_client)
{
    std::string p = std::to_string(port);
    // Unbuffered, so its trace is seen as it happens.
    const char* argv[] = {"stdbuf", "-o0", "telnet", "-e", "^]", "127.0.0.1", p.c_str(), nullptr};
    return spawn_on_pipes(argv, to_client, from_client);
}

}  // namespace

// The received (or sent) bytes the client's "netdata" trace shows, as one
// run of hex digits.  Trace lines look like "< 0x0\t410d" and may follow
// the data the client printed without a line break.
std::string traced_hex(const std::string& output, char direction)
{
    std::string hex;
    std::string mark = std::string(1, direction) + " 0x";
    for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
        size_t tab = output.find('\t', at);
        if (tab == std::string::npos) break;
        for (size_t i = tab + 1; i < output.size() && output[i] != '\r' && output[i] != '\n'; i++) {
            if (std::isxdigit(static_cast<unsigned char>(output[i]))) hex += output[i];
        }
    }
    return hex;
}

TEST_F(TelnetNvt, DebianTelnetClientInAsciiModeGetsCrLfAndCrNul)
{
    int to_client = -1;
    int from_client = -1;
    pid_t pid = spawn_default_telnet(port_, &to_client, &from_client);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(node_sees("RING"));
    send("ATA\r");
    ASSERT_TRUE(node_sees("CONNECT 9600\r\n"));
    node_.clear();
    LINE line = fossil_service_line(0);
    std::string out;
    auto client_prints = [&](const std::string& part) {
        return pump_until([&] {
            read_pipe(from_client, &out);
            return has(out, part);
        });
    };
    auto command = [&](const std::string& text) {
        std::string typed = "\x1d" + text + "\n";
        ASSERT_EQ(write(to_client, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    };
    // By default the client agrees to binary both ways; "toggle binary"
    // takes it back to network ascii, and "netdata" shows what it receives.
    ASSERT_TRUE(pump_until([&] { return telnet_line_modes(&line) == (TELNET_BINARY_IN | TELNET_BINARY_OUT); }));
    command("toggle binary");
    ASSERT_TRUE(pump_until([&] { return telnet_line_modes(&line) == 0; }));
    command("toggle netdata");
    ASSERT_TRUE(client_prints("Will print hexadecimal")) << printable(out);
    out.clear();

    send("A\r");
    send("\nB");
    send("\r");
    send("x");
    ASSERT_TRUE(pump_until([&] {
        read_pipe(from_client, &out);
        return has(traced_hex(out, '<'), "78");
    })) << printable(out);
    EXPECT_EQ(traced_hex(out, '<'), "410d0a420d0078") << printable(out);

    std::string typed = "hi\rthere\r";
    ASSERT_EQ(write(to_client, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(node_sees("there\r")) << printable(node_);
    EXPECT_EQ(printable(node_), "hi<0D>there<0D>");
    // The client may trace what it sent in more than one piece: wait for
    // all of it.
    EXPECT_TRUE(pump_until([&] {
        read_pipe(from_client, &out);
        return has(traced_hex(out, '>'), "68690d00");
    })) << printable(out);

    close(to_client);
    ASSERT_TRUE(node_sees("NO CARRIER")) << printable(node_);
    waitpid(pid, nullptr, 0);
    close(from_client);
}
