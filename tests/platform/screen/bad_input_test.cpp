// Hostile byte streams into the terminal window: nested Avatar repeats,
// oversized ANSI parameters and sequences, random noise. Each must end
// quickly with the cursor inside the buffer.
#include <random>

#include "tests/platform/screen/screen_fixture.h"

namespace {

class BadInputTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        w = win_find(win_open(0, 0, 80, 25, 25, 0, 80));
    }
    void expect_sane()
    {
        EXPECT_GE(w->cur_x, 0);
        EXPECT_LT(w->cur_x, w->buf_cols);
        EXPECT_GE(w->cur_y, 0);
        EXPECT_LT(w->cur_y, w->buf_rows);
        EXPECT_GE(w->esc_len, 0);
        EXPECT_LE(w->esc_len, WIN_ESC_BUF_SIZE);
    }
    WINDOW* w = nullptr;
};

// ^V^Y whose pattern is the next level's whole sequence, count 255 at every
// level: unchecked, 255^levels bytes.
std::string nested_repeat(int levels, const std::string& core)
{
    std::string s = core;
    for (int i = 0; i < levels; ++i) {
        if (s.size() > 255) break;
        std::string outer = "\x16\x19";
        outer += static_cast<char>(s.size());
        outer += s;
        outer += static_cast<char>(255);
        s = outer;
    }
    return s;
}

TEST_F(BadInputTest, DeeplyNestedAvatarRepeatEnds)
{
    std::string bytes = nested_repeat(60, "ab");
    ASSERT_GT(bytes.size(), 100u);
    feed(w, bytes);
    expect_sane();
    EXPECT_EQ(w->esc_len, 0);
    // The window still works afterwards.
    feed(w, "\x1b[1;1HOK");
    EXPECT_EQ(cell_text(w, 0, 0, 2), "OK");
}

TEST_F(BadInputTest, NestedRepeatOfShortRepeatsEnds)
{
    feed(w, nested_repeat(40, "\x19x\xff"));
    expect_sane();
    EXPECT_EQ(w->esc_len, 0);
}

// The budget of one outermost ^V^Y (16 times a 132x60 screen), and the most
// one code inside a pattern may do past its end: one fill of the buffer.
constexpr long REPEAT_WORK_MAX = 253440 + 132 * 60;

TEST_F(BadInputTest, ShortRepeatsInsideAPatternAreChargedForTheirCells)
{
    // 85 ^Y runs of 255 cells in one pattern of 255 bytes, repeated 255
    // times: 5.5 million cells at one level, far more nested.
    std::string pattern;
    while (pattern.size() + 3 <= 255) pattern += "\x19x\xff";
    std::string once = std::string("\x16\x19") + static_cast<char>(pattern.size()) + pattern + "\xff";
    feed(w, once);
    EXPECT_LE(win_last_repeat_work(), REPEAT_WORK_MAX);
    EXPECT_GT(win_last_repeat_work(), 253440 / 2) << "the expansion runs until the budget is spent";
    expect_sane();
    EXPECT_EQ(w->esc_len, 0);
    feed(w, nested_repeat(8, pattern.substr(0, 198)));
    EXPECT_LE(win_last_repeat_work(), REPEAT_WORK_MAX);
    feed(w, "\x1b[1;1HOK");
    EXPECT_EQ(cell_text(w, 0, 0, 2), "OK");
}

TEST_F(BadInputTest, FillsAndClearsInsideAPatternAreChargedForTheirCells)
{
    // A whole-window fill, a form feed and a full-screen scroll per few
    // pattern bytes.
    std::string pattern =
        std::string("\x16\x0d\x1f#\x7f\x7f", 6) + "\x0c" + std::string("\x16\x0a\x01\x01\x01\x7f\x7f", 7);
    std::string s = std::string("\x16\x19") + static_cast<char>(pattern.size()) + pattern + "\xff";
    feed(w, nested_repeat(3, s));
    EXPECT_LE(win_last_repeat_work(), REPEAT_WORK_MAX);
    expect_sane();
    EXPECT_EQ(w->esc_len, 0);
}

TEST_F(BadInputTest, PlainPatternsKeepTheirWholeExpansion)
{
    feed(w, std::string("\x16\x19\x02"
                        "ab\x64",
                        6));
    // Each byte fed, and at most each cell written once more.
    EXPECT_GE(win_last_repeat_work(), 200);
    EXPECT_LE(win_last_repeat_work(), 200 + 200);
    EXPECT_EQ(cell_text(w, 0, 0, 4), "abab");
}

TEST_F(BadInputTest, RepeatWithCutSequenceInsideEnds)
{
    // Each pattern leaves an unfinished ^V^Y behind it.
    feed(w, nested_repeat(30, "\x16\x19\xff"));
    expect_sane();
}

