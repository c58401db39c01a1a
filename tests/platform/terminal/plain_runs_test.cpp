// Long coloured text through out_write, taken by the window in runs, against
// the same text taken byte by byte (a capture file keeps the engine on its
// byte-by-byte path): the caller gets the same bytes, the pages fill at the
// same lines and the window ends with the same cells and cursor, with
// paging, word wrap, a margin and the end-of-line stop.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/screen/render.h"

#include "tests/support/platform_call.h"

namespace {

int page_fulls = 0;
int count_page_full()
{
    ++page_fulls;
    return 0;
}

struct Setting {
    const char* name;
    uint8_t page_lines;
    uint16_t flags;
    uint8_t wrap_col;
    uint8_t margin;
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

const Setting SETTINGS[] = {
    {"no paging", 0, 0, 0, 0},   {"paging", 24, 0, 0, 0}, {"paging without counting", 24, OUTF_NO_LINE_COUNT, 0, 0},
    {"word wrap", 24, 0, 79, 0}, {"margin", 24, 0, 0, 4}, {"stop at the end of a line", 0, OUTF_STOP_AT_EOL, 0, 0},
};

// Coloured words in lines of every length, some longer than the screen,
// a few other sequences, tabs, form feeds and clear screens.
std::string coloured_text()
{
    static const char* const WORDS[] = {"message", "area", "bulletin", "sysop", "node", "caller", "upload"};
    std::string text;
    for (int line = 0; line < 400; ++line) {
        int words = line % 23;
        for (int n = 0; n < words; ++n) {
            text += "\x1b[1;" + std::to_string(31 + (line + n) % 7) + "m" + WORDS[(line * 3 + n) % 7];
            text += n % 5 == 4 ? "\x1b[0m\t" : " ";
        }
        if (line % 41 == 40) text += "\x1b[2J";
        if (line % 67 == 66) text += "\x0c";
        if (line % 13 == 12) text += "\x1b[3Cmoved\x1b[K";
        text += "\n";
    }
    return text;
}

struct Outcome {
    std::string sent;
    int page_fulls;
    int line_count;
    std::vector<uint8_t> cells;
    int cur_x, cur_y, attr;
};

class PlainRunsTest : public PlatformCall, public ::testing::WithParamInterface<Setting> {
protected:
    void SetUp() override
    {
        PlatformCall::SetUp();
        page_fulls = 0;
        change_session([](SESSIONLINK& link) { link.handle_page_full = count_page_full; });
    }

    enum Path { BYTE_BY_BYTE, IN_RUNS, IN_ONE_DEFERRAL };

