/*
 * Checks how terminal bytes become BIOS key codes and mouse reports. A test pushes bytes with a
 * time into a KEYDECODER and then takes events with keydec_next at times of its own choosing, so
 * no real waiting is involved. The time matters because ESC may be a key by itself, the start of
 * Alt plus a letter, or the start of a longer sequence. Most cases go through decode_keys or
 * one_report; the time-out and split-read tests drive the decoder step by step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/bios_keys.h"
#include "platform/input/key_decoder.h"

namespace {

// Decodes bytes that arrive together at t=0, then lets the ESC time-out pass.
std::vector<int> decode_keys(const std::string& bytes)
{
    KEYDECODER dec;
    keydec_init(&dec);
    keydec_push(&dec, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), 0);
    std::vector<int> keys;
    KEYEVENT ev;
    // The round at 0 takes what is complete, the round at 1000 settles a lone ESC or a cut-off
    // sequence. A mouse event is stored as -1000 minus its action, so it cannot pass for a key
    // code.
    for (int64_t t : {int64_t(0), int64_t(1000)})
        while (keydec_next(&dec, t, &ev)) keys.push_back(ev.kind == KEYEV_KEY ? ev.key : -1000 - ev.mouse.action);
    return keys;
}

// bytes ends at its first NUL, so the NUL key needs a test outside the table. Octal escapes take
// at most three digits, which makes "\0331" an ESC followed by the character 1.
struct KEYCASE {
    const char* name;
    const char* bytes;
    int key;
};

// Extended keys are 256 plus the BIOS scan code: up has scan code 72, which gives 328. The
// modifier parameter is 1 plus shift 1, alt 2, ctrl 4 and meta 8, so 7 means ctrl with alt, where
// alt wins, and 6 means ctrl with shift, where ctrl wins. UTF-8 characters come out as their code
// page 437 byte: C3 A9 gives 0x82.
const KEYCASE KEY_CASES[] = {
    {"up", "\033[A", 328},
    {"down", "\033[B", 336},
    {"right", "\033[C", 333},
    {"left", "\033[D", 331},
    {"up_application_mode", "\033OA", 328},
    {"left_application_mode", "\033OD", 331},
    {"shift_up_is_up", "\033[1;2A", 328},
    {"ctrl_up", "\033[1;5A", 397},
    {"ctrl_down", "\033[1;5B", 401},
    {"ctrl_left", "\033[1;5D", 371},
    {"ctrl_right", "\033[1;5C", 372},
    {"alt_up", "\033[1;3A", 408},
    {"alt_left", "\033[1;3D", 411},
    {"ctrl_alt_up_alt_wins", "\033[1;7A", 408},
    {"home_tilde", "\033[1~", 327},
    {"home_letter", "\033[H", 327},
    {"home_ss3", "\033OH", 327},
    {"home_rxvt", "\033[7~", 327},
    {"end_tilde", "\033[4~", 335},
    {"end_letter", "\033[F", 335},
    {"end_ss3", "\033OF", 335},
    {"insert", "\033[2~", 338},
    {"delete", "\033[3~", 339},
    {"page_up", "\033[5~", 329},
    {"page_down", "\033[6~", 337},
    {"ctrl_home", "\033[1;5H", 375},
    {"ctrl_end", "\033[1;5F", 373},
    {"ctrl_page_up", "\033[5;5~", 388},
    {"ctrl_page_down", "\033[6;5~", 374},
    {"alt_delete", "\033[3;3~", 419},
    {"f1", "\033OP", 315},
    {"f2", "\033OQ", 316},
    {"f3", "\033OR", 317},
    {"f4", "\033OS", 318},
    {"f5", "\033[15~", 319},
    {"f6", "\033[17~", 320},
    {"f7", "\033[18~", 321},
    {"f8", "\033[19~", 322},
    {"f9", "\033[20~", 323},
    {"f10", "\033[21~", 324},
    {"f11", "\033[23~", 389},
    {"f12", "\033[24~", 390},
    {"f1_tilde_form", "\033[11~", 315},
    {"f1_linux_console", "\033[[A", 315},
    {"shift_f1", "\033[1;2P", 340},
    {"shift_f4", "\033[1;2S", 343},
    {"shift_f5", "\033[15;2~", 344},
    {"shift_f10", "\033[21;2~", 349},
    {"shift_f11", "\033[23;2~", 391},
    {"shift_f12", "\033[24;2~", 392},
    {"shift_f3_rxvt", "\033[25~", 342},
    {"shift_f10_rxvt", "\033[34~", 349},
    {"shift_f1_ss3_modifier", "\033O2P", 340},
    {"ctrl_f1", "\033[1;5P", 350},
    {"ctrl_f8", "\033[19;5~", 357},
    {"ctrl_f10", "\033[21;5~", 359},
    {"ctrl_f11", "\033[23;5~", 393},
    {"ctrl_f12", "\033[24;5~", 394},
    {"ctrl_shift_f2_ctrl_wins", "\033[1;6Q", 351},
    {"alt_f1", "\033[1;3P", 360},
    {"alt_f4", "\033[1;3S", 363},
    {"alt_f7", "\033[18;3~", 366},
    {"alt_f10", "\033[21;3~", 369},
    {"alt_f11", "\033[23;3~", 395},
    {"alt_f12", "\033[24;3~", 396},
    {"meta_counts_as_alt", "\033[1;9P", 360},
    {"shift_tab", "\033[Z", 271},
    {"alt_a", "\033a", 286},
    {"alt_shift_a", "\033A", 286},
    {"alt_q", "\033q", 272},
    {"alt_x", "\033x", 301},
    {"alt_m", "\033m", 306},
    {"alt_o_letter", "\033o", 280},
    {"alt_1", "\0331", 376},
    {"alt_9", "\0339", 384},
    {"alt_0", "\0330", 385},
    {"alt_minus", "\033-", 386},
    {"alt_equals", "\033=", 387},
    {"alt_backspace", "\033\177", 270},
    {"alt_enter", "\033\r", 284},
    {"alt_space_is_blank", "\033 ", 32},
    {"backspace_del", "\177", 8},
    {"backspace_bs", "\b", 8},
    {"enter", "\r", 13},
    {"tab", "\t", 9},
    {"ctrl_a", "\001", 1},
    {"ctrl_c", "\003", 3},
    {"letter", "z", 'z'},
    {"e_acute_utf8", "\xC3\xA9", 0x82},
    {"light_shade_utf8", "\xE2\x96\x91", 0xB0},
    {"pound_utf8", "\xC2\xA3", 0x9C},
    {"beta_for_sharp_s", "\xCE\xB2", 0xE1},
};

// gtest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const KEYCASE& c, std::ostream* os) { *os << c.name; }

class KeyTable : public ::testing::TestWithParam<KEYCASE> {};

TEST_P(KeyTable, DecodesToBiosCode)
{
    const KEYCASE& c = GetParam();
    std::vector<int> keys = decode_keys(c.bytes[0] ? c.bytes : std::string(1, '\0'));
    // This has to stop the test, since keys[0] may not be read from an empty vector. It also
    // catches bytes of a sequence that leak out as extra keys.
    ASSERT_EQ(keys.size(), 1u) << c.name;
    EXPECT_EQ(keys[0], c.key) << c.name;
}

// gtest accepts letters, digits and underscores in these names and needs them to be unique.
INSTANTIATE_TEST_SUITE_P(Sequences, KeyTable, ::testing::ValuesIn(KEY_CASES),
                         [](const ::testing::TestParamInfo<KEYCASE>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, NulIsCtrlTwo)
{
    std::vector<int> keys = decode_keys(std::string(1, '\0'));
    ASSERT_EQ(keys.size(), 1u);
    // Ctrl-2 has no character of its own here: 256 plus scan code 3.
    EXPECT_EQ(keys[0], 259);
}

TEST(KeyDecoder, SeveralKeysInOneRead)
{
    std::vector<int> keys = decode_keys("a\033[Ab\033OP\033[Zc");
    EXPECT_EQ(keys, (std::vector<int>{'a', 328, 'b', 315, 271, 'c'}));
}

TEST(KeyDecoder, UnmappedCharacterIsDropped)
{
    // The euro sign is valid UTF-8 but has no place in code page 437, so its three bytes vanish
    // together.
    EXPECT_EQ(decode_keys("\xE2\x82\xAC"
                          "x"),
              (std::vector<int>{'x'}));
}

TEST(KeyDecoder, BrokenUtf8IsDropped)
{
    // C3 wants a continuation byte and x is not one: the lead byte is dropped and x is kept. FF
    // cannot start a character at all.
    EXPECT_EQ(decode_keys("\xC3"
                          "x\xFFy"),
              (std::vector<int>{'x', 'y'}));
}

// Both sequences are well formed but give no key. They are consumed up to their final byte, so
// that no digits appear as typed text.
TEST(KeyDecoder, UnknownSequenceIsSwallowed) { EXPECT_EQ(decode_keys("\033[99~\033[?1;2cq"), (std::vector<int>{'q'})); }

TEST(KeyDecoder, OverlongSequenceIsDroppedAndInputGoesOn)
{
    // Where the decoder gives up on the sequence is left open. Leftover 7s and the tilde may come
    // through as keys, but nothing else may, and k has to arrive last.
    std::string garbage = "\033[" + std::string(100, '7') + "~k";
    std::vector<int> keys = decode_keys(garbage);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), 'k');
    for (int k : keys) EXPECT_TRUE(k == '7' || k == '~' || k == 'k') << k;
}

TEST(KeyDecoder, HugeParametersSaturate)
{
    // The numbers do not fit an int. They must not wrap round, and the huge modifier still counts
    // as alt, giving the code of the alt_up row.
    EXPECT_EQ(decode_keys("\033[99999999999999;99999999999A"), (std::vector<int>{408}));
}

// The unfinished sequence is dropped, but the carriage return that broke it is still delivered as
// Enter.
TEST(KeyDecoder, ControlByteBreaksSequence) { EXPECT_EQ(decode_keys("\033[1;\r"), (std::vector<int>{13})); }

// ---- lone ESC against Alt and sequences, with the time injected ------------

TEST(EscTimeout, LoneEscWaitsForTheTimeOut)
{
    KEYDECODER dec;
    keydec_init(&dec, 50);
    const uint8_t esc = 0x1B;
    keydec_push(&dec, &esc, 1, 1000);
    KEYEVENT ev;
    EXPECT_EQ(keydec_next(&dec, 1000, &ev), 0);
    // The deadline is the arrival time plus the time-out, 1000 + 50, and is inclusive: nothing at
    // 1049, the key at 1050. It is -1 again once nothing is pending.
    EXPECT_EQ(keydec_deadline(&dec), 1050);
    EXPECT_EQ(keydec_next(&dec, 1049, &ev), 0);
    ASSERT_EQ(keydec_next(&dec, 1050, &ev), 1);
    EXPECT_EQ(ev.key, 27);
    EXPECT_EQ(keydec_deadline(&dec), -1);
}

TEST(EscTimeout, LetterWithinTimeOutIsAlt)
{
    KEYDECODER dec;
    keydec_init(&dec, 50);
    const uint8_t esc = 0x1B, x = 'x';
    keydec_push(&dec, &esc, 1, 1000);
    KEYEVENT ev;
    // Asking too early must leave the ESC pending, so that x at 1030 can still join it: 256 plus
    // scan code 45 is 301.
    EXPECT_EQ(keydec_next(&dec, 1030, &ev), 0);
    keydec_push(&dec, &x, 1, 1030);
    ASSERT_EQ(keydec_next(&dec, 1030, &ev), 1);
    EXPECT_EQ(ev.key, 301);
}

TEST(EscTimeout, LetterAfterTimeOutIsEscThenLetter)
{
    KEYDECODER dec;
    keydec_init(&dec, 50);
    const uint8_t esc = 0x1B, x = 'x';
    keydec_push(&dec, &esc, 1, 1000);
    KEYEVENT ev;
    // The ESC is taken after its deadline and before x is pushed, so nothing is left for x to
    // join.
    ASSERT_EQ(keydec_next(&dec, 1060, &ev), 1);
    EXPECT_EQ(ev.key, 27);
    keydec_push(&dec, &x, 1, 1061);
    ASSERT_EQ(keydec_next(&dec, 1061, &ev), 1);
    EXPECT_EQ(ev.key, 'x');
}

// The second ESC does not turn the first into an Alt key; it waits for its own time-out.
TEST(EscTimeout, EscEscIsTwoEscapes) { EXPECT_EQ(decode_keys("\033\033"), (std::vector<int>{27, 27})); }

TEST(EscTimeout, EscThenArrowIsEscThenArrow) { EXPECT_EQ(decode_keys("\033\033[A"), (std::vector<int>{27, 328})); }

// ESC O also begins sequences such as ESC O P, so Alt-O can be told only when the time-out has
// passed with nothing following.
TEST(EscTimeout, EscOAloneIsAltO) { EXPECT_EQ(decode_keys("\033O"), (std::vector<int>{280})); }

TEST(EscTimeout, EscBracketAloneIsAltBracket) { EXPECT_EQ(decode_keys("\033["), (std::vector<int>{282})); }

// With parameters already read this can no longer be an Alt key, so the time-out discards it
// instead of giving 282 and loose digits.
TEST(EscTimeout, CutOffSequenceIsDropped) { EXPECT_EQ(decode_keys("\033[1;5"), (std::vector<int>{})); }

// ---- split reads -------------------------------------------------------------

struct SPLITCASE {
    const char* bytes;
    int key;
};

TEST(SplitReads, EveryByteAloneWithinTheTimeOut)
{
    const SPLITCASE cases[] = {
        {"\033[A", 328}, {"\033OP", 315}, {"\033[15;2~", 344}, {"\033[1;3D", 411},
        {"\033[Z", 271}, {"\033a", 286},  {"\033[24;5~", 394}, {"\xE2\x96\x88", 0xDB},
    };
    for (const SPLITCASE& c : cases) {
        KEYDECODER dec;
        keydec_init(&dec, 50);
        std::vector<int> keys;
        KEYEVENT ev;
        int64_t t = 0;
        for (const char* p = c.bytes; *p; p++) {
            keydec_push(&dec, reinterpret_cast<const uint8_t*>(p), 1, t);
            // The time-out has to run from the newest byte. The seven bytes of shift F5 are spread
            // over 240 ms, far beyond 50 counted from the ESC.
            t += 40;  // each gap inside the time-out
            while (keydec_next(&dec, t, &ev)) keys.push_back(ev.key);
        }
        while (keydec_next(&dec, t + 1000, &ev)) keys.push_back(ev.key);
        // The first byte, ESC in the escape sequences, is left out of the message.
        EXPECT_EQ(keys, (std::vector<int>{c.key})) << c.bytes + 1;
    }
}

TEST(SplitReads, ReadBoundaryInsideMouseReport)
{
    KEYDECODER dec;
    keydec_init(&dec, 50);
    // The break falls inside the column number 12. A decoder that started the number afresh would
    // report column 1 instead of 11.
    const std::string first = "\033[<0;1", second = "2;7M";
    keydec_push(&dec, reinterpret_cast<const uint8_t*>(first.data()), int(first.size()), 0);
    KEYEVENT ev;
    EXPECT_EQ(keydec_next(&dec, 10, &ev), 0);
    keydec_push(&dec, reinterpret_cast<const uint8_t*>(second.data()), int(second.size()), 10);
    ASSERT_EQ(keydec_next(&dec, 10, &ev), 1);
    ASSERT_EQ(ev.kind, KEYEV_MOUSE);
    EXPECT_EQ(ev.mouse.column, 11);
    EXPECT_EQ(ev.mouse.row, 6);
}

TEST(SplitReads, FullQueueTakesWhatFits)
{
    KEYDECODER dec;
    keydec_init(&dec);
    std::string many(KEYDEC_QUEUE + 10, 'a');
    // The return value is the number of bytes taken; the ten that did not fit remain with the
    // caller.
    EXPECT_EQ(keydec_push(&dec, reinterpret_cast<const uint8_t*>(many.data()), int(many.size()), 0), KEYDEC_QUEUE);
    EXPECT_EQ(keydec_space(&dec), 0);
}

// ---- mouse reports -----------------------------------------------------------

MOUSEREPORT one_report(const std::string& bytes)
{
    KEYDECODER dec;
    keydec_init(&dec);
    keydec_push(&dec, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), 0);
    // ASSERT cannot be used in a function that returns a value, so ev is zeroed to keep the result
    // defined when a check below fails.
    KEYEVENT ev{};
    EXPECT_EQ(keydec_next(&dec, 0, &ev), 1);
    EXPECT_EQ(ev.kind, KEYEV_MOUSE);
    return ev.mouse;
}

TEST(MouseReports, SgrPressAndRelease)
{
    // The fields are button, column and row, counted from 1, and the report counts from 0. The
    // final M means press and m release, so an SGR release still names its button.
    MOUSEREPORT p = one_report("\033[<0;10;5M");
    EXPECT_EQ(p.action, MOUSE_PRESS);
    EXPECT_EQ(p.button, MOUSEBTN_LEFT);
    EXPECT_EQ(p.column, 9);
    EXPECT_EQ(p.row, 4);
    MOUSEREPORT r = one_report("\033[<0;10;5m");
    EXPECT_EQ(r.action, MOUSE_RELEASE);
    EXPECT_EQ(r.button, MOUSEBTN_LEFT);
}

TEST(MouseReports, SgrRightMiddleMotionWheelAndMods)
{
    EXPECT_EQ(one_report("\033[<2;1;1M").button, MOUSEBTN_RIGHT);
    EXPECT_EQ(one_report("\033[<1;1;1M").button, MOUSEBTN_MIDDLE);
    // 32 is the motion bit, added to the button number.
    MOUSEREPORT m = one_report("\033[<32;80;25M");
    EXPECT_EQ(m.action, MOUSE_MOTION);
    EXPECT_EQ(m.column, 79);
    EXPECT_EQ(m.row, 24);
    EXPECT_EQ(one_report("\033[<64;3;3M").action, MOUSE_WHEEL_UP);
    EXPECT_EQ(one_report("\033[<65;3;3M").action, MOUSE_WHEEL_DOWN);
    // 20 is 4 for shift plus 16 for ctrl, with button 0.
    EXPECT_EQ(one_report("\033[<20;3;3M").mods, MOUSEMOD_SHIFT | MOUSEMOD_CTRL);
}

TEST(MouseReports, X10Report)
{
    // The older form sends three single bytes, with 32 added to the button and 33 to the 0-based
    // cell.
    MOUSEREPORT p = one_report(std::string("\033[M") + char(32) + char(33 + 4) + char(33 + 2));
    EXPECT_EQ(p.action, MOUSE_PRESS);
    EXPECT_EQ(p.column, 4);
    EXPECT_EQ(p.row, 2);
    // 35 is 32 + 3, a release that does not say which button.
    MOUSEREPORT r = one_report(std::string("\033[M") + char(35) + char(33) + char(33));
    EXPECT_EQ(r.action, MOUSE_RELEASE);
}

TEST(MouseReports, SgrWithTooFewFieldsIsDropped) { EXPECT_EQ(decode_keys("\033[<0;5Mx"), (std::vector<int>{'x'})); }

}  // namespace
