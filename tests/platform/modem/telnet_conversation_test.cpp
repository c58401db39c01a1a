/*
 * Runs the modem layer end to end: FOSSIL calls go through the UART driver to a telnet listener
 * with a virtual modem, and a real TCP client plays the caller. SetUp builds that chain,
 * call_and_answer brings up a connection, and the tests then move bytes both ways and end the call
 * from either side. Waiting is done by pump_until, which advances the manual clock and services
 * the driver, so nothing moves between passes.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "platform/serial/fossil.h"
#include "platform/serial/telnet_line.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"
#include "tests/platform/modem/line_pump.h"
#include "tests/platform/modem/modem_fixture.h"
#include "tests/support/loopback_socket.h"

namespace {

// Gives the telnet line the host clock that the modem layer uses, so both see the same manual
// time.
uint64_t line_now(void*) { return uint64_t(host_monotonic_ms()); }

// The manual clock lets a little real time pass on every sleep, so the
// loopback socket's bytes are there when the program looks again.
void real_breath(MANUALCLOCK*, void*)
{
    // 200,000 ns is 0.2 ms of real time per simulated sleep.
    timespec ts{0, 200000};
    nanosleep(&ts, nullptr);
}

// The modem layer over the internal UART driver, whose UART's line side is
// the telnet listener with its virtual modem; a real TCP client calls.
class TelnetConversation : public ::testing::Test, public ModemFixture {
protected:
    int client = -1;
    uint16_t port = 0;
    std::string client_in;

    void SetUp() override
    {
        begin();
        clock.on_sleep = real_breath;
        reset_pc_machine(pc_machine(), UART_16550A);
        TELNETSETTINGS t;
        default_telnet_settings(&t);
        t.connect_rate = 2400;
        // Together with the rate of 2400 this yields the "CONNECT 2400/ARQ" the first test waits
        // for.
        std::strcpy(t.ec_text, "/ARQ");
        t.clock = LINECLOCK{line_now, nullptr};
        LINE line = create_telnet_line(&t);
        ASSERT_TRUE(line_present(&line));
        attach_uart_line(pc_machine(), 0, line);
        ASSERT_EQ(install_serial_driver(2048, 2048, 1), 3);
        CONFIG& c = rs.config;
        // Replaces the 2400 set by begin(): the port speed and the rate in the connect message are
        // independent.
        c.baud_rate = 38400;
        set_text(c.modem_init[0], "ATZ|");
        set_text(c.modem_init[1], "ATE0V1|");
        c.init_delay = 100;
    }

    void TearDown() override
    {
        // The driver goes before the machine it runs on is reset, and end() comes last because it
        // takes away the clock and the records.
        if (client >= 0) close(client);
        remove_serial_driver();
        reset_pc_machine(pc_machine(), UART_16550A);
        end();
    }

    bool client_sees(const std::string& text)
    {
        // client_in accumulates over calls, so text received earlier also matches unless the test
        // clears it first.
        return pump_until([&] {
            read_socket(client, &client_in);
            return client_in.find(text) != std::string::npos;
        });
    }

    std::string node_reads(size_t count)
    {
        // On a timeout this returns the bytes that did come, so the caller's comparison shows
        // them. It can also return more than count, as one block read takes up to 256 bytes.
        std::string got;
        pump_until([&] {
            char buf[256];
            uint16_t n = fossil_read_block(buf, sizeof buf);
            got.append(buf, n);
            return got.size() >= count;
        });
        return got;
    }

    void listening_port() { port = telnet_line_port(&pc_machine()->com[0].line); }

    // A client calls the listening line; the modem layer answers, the
    // connect message holds connect and carrier comes up.
    void call_and_answer(const char* connect)
    {
        // The port reads 0 until the line is listening, so it is polled while the service runs.
        ASSERT_TRUE(pump_until([&] {
            listening_port();
            return port != 0;
        }));
        client = connect_local(port);
        ASSERT_GE(client, 0);
        ASSERT_TRUE(modem_says("RING"));
        modem_answer();
        ASSERT_TRUE(modem_says(connect));
        // The connect text and the carrier signal are separate, so carrier gets its own wait.
        ASSERT_TRUE(pump_until([] { return fossil_no_carrier() == 0; }));
    }
};

TEST_F(TelnetConversation, InitAnswerTalkAndHangUpThroughTheUart)
{
    open_log();
    modem_init();
    ASSERT_TRUE(modem_is_initialised());
    EXPECT_NE(log_text().find("OK"), std::string::npos);

    // An ASSERT inside the helper only leaves the helper; this wrapper makes it end the test too.
    ASSERT_NO_FATAL_FAILURE(call_and_answer("CONNECT 2400/ARQ"));
    // Drops what is left of the connect line, which node_reads would otherwise count as caller
    // data.
    fossil_purge_input();

    // Binary both ways; the marker behind it shows the node has read it.
    const char binary[] = {'\xFF', '\xFD', '\x00', '\xFF', '\xFB', '\x00', '\x02'};
    // FF FD 00 and FF FB 00 are the telnet DO and WILL commands for binary mode. The line consumes
    // them, so of seven bytes sent the node reads only 02.
    ASSERT_EQ(send(client, binary, sizeof binary, 0), ssize_t(sizeof binary));
    EXPECT_EQ(node_reads(1), "\x02");
    client_in.clear();

    const char welcome[] = "Welcome\r\n\xFF";
    EXPECT_EQ(fossil_write_block(welcome, sizeof welcome - 1), sizeof welcome - 1);
    // Telnet sends a data byte FF doubled, so the ten bytes written arrive as eleven.
    EXPECT_TRUE(client_sees("Welcome\r\n\xFF\xFF"));
    ASSERT_EQ(send(client, "s3cr3t!", 7, 0), 7);
    EXPECT_EQ(node_reads(7), "s3cr3t!");

    ASSERT_EQ(send(client, "typed-during-hangup", 19, 0), 19);
    modem_hangup();
    EXPECT_NE(fossil_no_carrier(), 0);
    EXPECT_TRUE(pump_until([&] { return !read_socket(client, &client_in); }));

    std::string log = log_text();
    EXPECT_NE(log.find("\nAnswer at "), std::string::npos);
    EXPECT_NE(log.find("CONNECT 2400/ARQ"), std::string::npos);
    EXPECT_NE(log.find("\nHanging up at "), std::string::npos);
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(log.find("typed-during-hangup"), std::string::npos);
}

TEST_F(TelnetConversation, CarrierIsLostWhenTheCallerQuits)
{
    modem_init();
    ASSERT_NO_FATAL_FAILURE(call_and_answer("CONNECT"));
    close(client);
    // Keeps TearDown from closing the same descriptor twice.
    client = -1;
    EXPECT_TRUE(pump_until([] { return fossil_no_carrier() != 0; }));
    EXPECT_TRUE(modem_says("NO CARRIER"));
}

}  // namespace
