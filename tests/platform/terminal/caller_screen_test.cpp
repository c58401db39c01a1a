// What a caller receives: the bytes the engine sends, replayed through a real
// terminal emulator (libvterm) for ANSI and plain callers, and through the
// console's own Avatar emulation for Avatar callers, cell by cell.

#include <string>

#include "tests/platform/terminal/vterm_screen.h"
#include "tests/support/platform_call.h"

namespace {

// Sends text, colours and cursor moves through the output engine, which draws them in the local
// window term() and puts the caller's bytes on a scripted line. sent() takes those bytes off, so a
// second call gives just what came later. The bytes are replayed on a second screen, whose rows
// and cells are compared with fixed values and with the local window. The pause test also takes
// bytes in mid-output, through a hook that shares pause_bytes and pauses with it.
const char PARAGRAPH[] = "The quick brown fox jumps over the lazy dog while the sysop watches the "
                         "node status line and wonders whether the caller will ever finish reading "
                         "this long bulletin about the new file areas and the message networks.";

class CallerScreenTest : public PlatformCall {
protected:
    // The test text: colours, cursor moves, clear to end of line, a clear
    // screen in the middle and a word-wrapped paragraph.
    void send_test_text()
    {
        out_printf("junk before the clear");
        // goto_xy takes the column, then the row, both from 1, so this junk lands in row 20 of the
        // screens, which count from 0; the clear must take it away.
        goto_xy(1, 21);
        out_printf("more junk");
        clear_screen();
        out_printf("Top");
        set_attr(0x1F);
        out_printf(" Blue\n");
        goto_xy(10, 5);
        set_attr(0x8E);
        out_printf("Blink");
        set_attr(0x07);
        goto_xy(1, 7);
        out_printf("xxxxxxxxxx");
        goto_xy(4, 7);
        clear_eol();
        goto_xy(1, 9);
        out_state.wrap_col = 79;
        out_printf("%s", PARAGRAPH);
        out_state.wrap_col = 0;
        // The line feed ends the paragraph's third row, so this text stands in row 11. The literal
        // is split because the c of colour is a hex digit and would join the \x4A escape.
        out_printf("\n\020\x4A"
                   "colour code\n");
    }
};

// An ASSERT leaves this function at the first cell that differs, so one shifted row does not
// report hundreds of failures; the calling test still goes on.
void expect_same_cells(const VtermScreen& caller, WINDOW* local)
{
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            ASSERT_EQ(caller.ch(row, col), PlatformCall::cell_char(local, row, col)) << "row " << row << " col " << col;
            ASSERT_EQ(caller.attr(row, col), PlatformCall::cell_attr(local, row, col))
                << "row " << row << " col " << col;
        }
}

// Words of the paragraph appear whole, each row ending before column 80.
void expect_wrapped_paragraph(const std::string& rows_joined) { EXPECT_EQ(rows_joined, PARAGRAPH); }

TEST_F(CallerScreenTest, AnsiCallerSeesWhatTheLocalWindowShows)
{
    send_test_text();
    VtermScreen caller;
    caller.feed(sent());

    EXPECT_EQ(caller.row_text(0), "Top Blue");
    EXPECT_EQ(caller.attr(0, 0), 0x07);  // ESC[0m of the clear screen: 07h
    EXPECT_EQ(caller.attr(0, 4), 0x1F);
    EXPECT_EQ(caller.row_text(4), "         Blink");
    EXPECT_EQ(caller.attr(4, 9), 0x8E);
    EXPECT_EQ(caller.row_text(6), "xxx");
    EXPECT_EQ(caller.row_text(20), "");  // the junk was cleared

    std::string joined;
    for (int row = 8; row < 11; ++row) {
        std::string r = caller.row_text(row);
        EXPECT_LE(r.size(), 79u);
        // The wrap uses up the blank between two words, so it is put back before the rows are
        // compared with the unbroken paragraph.
        if (!joined.empty()) joined += ' ';
        joined += r;
    }
    expect_wrapped_paragraph(joined);
    EXPECT_EQ(caller.row_text(11), "colour code");
    EXPECT_EQ(caller.attr(11, 0), 0x4A);

    expect_same_cells(caller, term());
    EXPECT_EQ(caller.cursor_row(), term()->cur_y);
    EXPECT_EQ(caller.cursor_col(), term()->cur_x);
}

TEST_F(CallerScreenTest, ClearScreenHomesTheCallersCursor)
{
    // The cursor starts in row 14, and ESC[2J by itself erases without moving it on libvterm. Home
    // shows up in row 0 just when the cursor was sent home too.
    goto_xy(20, 15);
    clear_screen();
    out_printf("Home");
    std::string bytes = sent();
    EXPECT_NE(bytes.find("\033[0m\033[2J"), std::string::npos);
    VtermScreen caller;
    caller.feed(bytes);
    EXPECT_EQ(caller.row_text(0), "Home");
    EXPECT_EQ(caller.row_text(14), "");
    EXPECT_EQ(term()->cur_y, 0);
}

TEST_F(CallerScreenTest, ClearScreenInsideATextHomesTheCallersCursor)
{
    // A new window starts in attribute 3; the call's first colour is set
    // before the display file, as the greeting does.
    set_attr(0x07);
    goto_xy(30, 18);
    out_printf("old");
    const std::string art = "\033[2J\033[1;33mTitle\n\033[0mBody";
    // out_write is called directly here, so the port is set by hand; with 0 the text reaches the
    // caller as well as the window.
    out_state.port = 0;
    out_write(art.data(), static_cast<uint16_t>(art.size()), term());
    VtermScreen caller;
    caller.feed(sent());
    EXPECT_EQ(caller.row_text(0), "Title");
    EXPECT_EQ(caller.attr(0, 0), 0x0E);
    EXPECT_EQ(caller.row_text(1), "Body");
    EXPECT_EQ(caller.attr(1, 0), 0x07);
    EXPECT_EQ(caller.row_text(17), "");
    expect_same_cells(caller, term());
}

