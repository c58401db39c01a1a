/*
 * Runs the FOSSIL service over a real terminal: socat makes a pty, the service opens it as port 0,
 * and the test answers as a modem on a socket to socat. What the node sends is gathered in heard_
 * by modem_hears, and what modem_says writes comes back through the port into node_ by way of
 * node_sees. Both strings grow until a test clears them. The last test needs no pty and checks
 * which device settings are refused, and at which step.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/serial/device_line.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "tests/platform/serial/serial_test_support.h"
#include "tests/support/socat_pty.h"

namespace {

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A pty made by socat: the node opens it as its serial device, the test
// plays the modem on socat's other side.
class DeviceLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vl_serial_pty_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        node_path_ = dir_ + "/node";
        // The socket end is the modem's.
        socat_ = spawn_socat_pty(node_path_, &modem_);
        ASSERT_GT(socat_, 0);
        struct stat st {};
        // socat makes the node after it has started, so opening at once could find nothing. No
        // service is installed yet, so pump_until is just a polling loop here.
        ASSERT_TRUE(pump_until([&] { return stat(node_path_.c_str(), &st) == 0; }));

        ASSERT_EQ(install_fossil_service(4096, 4096), 0);
        DEVICESETTINGS d{};
        std::strncpy(d.path, node_path_.c_str(), sizeof d.path - 1);
        // Carrier follows the peer in this mode, which is why closing modem_ later counts as a
        // hang-up.
        d.carrier_mode = CARRIER_PEER;
        LINE line = create_device_line(&d);
        ASSERT_TRUE(line_present(&line));
        ASSERT_EQ(attach_fossil_line(0, line), 0);
        ASSERT_EQ(fossil_init(0), 0);
    }
    void TearDown() override
    {
        remove_fossil_service();
        if (modem_ >= 0) close(modem_);
        // The check matters: kill with -1 would signal every process the user may signal, and
        // TearDown also runs when SetUp failed early.
        if (socat_ > 0) {
            kill(socat_, SIGTERM);
            waitpid(socat_, nullptr, 0);
        }
        unlink(node_path_.c_str());
        rmdir(dir_.c_str());
    }
    void modem_says(const std::string& s)
    {
        ASSERT_EQ(write(modem_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    bool modem_hears(const std::string& part)
    {
        // The condition does the reading itself, so a reply split over several reads is still
        // found. A read that yields nothing just leads to another pass.
        return pump_until([&] {
            char buf[4096];
            ssize_t n = read(modem_, buf, sizeof buf);
            if (n > 0) heard_.append(buf, static_cast<size_t>(n));
            return has(heard_, part);
        });
    }
    bool node_sees(const std::string& part)
    {
        return pump_fossil_until(&node_, [&] { return has(node_, part); });
    }
    void send(const std::string& s) { fossil_write_block(s.data(), static_cast<uint16_t>(s.size())); }

    std::string dir_;
    std::string node_path_;
    pid_t socat_ = -1;
    int modem_ = -1;
    std::string heard_;
    std::string node_;
};

}  // namespace

TEST_F(DeviceLine, ScriptedModemRingsConnectsAndDropsCarrier)
{
    fossil_set_rate(38400);
    send("ATZ\r");
    ASSERT_TRUE(modem_hears("ATZ\r"));
    modem_says("\r\nOK\r\n");
    ASSERT_TRUE(node_sees("OK\r\n"));
    modem_says("\r\nRING\r\n");
    ASSERT_TRUE(node_sees("RING"));
    send("ATA\r");
    ASSERT_TRUE(modem_hears("ATA\r"));
    modem_says("\r\nCONNECT 2400/ARQ\r\n");
    ASSERT_TRUE(node_sees("CONNECT 2400/ARQ\r\n"));
    EXPECT_EQ(fossil_no_carrier(), 0);

    // Old text would satisfy the next searches at once, so both sides start empty.
    node_.clear();
    heard_.clear();
    // The length is given because the text holds a zero byte: 6 letters and 4 bytes make 10. 0x11
    // and 0x13 are XON and XOFF, which a terminal with software flow control would swallow.
    modem_says(std::string("caller\xFF\x00\x11\x13", 10));
    ASSERT_TRUE(node_sees(std::string("caller\xFF\x00\x11\x13", 10))) << printable(node_);
    send(std::string("node\xFF\x00\r\n", 8));
    ASSERT_TRUE(modem_hears(std::string("node\xFF\x00\r\n", 8))) << printable(heard_);

    close(modem_);
    modem_ = -1;
    ASSERT_TRUE(pump_until([] { return fossil_no_carrier() != 0; }));
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
    // Writing to the dead line neither blocks nor fails the node.
    send("after");
    uint16_t st = fossil_send_wait('x');
    EXPECT_FALSE(st & FOSSIL_ST_DCD);
}

TEST_F(DeviceLine, DtrAndBreakOnAPtyDoNotFail)
{
    fossil_lower_dtr();
    fossil_raise_dtr();
    FOSSILREGS r{};
    r.ax = 0x1A01;
    raise_fossil(&r);
    r.ax = 0x1A00;
    raise_fossil(&r);
    r.ax = 0x0F02;
    raise_fossil(&r);
    EXPECT_EQ(fossil_no_carrier(), 0);
    FOSSILREGS f{};
    f.ax = 0x0800;
    raise_fossil(&f);
    EXPECT_EQ(fossil_out_empty(), 0x40);
}

// An unusable path length or carrier mode is refused by create_device_line, which returns a line
// that is not present. A missing device or a non-terminal is only found by line_open, so those
// lines exist and still have to be destroyed.
TEST(DeviceLineOpen, MissingOrNonTerminalDeviceIsRefused)
{
    DEVICESETTINGS d{};
    std::strcpy(d.path, "/nonexistent/ttyS9");
    LINE l = create_device_line(&d);
    ASSERT_TRUE(line_present(&l));
    EXPECT_EQ(line_open(&l), -1);
    destroy_line(&l);
    std::strcpy(d.path, "/dev/null");
    l = create_device_line(&d);
    EXPECT_EQ(line_open(&l), -1);
    destroy_line(&l);
    d.path[0] = '\0';
    l = create_device_line(&d);
    EXPECT_FALSE(line_present(&l));
    std::strcpy(d.path, "/dev/null");
    d.carrier_mode = 7;
    l = create_device_line(&d);
    EXPECT_FALSE(line_present(&l));
}
