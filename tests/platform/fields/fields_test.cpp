// The field editors on a local console: keys from the local keyboard, the
// form in the terminal window's cells.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/fields/fields.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/bios_keys.h"
#include "platform/input/wait_event.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "tests/support/platform_records.h"
#include "tests/support/wiring.h"

namespace {

// Counts the waits of the idle loop; TearDown expects 0, which shows that the stuffed keys were
// enough.
int polls = 0;

// Nothing arrives while the editor waits; should a test run out of keys, a
// stuffed Enter ends the field instead of waiting for ever.
int idle_poll(pollfd*, nfds_t, int)
{
    if (++polls % 1000 == 0) bios_stuff_key(BIOS_KEY_ENTER);
    return 0;
}

// Stands in for the session's colour setter: n is an index into the configured table, not an
// attribute.
void set_colour(int n) { set_attr(run_config().colors[n]); }

// The idle loop's poll() in force.
int (*current_poll)(pollfd*, nfds_t, int) = nullptr;

// Replaces only poll() in the system's wait host and notes which one is in force, because
// TearDown's check makes sense for idle_poll alone.
void use_poll(int (*poll)(pollfd*, nfds_t, int))
{
    WAITHOST host = WAITHOST_SYSTEM;
    host.poll = poll;
    install_wait_host(host);
    current_poll = poll;
}

// Gives each test a local 80 by 25 console without a real screen. Keys go in through the BIOS key
// buffer, the editor draws through the output engine into the window, and the tests read the
// window's cells back.
class FieldsTest : public ::testing::Test {
protected:
    PLATFORMRECORDS state;
    WINDOW* term = nullptr;

    void SetUp() override
    {
        unwire_platform();
        state.install();
        state.session.mode = MODE_LOCAL;
        set_session_emulation(state.session, TERM_ANSI);
        state.runopts.term_rows = 25;
        state.session.event_time = -1;
        state.config.colors[COLOR_EDITOR_TEXT] = 0x0B;
        state.config.colors[COLOR_EDITOR_DATA] = 0x0E;
        state.config.colors[COLOR_EDITOR_HIGHLIGHT] = 0x70;
        use_poll(idle_poll);
        polls = 0;
        // With no descriptor attached (-1), the keys come from what the tests stuff; the flush
        // drops those an earlier test left behind.
        bios_keyboard_attach(-1);
        bios_flush_keys();
        render_set_headless(1);
        win_init_screen(0);
        int id = win_open(0, 0, 80, 25, 25, 0, 80);
        console_windows[0] = static_cast<int16_t>(id);
        win_select(id);
        term = win_find(id);
        // The output engine writes into the windows; colours come from the
        // configuration's table as the session would set them.
        CONSOLELINK console = CONSOLELINK_ABSENT;
        console.write_local_text = win_write;
        install_console_link(console);
        SESSIONLINK session = SESSIONLINK_ABSENT;
        session.set_color = set_colour;
        install_session_link(session);
        // The output state, the pushed key and the type-ahead are globals that outlive a test, so
        // a leftover key would otherwise reach the next field.
        out_state = OUTSTATE{};
        pushed_key = 0;
        type_ahead[0] = 0;
    }
    void TearDown() override
    {
        // Every key a test needs was there when it was read.
        if (current_poll == idle_poll) {
            EXPECT_EQ(polls, 0);
        }
        win_close_all();
        unwire_platform();
        state.uninstall();
    }

