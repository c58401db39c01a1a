/*
 * Checks the modem layer's command strings, OK wait, hang-up, reset and port opening against the
 * FOSSIL double, by the driver calls they make and the clock time they use. A test sets fields of
 * rs, may queue input with fossil.reply() or answer sent bytes through on_send, then runs the
 * modem function and reads fossil.calls, fossil.sent or the clock. Replies must be queued or
 * hooked before the modem call, as the whole wait runs inside it.
 */
#include <gtest/gtest.h>

#include "platform/input/bios_keyboard.h"
#include "platform/terminal/outstate.h"
#include "tests/platform/modem/fake_fossil_fixture.h"
#include "tests/support/printed_case.h"

namespace {

class CommandLanguage : public FakeFossilModemTest {
protected:
    // What went out, with DTR changes as [D0]/[D1] and time gaps as {ms}.
    std::string transcript()
    {
        std::string out;
        int64_t last = 0;
        for (const FOSSILCALL& c : fossil.calls) {
            // The gap goes out before a call with a new time, even when that call prints nothing
            // below. A silent call therefore splits a pause: 500 ms, an input discard, then 1650
            // ms gives {500}{1650}, not {2150}.
            if (c.ms != last) {
                out += '{';
                out += std::to_string(c.ms - last);
                out += '}';
                last = c.ms;
            }
            if (c.function == 0x01)
                out += c.al == '\r' ? std::string("<CR>") : std::string(1, char(c.al));
            else if (c.function == 0x06)
                out += c.al ? "[D1]" : "[D0]";
        }
        // Time that passed after the last call shows up in no call, so a final '~' would be lost
        // without this.
        if (clock.monotonic != last) out += "{" + std::to_string(clock.monotonic - last) + "}";
        return out;
    }
};

struct LanguageCase {
    const char* command;
    const char* transcript;
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    print_text(c.command, os);
    *os << " sends ";
    print_text(c.transcript, os);
}

class CommandCases : public CommandLanguage, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(CommandCases, SendsWhatTheLanguageSays)
{
    modem_send_command(GetParam().command);
    EXPECT_EQ(transcript(), GetParam().transcript);
}

// '|' sends CR and each '~' waits 550 ms; two in a row make one {1100}, as no driver call falls
// between them. A caret takes the next character less 0x40, so 'M' (0x4D) gives 0x0D and '['
// (0x5B) gives 0x1B, while 'a' gives the same 1 as 'A'. ^# lowers DTR, ^$ raises it and ^^ is a
// plain caret.
INSTANTIATE_TEST_SUITE_P(Strings, CommandCases,
                         ::testing::Values(LanguageCase{"ATZ|~~ATE0Q0|~", "ATZ<CR>{1100}ATE0Q0<CR>{550}"},
                                           LanguageCase{"^#~^$", "[D0]{550}[D1]"}, LanguageCase{"AT^M", "AT<CR>"},
                                           LanguageCase{"^^", "^"}, LanguageCase{"^a^A", "\x01\x01"},
                                           LanguageCase{"^[x", "\x1bx"},
                                           LanguageCase{"^1X^ Y", "XY"},  // below '@': both characters used up
                                           LanguageCase{"AT^", "AT"},     // a caret at the end sends nothing
                                           LanguageCase{"^", ""}, LanguageCase{"|||", "<CR><CR><CR>"},
                                           LanguageCase{"", ""}));

TEST_F(CommandLanguage, TrailingCaretDoesNotReadPastTheEnd)
{
    // Text behind the terminator acts as a tripwire: if the caret took '\0' as its second
    // character, the walk would go on and X, CR and Y would show up in fossil.sent.
    char buffer[8] = {'A', 'T', '^', '\0', 'X', '|', 'Y', '\0'};
    modem_send_command(buffer);
    EXPECT_EQ(fossil.sent, "AT");
}

TEST_F(CommandLanguage, CharactersGoToTheConfiguredPort)
{
    rs.config.port = 1;
    modem_send_command("AT|");
    ASSERT_EQ(fossil.sent, "AT\r");
}

TEST_F(CommandLanguage, NoModemOptionSendsNothingAndOkIsAtOnce)
{
    rs.runopts.flags |= OPTF_NO_MODEM;
    modem_send_command("ATZ|~");
    EXPECT_TRUE(fossil.calls.empty());
    EXPECT_EQ(modem_wait_ok(), 1);
    EXPECT_EQ(clock.monotonic, 0);
}

TEST_F(CommandLanguage, OkFollowedByCrLfIsAccepted)
{
    fossil.reply("ATZ\r\r\nOK\r\n");
    EXPECT_EQ(modem_wait_ok(), 1);
    EXPECT_EQ(clock.slept_ms, 1000);        // the pause after the OK
    EXPECT_EQ(fossil.of(0x0A).size(), 1u);  // then the input is discarded
}

TEST_F(CommandLanguage, OkWithATrailingBlankIsNotAccepted)
{
    fossil.reply("OK \r\n");
    EXPECT_EQ(modem_wait_ok(), 0);
    EXPECT_GE(clock.monotonic, 5000);
    EXPECT_LT(clock.monotonic, 5100);
}

TEST_F(CommandLanguage, OkWaitWithoutOkResultIsAtOnce)
{
    rs.config.ok_result[0] = '\0';
    EXPECT_EQ(modem_wait_ok(), 1);
    EXPECT_TRUE(fossil.calls.empty());
}

TEST_F(CommandLanguage, OnlyCapitalQOnTheLocalKeyboardEndsTheWait)
{
    bios_flush_keys();
    ASSERT_EQ(bios_stuff_key('Q'), 1);
    EXPECT_EQ(modem_wait_ok(), 1);
    EXPECT_LT(clock.monotonic, 100);
    // The first Q must have been used up by now: if it were still queued, this second wait would
    // return 1 too instead of timing out.
    ASSERT_EQ(bios_stuff_key('q'), 1);
    EXPECT_EQ(modem_wait_ok(), 0);
    // Not taken for the Q, and not lost: the screen it was typed at gets it.
    EXPECT_EQ(bios_read_key(), 'q');
    EXPECT_EQ(bios_key_waiting(), 0);
}

TEST_F(CommandLanguage, AQBehindOtherKeysEndsTheWaitAndTheOthersStayInOrder)
{
    bios_flush_keys();
    // The Q is neither first nor last, so the wait has to search the queue and take it from the
    // middle; checking just the first key would stop at x and run into the timeout.
    for (uint16_t key : {'x', 'Q', 'y'}) ASSERT_EQ(bios_stuff_key(key), 1);
    EXPECT_EQ(modem_wait_ok(), 1);
    EXPECT_LT(clock.monotonic, 100);
    EXPECT_EQ(bios_read_key(), 'x');
    EXPECT_EQ(bios_read_key(), 'y');
    EXPECT_EQ(bios_key_waiting(), 0);
}

TEST_F(CommandLanguage, CapitalQFromTheBiosKeyboardEndsTheWait)
{
    bios_flush_keys();
    ASSERT_EQ(bios_stuff_key('Q'), 1);
    EXPECT_EQ(modem_wait_ok(), 1);
    EXPECT_EQ(bios_key_waiting(), 0);
}

TEST_F(CommandLanguage, OpenComPortPointsTheOutputEngineAtThePort)
{
    rs.config.port = 2;
    out_state.port = OUT_PORT_LOCAL;
    EXPECT_EQ(open_com_port(), 0);
    EXPECT_EQ(out_state.port, 2);
    EXPECT_EQ(fossil.of(0x04).size(), 1u);
}

TEST_F(CommandLanguage, OverlongReplyLineIsCutNotOverrun)
{
    fossil.reply(std::string(300, 'x') + "\r\nOK\r\n");
    EXPECT_EQ(modem_wait_ok(), 1);
}

struct LockCase {
    uint8_t flags2;
    uint8_t mode2;
    const char* arq;
    uint32_t expect_rate;
};

void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << (c.flags2 & CFGF2_LOCKED_PORT ? "locked port" : "port not locked");
    if (c.flags2 & CFGF2_LOCK_NO_ARQ) *os << " (not for ARQ)";
    *os << (c.mode2 & MODE2_ARQ ? ", ARQ call" : ", plain call") << ", ARQ text ";
    print_text(c.arq, os);
    *os << ": " << c.expect_rate;
}

