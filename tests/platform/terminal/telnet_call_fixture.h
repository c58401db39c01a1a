// A terminal test with a real TCP telnet client on 127.0.0.1 that has
// called in: the telnet line and its virtual modem behind the FOSSIL
// service, RING answered with ATA, carrier up.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/serial/telnet_line.h"
#include "tests/support/platform_call.h"
#include "tests/support/real_wait.h"

class TelnetCallTest : public PlatformCall {
protected:
    int client = -1;

    void SetUp() override
    {
        PlatformCall::SetUp();
        TELNETSETTINGS settings;
        default_telnet_settings(&settings);
        settings.port = 0;
        LINE telnet = create_telnet_line(&settings);
        ASSERT_TRUE(line_present(&telnet));
        ASSERT_EQ(attach_fossil_line(0, telnet), 0);
        line = LINE{};
        ASSERT_EQ(fossil_init(0), 0);
        fossil_raise_dtr();
        fossil_char_ready();
        LINE attached = fossil_service_line(0);
        uint16_t port = telnet_line_port(&attached);
        ASSERT_NE(port, 0);

        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(client, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_TRUE(modem_says("RING"));
        for (char c : std::string("ATA\r")) fossil_send_wait(static_cast<uint8_t>(c));
        ASSERT_TRUE(modem_says("CONNECT"));
        ASSERT_EQ(fossil_no_carrier(), 0);
    }

    void TearDown() override
    {
        if (client >= 0) close(client);
        PlatformCall::TearDown();
    }

    // Bounded wait for the virtual modem's answer (no time is asserted).
    bool modem_says(const char* text)
    {
        std::string heard;
        return poll_real_until(
            [&] {
                while (fossil_char_ready()) heard += static_cast<char>(fossil_recv_wait());
                return heard.find(text) != std::string::npos;
            },
            std::chrono::microseconds(200));
    }
};