    static void keys(std::initializer_list<uint16_t> list)
    {
        for (uint16_t k : list) ASSERT_TRUE(bios_stuff_key(k));
    }
    static void type(const char* text)
    {
        // The cast keeps a character above 127 from being sign-extended into a 16-bit key code.
        for (const char* p = text; *p; ++p) ASSERT_TRUE(bios_stuff_key(static_cast<uint8_t>(*p)));
    }
    // A cell is two bytes, the character and then its attribute. Row and column count from 0 here
    // but from 1 in at(), so at(10, 3) is read back as row_text(2, 9, ...).
    std::string row_text(int row, int column, int count)
    {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(term->cells[(row * term->buf_cols + column + i) * 2]);
        return s;
    }
    uint8_t row_attr(int row, int column) { return term->cells[(row * term->buf_cols + column) * 2 + 1]; }
    static void at(int column, int row) { goto_xy(static_cast<unsigned>(column), static_cast<unsigned>(row)); }
};

TEST_F(FieldsTest, TypedKeyPushedBackReplacesTheOldValue)
{
    char buf[21] = "old value";
    at(10, 3);
    // The pushed key is read before the keyboard. As a printable first key it clears the old
    // value, so 'n' and then "ew" leave three letters.
    pushed_key = 'n';
    type("ew");
    keys({BIOS_KEY_ENTER});
    // The result counts the terminator: three letters give 4.
    EXPECT_EQ(edit_field(nullptr, sizeof buf, buf, 30), 4);
    EXPECT_STREQ(buf, "NEW");  // size >= 0: upper-cased
    EXPECT_EQ(row_text(2, 9, 12), "NEW         ");
    EXPECT_EQ(row_attr(2, 9), 0x0E);
    // A line feed followed the field.
    EXPECT_EQ(win_where_y(console_windows[0]), 4);
}

TEST_F(FieldsTest, CursorKeyPushedBackKeepsTheOldValue)
{
    char buf[21] = "old";
    at(1, 1);
    // A cursor key pushed back edits the old text instead: Right steps past the 'o', and 'x' is
    // inserted there.
    pushed_key = BIOS_KEY_RIGHT;
    keys({'x', BIOS_KEY_ENTER});
    edit_field(nullptr, -static_cast<int>(sizeof buf), buf, 21);
    EXPECT_STREQ(buf, "oxld");  // size < 0: no upper-casing
    // The cursor is back at the field's first column and no line feed followed, unlike the
    // upper-cased field above.
    EXPECT_EQ(win_where_x(console_windows[0]), 1);
    EXPECT_EQ(win_where_y(console_windows[0]), 1);
}

TEST_F(FieldsTest, DownEndsTheFieldAndIsReadNext)
{
    char buf[10] = "abc";
    at(1, 1);
    // Without a pushed key the old text also stays, and typing inserts at its start.
    keys({'z', BIOS_KEY_DOWN});
    edit_field(nullptr, -10, buf, 10);
    EXPECT_STREQ(buf, "zabc");
    // The key that ended the field is left here for the next reader, so a form can act on it.
    EXPECT_EQ(pushed_key, BIOS_KEY_DOWN);
}

TEST_F(FieldsTest, HeapTextGrowsAndIsFreedWhenEmpty)
{
    char* text = nullptr;
    at(1, 1);
    type("Hello, sysop");
    keys({BIOS_KEY_ENTER});
    // Twelve characters and the terminator make 13. The editor allocates the text, since the
    // pointer came in null.
    EXPECT_EQ(edit_string(&text, -1, nullptr), 13);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Hello, sysop");
    at(1, 2);
    // Ctrl-Home empties the whole field even though the cursor stands at its start. The number
    // tests below rely on this to clear the old value.
    keys({BIOS_KEY_CTRL_HOME, BIOS_KEY_ENTER});
    EXPECT_EQ(edit_string(&text, -1, nullptr), 0);
    EXPECT_EQ(text, nullptr);
}

TEST_F(FieldsTest, FixedBufferIgnoresKeysThatDoNotFit)
{
    char buf[4] = "";
    at(1, 1);
    // Four bytes hold three characters and the terminator, so d, e and f are dropped. The later
    // 'z' at the start is dropped too and does not push the 'c' out.
    type("abcdef");
    keys({BIOS_KEY_HOME, 'z', BIOS_KEY_ENTER});
    edit_field(nullptr, -4, buf, 20);
    EXPECT_STREQ(buf, "abc");
}

TEST_F(FieldsTest, EditingKeys)
{
    char buf[40] = "one two three";
    at(1, 1);
    // Typing inserts until Ins switches to overtyping: 'T' goes in where Del removed the 't',
    // while 'T', 'W' later replace "tw" in place.
    keys({BIOS_KEY_END, BIOS_KEY_CTRL_LEFT, BIOS_KEY_DEL, 'T',         // one two Three
          BIOS_KEY_HOME, BIOS_KEY_CTRL_RIGHT, BIOS_KEY_INS, 'T', 'W',  // one TWo Three
          BIOS_KEY_END, BIOS_KEY_BACKSPACE, BIOS_KEY_BACKSPACE, BIOS_KEY_ENTER});
    edit_field(nullptr, -40, buf, 40);
    EXPECT_STREQ(buf, "one TWo Thr");
    EXPECT_EQ(row_text(0, 0, 14), "one TWo Thr   ");
    at(1, 2);
    // Ctrl-End cuts from the cursor, here the start of the second word, so the space before it
    // remains.
    keys({BIOS_KEY_HOME, BIOS_KEY_CTRL_RIGHT, BIOS_KEY_CTRL_END, BIOS_KEY_ENTER});
    edit_field(nullptr, -40, buf, 40);
    EXPECT_STREQ(buf, "one ");
}

TEST_F(FieldsTest, LongTextScrollsSidewaysInANarrowField)
{
    char buf[30] = "abcdefghijklmnopqrst";
    at(1, 5);
    keys({BIOS_KEY_END, '!'});
    // When the editor waits for the next key, look at the field: cursor 21
    // in a field 10 wide, so the view starts at 11.
    static WINDOW* seen_window;
    // Static, like the window pointer, because a lambda used as a plain function pointer cannot
    // capture locals.
    static std::string seen;
    seen_window = term;
    use_poll([](pollfd*, nfds_t, int) {
        seen.clear();
        for (int i = 0; i < 11; ++i) seen += static_cast<char>(seen_window->cells[(4 * 80 + i) * 2]);
        bios_stuff_key(BIOS_KEY_ENTER);
        return 0;
    });
    // A width of 11 shows 10 characters. The 21 characters from index 11 on are "lmnopqrst!", and
    // the cursor stands on the blank after them.
    edit_field(nullptr, -30, buf, 11);
    EXPECT_EQ(seen, "lmnopqrst! ");
    use_poll(idle_poll);
    EXPECT_STREQ(buf, "abcdefghijklmnopqrst!");
    // At the end the field is shown again from its start.
    EXPECT_EQ(row_text(4, 0, 10), "abcdefghij");
    at(1, 6);
    // End and Left put the cursor on the '!', so Ctrl-End removes just that character.
    keys({BIOS_KEY_END, BIOS_KEY_LEFT, BIOS_KEY_CTRL_END, BIOS_KEY_ENTER});
    edit_field(nullptr, -30, buf, 11);
    EXPECT_STREQ(buf, "abcdefghijklmnopqrst");
}

TEST_F(FieldsTest, IntKeepsTheOldValueOnEmptyEntry)
{
    int16_t value = 50;
    at(1, 1);
    keys({BIOS_KEY_CTRL_HOME, BIOS_KEY_ENTER});
    edit_int(&value, 1, 100);
    EXPECT_EQ(value, 50);
    // The kept value is drawn again, so the screen does not stay empty while 50 is stored.
    EXPECT_EQ(row_text(0, 0, 5), "50   ");
    at(1, 2);
    keys({BIOS_KEY_CTRL_HOME, '7', '7', BIOS_KEY_ENTER});
    edit_int(&value, 1, 100);
    EXPECT_EQ(value, 77);
    at(1, 3);
    // 101 is above the maximum of 100, so the entry is dropped and 77 stays; it is not cut to 100.
    keys({BIOS_KEY_CTRL_HOME, '1', '0', '1', BIOS_KEY_ENTER});
    edit_int(&value, 1, 100);
    EXPECT_EQ(value, 77);
}

TEST_F(FieldsTest, IntStoresAByteOrAWordByItsRange)
{
    uint8_t bytes[2] = {0xAA, 0xBB};
    at(1, 1);
    keys({BIOS_KEY_CTRL_HOME, '2', '0', '0', BIOS_KEY_ENTER});
    // The range decides the width of the store. Up to 255 one byte is written, and the 0xBB beside
    // it must survive.
    edit_int(bytes, 0, 255);
    EXPECT_EQ(bytes[0], 200);
    EXPECT_EQ(bytes[1], 0xBB);
    at(1, 2);
    // A maximum of 300 needs a word: 290 is 0x0122, stored as 0x22 and then 0x01.
    keys({BIOS_KEY_CTRL_HOME, '2', '9', '0', BIOS_KEY_ENTER});
    edit_int(bytes, 0, 300);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 290);
    int16_t negative = 0;
    at(1, 3);
    keys({BIOS_KEY_CTRL_HOME, '-', '5', BIOS_KEY_ENTER});
    // A negative minimum also selects a word, though -10 to 10 would fit a byte. Writing only the
    // low byte of -5 over 0 would read back as 251.
    edit_int(&negative, -10, 10);
    EXPECT_EQ(negative, -5);
}