class PortLock : public CommandLanguage, public ::testing::WithParamInterface<LockCase> {};

TEST_P(PortLock, RateFollowsTheLockRules)
{
    rs.config.baud_rate = 19200;
    rs.config.flags2 = GetParam().flags2;
    rs.session.mode2 = GetParam().mode2;
    set_text(rs.config.arq_string, GetParam().arq);
    set_port_baud(2400);
    std::vector<FOSSILCALL> rate = fossil.of(0x00);
    ASSERT_EQ(rate.size(), 1u);
    // The two bytes differ in their top three bits alone: 000 for 19200, 101 for 2400.
    EXPECT_EQ(rate[0].al, GetParam().expect_rate == 19200 ? 0x03 : 0xA3);
}

// With "ARQ" as the text, 19200 is kept when the port is locked and the call is ARQ, or when
// CFGF2_LOCK_NO_ARQ lets the lock hold for a plain call too. Without CFGF2_LOCKED_PORT such a call
// gets 2400 whether it is ARQ or plain.
INSTANTIATE_TEST_SUITE_P(Rules, PortLock,
                         ::testing::Values(LockCase{CFGF2_LOCKED_PORT, 0, "ARQ", 2400},
                                           LockCase{CFGF2_LOCKED_PORT, MODE2_ARQ, "ARQ", 19200},
                                           LockCase{CFGF2_LOCKED_PORT | CFGF2_LOCK_NO_ARQ, 0, "ARQ", 19200},
                                           LockCase{0, 0, "ARQ", 2400}, LockCase{0, MODE2_ARQ, "ARQ", 2400},
                                           LockCase{0, 0, "", 19200}));

