// The renderer on a pipe: CP437 to UTF-8, attributes to SGR, only changed
// cells redrawn, the blink toggle.
#include <fcntl.h>
#include <unistd.h>

#include "tests/platform/screen/screen_fixture.h"

namespace {

class RenderTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
        // Room for a few full frames.
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        render_attach(fds[1]);
        render_screen();
        drain();
    }
    void TearDown() override
    {
        render_end();
        close(fds[0]);
        close(fds[1]);
        video_set_blink(1);
        ScreenTest::TearDown();
    }
    std::string drain()
    {
        std::string out;
        char buf[65536];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }
    int fds[2] = {-1, -1};
};

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST_F(RenderTest, FrameCharactersBecomeUnicodeBoxDrawing)
{
    int id = win_open(10, 5, 30, 10, 5, 0x1F, 20);
    win_select(id);
    std::string out = drain();
    EXPECT_TRUE(contains(out, "\xe2\x95\x94"));  // U+2554 top-left double
    EXPECT_TRUE(contains(out, "\xe2\x95\x90"));  // U+2550 double horizontal
    EXPECT_TRUE(contains(out, "\xe2\x95\x97"));  // U+2557
    EXPECT_TRUE(contains(out, "\xe2\x95\x91"));  // U+2551 double vertical
    EXPECT_TRUE(contains(out, "\xe2\x95\xa1"));  // U+2561 title bracket
    // Frame attribute 1Fh: bright white on blue.
    EXPECT_TRUE(contains(out, "\x1b[0;97;44m"));
    // The shadow's attribute 8: dark grey on black.
    EXPECT_TRUE(contains(out, "\x1b[0;90;40m"));
    // Cursor left at the active window's cursor (row 6, column 11).
    EXPECT_EQ(out.substr(out.size() - 7), "\x1b[6;11H");
}

TEST_F(RenderTest, OnlyChangedCellsAreRedrawn)
{
    int id = win_open(0, 0, 80, 25, 25, 0, 80);
    win_select(id);
    drain();
    win_puts(id, "\x1b[12;40H\xdb");
    std::string out = drain();
    EXPECT_TRUE(contains(out, "\x1b[12;40H"));
    EXPECT_TRUE(contains(out, "\xe2\x96\x88"));  // U+2588 full block
    EXPECT_LT(out.size(), 40u);
    render_screen();
    EXPECT_EQ(drain(), "");
}

TEST_F(RenderTest, BlinkToggleChoosesBlinkOrBrightBackground)
{
    int id = win_open(0, 0, 80, 25, 25, 0, 80);
    win_puts(id, "\x1b[5;31;44mX");
    std::string blinking = drain();
    EXPECT_TRUE(contains(blinking, "\x1b[0;31;44;5mX"));
    video_set_blink(0);
    render_screen();
    std::string bright = drain();
    // The whole screen is drawn again; the cell now has a bright background.
    EXPECT_TRUE(contains(bright, "\x1b[0;31;104mX"));
    EXPECT_TRUE(contains(bright, "\x1b[2J"));
}

TEST_F(RenderTest, ControlRangeShowsAsGlyphs)
{
    int id = win_open(0, 0, 80, 25, 25, 0, 80);
    WINDOW* w = win_find(id);
    w->flags &= static_cast<uint16_t>(~WINF_EMULATE);
    win_put_char(w, 0x01);
    win_put_char(w, 0x7F);
    win_put_char(w, 0x9C);
    win_place_cursor(w);
    std::string out = drain();
    EXPECT_TRUE(contains(out, "\xe2\x98\xba"));  // U+263A
    EXPECT_TRUE(contains(out, "\xe2\x8c\x82"));  // U+2302
    EXPECT_TRUE(contains(out, "\xc2\xa3"));      // pound sign
}

int64_t fake_ms = 0;
int64_t fake_clock() { return fake_ms; }

TEST_F(RenderTest, PacedFramesGoOutOncePerIntervalAndTheRestWithTheNextFrame)
{
    fake_ms = 5000;
    render_set_clock(fake_clock);
    int id = win_open(0, 0, 80, 25, 25, 0, 80);
    WINDOW* w = win_find(id);
    drain();
    win_put_char(w, 'A');
    win_place_cursor_paced(w);
    EXPECT_EQ(drain(), "") << "a frame went out at this time already";
    fake_ms += RENDER_PACE_MS - 1;
    win_put_char(w, 'B');
    win_place_cursor_paced(w);
    EXPECT_EQ(drain(), "");
    fake_ms += 1;
    win_put_char(w, 'C');
    win_place_cursor_paced(w);
    EXPECT_TRUE(contains(drain(), "ABC"));
    win_put_char(w, 'D');
    win_place_cursor_paced(w);
    EXPECT_EQ(drain(), "");
    // What a wait draws before it blocks.
    render_pending_frame();
    EXPECT_TRUE(contains(drain(), "D"));
    render_pending_frame();
    EXPECT_EQ(drain(), "") << "nothing left out";
    render_set_clock(nullptr);
}

TEST_F(RenderTest, ClosedTerminalTurnsHeadless)
{
    int id = win_open(0, 0, 80, 25, 25, 0, 80);
    close(fds[0]);
    fds[0] = open("/dev/null", O_RDONLY);
    signal(SIGPIPE, SIG_IGN);
    render_invalidate();
    win_puts(id, "still running");
    EXPECT_EQ(render_active(), 0);
    EXPECT_EQ(screen_text(0, 0, 13), "still running");
}

}  // namespace
