// A telnet line on the FOSSIL service, listening on an ephemeral loopback
// port with a manual line clock, and a raw client that calls it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/telnet_line.h"
#include "tests/platform/serial/serial_test_support.h"

namespace telnet_call {

constexpr char IAC = '\xFF';
constexpr char WILL = '\xFB';
constexpr char WONT = '\xFC';
constexpr char DO = '\xFD';
constexpr char DONT = '\xFE';
constexpr char BINARY = '\x00';

struct FAKECLOCK {
    uint64_t ms = 1000000;
};

inline uint64_t fake_now(void* ctx) { return static_cast<FAKECLOCK*>(ctx)->ms; }

inline bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class TelnetCallTest : public ::testing::Test {
protected:
    // The subclass's constructor sets rate_ and ec_text_ (null keeps the
    // default text) before SetUp opens the line.
    void SetUp() override
    {
        ASSERT_EQ(install_fossil_service(4096, 4096), 0);
        TELNETSETTINGS t;
        default_telnet_settings(&t);
        t.connect_rate = rate_;
        if (ec_text_ != nullptr) std::strcpy(t.ec_text, ec_text_);
        t.clock = {fake_now, &clock_};
        LINE line = create_telnet_line(&t);
        ASSERT_TRUE(line_present(&line));
        ASSERT_EQ(attach_fossil_line(0, line), 0);
        ASSERT_EQ(fossil_init(0), 0);
        LINE l = fossil_service_line(0);
        port_ = telnet_line_port(&l);
        ASSERT_NE(port_, 0);
    }
    void TearDown() override
    {
        if (client_ >= 0) close(client_);
        remove_fossil_service();
    }
    void send(const std::string& s) { fossil_write_block(s.data(), static_cast<uint16_t>(s.size())); }
    bool node_sees(const std::string& part)
    {
        return pump_fossil_until(&node_, [&] { return has(node_, part); });
    }
    bool client_sees(const std::string& part)
    {
        return pump_until([&] {
            read_socket(client_, &client_in_);
            return has(client_in_, part);
        });
    }

    uint32_t rate_ = 9600;
    const char* ec_text_ = nullptr;
    FAKECLOCK clock_;
    uint16_t port_ = 0;
    int client_ = -1;
    std::string node_;
    std::string client_in_;
};

}  // namespace telnet_call