TEST_F(CommandLanguage, HangupWithoutCommandLowersDtr)
{
    rs.config.hangup_cmd[0] = '\0';
    modem_hangup();
    EXPECT_EQ(fossil.of(0x08).size(), 1u);
    EXPECT_EQ(fossil.of(0x0A).size(), 1u);
    std::vector<FOSSILCALL> dtr = fossil.of(0x06);
    ASSERT_EQ(dtr.size(), 1u);
    EXPECT_EQ(dtr[0].al, 0);
    EXPECT_EQ(fossil.sent, "");
}

TEST_F(CommandLanguage, HangupRepeatsUntilTheModemSaysOk)
{
    fossil.carrier = true;
    int attempts = 0;
    fossil.on_send = [&](FAKEFOSSIL* f, uint8_t b) {
        // The && counts CRs, not bytes, so attempts is the number of command lines. The first one
        // gets no answer and has to time out before the second is sent.
        if (b == '\r' && ++attempts == 2) f->reply("\r\nOK\r\n");
    };
    modem_hangup();
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(fossil.sent, "+++ATH0\r+++ATH0\r");
}

TEST_F(CommandLanguage, HangupWithCarrierUpAndNoOkEndsByLoweringDtr)
{
    // Carrier that stays up is what makes the hang-up try again; after three unanswered tries it
    // falls back on DTR.
    fossil.carrier = true;
    modem_hangup();
    EXPECT_EQ(fossil.sent, "+++ATH0\r+++ATH0\r+++ATH0\r");
    std::vector<FOSSILCALL> dtr = fossil.of(0x06);
    ASSERT_EQ(dtr.size(), 1u);
    EXPECT_EQ(dtr[0].al, 0);
}

TEST_F(CommandLanguage, HangupAfterCarrierLossIsNotRepeated)
{
    modem_hangup();
    EXPECT_EQ(fossil.sent, "+++ATH0\r");
    EXPECT_TRUE(fossil.of(0x06).empty());
}

// The status callback receives just the text, with no context pointer, so it writes to this shared
// vector and a test has to clear it first.
std::vector<std::string> statuses;
void record_status(const char* text) { statuses.push_back(text); }

TEST_F(CommandLanguage, HangupSequenceTimesItsGuardPauses)
{
    statuses.clear();
    use_session([](SESSIONLINK& link) { link.show_wfc_status = record_status; });
    fossil.on_send = [](FAKEFOSSIL* f, uint8_t b) {
        if (b == '\r') f->reply("\r\nOK\r\n");
    };
    modem_hangup();
    // flush pause 500, three tildes, +++, three tildes, ATH0, CR, OK pause,
    // pause after the hang-up.
    EXPECT_EQ(transcript(), "{500}{1650}+++{1650}ATH0<CR>{1000}{1000}");
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], "Hanging up");
}

TEST_F(CommandLanguage, OffhookSendsPausesAndDiscardsInput)
{
    set_text(rs.config.offhook_cmd, "ATH1|");
    fossil.reply("junk");
    // No OK is waited for: with only junk in the input, that wait would have slept about 5000 ms
    // instead of 1000.
    modem_offhook();
    EXPECT_EQ(fossil.sent, "ATH1\r");
    EXPECT_EQ(clock.slept_ms, 1000);
    EXPECT_TRUE(fossil.rx.empty());
}

TEST_F(CommandLanguage, ResetWithoutCommandLowersDtr)
{
    rs.config.reset_cmd[0] = '\0';
    modem_reset();
    ASSERT_EQ(fossil.of(0x06).size(), 1u);
    EXPECT_EQ(fossil.of(0x06)[0].al, 0);
}

TEST_F(CommandLanguage, OpenComPortSetsRateFlowAndChecks)
{
    rs.config.flags = CFGF_CTS_RTS;
    EXPECT_EQ(open_com_port(), 0);
    ASSERT_EQ(fossil.of(0x04).size(), 1u);
    ASSERT_EQ(fossil.of(0x0F).size(), 1u);
    EXPECT_EQ(fossil.of(0x0F)[0].al, 0x02);
    EXPECT_EQ(fossil.of(0x00).size(), 1u);
    EXPECT_GE(fossil.of(0x10).size(), 1u);
}

TEST_F(CommandLanguage, OpenComPortWithoutFossilFails)
{
    remove_fake_fossil();
    EXPECT_EQ(open_com_port(), -1);
}

}  // namespace
