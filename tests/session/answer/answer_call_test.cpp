// answer_call and the sysop's modem terminal over a scripted line behind
// the FOSSIL service, under the node program's wiring, with a clock that
// moves only when the code waits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apps/vlnr/wiring.h"
#include "layouts/text_field.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/bios_keys.h"
#include "platform/input/wait_event.h"
#include "platform/modem/modem.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/script_line.h"
#include "platform/terminal/output_engine.h"
#include "session/answer/answer.h"
#include "session/providers/program_runner.h"
#include "session/stats/manual_modem.h"
#include "store/records/runstate.h"
#include "tests/support/idle_clock.h"
#include "tests/support/temp_drive.h"

namespace {

// Gives each test a fresh run state, a screen, a scripted line on port 0 and a table of six modem
// results. A test then only queues modem text or sysop keys, calls the code and reads the session
// fields and the bytes sent.
class AnswerCallTest : public ::testing::Test {
protected:
    RUNSTATE rs{};
    RUNSTATE* old = nullptr;
    MANUALCLOCK clock{};
    LINE line{};
    std::string root;

    void SetUp() override
    {
        init_run_state(rs);
        // The previous run state is kept so that TearDown can put it back; rs is a member and must
        // not stay installed once the fixture is gone.
        old = set_run_state(&rs);
        wire_node_program();
        start_idle_clock(clock, 1800000000);
        win_init_screen(0);
        console_windows[0] = int16_t(win_open(0, 0, 80, 25, 25, 0, 80));
        CONFIG& c = rs.config;
        // The caller log of each connection goes to a scratch drive.
        root = map_temp_drive('C', "answer");
        set_text_field(c.system_dir, "C:\\");
        // Counted in seconds: the timeout test below expects at least 5000 ms on the clock before
        // the answer gives up.
        c.conn_time = 5;
        c.conn_delay = 100;
        c.baud_rate = 38400;
        set_text_field(c.ring_result, "RING");
        set_text_field(c.answer_cmd, "ATA|");
        set_text_field(c.arq_string, "/ARQ");
        // Rows pair with the rates below by index. Rows 3 and 4 hold the same text with different
        // rates, which shows which of two matches wins. Rates 1 and 3 are not speeds: row 0 ends
        // the answer and row 5 runs a program.
        const char* texts[] = {"NO CARRIER", "CONNECT", "CONNECT 1200", "CONNECT 2400", "CONNECT 2400", "BATCH"};
        const uint32_t rates[] = {1, 300, 1200, 2400, 9600, 3};
        for (int i = 0; i < 6; i++) {
            set_text_field(c.connect_strings[i], texts[i]);
            c.connect_rates[i] = rates[i];
        }
        rs.session.connect_rate = 38400;
        ASSERT_EQ(install_fossil_service(4096, 4096), 0);
        line = create_script_line();
        // Carrier detect stays low in all these tests, so the modem's text alone decides whether a
        // call was answered.
        set_script_signals(&line, LINE_CTS | LINE_DSR);
        ASSERT_EQ(attach_fossil_line(0, line), 0);
        ASSERT_EQ(fossil_init(0), 0);
        reset_modem_state();
    }

    // Wiring is repeated because the batch test leaves its own program runner installed, which
    // would otherwise reach later tests.
    void TearDown() override
    {
        remove_fossil_service();
        win_close_all();
        stop_idle_clock();
        wire_node_program();
        set_run_state(old);
        unmap_temp_drive('C', root);
    }

    void modem_says(const char* text) { feed_script_line(&line, text, int(std::strlen(text))); }