TEST_F(CallerScreenTest, PlainCallerGetsTextWithoutSequences)
{
    set_caller(TERM_ASCII);
    out_printf("Plain");
    set_attr(0x1F);
    out_printf(" text\n");
    out_state.wrap_col = 79;
    out_printf("%s\n", PARAGRAPH);
    std::string bytes = sent();
    EXPECT_EQ(bytes.find('\033'), std::string::npos);
    EXPECT_EQ(bytes.find('\x16'), std::string::npos);

    VtermScreen caller;
    caller.feed(bytes);
    EXPECT_EQ(caller.row_text(0), "Plain text");
    EXPECT_EQ(caller.attr(0, 0), 0x07);
    std::string joined;
    for (int row = 1; row < 4; ++row) {
        if (!joined.empty()) joined += ' ';
        joined += caller.row_text(row);
    }
    expect_wrapped_paragraph(joined);

    clear_screen();
    // The earlier sent() took the text away, so the clear screen alone is left: one form feed and
    // no sequence.
    EXPECT_EQ(sent(), "\x0C");
}

TEST_F(CallerScreenTest, AvatarCallerThroughTheConsolesAvatarEmulation)
{
    set_caller(TERM_AVATAR);
    // A form feed resets an Avatar window to attribute 3; start both sides there.
    clear_screen();
    out_printf("Top");
    set_attr(0x1F);
    out_printf(" Blue\n");
    goto_xy(10, 5);
    set_attr(0x8E);
    out_printf("Blink");
    set_attr(0x07);
    goto_xy(1, 7);
    out_printf("xxxxxxxxxx");
    goto_xy(4, 7);
    clear_eol();
    goto_xy(1, 9);
    out_state.wrap_col = 79;
    out_printf("%s", PARAGRAPH);
    std::string bytes = sent();
    EXPECT_EQ(bytes.find('\033'), std::string::npos);
    // Avatar's colour command carries seven bits, so 8Eh goes out as colour 0Eh followed by the
    // separate blink command.
    EXPECT_NE(bytes.find(std::string("\x16\x01\x0E\x16\x02", 5)), std::string::npos);
    // The cursor command takes the row before the column, so goto_xy(10, 5) becomes 05h, 0Ah. That
    // 0Ah is a column and must not be expanded like a line feed.
    EXPECT_NE(bytes.find(std::string("\x16\x08\x05\x0A", 4)), std::string::npos);

    // The caller's screen: a second window fed the received bytes.
    int caller_id = win_open(0, 0, 80, 25, 25, 0, 80);
    WINDOW* caller = win_find(caller_id);
    for (char c : bytes) win_put_char(caller, static_cast<uint8_t>(c));

    EXPECT_EQ(row_text(caller, 0), "Top Blue");
    EXPECT_EQ(cell_attr(caller, 0, 4), 0x1F);
    EXPECT_EQ(row_text(caller, 4), "         Blink");
    EXPECT_EQ(cell_attr(caller, 4, 9), 0x8E);
    EXPECT_EQ(row_text(caller, 6), "xxx");
    std::string joined;
    for (int row = 8; row < 11; ++row) {
        if (!joined.empty()) joined += ' ';
        joined += row_text(caller, row);
    }
    expect_wrapped_paragraph(joined);
    WINDOW* local = term();
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            ASSERT_EQ(cell_char(caller, row, col), cell_char(local, row, col));
            ASSERT_EQ(cell_attr(caller, row, col), cell_attr(local, row, col));
        }
}

// The page pause: the screen the caller looks at while the more prompt waits.
std::string* pause_bytes = nullptr;
int pauses = 0;

int show_more_prompt()
{
    ++pauses;
    out_printf("<more>");
    if (pause_bytes) {
        // Output still held by the driver must be on the line before it is taken, or the prompt
        // could be missing from the copy.
        fossil_out_empty();
        uint8_t buf[4096];
        LINE l = fossil_service_line(0);
        for (;;) {
            int n = take_script_output(&l, buf, sizeof buf);
            if (n <= 0) break;
            pause_bytes->append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
        }
    }
    out_printf("\b\b\b\b\b\b      \b\b\b\b\b\b");
    return 0;
}

TEST_F(CallerScreenTest, PagePauseShowsAFullPageThenThePrompt)
{
    std::string at_pause;
    pause_bytes = &at_pause;
    pauses = 0;
    change_session([](SESSIONLINK& link) { link.handle_page_full = show_more_prompt; });
    clear_screen();
    set_page_length(5, 1);
    for (int i = 1; i <= 6; ++i) out_printf("Line %d\n", i);
    // The pointer leads to a local string of this test, so it is cleared before the test ends; a
    // later pause then copies nothing.
    pause_bytes = nullptr;

    EXPECT_EQ(pauses, 1);
    VtermScreen caller;
    caller.feed(at_pause);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(caller.row_text(row), "Line " + std::to_string(row + 1));
    EXPECT_EQ(caller.row_text(4), "<more>");

    caller.feed(sent());
    EXPECT_EQ(caller.row_text(4), "Line 5");
    EXPECT_EQ(caller.row_text(5), "Line 6");
}

}  // namespace
