// The built-in local screens drawn into console windows and through the
// terminal, and the version line, under the node program's wiring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apps/vlnr/wiring.h"
#include "platform/screen/render.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "session/localscreens/local_screens.h"
#include "store/records/runstate.h"

namespace {

// Cuts the text at each line feed and keeps what follows the last one, even when it is empty:
// "a\nb" gives two lines, "a\n" gives "a" and "". The line counts below therefore also show
// whether a template ends with a line feed.
std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = s.find('\n', start);
        lines.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

class LocalScreensTest : public ::testing::Test {
protected:
    // The run state lives in the fixture and is installed by its address, so TearDown has to put
    // the previous one back before the fixture goes.
    RUNSTATE state{};
    RUNSTATE* previous = nullptr;
    int term = -1;

    void SetUp() override
    {
        init_run_state(state);
        previous = set_run_state(&state);
        wire_node_program();
        state.session.mode = MODE_LOCAL;
        set_session_emulation(state.session, TERM_ANSI);
        render_set_headless(1);
        win_init_screen(0);
        term = win_open(0, 0, 80, 25, 25, 0, 80);
        // What the tests draw for the caller, with -1 as the window, ends up in this window, where
        // cells() and attr() can read it back.
        console_windows[0] = static_cast<int16_t>(term);
        out_state = OUTSTATE{};
    }
    void TearDown() override
    {
        win_close_all();
        set_run_state(previous);
    }
    // A cell takes two bytes, the character and then its attribute, and rows are buf_cols cells
    // apart. In an 80-column buffer row 1, column 35 has its character at byte (80 + 35) * 2 = 230
    // and its attribute at 231. The id must be that of an open window.
    static std::string cells(int id, int row, int column, int count)
    {
        WINDOW* w = win_find(id);
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(w->cells[(row * w->buf_cols + column + i) * 2]);
        return s;
    }
    static uint8_t attr(int id, int row, int column)
    {
        WINDOW* w = win_find(id);
        return w->cells[(row * w->buf_cols + column) * 2 + 1];
    }
};

TEST_F(LocalScreensTest, TemplateShapes)
{
    std::vector<std::string> help = split(local_screen_template(SCREEN_KEY_HELP));
    ASSERT_EQ(help.size(), 11u);
    for (const std::string& l : help) {
        EXPECT_EQ(l.size(), 39u);
        EXPECT_EQ(l[15], '\xb3');
        EXPECT_EQ(l[30], '\xb3');
        EXPECT_EQ(l[38], '\xb3');
    }
    EXPECT_EQ(help[0], "  F1-User Edit \xb3S-F4-I lock   \xb3hotkeys\xb3");

    std::string wfc = local_screen_template(SCREEN_WFC_FRAME);
    ASSERT_EQ(wfc.size(), 25u * 60u);
    EXPECT_EQ(wfc.find('\n'), std::string::npos);
    // Without line feeds row r runs from r * 60 to r * 60 + 59. Rows 0 and 24 hold the corners and
    // are checked apart; in rows 4, 12, 16 and 18 a rule meets the border.
    for (int r = 1; r < 24; ++r) {
        EXPECT_EQ(wfc[r * 60], r == 4 || r == 12 ? '\xc7' : r == 16 || r == 18 ? '\xcc' : '\xba') << r;
        EXPECT_EQ(wfc[r * 60 + 59], r == 4 || r == 12 ? '\xb6' : r == 16 || r == 18 ? '\xb9' : '\xba') << r;
    }
    EXPECT_EQ(wfc.substr(0, 4), "\xc9\xcd\xcd\xb5");
    EXPECT_EQ(wfc[30], '\xc6');
    EXPECT_EQ(wfc.substr(60 + 30, 14), "DL's Today   :");
    EXPECT_EQ(wfc.substr(3 * 60 + 30, 23), "Used Today   :    /   %");
    EXPECT_EQ(wfc[12 * 60 + 30], '\xc2');
    EXPECT_EQ(wfc[13 * 60 + 30], '\xb3');
    EXPECT_EQ(wfc[16 * 60 + 30], '\xcf');
    EXPECT_EQ(wfc.substr(23 * 60 + 1, 17), "File area editor ");
    EXPECT_EQ(wfc.substr(24 * 60, 2), "\xc8\xcd");

    // Three lines of 79 characters, each ending with a line feed; colour
    // codes (10h and a byte, which may itself be 0Ah) take no column.
    std::string header = local_screen_template(SCREEN_EDITOR_HEADER);
    std::vector<int> widths(1, 0);
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '\x10') {
            ++i;
        } else if (header[i] == '\n') {
            widths.push_back(0);
        } else {
            ++widths.back();
        }
    }
    EXPECT_EQ(widths, (std::vector<int>{79, 79, 79, 0}));
    // The first line takes 82 bytes: 79 characters, one two-byte colour code and the line feed.
    // The 0Ah here is a colour, yet split() would cut the line at it.
    EXPECT_EQ(header.substr(82, 3), "\xba\x10\x0a");

    for (int n : {SCREEN_SEND_BOX, SCREEN_RECEIVE_BOX}) {
        std::vector<std::string> box = split(local_screen_template(n));
        ASSERT_EQ(box.size(), 16u);
        size_t width = n == SCREEN_SEND_BOX ? 49u : 36u;
        for (const std::string& l : box) EXPECT_EQ(l.size(), width);
        EXPECT_EQ(box[2].substr(0, 20), "\xba File name        :");
    }
    // The literal is in two pieces because the F of "File" is a hex digit and would be read as
    // part of \xcd. From column 35 on there are 14 characters, up to the width of 49.
    EXPECT_EQ(split(local_screen_template(SCREEN_SEND_BOX))[0].substr(35), "\xcb\xcd\xcd"
                                                                           "File(s):\xcd\xcd\xbb");
    EXPECT_EQ(local_screen_template(6), nullptr);
    EXPECT_EQ(local_screen_template(-1), nullptr);
}

