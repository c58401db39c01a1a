// win_put_text against win_put_char byte by byte: the same cells, screen,
// cursor, view, colour and unfinished sequence, for a table of streams and
// window layouts, and the stop column honoured; repaints held over a run
// of writes end in the same screen.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/screen/screen_fixture.h"
#include "tests/platform/screen/window_state.h"

namespace {

struct Layout {
    const char* name;
    int left, top, right, bottom, rows, columns;
    bool covered;  // a framed window opened above the terminal window
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

const Layout LAYOUTS[] = {
    {"full screen", 0, 0, 80, 25, 25, 80, false},
    {"full screen under a panel", 0, 0, 80, 25, 25, 80, true},
    {"narrow view of a wide buffer", 10, 5, 50, 15, 30, 120, false},
    {"small window under a panel", 30, 2, 70, 12, 10, 40, true},
};

const char* const STREAMS[] = {
    "Hello, caller",
    "\x1b[1;33mYellow\x1b[0m and \x1b[44;37mwhite on blue\x1b[m plain",
    "a line long enough to run past the end of a narrow window and wrap "
    "round onto the next row of its buffer, and then some more text",
    "\x1b[10;70Hnear the right edge, then more and more text",
    "split \x1b[1;3",
    "4mcontinued sequence",
    "\x1b[;;31;mempty parameters\x1b[999m",
    "\x16\x01\x1etext\x16\x09inserted\x16\x07",
    "tab\there\bback\x1b[2Kerased\x1b[5Dleft",
    "\x1b"
    "x not a sequence \x1b[?25h unknown final",
    "\x19"
    "A\x05repeat",
    "\xb0\xb1\xb2\xdb box \xc4\xc4\xc4",
};

class PutTextTest : public ScreenTest, public ::testing::WithParamInterface<Layout> {
protected:
    WINDOW* open_layout()
    {
        const Layout& l = GetParam();
        win_close_all();
        int id = win_open(l.left, l.top, l.right, l.bottom, l.rows, 0, l.columns);
        if (l.covered) win_open(l.left + 10, l.top + 2, l.left + 25, l.top + 6, 4, 0x4F, 15);
        return win_find(id);
    }

    static WindowState state_of(WINDOW* w) { return window_state(w); }
    static void expect_same(const WindowState& a, const WindowState& b, const std::string& where)
    {
        expect_same_state(a, b, where);
    }

    // The stream fed byte by byte, stopping as win_put_text is to stop.
    static size_t put_bytes(WINDOW* w, const std::string& bytes, int stop)
    {
        size_t n = 0;
        for (; n < bytes.size() && w->cur_x < stop; ++n) win_put_char(w, static_cast<uint8_t>(bytes[n]));
        return n;
    }