TEST_F(BadInputTest, AnsiParametersFarAbove255Saturate)
{
    feed(w, "\x1b[5;5H\x1b[65536A");
    expect_sane();
    EXPECT_EQ(w->cur_y, 0);
    feed(w, "\x1b[4294967297B\x1b[99999999999999999999C");
    EXPECT_EQ(w->cur_y, 24);
    EXPECT_EQ(w->cur_x, 79);
    feed(w, "\x1b[1;1H\x1b[4294967336m");
    EXPECT_EQ(w->attr, 3);  // saturates to 255, which sets nothing
    feed(w, "\x1b[70000L\x1b[70000@\x1b[70000P\x1b[70000M");
    expect_sane();
}

TEST_F(BadInputTest, OverlongSequenceIsShownNotKept)
{
    std::string s = "\x1b[";
    s += std::string(600, '1');
    s += "H";
    feed(w, s);
    expect_sane();
    EXPECT_EQ(w->esc_len, 0);
    EXPECT_EQ(cell_char(w, 0, 0), 0x1B);
    EXPECT_EQ(cell_char(w, 1, 0), '[');
    std::string semis = "\x1b[" + std::string(400, ';') + "m";
    feed(w, semis);
    expect_sane();
}

TEST_F(BadInputTest, EveryCountOfSeparatorsParses)
{
    for (int n = 0; n < 260; ++n) {
        feed(w, "\x1b[" + std::string(static_cast<size_t>(n), ';') + "1;31m");
        expect_sane();
        feed(w, "\x1b[" + std::string(static_cast<size_t>(n), ';') + "H");
        expect_sane();
    }
}

TEST_F(BadInputTest, AvatarCoordinatesOutsideTheBufferClip)
{
    feed(w, std::string("\x16\x08\x7f\x7f", 4));
    EXPECT_EQ(w->cur_x, 79);
    EXPECT_EQ(w->cur_y, 24);
    feed(w, std::string("\x16\x0d\x1f#\x7f\x7f", 6));
    EXPECT_EQ(cell_char(w, 79, 24), '#');
    feed(w, std::string("\x16\x0a\x7f\x00\x00\x7f\x7f", 7));
    feed(w, std::string("\x16\x0b\x03\x7f\x7f\x00\x00", 7));
    expect_sane();
    EXPECT_EQ(cell_char(w, 79, 24), ' ');
}

TEST_F(BadInputTest, RandomNoiseNeverBreaksTheWindow)
{
    std::mt19937 rng(12345);
    // Weighted towards the bytes that start and continue sequences.
    const uint8_t hot[] = {0x1B, '[',  ';', '0', '9', 0x16, 0x19, 0x0C, 0x0A, 0x0D,
                           0x08, 0x09, 'H', 'm', 'J', 'L',  'M',  '@',  'P'};
    for (int i = 0; i < 200000; ++i) {
        uint32_t r = rng();
        uint8_t b = (r & 1) ? hot[(r >> 8) % sizeof hot] : static_cast<uint8_t>(r >> 16);
        win_put_char(w, b);
        ASSERT_LT(w->cur_x, w->buf_cols);
        ASSERT_LT(w->cur_y, w->buf_rows);
        ASSERT_LE(w->esc_len, WIN_ESC_BUF_SIZE);
    }
    expect_sane();
}

}  // namespace

namespace {

using WindowChurnTest = ScreenTest;

// Random opens, closes, moves, raises, arrangement keys, views and output:
// the stack stays consistent and nothing writes outside its buffers.
TEST_F(WindowChurnTest, RandomOperationsKeepTheStackWhole)
{
    std::mt19937 rng(777);
    auto r = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 4000; ++step) {
        int op = r(10);
        // An id that may or may not be open.
        int some = r(3) ? r(40) : r(300) - 20;
        switch (op) {
        case 0:
        case 1: win_open(r(100) - 10, r(40) - 5, r(100) - 10, r(40) - 5, 1 + r(60), r(2) ? 0 : 0x1F, 1 + r(120)); break;
        case 2: win_close(some); break;
        case 3: win_move(some, r(100) - 10, r(40) - 5, r(100) - 10, r(40) - 5); break;
        case 4: win_raise(some); break;
        case 5: win_select(some); break;
        case 6: win_arrange_key(r(2) ? 256 + r(256) : r(128)); break;
        case 7: win_scroll_view(some, r(21) - 10, r(21) - 10); break;
        case 8: {
            char text[32];
            for (char& c : text) c = static_cast<char>(1 + r(255));
            text[31] = 0;
            win_puts(some, text);
            break;
        }
        case 9:
            if (r(50) == 0)
                win_hide_all();
            else if (r(50) == 0)
                win_close_all();
            break;
        }
        int count = 0;
        for (WINDOW* w = win_stack_top(); w; w = w->next) {
            ASSERT_LT(++count, 300);
            ASSERT_TRUE(w->next == nullptr || w->next->prev == w);
            ASSERT_GE(w->left, 0);
            ASSERT_LE(w->right, screen_columns());
            ASSERT_LE(w->left, w->right);
            ASSERT_LE(w->bottom, screen_rows());
            ASSERT_LE(w->top, w->bottom);
            ASSERT_LT(w->cur_x, w->buf_cols);
            ASSERT_LT(w->cur_y, w->buf_rows);
        }
    }
}

}  // namespace