    std::string sent()
    {
        // Services the driver first, so that bytes still queued there reach the line before its
        // output is taken.
        fossil_service();
        uint8_t buf[4096];
        int n = take_script_output(&line, buf, sizeof buf);
        // A negative count is turned into an empty string; converted straight to size_t it would
        // become a huge length.
        return std::string(reinterpret_cast<char*>(buf), size_t(n > 0 ? n : 0));
    }
};

// With the /ARQ suffix set aside, the line equals rows 3 and 4. The later row wins, giving 9600
// and code 4 even though the text says 2400. The | in the answer command goes out as a carriage
// return.
TEST_F(AnswerCallTest, RingThenConnectWithArqTakesTheLastMatchingRow)
{
    modem_says("\r\nRING\r\n");
    modem_says("CONNECT 2400/ARQ\r\n");
    EXPECT_EQ(answer_call(0), 1);
    EXPECT_NE(sent().find("ATA\r"), std::string::npos);
    EXPECT_EQ(rs.session.connect_rate, 9600u);
    EXPECT_EQ(rs.session.connect_code, 4);
    EXPECT_TRUE(rs.session.mode2 & MODE2_ARQ);
    EXPECT_EQ(rs.session.mode & (MODE_CALLER_INPUT | MODE_CALLER_OUTPUT), MODE_CALLER_INPUT | MODE_CALLER_OUTPUT);
}

// Row 1, plain CONNECT, is a prefix of this line but must not match, so the result is row 2 with
// 1200. Without the suffix the ARQ flag stays clear.
TEST_F(AnswerCallTest, ConnectLineIsComparedExactly)
{
    modem_says("CONNECT 1200\r");
    EXPECT_EQ(answer_call(ANSWER_SENT), 1);
    EXPECT_EQ(rs.session.connect_rate, 1200u);
    EXPECT_EQ(rs.session.connect_code, 2);
    EXPECT_FALSE(rs.session.mode2 & MODE2_ARQ);
}

TEST_F(AnswerCallTest, NoCarrierRowEndsTheAnswer)
{
    modem_says("NO CARRIER\r");
    EXPECT_EQ(answer_call(ANSWER_SENT), 0);
    EXPECT_EQ(rs.session.mode & MODE_CALLER_INPUT, 0);
}

TEST_F(AnswerCallTest, NothingWithinTheConnectTimeIsNoCall)
{
    EXPECT_EQ(answer_call(ANSWER_SENT), 0);
    // The clock moves only while the code waits, so this proves the full five seconds were spent.
    EXPECT_GE(clock.monotonic, 5000);
}

TEST_F(AnswerCallTest, SysopsCapitalHAbortsALowerCaseOneDoesNot)
{
    bios_stuff_key('h');
    bios_stuff_key('H');
    EXPECT_EQ(answer_call(ANSWER_SENT), 0);
    // A timeout returns 0 as well; the elapsed time is what tells the abort from it.
    EXPECT_LT(clock.monotonic, 5000);
}

TEST_F(AnswerCallTest, BatchRowRunsItsProgramAndEndsTheAnswer)
{
    // Static because the lambda captures nothing and can still reach it; it outlives the test,
    // hence the clear on the next line.
    static std::string ran;
    ran.clear();
    PROGRAMRUNNER runner = program_runner();
    runner.run_command = [](const char* command, int) {
        ran = command;
        return 0;
    };
    install_program_runner(runner);
    modem_says("BATCH\r");
    EXPECT_EQ(answer_call(ANSWER_SENT), 0);
    // The row's rate, 3, becomes the number at the end of the command name.
    EXPECT_EQ(ran, "connect3");
}

TEST_F(AnswerCallTest, DecimalCompareMatchesTheFirstBurst)
{
    rs.config.flags |= CFGF_DEC_COMPARE;
    // The decimal codes spell C, O and carriage return, the same three bytes the modem sends next.
    // Row 1 therefore matches and supplies 300.
    set_text_field(rs.config.connect_strings[1], "\\67\\79\\13");
    modem_says("CO\r");
    EXPECT_EQ(answer_call(0), 1);
    EXPECT_EQ(rs.session.connect_rate, 300u);
    EXPECT_EQ(rs.session.connect_code, CONNECT_CODE_DECIMAL);
}

TEST_F(AnswerCallTest, ManualTerminalSendsLinesAndDeclaresARate)
{
    // The first line ends with Enter and goes to the modem. The second ends with Esc (27), so its
    // text is not sent as a command but read as the declared rate, 2400 with ARQ.
    for (char c : std::string("ATA|")) bios_stuff_key(uint8_t(c));
    bios_stuff_key('\r');
    for (char c : std::string("2400/ARQ")) bios_stuff_key(uint8_t(c));
    bios_stuff_key(27);
    EXPECT_EQ(manual_modem_terminal(), 1);
    EXPECT_NE(sent().find("ATA\r"), std::string::npos);
    EXPECT_EQ(rs.session.connect_rate, 2400u);
    EXPECT_TRUE(rs.session.mode2 & MODE2_ARQ);
}

TEST_F(AnswerCallTest, ManualTerminalEscOnAnEmptyLineDeclaresNothing)
{
    bios_stuff_key(27);
    EXPECT_EQ(manual_modem_terminal(), 0);
    EXPECT_EQ(rs.session.mode & MODE_CALLER_INPUT, 0);
}

}  // namespace