TEST_F(FieldsTest, UintEmptyEntryStoresTheMinimum)
{
    uint16_t value = 40;
    at(1, 1);
    keys({BIOS_KEY_CTRL_HOME, BIOS_KEY_ENTER});
    // Unlike edit_int, an empty entry does not keep the old 40 but gives the minimum.
    edit_uint(&value, 1, 1000);
    EXPECT_EQ(value, 1);
    uint8_t small = 9;
    at(1, 2);
    // 256 is above the maximum, and here the old value does stay.
    keys({BIOS_KEY_CTRL_HOME, '2', '5', '6', BIOS_KEY_ENTER});
    edit_uint(&small, 0, 255);
    EXPECT_EQ(small, 9);
}

TEST_F(FieldsTest, BaudAbove115200Stores115200)
{
    uint32_t rate = 2400;
    at(1, 1);
    // Too high a rate is lowered to the limit rather than refused, and the field shows the stored
    // figure.
    keys({BIOS_KEY_CTRL_HOME, '9', '9', '9', '9', '9', '9', BIOS_KEY_ENTER});
    edit_baud(&rate);
    EXPECT_EQ(rate, 115200u);
    EXPECT_EQ(row_text(0, 0, 7), "115200 ");
    at(1, 2);
    keys({BIOS_KEY_CTRL_HOME, BIOS_KEY_ENTER});
    edit_baud(&rate);
    EXPECT_EQ(rate, 115200u);
}

