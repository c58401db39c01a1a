#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/serial/device_line.h"
#include "platform/serial/fossil.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"
#include "tests/platform/modem/line_pump.h"
#include "tests/platform/modem/modem_fixture.h"
#include "tests/support/real_wait.h"
#include "tests/support/socat_pty.h"

namespace {

// The far end of a socat pty pair, played by the test: a modem that answers
// each command line from whatever the node has sent so far.
struct PTYMODEM {
    int fd = -1;
    std::string heard;
    size_t answered = 0;  // commands answered so far
    bool connect_on_ata = true;
};

PTYMODEM* pty_modem = nullptr;

void write_all(int fd, const std::string& s)
{
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Runs on every sleep of the manual clock: a little real time for the pty,
// then the modem reads what came and answers each new command.
void modem_turn(MANUALCLOCK*, void*)
{
    timespec ts{0, 200000};
    nanosleep(&ts, nullptr);
    PTYMODEM* m = pty_modem;
    if (!m || m->fd < 0) return;
    char buf[512];
    ssize_t n;
    while ((n = read(m->fd, buf, sizeof buf)) > 0) m->heard.append(buf, size_t(n));
    size_t cr;
    while ((cr = m->heard.find('\r', m->answered)) != std::string::npos) {
        std::string cmd = m->heard.substr(m->answered, cr - m->answered);
        m->answered = cr + 1;
        if (cmd == "ATA")
            write_all(m->fd, "\r\nCONNECT 2400/ARQ\r\n");
        else if (cmd.rfind("AT", 0) == 0)
            write_all(m->fd, "\r\nOK\r\n");
    }
}

class DeviceConversation : public ::testing::Test, public ModemFixture {
protected:
    PTYMODEM modem;
    pid_t socat = -1;
    std::string node_path;

    void SetUp() override
    {
        begin();
        node_path = dir + "/node";
        socat = spawn_socat_pty(node_path, &modem.fd);
        ASSERT_GT(socat, 0);
        // socat makes the pty's link once it has started.
        struct stat st {};
        ASSERT_TRUE(poll_real_until([&] { return stat(node_path.c_str(), &st) == 0; }, std::chrono::milliseconds(1)));

        pty_modem = &modem;
        clock.on_sleep = modem_turn;
        reset_pc_machine(pc_machine(), UART_16550A);
        DEVICESETTINGS d{};
        std::strncpy(d.path, node_path.c_str(), sizeof d.path - 1);
        d.carrier_mode = CARRIER_PEER;
        LINE line = create_device_line(&d);
        ASSERT_TRUE(line_present(&line));
        ASSERT_EQ(attach_uart_line(pc_machine(), 0, line), 0);
        ASSERT_EQ(install_serial_driver(1024, 1024, 1), 3);
        set_text(rs.config.modem_init[0], "ATZ|");
        set_text(rs.config.modem_init[1], "ATM0|");
    }

    void TearDown() override
    {
        remove_serial_driver();
        reset_pc_machine(pc_machine(), UART_16550A);
        pty_modem = nullptr;
        if (modem.fd >= 0) close(modem.fd);
        if (socat > 0) {
            kill(socat, SIGTERM);
            waitpid(socat, nullptr, 0);
        }
        unlink(node_path.c_str());
        end();
    }
};

TEST_F(DeviceConversation, ScriptedModemOnAPtyThroughTheUart)
{
    modem_init();
    ASSERT_TRUE(modem_is_initialised());
    EXPECT_NE(modem.heard.find("ATZ\r"), std::string::npos);
    EXPECT_NE(modem.heard.find("ATM0\r"), std::string::npos);

    write_all(modem.fd, "\r\nRING\r\n");
    ASSERT_TRUE(modem_says("RING"));
    modem_answer();
    ASSERT_TRUE(modem_says("CONNECT 2400/ARQ"));
    EXPECT_EQ(fossil_no_carrier(), 0);

    // The modem hangs up: its end of the pty closes and carrier goes.
    close(modem.fd);
    modem.fd = -1;
    EXPECT_TRUE(pump_until([] { return fossil_no_carrier() != 0; }));
}

}  // namespace
