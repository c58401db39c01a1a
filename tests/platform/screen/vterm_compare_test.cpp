// The terminal window against a real terminal emulator (libvterm): the same
// ANSI byte stream must leave the same characters and colours in both.
// The streams keep to what both agree on: nothing reaches the last column
// or scrolls, a clear screen is followed by a cursor position (ANSI.SYS
// homes the cursor, a VT100 does not), and so is every line insert or
// delete (a VT100 also moves the cursor to the first column). Erase in
// line is always "to the end of the line" here, whatever its parameter, so
// the streams use only that form; save and restore of the cursor are left to
// the unit tests.
#include <vterm.h>

#include <random>

#include "tests/platform/screen/screen_fixture.h"

namespace {

class Vterm {
public:
    Vterm()
    {
        vt_ = vterm_new(25, 80);
        vterm_set_utf8(vt_, 0);
        vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Vterm() { vterm_free(vt_); }
    Vterm(const Vterm&) = delete;
    Vterm& operator=(const Vterm&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int col) const
    {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        return c;
    }
    char ch(int row, int col) const
    {
        uint32_t c = cell(row, col).chars[0];
        return c == 0 ? ' ' : static_cast<char>(c);
    }
    // The cell's colours as a PC attribute; default colours are 07h.
    uint8_t attr(int row, int col) const
    {
        static const uint8_t ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        VTermScreenCell c = cell(row, col);
        int fg = 7, bg = 0;
        if (!VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_INDEXED(&c.fg)) fg = c.fg.indexed.idx;
        if (!VTERM_COLOR_IS_DEFAULT_BG(&c.bg) && VTERM_COLOR_IS_INDEXED(&c.bg)) bg = c.bg.indexed.idx;
        bool bright = c.attrs.bold || fg >= 8;
        uint8_t pc = static_cast<uint8_t>(ANSI_TO_PC[fg & 7] | (bright ? 0x08 : 0) | (ANSI_TO_PC[bg & 7] << 4));
        if (c.attrs.blink) pc |= 0x80;
        return pc;
    }
    VTermPos cursor() const
    {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

class VtermCompareTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        w = win_find(win_open(0, 0, 80, 25, 25, 0, 80));
        // Both start from an ANSI reset and a clear screen.
        both("\x1b[0m\x1b[2J\x1b[H");
    }
    void both(const std::string& bytes)
    {
        feed(w, bytes);
        vt.feed(bytes);
    }
    void expect_same(const std::string& what)
    {
        int mismatches = 0;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                uint8_t mine_ch = cell_char(w, c, r), mine_attr = cell_attr(w, c, r);
                char their_ch = vt.ch(r, c);
                uint8_t their_attr = vt.attr(r, c);
                bool same_char = mine_ch == static_cast<uint8_t>(their_ch);
                // A blank shows only its background.
                bool same_attr = mine_ch == ' ' ? (mine_attr & 0x70) == (their_attr & 0x70) : mine_attr == their_attr;
                if ((!same_char || !same_attr) && ++mismatches <= 3)
                    ADD_FAILURE() << what << ": row " << r << " col " << c << " mine '" << static_cast<char>(mine_ch)
                                  << "' " << std::hex << int(mine_attr) << " vterm '" << their_ch << "' "
                                  << int(their_attr);
            }
        EXPECT_EQ(mismatches, 0) << what;
        EXPECT_EQ(w->cur_x, vt.cursor().col) << what;
        EXPECT_EQ(w->cur_y, vt.cursor().row) << what;
    }
    WINDOW* w = nullptr;
    Vterm vt;
};

TEST_F(VtermCompareTest, AHandMadeAnsiScreen)
{
    both("\x1b[1;37;44m\x1b[2J\x1b[1;1H Velnor \x1b[0;36m main menu\x1b[K");
    both("\x1b[3;5H\x1b[1;33m[\x1b[37mM\x1b[33m]\x1b[0;32messages   \x1b[1;33m[\x1b[37mF\x1b[33m]\x1b[0;32miles");
    both("\x1b[5;5H\x1b[31;47mRed on white\x1b[0m and \x1b[5;35mblinking\x1b[0m");
    both("\x1b[7;1HLine seven\x1b[8;1HLine eight\x1b[9;1HLine nine\x1b[8;1H\x1b[L\x1b[8;3Hinserted");
    both("\x1b[20;1H\x1b[M\x1b[3;5H\x1b[2P\x1b[5;10H\x1b[3@---");
    both("\x1b[12;10Habc\x1b[2D\x1b[1Cz\x1b[2Bq\x1b[1Aw");
    both("\x1b[14;20H\x1b[44mblue\x1b[K\x1b[0m\x1b[16;1Hkeep\x1b[16;3H\x1b[0J\x1b[1;1H");
    expect_same("hand-made screen");
}

TEST_F(VtermCompareTest, RandomStreams)
{
    std::mt19937 rng(2024);
    auto r = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 60; ++i) {
            std::string s;
            char buf[64];
            switch (r(11)) {
            case 0:
                std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", 1 + r(24), 1 + r(70));
                s += buf;
                break;
            case 1:
                std::snprintf(buf, sizeof buf, "\x1b[%d;%dm", 30 + r(8), 40 + r(8));
                s += buf;
                break;
            case 2: s += r(2) ? "\x1b[1m" : "\x1b[0m"; break;
            case 3: s += "\x1b[5m"; break;
            case 4: s += r(2) ? "\x1b[0K" : "\x1b[K"; break;
            case 5:
                std::snprintf(buf, sizeof buf, "\x1b[%d%c", 1 + r(5), "@P"[r(2)]);
                s += buf;
                break;
            case 6:
                std::snprintf(buf, sizeof buf, "\x1b[%d%c\x1b[%d;%dH", 1 + r(3), "LM"[r(2)], 1 + r(24), 1 + r(70));
                s += buf;
                break;
            case 7:
                std::snprintf(buf, sizeof buf, "\x1b[%d%c", 1 + r(4), "ABCD"[r(4)]);
                s += buf;
                break;
            case 8:
                if (r(8) == 0) {
                    std::snprintf(buf, sizeof buf, "\x1b[%dJ\x1b[%d;%dH", r(2), 1 + r(24), 1 + r(70));
                    s += buf;
                }
                break;
            default: {
                // Text that cannot reach the last column from column 70 or before.
                int n = 1 + r(8);
                for (int k = 0; k < n; ++k) s += static_cast<char>('A' + r(26));
                std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", 1 + r(24), 1 + r(70));
                s += buf;
            }
            }
            both(s);
            expect_same("round " + std::to_string(round) + " step " + std::to_string(i) + " after " +
                        (s.empty() ? s : s.substr(1)));
            if (HasFailure()) return;
        }
    }
}

}  // namespace
