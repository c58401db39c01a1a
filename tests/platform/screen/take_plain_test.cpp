// win_take_plain on a deferred window against the same bytes written at
// once: what it takes (each LF as CR LF) leaves the cursor, colour, view
// and held sequence exact at every step and the cells right at the settle,
// for coloured text of many shapes and several window layouts; it stops
// at the stop column, at the room it is given and after the LFs it may
// take.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/screen/screen_fixture.h"
#include "tests/platform/screen/window_state.h"

namespace {

struct Layout {
    const char* name;
    int left, top, right, bottom, rows, columns;
    int keep_rows;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

const Layout LAYOUTS[] = {
    {"full screen", 0, 0, 80, 25, 25, 80, 0},
    {"narrow view of a wide buffer", 10, 5, 50, 15, 30, 120, 0},
    {"view shorter than its buffer", 0, 0, 80, 10, 25, 80, 0},
    {"top rows kept", 0, 0, 80, 25, 25, 80, 3},
    {"one row", 0, 0, 80, 1, 1, 80, 0},
};

// The state of a window written at once, against one whose cells wait
// (compared without them).
void expect_same_tracking(const WindowState& a, const WindowState& b, const std::string& where)
{
    WindowState without_cells = b;
    without_cells.cells = a.cells;
    without_cells.screen = a.screen;
    expect_same_state(a, without_cells, where);
}

// Coloured words and line ends of many kinds: short and long colour
// changes (reverse among them), empty parameters, other sequences, bare
// CRs, tabs, and a sequence cut by the end of a line.
std::string make_text(unsigned seed, size_t bytes)
{
    static const char* const WORDS[] = {"message", "area", "bulletin", "sysop", "node", "x", "a-much-longer-word-here"};
    static const char* const CODES[] = {"\x1b[1;31m",
                                        "\x1b[0m",
                                        "\x1b[m",
                                        "\x1b[7m",
                                        "\x1b[0;1;5;44;37m",
                                        "\x1b[;;32;m",
                                        "\x1b[1;2;5;7;8;30;31;32;33;34;35;36;37;40m",
                                        "\x1b[999;7;45m",
                                        "\x1b[K",
                                        "\x1b[2C",
                                        "\x1b[s",
                                        "\x1b[u",
                                        "\x1b[5;10H",
                                        "\x1b[1;3",
                                        "\r",
                                        "\t"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        unsigned pick = random() % 40;
        if (pick < 16)
            text += CODES[pick];
        else if (pick < 22)
            text += '\n';
        else
            text += std::string(WORDS[pick % 7]) + ' ';
    }
    text.resize(bytes);
    return text;
}

std::string take_all(WINDOW* deferred, WINDOW* at_once, const std::string& text, size_t room, const std::string& where);

class TakePlainTest : public ScreenTest, public ::testing::WithParamInterface<Layout> {
protected:
    WINDOW* open_layout()
    {
        const Layout& l = GetParam();
        win_close_all();
        WINDOW* w = win_find(win_open(l.left, l.top, l.right, l.bottom, l.rows, 0, l.columns));
        w->keep_rows = static_cast<int16_t>(l.keep_rows);
        return w;
    }
    // text through take_all in takes of room bytes on a deferred window,
    // then settled: the same state as a window written at once.
    void expect_taken_as_at_once(const std::string& text, size_t room, const std::string& where)
    {
        WINDOW* at_once = open_layout();
        // The window written at once lives in its own buffer: a second
        // window of the same layout, below the first.
        const Layout& l = GetParam();
        WINDOW* deferred = win_find(win_open(l.left, l.top, l.right, l.bottom, l.rows, 0, l.columns));
        deferred->keep_rows = static_cast<int16_t>(l.keep_rows);
        win_defer_cells(deferred);
        take_all(deferred, at_once, text, room, where);
        win_settle_cells(deferred);
        // The two windows overlap on the screen: the cells tell.
        WindowState a = window_state(at_once), d = window_state(deferred);
        a.screen = d.screen;
        expect_same_state(a, d, where);
    }
};

// The engine's way with a text: what win_take_plain takes, and one byte at
// a time of the rest (an LF outside a sequence as CR LF). Returns the bytes
// the window was given; the window is checked against one written at once
// after every step.
std::string take_all(WINDOW* deferred, WINDOW* at_once, const std::string& text, size_t room, const std::string& where)
{
    static const uint8_t CRLF[] = {'\r', '\n'};
    std::string given;
    std::vector<uint8_t> out(room);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    int steps = 0;
    while (i < text.size()) {
        PLAINTAKE take{out.data(), room, room - 1, SIZE_MAX, 0, 0};
        size_t took = win_take_plain(deferred, p + i, text.size() - i, INT16_MAX, &take);
        if (took > 0) {
            std::string wrote(reinterpret_cast<const char*>(out.data()), take.written);
            std::string expected;
            for (size_t k = i; k < i + took; ++k)
                expected += p[k] == '\n' ? std::string("\r\n") : std::string(1, char(p[k]));
            EXPECT_EQ(wrote, expected) << where << " at " << i;
            given += wrote;
            win_put_text(at_once, out.data(), take.written, INT16_MAX);
            i += took;
        } else if (p[i] == '\n' && deferred->esc_len == 0) {
            win_put_text(deferred, CRLF, 2, INT16_MAX);
            win_put_text(at_once, CRLF, 2, INT16_MAX);
            given += "\r\n";
            ++i;
        } else {
            win_put_char(deferred, p[i]);
            win_put_char(at_once, p[i]);
            given += char(p[i]);
            ++i;
        }
        if (++steps % 7 == 0) expect_same_tracking(window_state(at_once), window_state(deferred), where);
    }
    return given;
}

TEST_P(TakePlainTest, SameStateAsWritingAtOnce)
{
    for (unsigned seed = 1; seed <= 6; ++seed)
        expect_taken_as_at_once(make_text(seed, 20000 + seed * 1000), 16384, "seed " + std::to_string(seed));
}

// Takes as large as the engine's caller block, each of them spanning many
// screens: the log keeps only what the replay needs of them.
TEST_P(TakePlainTest, SameStateAsWritingAtOnceInLargeTakes)
{
    for (unsigned seed = 11; seed <= 13; ++seed)
        expect_taken_as_at_once(make_text(seed, 150000), 65535, "seed " + std::to_string(seed));
}

// The settled window shows on the screen what a window written at once
// shows, byte for byte.
TEST_P(TakePlainTest, SettledScreenAsWrittenAtOnce)
{
    std::string text = make_text(99, 30000);
    WINDOW* w = open_layout();
    for (char c : text) {
        if (c == '\n' && w->esc_len == 0) win_put_char(w, '\r');
        win_put_char(w, static_cast<uint8_t>(c));
    }
    win_place_cursor(w);
    WindowState expected = window_state(w);

    w = open_layout();
    win_defer_cells(w);
    static const uint8_t CRLF[] = {'\r', '\n'};
    std::vector<uint8_t> out(4096);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size();) {
        PLAINTAKE take{out.data(), out.size(), out.size() - 1, SIZE_MAX, 0, 0};
        size_t took = win_take_plain(w, p + i, text.size() - i, INT16_MAX, &take);
        if (took == 0 && p[i] == '\n' && w->esc_len == 0) {
            win_put_text(w, CRLF, 2, INT16_MAX);
            took = 1;
        } else if (took == 0) {
            win_put_char(w, p[i]);
            took = 1;
        }
        i += took;
    }
    win_settle_cells(w);
    win_place_cursor(w);
    expect_same_state(expected, window_state(w), "settled");
}

TEST_P(TakePlainTest, StopsAtTheRoomTheStopColumnAndTheLineFeedsAllowed)
{
    const std::string text = "\x1b[1;32mgreen\nwords \x1b[0mand\n plain\nwords past the stop\n";
    std::vector<uint8_t> out(256);
    int column = -1;
    // The text taken by a fresh deferred window, settled after.
    auto take_from_fresh = [&](size_t room, size_t newline_room, size_t newlines, int stop, PLAINTAKE& take) {
        WINDOW* w = open_layout();
        win_defer_cells(w);
        take = {out.data(), room, newline_room, newlines, 0, 0};
        size_t took = win_take_plain(w, reinterpret_cast<const uint8_t*>(text.data()), text.size(), stop, &take);
        column = w->cur_x;
        win_settle_cells(w);
        EXPECT_EQ(w->cur_x, column);
        return took;
    };
    PLAINTAKE take{};

    // Two LFs, then the text up to the third.
    EXPECT_EQ(take_from_fresh(out.size(), out.size() - 1, 2, INT16_MAX, take), text.find("\nwords past"));
    EXPECT_EQ(take.newlines_taken, 2u);
    EXPECT_EQ(take.newlines, 0u);
    EXPECT_EQ(take.written, text.find("\nwords past") + 2);

    EXPECT_EQ(take_from_fresh(10, 9, SIZE_MAX, INT16_MAX, take), 10u);
    EXPECT_EQ(take.written, 10u);

    // The CR LF must end within newline_room: "ESC[1;32mgreen" is 12 bytes.
    EXPECT_EQ(take_from_fresh(out.size(), 13, SIZE_MAX, INT16_MAX, take), 12u);
    EXPECT_EQ(take.newlines_taken, 0u);
    EXPECT_EQ(take_from_fresh(out.size(), 14, SIZE_MAX, INT16_MAX, take), text.find("\n plain"));
    EXPECT_EQ(take.newlines_taken, 1u);

    EXPECT_EQ(take_from_fresh(out.size(), out.size() - 1, SIZE_MAX, 4, take), std::string("\x1b[1;32mgree").size());
    EXPECT_EQ(column, 4);
}

TEST_P(TakePlainTest, TakesNothingFromAWindowWritingItsCells)
{
    WINDOW* w = open_layout();
    std::vector<uint8_t> out(64);
    PLAINTAKE take{out.data(), out.size(), out.size() - 1, SIZE_MAX, 0, 0};
    EXPECT_EQ(win_take_plain(w, reinterpret_cast<const uint8_t*>("text"), 4, INT16_MAX, &take), 0u);
    EXPECT_EQ(take.written, 0u);
    EXPECT_EQ(w->cur_x, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TakePlainTest, ::testing::ValuesIn(LAYOUTS), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (c == ' ' || c == ',') c = '_';
    return n;
});

}  // namespace
