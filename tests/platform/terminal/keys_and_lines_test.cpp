// Keys from the caller and the local keyboard, line input with its editing
// keys, the hidden echo of passwords, and the filtering of code lead-ins.

#include <cstring>
#include <string>

#include "platform/fileio/activity.h"
#include "platform/input/bios_keys.h"
#include "tests/support/platform_call.h"

namespace {

// Puts bytes on the caller's line with type() or keys in the local buffer with bios_stuff_key(),
// reads them back as single keys or whole lines, and compares the result with the echo that sent()
// takes. Line input can also draw on type_ahead, and the session's logged_off flag changes what
// the calls return. The redraw tests act from inside the poll hook, which shares a counter and a
// state pointer at namespace scope.
class KeysTest : public PlatformCall {};

TEST_F(KeysTest, CallerCursorSequencesArriveAsLocalKeyCodes)
{
    type("\033[A\033[B\033[C\033[D");
    EXPECT_EQ(get_key(0), KEY_UP);
    EXPECT_EQ(get_key(0), KEY_DOWN);
    EXPECT_EQ(get_key(0), KEY_RIGHT);
    EXPECT_EQ(get_key(0), KEY_LEFT);

    // The same keys from the local keyboard carry the local mark only.
    for (uint16_t k : {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}) ASSERT_TRUE(bios_stuff_key(k));
    for (uint16_t k : {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}) {
        uint16_t local = get_key(0);
        EXPECT_EQ(local, k | KEY_LOCAL);
        EXPECT_EQ(local & ~KEY_LOCAL, k);
    }
}

TEST_F(KeysTest, LoneEscapeAndNulScanCodes)
{
    type("\033");
    EXPECT_EQ(get_key(0), KEY_ESC);
    // The length is given because the text starts with a NUL. NUL followed by H, the PC scan code
    // of the up arrow, is read as one key.
    type(std::string("\0H", 2));
    EXPECT_EQ(get_key(0), KEY_UP);
    type("\033[Zq");
    EXPECT_EQ(get_key(0), KEY_ESC);
    EXPECT_EQ(get_key(0), 'q');
}

TEST_F(KeysTest, TelnetCarriageReturnNulEndsALineOnce)
{
    // Telnet sends Enter as CR NUL. Since a NUL can also start a scan code pair, the one after yes
    // must go with its CR, or it would take the n of no with it.
    type(std::string("yes\r\0no\r\0", 9));
    char buf[20];
    EXPECT_STREQ(input_line(buf, 10), "yes");
    EXPECT_STREQ(input_line(buf, 10), "no");
}

TEST_F(KeysTest, CallerBytesAreDroppedWhileCallerInputIsOff)
{
    state.session.mode &= static_cast<uint16_t>(~MODE_CALLER_INPUT);
    type("x");
    ASSERT_TRUE(bios_stuff_key('L'));
    EXPECT_EQ(get_key(0), 'L' | KEY_LOCAL);
}

TEST_F(KeysTest, PushedKeysAndTheirExceptions)
{
    unget_key(KEY_UP);
    // The slot keeps KEY_UP against both a CR and a 0, while a plain letter such as the a further
    // down is cleared by 0.
    unget_key('\r');
    EXPECT_EQ(pushed_key, KEY_UP);
    unget_key(0);
    EXPECT_EQ(pushed_key, KEY_UP);
    EXPECT_EQ(get_key(0), KEY_UP);
    unget_key('a');
    unget_key(0);
    EXPECT_EQ(pushed_key, 0);
}

TEST_F(KeysTest, GetCharAfterTheCallEndedIsZero)
{
    state.session.logged_off = 1;
    // The end of the call shows differently in each function: 0 from get_char, KEY_CALL_ENDED from
    // get_key and 7DFFh from wait_key. Code that reads keys must test for the value of the one it
    // calls.
    EXPECT_EQ(get_char(), 0);
    EXPECT_EQ(get_key(0), KEY_CALL_ENDED);
    EXPECT_EQ(wait_key(), 0x7DFF);
}

TEST_F(KeysTest, CtrlCIsNotedByGetChar)
{
    type("\x03");
    EXPECT_EQ(get_char(), 3);
    EXPECT_TRUE(state.runopts.flags2 & 0x10);
}

class LineInputTest : public PlatformCall {};

TEST_F(LineInputTest, BackspaceAndDeleteTakeBackCharacters)
{
    type("hellx\b\x7Fp\r");
    char buf[40];
    EXPECT_STREQ(input_line(buf, 20), "help");
    std::string bytes = sent();
    // The input box, the echo, and each rub-out inside the box.
    EXPECT_EQ(bytes.find("\033[s" + std::string(20, ' ') + "\033[u"), 0u);
    EXPECT_NE(bytes.find("\033[D \033[D"), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

// The line's writes counted: the script line with a write that counts.
LINEOPS counting_ops;
const LINEOPS* script_ops = nullptr;
int line_writes = 0;

int count_write(void* ctx, const uint8_t* bytes, int count)
{
    ++line_writes;
    return script_ops->write(ctx, bytes, count);
}

TEST_F(LineInputTest, KeysThatArriveTogetherAreEchoedInOneWrite)
{
    LINE fresh = create_script_line();
    set_script_signals(&fresh, LINE_DCD | LINE_CTS | LINE_DSR);
    script_ops = fresh.ops;
    // The copied table differs in write alone, and the attached LINE keeps the script's ctx, so
    // the bytes still reach the script that type() and sent() work on. fossil_init comes after the
    // attach, so the port starts on the counting line.
    counting_ops = *fresh.ops;
    counting_ops.write = count_write;
    ASSERT_EQ(attach_fossil_line(0, LINE{&counting_ops, fresh.ctx}), 0);
    line = fresh;
    ASSERT_EQ(fossil_init(0), 0);
    set_caller(TERM_ASCII);
    type("Bench Caller 60000\r");
    line_writes = 0;
    char buf[40];
    EXPECT_STREQ(input_line(buf, 30), "Bench Caller 60000");
    EXPECT_EQ(sent(), "Bench Caller 60000\r\n");
    EXPECT_EQ(line_writes, 1);
    // A key at a time: each is echoed as it comes, before the next wait.
    type_when_waiting("ab\r");
    line_writes = 0;
    EXPECT_STREQ(input_line(buf, 30), "ab");
    EXPECT_EQ(sent(), "ab\r\n");
    // Two letters and the Enter, each echoed before the next wait, need at least three writes.
    EXPECT_GE(line_writes, 3);
}

TEST_F(LineInputTest, OutsideTheBoxRubOutIsBackBlankBack)
{
    set_caller(TERM_ASCII);
    type("ab\b\r");
    char buf[40];
    EXPECT_STREQ(input_line(buf, 20), "a");
    EXPECT_EQ(sent(), "ab\b \b\r\n");
}

TEST_F(LineInputTest, StopsTakingCharactersAtTheMaximumLength)
{
    type("abcdefgh\r");
    char buf[40];
    EXPECT_STREQ(input_line(buf, 5), "abcde");
}

TEST_F(LineInputTest, NoBoxNearTheRightEdge)
{
    goto_xy(76, 1);
    // Takes away the bytes of the cursor move, so the search below sees the input's output alone.
    // Ten columns from column 76 would run past 80.
    sent();
    type("ok\r");
    char buf[40];
    EXPECT_STREQ(input_line(buf, 10), "ok");
    EXPECT_EQ(sent().find("\033[s"), std::string::npos);
}

TEST_F(LineInputTest, NegativeLengthLeavesTheCursorOnTheLine)
{
    set_caller(TERM_ASCII);
    type("ab\r");
    char buf[40];
    EXPECT_STREQ(input_line(buf, -10), "ab");
    EXPECT_EQ(sent(), "ab");
}

TEST_F(LineInputTest, StackedAnswersAreTakenWithoutEcho)
{
    std::strcpy(type_ahead, "12,Y");
    char buf[40];
    // The comma ends the first answer and is removed with it, so the next call finds Y at the
    // start.
    EXPECT_STREQ(input_line(buf, 10), "12");
    EXPECT_STREQ(type_ahead, "Y");
    EXPECT_STREQ(input_line(buf, 10), "Y");
    EXPECT_STREQ(type_ahead, "");
    EXPECT_EQ(sent().find("12"), std::string::npos);
}

TEST_F(LineInputTest, CtrlCAndTheEndOfTheCallGiveAnEmptyLine)
{
    // The letters before Ctrl-C are thrown away. An ended call gives the same empty string, so the
    // result alone does not tell the two apart.
    type("abc\x03");
    char buf[40];
    EXPECT_STREQ(input_line(buf, 10), "");
    state.session.logged_off = 1;
    EXPECT_STREQ(input_line(buf, 10), "");
}

TEST_F(LineInputTest, CodeLeadInsTypedByACallerNeverReachTheText)
{
    // FS (display code) and Ctrl-P (colour code) with their code bytes.
    type(std::string("a\x1C"
                     "Pb\x10\x1F"
                     "c\x1C\x1C"
                     "d\r",
                     11));
    char buf[40];
    input_line(buf, 30);
    // FS and Ctrl-P are taken out, and so is the control byte 1Fh, but P stays as an ordinary
    // letter. Both FS bytes before the d go.
    EXPECT_STREQ(buf, "aPbcd");
    EXPECT_EQ(std::strchr(buf, 0x1C), nullptr);
    EXPECT_EQ(std::strchr(buf, 0x10), nullptr);
    std::string bytes = sent();
    EXPECT_EQ(bytes.find('\x1C'), std::string::npos);
    EXPECT_EQ(bytes.find('\x10'), std::string::npos);
    // Stacked answers are filtered the same way.
    std::strcpy(type_ahead, "x\x1C"
                            "Ay");
    EXPECT_STREQ(input_line(buf, 30), "xAy");
}

TEST_F(LineInputTest, DisplayCodesAreNotRunWhileALineIsTyped)
{
    int runs = 0;
    static int* counter;
    // A lambda without captures can still use a static, so the hook reaches the local count
    // through this pointer.
    counter = &runs;
    change_session([](SESSIONLINK& link) {
        link.run_display_code = [](const char* after_fs, const char*) -> const char* {
            ++*counter;
            return after_fs;
        };
    });
    type("ok\r");
    char buf[10];
    input_line(buf, 5);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(out_state.flags & OUTF_CODES_AS_TEXT);
}

TEST_F(LineInputTest, PasswordsEchoOnlyTheHiddenCharacter)
{
    type("s3cr\bret\r");
    char buf[20];
    EXPECT_STREQ(input_password(buf, 10), "s3cret");
    std::string bytes = sent();
    // Four stars, one rub-out and three more stars: s3cr loses its r and ret follows, which leaves
    // six stars in the window.
    EXPECT_EQ(bytes, "****\b \b***\r\n");
    EXPECT_EQ(bytes.find('s'), std::string::npos);
    EXPECT_EQ(row_text(term(), 0), "******");
}

TEST_F(LineInputTest, PasswordLengthIsHeld)
{
    type("abcdefgh\r");
    char buf[20];
    EXPECT_STREQ(input_password(buf, 4), "abcd");
    EXPECT_EQ(sent(), "****\r\n");
}

TEST_F(LineInputTest, ScanfConvertsTheTypedLine)
{
    type("42 7\r");
    int a = 0;
    int b = 0;
    EXPECT_EQ(input_scanf("%d %d", &a, &b), 2);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 7);
    state.session.logged_off = 1;
    EXPECT_EQ(input_scanf("%d", &a), -1);
}

}  // namespace

namespace {

PLATFORMRECORDS* redraw_state = nullptr;
int redraw_polls = 0;

// The local console redrew the screen while a key was awaited.
int redraw_on_poll(pollfd* fds, nfds_t n, int timeout)
{
    idle_poll(fds, n, timeout);
    // The first poll passes unchanged and the flag goes up on the second. The hook returns 0, no
    // descriptor ready, so the redraw alone has to end the wait.
    if (++redraw_polls == 2) redraw_state->runopts.flags |= OPTF_REDRAW_INPUT;
    return 0;
}

class RedisplayTest : public PlatformCall {
protected:
    void SetUp() override
    {
        PlatformCall::SetUp();
        redraw_state = &state;
        // The count outlasts a test, and the hook compares it with exactly 2; without the reset a
        // later test would not get its redraw.
        redraw_polls = 0;
        use_poll(redraw_on_poll);
    }
};

TEST_F(RedisplayTest, WaitKeyGivesZeroWhenTheScreenWasRedrawn) { EXPECT_EQ(wait_key(), 0); }

TEST_F(RedisplayTest, AtTheMenuPromptAnEmptyLineIsReturned)
{
    state.runopts.activity = ACT_MENU_PROMPT;
    char buf[20];
    EXPECT_STREQ(input_line(buf, 10), "");
}

TEST_F(RedisplayTest, ElsewhereTheTypedTextIsShownAgain)
{
    set_caller(TERM_ASCII);
    type("ab");
    static LINE* l;
    l = &line;
    // Takes the place of the hook from SetUp. The rest of the line comes together with the redraw,
    // so ab must be kept and shown again: ab, CR LF, ab, then c and CR LF.
    use_poll([](pollfd* fds, nfds_t n, int timeout) -> int {
        idle_poll(fds, n, timeout);
        if (++redraw_polls == 2) {
            redraw_state->runopts.flags |= OPTF_REDRAW_INPUT;
            feed_script_line(l, "c\r", 2);
        }
        return 0;
    });
    char buf[20];
    EXPECT_STREQ(input_line(buf, 10), "abc");
    EXPECT_EQ(sent(), "ab\r\nabc\r\n");
}

class CaptureSequenceTest : public PlatformCall {};

TEST_F(CaptureSequenceTest, NoSequencesWhileCapturingOnlyWithoutEscapes)
{
    out_state.flags |= OUTF_CAPTURE_ONLY | OUTF_CAPTURE_NO_ESC;
    set_attr(0x1F);
    goto_xy(5, 5);
    clear_eol();
    out_state.flags = 0;
    EXPECT_EQ(sent(), "");
    // The window's cursor stays in row 0 as well, so goto_xy did not move it there unseen by the
    // caller.
    EXPECT_EQ(term()->cur_y, 0);
}

}  // namespace