TEST_F(LocalScreensTest, WaitingForCallFrameWrapsInASixtyColumnWindow)
{
    int id = win_open(10, 0, 70, 25, 25, 0, 60);
    WINDOW* w = win_find(id);
    // The frame fills all 25 * 60 cells, and its rows begin only where the text wraps. A scroll
    // after the last cell would move every row up by one, so it is turned off before drawing.
    w->flags |= WINF_NOSCROLL;
    draw_screen_frame(id, SCREEN_WFC_FRAME);
    std::string wfc = local_screen_template(SCREEN_WFC_FRAME);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(cells(id, r, 0, 60), wfc.substr(r * 60, 60)) << "row " << r;
    EXPECT_EQ(cells(id, 19, 1, 6), "Answer");
}

TEST_F(LocalScreensTest, KeyHelpIntoItsPanel)
{
    // The key-help panel's buffer: 11 rows of 80 columns.
    int id = win_open(40, 5, 79, 16, 11, 0x09, 80);
    draw_screen_frame(id, SCREEN_KEY_HELP);
    EXPECT_EQ(cells(id, 0, 0, 39), "  F1-User Edit \xb3S-F4-I lock   \xb3hotkeys\xb3");
    EXPECT_EQ(cells(id, 10, 0, 16), "C-F1-Quick Vld.\xb3");
}

TEST_F(LocalScreensTest, EditorHeaderToTheCallerRunsItsColourCodes)
{
    draw_screen_frame(-1, SCREEN_EDITOR_HEADER);
    EXPECT_EQ(cells(term, 0, 0, 3), "\xc9\xcd\xcd");
    EXPECT_EQ(attr(term, 0, 0), 0x09);
    EXPECT_EQ(cells(term, 1, 1, 10), "Velnor BBS");
    // This colour is the 0Ah byte after 10h in the template. Taken as a line feed, it would have
    // moved the name off this row.
    EXPECT_EQ(attr(term, 1, 1), 0x0A);
    EXPECT_EQ(attr(term, 1, 35), 0x0B);
    EXPECT_EQ(cells(term, 1, 78, 1), "\xba");
    EXPECT_EQ(cells(term, 2, 52, 12), "\xb5       Mode");
    EXPECT_EQ(attr(term, 2, 60), 0x0D);
    // win_where_y counts from 1 and cells() from 0: after three lines, rows 0 to 2, the cursor
    // stands in row 4.
    EXPECT_EQ(win_where_y(term), 4);
}

TEST_F(LocalScreensTest, UserEditorPageLine)
{
    draw_screen_frame(-1, SCREEN_USER_EDITOR_PAGE);
    EXPECT_EQ(cells(term, 20, 0, 21), "PgUp/PgDn Toggle Page");
    EXPECT_EQ(attr(term, 20, 0), 0x07);
}

TEST_F(LocalScreensTest, VersionLine)
{
    char buf[VERSION_LINE_SIZE];
    format_version(buf);
    EXPECT_STREQ(buf, "Velnor BBS v1.19 (12/27/26)");
    show_version();
    // The version line comes out in the second row of the window, with more text below it; the
    // cursor ends in row index 4.
    EXPECT_EQ(cells(term, 1, 0, 27), "Velnor BBS v1.19 (12/27/26)");
    EXPECT_NE(cells(term, 2, 0, 1), " ");
    EXPECT_EQ(win_where_y(term), 5);
}

}  // namespace