    Outcome write_all(const std::string& text, Path path)
    {
        bool byte_path = path == BYTE_BY_BYTE;
        const Setting& s = GetParam();
        set_page_length(s.page_lines, s.page_lines != 0);
        out_state.flags = s.flags;
        out_state.wrap_col = s.wrap_col;
        out_state.margin = s.margin;
        page_fulls = 0;
        // The same start each time: a cleared window, the cursor home.
        WINDOW* w = term();
        win_put_char(w, 0x0c);
        w->attr = 7;
        FILE* capture = byte_path ? std::tmpfile() : nullptr;
        capture_file = capture;
        // In pieces, as a display file is read; a display file's pieces are
        // one deferral of the window's cells, settled after the last.
        if (path == IN_ONE_DEFERRAL) win_begin_run(w);
        for (size_t at = 0; at < text.size(); at += 5000) {
            out_state.port = 0;
            std::string piece = text.substr(at, 5000);
            out_write(piece.data(), static_cast<uint16_t>(piece.size()), term());
        }
        if (path == IN_ONE_DEFERRAL) win_end_run(w);
        capture_file = nullptr;
        if (capture) std::fclose(capture);
        Outcome o;
        o.sent = sent();
        o.page_fulls = page_fulls;
        o.line_count = line_count;
        o.cells.assign(w->cells, w->cells + w->buf_rows * w->buf_cols * 2);
        o.cur_x = w->cur_x;
        o.cur_y = w->cur_y;
        o.attr = w->attr;
        out_state.flags = 0;
        out_state.wrap_col = 0;
        out_state.margin = 0;
        set_page_length(0, 0);
        return o;
    }
};

TEST_P(PlainRunsTest, SameAsByteByByte)
{
    std::string text = coloured_text();
    Outcome by_byte = write_all(text, BYTE_BY_BYTE);
    ASSERT_GT(by_byte.sent.size(), 1000u);
    for (Path path : {IN_RUNS, IN_ONE_DEFERRAL}) {
        SCOPED_TRACE(path == IN_RUNS ? "in runs" : "in one deferral");
        Outcome in_runs = write_all(text, path);
        EXPECT_EQ(in_runs.sent, by_byte.sent);
        EXPECT_EQ(in_runs.page_fulls, by_byte.page_fulls);
        EXPECT_EQ(in_runs.line_count, by_byte.line_count);
        EXPECT_EQ(in_runs.cells, by_byte.cells);
        EXPECT_EQ(in_runs.cur_x, by_byte.cur_x);
        EXPECT_EQ(in_runs.cur_y, by_byte.cur_y);
        EXPECT_EQ(in_runs.attr, by_byte.attr);
        if (GetParam().page_lines && !(GetParam().flags & OUTF_NO_LINE_COUNT)) {
            EXPECT_GT(in_runs.page_fulls, 10);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, PlainRunsTest, ::testing::ValuesIn(SETTINGS), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (c == ' ') c = '_';
    return n;
});

}  // namespace

namespace {

// A display file's blocks leave the window's cells deferred from one block
// to the next; whatever looks at the screen in between sees them written.
class DeferredBlocksTest : public PlatformCall {};

// Lines of coloured words that end with their number.
std::string numbered_lines(int first, int count)
{
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "\x1b[1;3" + std::to_string(i % 7 + 1) + "mline of a display file " + std::to_string(i) + "\n";
    return text;
}

}  // namespace

TEST_F(DeferredBlocksTest, ALookBetweenBlocksSeesTheCellsWritten)
{
    WINDOW* w = term();
    win_begin_run(w);
    std::string block = numbered_lines(0, 500);
    out_state.port = 0;
    out_write(block.data(), static_cast<uint16_t>(block.size()), w);
    ASSERT_TRUE(win_cells_deferred(w)) << "the run's writer settles the cells";
    // The cursor is at the start of the row after the last line.
    win_goto_xy(term_id, 1, w->cur_y);
    char row[81];
    win_read_row(w, 0, 80, row);
    EXPECT_STREQ(row, "line of a display file 499");
    EXPECT_FALSE(win_cells_deferred(w));

    // A frame drawn between blocks shows the last block's text: a long
    // block's frame waits for the pacing interval, the pending frame is
    // drawn before the node waits.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    render_set_clock([] { return int64_t{5000}; });
    render_attach(fds[1]);
    render_screen();
    // The next block of the run defers the cells again.
    block = numbered_lines(500, 600);
    ASSERT_GE(block.size(), 16384u);
    out_write(block.data(), static_cast<uint16_t>(block.size()), w);
    ASSERT_TRUE(win_cells_deferred(w)) << "the frame was drawn at once";
    std::string frames;
    char buf[65536];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) frames.append(buf, n);
    EXPECT_EQ(frames.find("line of a display file 1099"), std::string::npos);
    render_pending_frame();
    while ((n = read(fds[0], buf, sizeof buf)) > 0) frames.append(buf, n);
    EXPECT_NE(frames.find("line of a display file 1099"), std::string::npos);
    EXPECT_FALSE(win_cells_deferred(w));
    render_set_clock(nullptr);
    win_end_run(w);
    EXPECT_FALSE(win_in_run(w));
    render_end();
    close(fds[0]);
    close(fds[1]);
}
