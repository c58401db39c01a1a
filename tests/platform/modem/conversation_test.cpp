/*
 * Runs the modem layer against a modelled Hayes modem and checks what the modem received, what the
 * log holds and how long it took. SetUp() puts the modem on port 0 of the machine model before it
 * installs the serial driver, and TearDown() removes the driver first. Bytes move as time passes,
 * so the helpers sleep in short steps and call fossil_service() after each. Tests steer the modem
 * through fields of hayes and adjust rs.config before the modem call that uses it.
 */
#include <gtest/gtest.h>

#include "platform/serial/fossil.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"
#include "tests/platform/modem/hayes_line.h"
#include "tests/platform/modem/modem_fixture.h"

namespace {

// The whole road: modem layer -> FOSSIL call layer -> internal UART driver
// -> 16550A model -> a Hayes modem on the line.
class Conversation : public ::testing::Test, public ModemFixture {
protected:
    // The line keeps a pointer to this object, so it must outlive the attachment to the machine.
    HAYESLINE hayes;

    void SetUp() override
    {
        begin();
        reset_pc_machine(pc_machine(), UART_16550A);
        attach_uart_line(pc_machine(), 0, make_hayes_line(&hayes));
        ASSERT_EQ(install_serial_driver(512, 512, 1), 3);
        CONFIG& c = rs.config;
        set_text(c.modem_init[0], "ATZ|");
        set_text(c.modem_init[1], "*ATS0=0|");
        set_text(c.modem_init[2], "ATE0Q0V1X4|");
        c.init_delay = 250;
    }

    void TearDown() override
    {
        remove_serial_driver();
        reset_pc_machine(pc_machine(), UART_16550A);
        end();
    }

    // One line from the modem through modem_read_echo, without its CR LF;
    // gives up (empty) after max_ms.
    std::string read_reply(int max_ms = 2000)
    {
        std::string got;
        int64_t end_ms = host_monotonic_ms() + max_ms;
        while (host_monotonic_ms() < end_ms) {
            if (!fossil_char_ready()) {
                host_sleep_ms(1);
                fossil_service();
                continue;
            }
            uint8_t b = modem_read_echo();
            if (b == '\r' || b == '\n') {
                // Replies open with CR LF, so a line end with nothing collected is skipped, not
                // returned as an empty reply.
                if (got.empty()) continue;
                let_time_pass(10);  // the LF of a CR LF is one character behind
                // Peek first, so that a byte of the next line is not swallowed. The LF goes
                // through modem_read_echo() to reach the log as well, where RING with its CR LF is
                // looked for.
                if (b == '\r' && fossil_peek() == '\n') modem_read_echo();
                return got;
            }
            got.push_back(char(b));
        }
        return got;
    }