TEST_F(FieldsTest, UlongAndFloat)
{
    uint32_t v = 5;
    at(1, 1);
    // This value is above 2147483647, so it would not survive a signed 32-bit conversion.
    keys({BIOS_KEY_CTRL_HOME, '4', '0', '0', '0', '0', '0', '0', '0', '0', '0', BIOS_KEY_ENTER});
    edit_ulong(&v, 0, 4000000000u);
    EXPECT_EQ(v, 4000000000u);
    at(1, 2);
    // Text that is no number ends as the minimum, 7, whereas edit_float below keeps its old value.
    keys({BIOS_KEY_CTRL_HOME, 'x', BIOS_KEY_ENTER});
    edit_ulong(&v, 7, 9);
    EXPECT_EQ(v, 7u);
    float f = 1.5f;
    at(1, 3);
    keys({BIOS_KEY_CTRL_HOME, '2', '.', '2', '5', BIOS_KEY_ENTER});
    edit_float(&f);
    EXPECT_FLOAT_EQ(f, 2.25f);
    at(1, 4);
    keys({BIOS_KEY_CTRL_HOME, 'x', BIOS_KEY_ENTER});
    edit_float(&f);
    EXPECT_FLOAT_EQ(f, 2.25f);
}

TEST_F(FieldsTest, ConfirmWaitsForYesOrNo)
{
    keys({'a', BIOS_KEY_ENTER, 'y'});
    // Keys waiting before the question are dropped: only what comes after
    // counts, so stuff the answers from the idle loop.
    bios_flush_keys();
    static int step;
    step = 0;
    use_poll([](pollfd*, nfds_t, int) {
        // One key arrives per wait: 'q' and 'x' leave the question open, and 'y' answers it with
        // 1.
        const uint16_t answers[] = {'q', 'x', 'y'};
        if (step < 3) bios_stuff_key(answers[step++]);
        return 0;
    });
    EXPECT_EQ(confirm_at_bottom("Save?"), 1);
    // The question line is cleared afterwards.
    EXPECT_EQ(row_text(23, 0, 5), "     ");
}

TEST_F(FieldsTest, ConfirmSaysNoWhenTheCallEnds)
{
    // No key is stuffed and TearDown allows no waiting, so the answer has to come from the ended
    // call alone.
    state.session.logged_off = 1;
    EXPECT_EQ(confirm_at_bottom("Save?"), 0);
}

TEST_F(FieldsTest, LabelsAndYesNo)
{
    at(1, 1);
    // The label up to its colon takes the text colour, 0x0B, and the value after it the data
    // colour, 0x0E.
    print_label("Port rate: %d", 2400);
    EXPECT_EQ(row_text(0, 0, 15), "Port rate: 2400");
    EXPECT_EQ(row_attr(0, 9), 0x0B);   // ':'
    EXPECT_EQ(row_attr(0, 11), 0x0E);  // '2'
    at(1, 2);
    print_yes_no(0);
    EXPECT_EQ(row_text(1, 0, 3), "No ");
    EXPECT_EQ(win_where_y(console_windows[0]), 3);
}

TEST_F(FieldsTest, HighlightToggleKeepsTheCursor)
{
    at(5, 2);
    set_attr(0x0E);
    out_printf("value");
    at(5, 2);
    // Recolours five cells from the cursor and puts the cursor back, which is why the second call
    // hits the same cells and restores 0x0E.
    toggle_field_highlight(5);
    EXPECT_EQ(row_attr(1, 4), 0x70);
    EXPECT_EQ(row_text(1, 4, 5), "value");
    EXPECT_EQ(win_where_x(console_windows[0]), 5);
    toggle_field_highlight(5);
    EXPECT_EQ(row_attr(1, 4), 0x0E);
}

TEST_F(FieldsTest, CursorColumnHelpers)
{
    at(10, 1);
    EXPECT_EQ(cursor_col_plus(3), 13);
    pad_to_column(20);
    EXPECT_EQ(win_where_x(console_windows[0]), 20);
}

}  // namespace