    static size_t put_text(WINDOW* w, const std::string& bytes, int stop)
    {
        return win_put_text(w, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), stop);
    }
};

TEST_P(PutTextTest, SameResultAsOneByteAtATime)
{
    std::vector<WindowState> by_byte;
    WINDOW* w = open_layout();
    for (const char* s : STREAMS) {
        put_bytes(w, s, INT16_MAX);
        by_byte.push_back(state_of(w));
    }
    w = open_layout();
    for (size_t i = 0; i < std::size(STREAMS); ++i) {
        EXPECT_EQ(put_text(w, STREAMS[i], INT16_MAX), std::strlen(STREAMS[i]));
        expect_same(by_byte[i], state_of(w), STREAMS[i]);
    }
}

TEST_P(PutTextTest, StopsBeforeAByteAtTheStopColumn)
{
    const std::string text = "\x1b[1;32mgreen words \x1b[0mand plain words past the stop";
    for (int stop : {0, 5, 12, 30, 79}) {
        WINDOW* w = open_layout();
        size_t by_byte = put_bytes(w, text, stop);
        WindowState expected = state_of(w);
        w = open_layout();
        EXPECT_EQ(put_text(w, text, stop), by_byte) << "stop " << stop;
        expect_same(expected, state_of(w), "stop " + std::to_string(stop));
    }
}

TEST_P(PutTextTest, ScrollingWithLineFeedsInTheText)
{
    std::string text;
    for (int line = 0; line < 60; ++line)
        text += "\x1b[1;3" + std::to_string(line % 8) + "mline " + std::to_string(line) + "\r\n";
    WINDOW* w = open_layout();
    put_bytes(w, text, INT16_MAX);
    WindowState expected = state_of(w);
    w = open_layout();
    put_text(w, text, INT16_MAX);
    expect_same(expected, state_of(w), "scrolled");
}

TEST_P(PutTextTest, HeldRepaintsEndAsWithoutTheHold)
{
    std::string text;
    for (int line = 0; line < 40; ++line)
        text += "\x1b[1;3" + std::to_string(line % 8) + "mrow " + std::to_string(line) +
                (line % 5 == 0 ? " \x1b[K\x1b[2;60Hmoved\x1b[L" : "") + "\r\n";
    text += "\x16\x09ins\x16\x01\x1f\x0cform feed, then \x1b[1;1Htop";
    WINDOW* w = open_layout();
    put_bytes(w, text, INT16_MAX);
    WindowState expected = state_of(w);
    w = open_layout();
    win_hold_repaint(w);
    put_bytes(w, text.substr(0, text.size() / 2), INT16_MAX);
    put_text(w, text.substr(text.size() / 2), INT16_MAX);
    win_release_repaint(w);
    expect_same(expected, state_of(w), "held");
}

// The cursor, colour, sequence and view a deferred window keeps are the
// ones writing at once gives, after every piece; the cells wait for the
// settle, which leaves cells and screen as writing at once does.
TEST_P(PutTextTest, DeferredCellsSettleAsWrittenAtOnce)
{
    std::vector<std::string> pieces(std::begin(STREAMS), std::end(STREAMS));
    std::string scrolling;
    for (int line = 0; line < 200; ++line) {
        scrolling += "\x1b[1;3" + std::to_string(line % 8) + "mline " + std::to_string(line) + " \x1b[0;44mblue";
        if (line % 37 == 0) scrolling += "\x1b[3;10Hup here\x1b[K\x1b[2L";
        if (line % 53 == 0) scrolling += "\x16\x09ins\x16\x01\x1e\x1b[2@";
        scrolling += "\r\n";
    }
    pieces.push_back(scrolling);
    pieces.push_back("\x0c\x1b[12;5Hafter a form feed \x1b[1;3");
    pieces.push_back("2mgreen\x1b[2J\x1b[20;1Hcleared\r\n\r\n");
    pieces.push_back(scrolling.substr(0, scrolling.size() / 3));

    std::vector<WindowState> at_once;
    WINDOW* w = open_layout();
    for (const std::string& piece : pieces) {
        put_text(w, piece, INT16_MAX);
        at_once.push_back(state_of(w));
    }
    w = open_layout();
    WindowState before = state_of(w);
    win_defer_cells(w);
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Half through win_put_char, half through win_put_text.
        const std::string& piece = pieces[i];
        put_bytes(w, piece.substr(0, piece.size() / 2), INT16_MAX);
        put_text(w, piece.substr(piece.size() / 2), INT16_MAX);
        WindowState now = state_of(w);
        EXPECT_EQ(now.cells, before.cells) << "piece " << i;
        now.cells = at_once[i].cells;
        now.screen = at_once[i].screen;
        expect_same(at_once[i], now, "piece " + std::to_string(i) + " deferred");
    }
    win_settle_cells(w);
    expect_same(at_once.back(), state_of(w), "settled");
}

// More text than the deferral keeps, none of it scrolling the buffer (so
// no replay can start late), and a window whose top rows never scroll.
TEST_P(PutTextTest, DeferredCellsOfLongTextWithoutScrolling)
{
    std::string text;
    for (int n = 0; n < 9000; ++n)
        text += "\x1b[" + std::to_string(n % 9 + 1) + ";" + std::to_string(n % 31 + 1) + "H\x1b[1;3" +
                std::to_string(n % 8) + "m" + std::to_string(n);
    WINDOW* w = open_layout();
    put_text(w, text, INT16_MAX);
    WindowState expected = state_of(w);
    w = open_layout();
    win_defer_cells(w);
    put_text(w, text, INT16_MAX);
    win_settle_cells(w);
    expect_same(expected, state_of(w), "long text");

    std::string lines;
    for (int line = 0; line < 100; ++line) lines += "kept rows " + std::to_string(line) + "\r\n";
    w = open_layout();
    w->keep_rows = 2;
    put_text(w, lines, INT16_MAX);
    expected = state_of(w);
    w = open_layout();
    w->keep_rows = 2;
    win_defer_cells(w);
    put_text(w, lines, INT16_MAX);
    win_settle_cells(w);
    expect_same(expected, state_of(w), "kept rows");
}

// Avatar repeats whose work runs past the repeat budget: a deferred window
// charges the same work as one written at once, so the expansion is cut at
// the same byte and the settled cells match.
TEST_P(PutTextTest, DeferredCellsCutAvatarRepeatsWhereWritingAtOnceDoes)
{
    std::string text;
    for (int n = 0; n < 6; ++n) {
        text += std::string("\x16\x19\x05"
                            "abc\x0c") +
                char(n % 3 + 1) + "\xff";                       // clears
        text += std::string("\x16\x19\x04row\n") + "\xff";      // scrolls
        text += std::string("\x16\x19\x06\x1b[2@xy") + "\xff";  // inserts
        text += "after " + std::to_string(n) + "\r\n";
    }
    WINDOW* w = open_layout();
    put_bytes(w, text, INT16_MAX);
    WindowState expected = state_of(w);
    w = open_layout();
    win_defer_cells(w);
    put_text(w, text, INT16_MAX);
    win_settle_cells(w);
    expect_same(expected, state_of(w), "repeats");
}

INSTANTIATE_TEST_SUITE_P(Layouts, PutTextTest, ::testing::ValuesIn(LAYOUTS), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (c == ' ' || c == ',') c = '_';
    return n;
});

}  // namespace