    void let_time_pass(int ms)
    {
        for (int i = 0; i < ms; i++) {
            host_sleep_ms(1);
            fossil_service();
        }
    }
};

TEST_F(Conversation, InitStringsGetOkAnswerConnectsAndHangupDropsCarrier)
{
    open_log();
    std::string init_line = stamp_line("Init Modem");
    modem_init();
    ASSERT_TRUE(modem_is_initialised());
    EXPECT_EQ(hayes.commands, (std::vector<std::string>{"ATZ", "ATS0=0", "ATE0Q0V1X4"}));
    // Each string shows its echo with CR, then CR LF, OK and CR. The LF after the OK is missing
    // since the wait ends at the CR and the pause after it ends by discarding input. ATE0Q0V1X4 is
    // still echoed, as the modem turns echo off after its CR.
    EXPECT_EQ(log_text(), init_line + "ATZ\r\r\nOK\rATS0=0\r\r\nOK\rATE0Q0V1X4\r\r\nOK\r");

    // A second initialisation leaves out the string marked '*'.
    modem_init();
    EXPECT_EQ(hayes.commands.size(), 5u);
    EXPECT_EQ(hayes.commands[3], "ATZ");
    EXPECT_EQ(hayes.commands[4], "ATE0Q0V1X4");

    hayes.ring();
    EXPECT_EQ(read_reply(), "RING");
    std::string answer_line = stamp_line("Answer");
    modem_answer();
    EXPECT_EQ(read_reply(), "CONNECT 2400/ARQ");
    EXPECT_EQ(fossil_no_carrier(), 0);
    std::string log = log_text();
    EXPECT_NE(log.find("RING\r\n" + answer_line + "\r\nCONNECT 2400/ARQ\r\n"), std::string::npos);

    // Bytes both ways while connected.
    const char prompt[] = "Password: ";
    EXPECT_EQ(fossil_write_block(prompt, sizeof prompt - 1), sizeof prompt - 1);
    hayes.caller_types("SWORDFISH\r", host_monotonic_ms() + 50);
    let_time_pass(200);
    char typed[32] = {};
    EXPECT_EQ(fossil_read_block(typed, sizeof typed), 10);
    EXPECT_STREQ(typed, "SWORDFISH\r");
    EXPECT_EQ(hayes.from_program, "Password: ");

    // The caller goes on typing while the node hangs up.
    hayes.caller_types("HUNTER2-AGAIN\r", host_monotonic_ms() + 700);
    modem_hangup();
    EXPECT_NE(fossil_no_carrier(), 0);
    EXPECT_FALSE(hayes.connected);
    EXPECT_EQ(hayes.commands.back(), "ATH0");
    EXPECT_EQ(hayes.from_program, "Password: +++");

    log = log_text();
    EXPECT_NE(log.find("\nHanging up at "), std::string::npos);
    EXPECT_EQ(log.find("SWORDFISH"), std::string::npos);
    EXPECT_EQ(log.find("HUNTER2"), std::string::npos);
}

TEST_F(Conversation, ModemThatNeverAnswersEndsTheProgramAfterFiveTries)
{
    hayes.mute = true;
    // The callbacks are lambdas without captures, which can reach static variables but not
    // ordinary locals. Statics keep their values when the test is repeated in one process, hence
    // the resets below.
    static int errorlevel;
    static std::string message;
    static std::vector<std::string> statuses;
    errorlevel = -1;
    message.clear();
    statuses.clear();
    // The program's exit, recorded here instead of ending the test.
    use_session([](SESSIONLINK& link) {
        link.exit_program = [](int level, const char* text) {
            errorlevel = level;
            message = text;
        };
        link.show_wfc_status = [](const char* text) { statuses.push_back(text); };
    });
    modem_init();
    EXPECT_EQ(errorlevel, 1);
    EXPECT_EQ(message, "COM1:2400:Error initializing modem\n");
    // All five are ATZ: without its OK the later strings are not tried.
    EXPECT_EQ(hayes.commands, std::vector<std::string>(5, "ATZ"));
    ASSERT_EQ(statuses.size(), 5u);
    EXPECT_EQ(statuses[0], "Initializing modem, try#1");
    EXPECT_EQ(statuses[4], "Initializing modem, try#5");
    EXPECT_FALSE(modem_is_initialised());
}

TEST_F(Conversation, WithoutASessionTheModemThatNeverAnswersEndsTheProcess)
{
    hayes.mute = true;
    EXPECT_EXIT(modem_init(), ::testing::ExitedWithCode(1), "COM1:2400:Error initializing modem");
}

TEST_F(Conversation, InitDelayFollowsEveryStringButTheThird)
{
    // 3000 ms is large against the line time, so the bounds of 9000 and 12000 tell two delays from
    // three.
    rs.config.init_delay = 3000;
    int64_t start = host_monotonic_ms();
    modem_init();
    int64_t took = host_monotonic_ms() - start;
    // Three OK pauses of 1 s and two init delays of 3 s, plus line time.
    EXPECT_GE(took, 3 * 1000 + 2 * 3000);
    EXPECT_LT(took, 3 * 1000 + 3 * 3000);
}

TEST_F(Conversation, CtsLowTurnsFlowControlOffWithAWarning)
{
    open_terminal();
    rs.config.flags = CFGF_CTS_RTS;
    hayes.cts = false;
    int64_t start = host_monotonic_ms();
    modem_init();
    EXPECT_EQ(rs.config.flags & CFGF_CTS_RTS, 0);
    // In the terminal window: a blank line, the warning, the cursor below.
    EXPECT_EQ(terminal_row(0), "");
    EXPECT_EQ(terminal_row(1), "WARNING: CTS not high, CTS/RTS flow disabled");
    EXPECT_EQ(win_where_x(terminal), 1);
    EXPECT_EQ(win_where_y(terminal), 3);
    EXPECT_TRUE(modem_is_initialised());  // the string went out once flow was off
    EXPECT_EQ(hayes.commands.size(), 3u);
    // Three OK pauses and two delays of 250 ms make 3500, so reaching 6000 also needs time spent
    // on the low CTS.
    EXPECT_GE(host_monotonic_ms() - start, 6000);
}

TEST_F(Conversation, CtsHighKeepsFlowControl)
{
    rs.config.flags = CFGF_CTS_RTS;
    modem_init();
    EXPECT_EQ(rs.config.flags & CFGF_CTS_RTS, CFGF_CTS_RTS);
    EXPECT_TRUE(modem_is_initialised());
}

TEST_F(Conversation, ResetSendsTheResetStringAndWaitsOnce)
{
    open_log();
    open_com_port();
    modem_reset();
    EXPECT_EQ(hayes.commands, std::vector<std::string>{"ATZ"});
    EXPECT_NE(log_text().find("\nModem Reset at "), std::string::npos);
}

TEST_F(Conversation, DtrDropHangsTheModemUp)
{
    rs.config.hangup_cmd[0] = '\0';
    // With echo on, read_reply() would return the echoed ATA before the CONNECT line.
    hayes.echo = false;
    open_com_port();
    modem_answer();
    EXPECT_EQ(read_reply(), "CONNECT 2400/ARQ");
    modem_hangup();
    EXPECT_FALSE(hayes.connected);
    EXPECT_NE(fossil_no_carrier(), 0);
}

}  // namespace
