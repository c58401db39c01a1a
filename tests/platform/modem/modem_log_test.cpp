/*
 * Checks what reaches the modem log file and the terminal window when bytes are read from a fake
 * FOSSIL driver. A test queues replies, drives the modem layer through modem_read_echo,
 * modem_wait_ok or modem_hangup, and compares the file's text. The log must be open first, because
 * a closed log neither writes nor echoes. Bytes received under carrier or during a hang-up must
 * stay out of the file, since they can be a caller's password.
 */
#include <gtest/gtest.h>

#include "tests/platform/modem/fake_fossil_fixture.h"

namespace {

using ModemLog = FakeFossilModemTest;

TEST_F(ModemLog, EventLineCarriesTheLocalDateAndTime)
{
    open_log();
    std::string expect = stamp_line("Answer");
    modem_log("Answer");
    EXPECT_EQ(log_text(), expect);
}

TEST_F(ModemLog, NothingIsWrittenWhileTheLogIsClosed)
{
    fossil.reply("OK");
    modem_log("Answer");
    EXPECT_EQ(modem_read_echo(), 'O');
    open_log();
    close_modem_log();
    EXPECT_EQ(log_text(), "");
}

TEST_F(ModemLog, ReceivedBytesAreEchoedAndControlBytesWrittenWithACaret)
{
    open_terminal();
    win_set_attr(terminal, 0x1E);
    open_log();
    // The length of 10 matches the ten reads below; modem_read_echo takes one byte per call.
    fossil.reply(std::string("OK\r\n\x07\x1b[0m\xb0", 10));
    for (int i = 0; i < 10; i++) modem_read_echo();
    // A control byte becomes a caret and the byte plus 40h: 07h gives ^G, 1Bh gives ^[. CR, LF and
    // B0h pass unchanged.
    EXPECT_EQ(log_text(), std::string("OK\r\n^G^[[0m\xb0"));
    // The terminal window shows them in bright white through its emulation
    // (CR LF a new line, the bell as its glyph, the colour sequence no
    // text) and keeps its own colour.
    EXPECT_EQ(terminal_row(0), "OK");
    EXPECT_EQ(terminal_row(1), "\x07\xb0");
    EXPECT_EQ(terminal_attr(0, 0), 0x0F);
    EXPECT_EQ(terminal_attr(1, 0), 0x0F);
    EXPECT_EQ(terminal_attr(0, 1), 0x0F);
    EXPECT_EQ(terminal_attr(1, 1), 0x0F);
    EXPECT_EQ(win_get_attr(terminal), 0x1E);
}

TEST_F(ModemLog, NothingIsEchoedWhileTheLogIsClosed)
{
    open_terminal();
    fossil.reply("OK\r\n");
    for (int i = 0; i < 4; i++) modem_read_echo();
    EXPECT_EQ(terminal_row(0), "");
}

TEST_F(ModemLog, LogIsAppendedAcrossRuns)
{
    open_log();
    modem_log("Init Modem");
    close_modem_log();
    open_log();
    modem_log("Hanging up");
    std::string text = log_text();
    EXPECT_NE(text.find("\nInit Modem at "), std::string::npos);
    EXPECT_NE(text.find("\nHanging up at "), std::string::npos);
}

TEST_F(ModemLog, CallerBytesWhileCarrierIsUpNeverReachTheLog)
{
    open_log();
    fossil.carrier = true;
    fossil.reply("OPEN-SESAME\r\nOK\r\n");
    EXPECT_EQ(modem_wait_ok(), 1);
    EXPECT_EQ(log_text().find("SESAME"), std::string::npos);
}

TEST_F(ModemLog, ModemRepliesWithoutCarrierAreLogged)
{
    open_log();
    fossil.reply("ATZ\r\r\nOK\r\n");
    EXPECT_EQ(modem_wait_ok(), 1);
    EXPECT_EQ(log_text(), "ATZ\r\r\nOK\r");  // the LF after OK is discarded unread
}

TEST_F(ModemLog, NothingReceivedDuringAHangupIsLoggedEvenAfterCarrierDrops)
{
    open_log();
    // The text is queued after carrier has dropped, so a filter that looked at carrier alone would
    // log it.
    fossil.on_send = [](FAKEFOSSIL* f, uint8_t b) {
        if (b == '\r') {
            f->carrier = false;
            f->reply("letmein99\r\nOK\r\n");
        }
    };
    fossil.carrier = true;
    modem_hangup();
    std::string text = log_text();
    EXPECT_EQ(text.find("letmein99"), std::string::npos);
    EXPECT_NE(text.find("\nHanging up at "), std::string::npos);
}

TEST_F(ModemLog, OpenFailsForADirectoryThatDoesNotExist)
{
    EXPECT_EQ(open_modem_log("C:\\NO\\SUCH\\DIR\\modem.log"), -1);
    EXPECT_FALSE(modem_log_is_open());
}

}  // namespace
