// The output engine's own rules: colour codes, display codes, paging counts,
// the capture file and ANSI music.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sound/audio_sink.h"
#include "platform/sound/music.h"
#include "platform/sound/tone_queue.h"
#include "tests/support/platform_call.h"

namespace {

// Writes texts into the output engine and checks the caller's bytes, the cells of the local window
// and the engine's own flags and counters. The hooks installed with change_session() are plain
// functions, so the page-full hook reports through this count at namespace scope, which SetUp
// resets. The tests of held output read the line directly, because a driver call would send the
// held bytes and hide whether they had waited.
int page_fulls = 0;
int count_page_full()
{
    ++page_fulls;
    return 0;
}

class OutputEngineTest : public PlatformCall {
protected:
    void SetUp() override
    {
        PlatformCall::SetUp();
        page_fulls = 0;
        change_session([](SESSIONLINK& link) { link.handle_page_full = count_page_full; });
    }
    void write(const std::string& text)
    {
        // Set on each call, since a test may have left the port at OUT_PORT_LOCAL. The length is
        // cast to 16 bits, so a text must stay below 65536 bytes.
        out_state.port = 0;
        out_write(text.data(), static_cast<uint16_t>(text.size()), term());
    }
};

TEST_F(OutputEngineTest, ColourCodeChangesTheColourAndShowsOnlyTheText)
{
    write("\x10\x1FX");
    EXPECT_EQ(sent(), "\033[0;1;37;44mX");
    EXPECT_EQ(cell_attr(term(), 0, 0), 0x1F);
    EXPECT_EQ(cell_char(term(), 0, 1), ' ');
    out_state.flags |= OUTF_COLOR_AS_TEXT;
    write("\x10\x2EY");
    EXPECT_EQ(sent(), "\x10\x2EY");
}

TEST_F(OutputEngineTest, LineFeedBecomesCarriageReturnLineFeed)
{
    write("A\nB");
    EXPECT_EQ(sent(), "A\r\nB");
}

TEST_F(OutputEngineTest, PageFullWhenTheCountReachesOneLessThanThePage)
{
    set_page_length(3, 1);
    // With a page of 3 the limit is 2: the count starts at 1 and the one line feed reaches it. The
    // pause sets the count back to 0.
    line_count = 1;
    write("A\nB");
    EXPECT_EQ(page_fulls, 1);
    EXPECT_EQ(line_count, 0);
    set_page_length(3, 0);
    write("\n\n\n\n");
    EXPECT_EQ(page_fulls, 1);
}

TEST_F(OutputEngineTest, ClearScreenRestartsThePage)
{
    set_page_length(10, 1);
    // A clear screen pauses when lines have been counted since the last page, so that text is not
    // wiped unread. Nothing is counted yet, so this one passes.
    write("\x0C");
    EXPECT_EQ(page_fulls, 0);
    write("one\n");
    write("\033[2J");
    EXPECT_EQ(page_fulls, 1);
    EXPECT_EQ(line_count, 0);
    out_state.flags |= OUTF_NO_LINE_COUNT;
    write("two\nthree\n\x0C");
    EXPECT_EQ(page_fulls, 1);
}

TEST_F(OutputEngineTest, ByteThatWrapsTheLastColumnCountsAsALine)
{
    set_page_length(20, 1);
    write(std::string(80, 'x'));
    EXPECT_EQ(line_count, 1);
    EXPECT_EQ(term()->cur_y, 1);
    // The caller's terminal wraps after column 80 by itself, so the engine counts the line but
    // sends no CR.
    EXPECT_EQ(sent().find('\r'), std::string::npos);
}

struct EngineWrapCase {
    int column;  // 0-based column the word starts at
    int length;
    bool moves;  // the word starts the next line
};

TEST_F(OutputEngineTest, WordWrapMovesWordsThatWouldPassTheWrapColumn)
{
    // Column plus length gives the end of the word: 60 + 25 and 70 + 15 pass the wrap column and
    // move, while 62 + 15 ends in time. 55 + 25 fills the row to its last column and stays. 40 +
    // 45 would pass too but stays, so the end alone does not decide.
    const EngineWrapCase cases[] = {
        {55, 25, false}, {60, 25, true}, {70, 15, true}, {62, 15, false}, {40, 45, false},
    };
    for (const EngineWrapCase& c : cases) {
        clear_screen();
        goto_xy(static_cast<unsigned>(c.column) + 1, 1);
        out_state.wrap_col = 79;
        write(std::string(static_cast<std::size_t>(c.length), 'w') + " end");
        out_state.wrap_col = 0;
        if (c.moves) {
            EXPECT_EQ(row_text(term(), 0), "") << c.column << "/" << c.length;
            EXPECT_EQ(row_text(term(), 1).substr(0, 1), "w") << c.column << "/" << c.length;
        } else {
            EXPECT_EQ(cell_char(term(), 0, c.column), 'w') << c.column << "/" << c.length;
        }
        sent();
    }
}

TEST_F(OutputEngineTest, MarginIndentsEveryNewLine)
{
    out_state.margin = 5;
    write("a\nb");
    EXPECT_EQ(row_text(term(), 1), "    b");
}

TEST_F(OutputEngineTest, StopAtEndOfLine)
{
    out_state.flags |= OUTF_STOP_AT_EOL;
    write("first\nsecond");
    EXPECT_EQ(sent(), "first");
}

TEST_F(OutputEngineTest, KeyFromTheCallerAbortsWhenAsked)
{
    out_state.flags |= OUTF_KEY_ABORTS;
    type("k");
    write("0123456789");
    EXPECT_TRUE(out_state.flags & OUTF_ABORTED);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row_text(term(), 0), "");
    // Two things have to go before the next write: the flag that records the abort, and a k still
    // waiting, which would stop the next text too.
    out_state.flags &= static_cast<uint16_t>(~OUTF_ABORTED);
    fossil_purge_input();
    // A key that arrives while a long text goes out stops it at the next
    // block; the window holds what the caller got.
    ASSERT_EQ(load_line_script(&line, "expect xxxx\nsend k\n"), 0);
    write(std::string(30000, 'x'));
    EXPECT_TRUE(out_state.flags & OUTF_ABORTED);
    std::size_t got = sent().size();
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, 30000u);
    EXPECT_EQ(static_cast<std::size_t>(term()->cur_x), got % 80);
}

TEST_F(OutputEngineTest, AKeyWithinALargeBlockIsSeenAtTheNextSixteenKilobytes)
{
    out_state.flags |= OUTF_KEY_ABORTS;
    hold_caller_output();
    // A first block that leaves full: the blocks after it are large.
    write(std::string(16384, 'y'));
    write("z");
    // The key comes after z is written and before the long text. The first block is the 16384 y's;
    // the second holds z and 16383 x's. The look at the line after it finds the key, which makes
    // 32768 bytes.
    type("k");
    write(std::string(60000, 'x'));
    release_caller_output();
    EXPECT_TRUE(out_state.flags & OUTF_ABORTED);
    std::string got = sent();
    EXPECT_EQ(got.size(), 2u * 16384u) << "the line is looked at every 16 KiB of a block";
    EXPECT_EQ(got.substr(16384, 2), "zx");
    // The window must stop where the caller's bytes stop: 32768 characters in rows of 80 leave the
    // cursor in column 48.
    EXPECT_EQ(static_cast<std::size_t>(term()->cur_x), got.size() % 80);
}

TEST_F(OutputEngineTest, ALongTextLeavesWhole)
{
    std::string text;
    for (int i = 0; text.size() < 60000; ++i)
        text += "\x1b[1;3" + std::to_string(i % 8) + "mword" + std::to_string(i) + (i % 9 ? " " : "\n");
    text.resize(60000);
    write(text);
    std::string want;
    for (char c : text) {
        if (c == '\n') want += '\r';
        want += c;
    }
    EXPECT_EQ(sent(), want);
    EXPECT_FALSE(out_state.flags & OUTF_ABORTED);
}

TEST_F(OutputEngineTest, AbortInsideASequenceResetsTheWindowsEscapeState)
{
    drop_carrier();
    write("\033[3");
    // Left half open, the sequence would swallow the first characters of the next text in the
    // window.
    EXPECT_EQ(term()->esc_len, 0);
}

const char* seen_code = nullptr;
// Returns the last byte it used, and the engine goes on after it. For N that is the N itself; for
// another code it is the FS, so the character after the FS is printed as text.
const char* run_name_code(const char* after_fs, const char*)
{
    seen_code = after_fs;
    if (*after_fs == 'N') {
        out_printf("Name");
        return after_fs;
    }
    return after_fs - 1;
}

TEST_F(OutputEngineTest, DisplayCodesRunThroughTheSession)
{
    change_session([](SESSIONLINK& link) { link.run_display_code = run_name_code; });
    write("Hi \x1CN!");
    EXPECT_EQ(sent(), "Hi Name!");
    write(" \x1CQ.");
    EXPECT_EQ(sent(), " Q.");
    write("\x1C\x1CN");
    EXPECT_EQ(sent(), "\x1CName");
    out_state.flags |= OUTF_CODES_AS_TEXT;
    write("\x1CN");
    EXPECT_EQ(sent(), "\x1CN");
}

TEST_F(OutputEngineTest, WithoutASessionDisplayCodesShowTheirCharacter)
{
    write("\x1CN.");
    EXPECT_EQ(sent(), "N.");
}

int highlight_fox(const char* pos, const char* end)
{
    // The distance to end is tested first, so that the three characters are not read past the
    // text. The return value is the number of bytes replaced; 0 lets the engine print the
    // character itself.
    if (end - pos >= 3 && std::string(pos, 3) == "fox") {
        out_printf("[FOX]");
        return 3;
    }
    return 0;
}

TEST_F(OutputEngineTest, HighlightedTermsArePrintedByTheHighlighter)
{
    static int dummy_search;
    out_state.highlight = &dummy_search;
    change_session([](SESSIONLINK& link) { link.highlight_terms = highlight_fox; });
    write("a fox!");
    EXPECT_EQ(sent(), "a [FOX]!");
}

TEST_F(OutputEngineTest, CaptureOnlyWritesTheFileAndStepsBackOnBackspace)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    capture_file = f;
    out_state.flags |= OUTF_CAPTURE_ONLY;
    write("abc\bd\033[1;31me");
    capture_file = nullptr;
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row_text(term(), 0), "");
    // The cursor moves although no cell is drawn: abc gives 3, the backspace 2, d and e bring it
    // to 4, and the sequence takes no column.
    EXPECT_EQ(term()->cur_x, 4);
    std::rewind(f);
    char buf[64] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "abd\033[1;31me");
}

TEST_F(OutputEngineTest, CaptureWithoutEscapeSequences)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    capture_file = f;
    out_state.flags |= OUTF_CAPTURE_NO_ESC;
    write("x\033[1;31my");
    capture_file = nullptr;
    // OUTF_CAPTURE_NO_ESC filters the file alone; the caller still gets the sequence.
    EXPECT_EQ(sent(), "x\033[1;31my");
    std::rewind(f);
    char buf[64] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "xy");
}

// The tones waiting in the speaker's queue, by frequency.
std::vector<int> queued_tones()
{
    const TONEQUEUE& q = tone_queue();
    std::vector<int> tones;
    // Walks the ring from the play index to the write index without removing anything; equal
    // indexes give an empty list.
    for (int i = q.play_index; i != q.write_index; i = (i + 1) % q.size) tones.push_back(q.queue[i].freq);
    return tones;
}

TEST_F(OutputEngineTest, AnsiMusicPlaysLocallyAndGoesUnchangedToACaller)
{
    set_audio_sink("none");
    reset_music_state();
    ASSERT_EQ(tone_queue_alloc(16), 1);
    const std::string music = "\033[MFT120O3CDE\x0E";
    out_state.port = OUT_PORT_LOCAL;
    out_write(music.data(), static_cast<uint16_t>(music.size()), term());
    // C, D and E of octave 3 are queued for the speaker (note 1 is C of
    // octave 0).
    const std::vector<int> notes = {note_frequency(37), note_frequency(39), note_frequency(41)};
    // Twelve notes to an octave make C of octave 3 note 1 + 3 * 12 = 37; D and E lie two and four
    // half tones above it.
    EXPECT_EQ(queued_tones(), notes);
    EXPECT_EQ(music_state().tempo, 120);
    EXPECT_EQ(music_state().octave, 3);
    write(music);
    EXPECT_EQ(sent(), music);
    EXPECT_EQ(queued_tones(), notes);  // nothing more played for the caller's copy
    // The queue, the music state and the sink outlast the test, so they are put back for the tests
    // that follow.
    tone_queue_free();
    reset_music_state();
    set_audio_sink(nullptr);
}

TEST_F(OutputEngineTest, NullWindowWritesNothing)
{
    out_state.port = 0;
    out_write("abc", 3, nullptr);
    EXPECT_EQ(sent(), "");
}

TEST_F(OutputEngineTest, WinWriteIsLocalOnly)
{
    win_printf(term_id, "one\ntwo");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row_text(term(), 0), "one");
    EXPECT_EQ(row_text(term(), 1), "two");
}

TEST_F(OutputEngineTest, OutPrintfCutsLongTextsAt511)
{
    std::string long_text(600, 'y');
    out_printf("%s!", long_text.c_str());
    // 600 letters and the exclamation mark make 601 characters; what is past 511 is cut, the mark
    // included.
    EXPECT_EQ(sent().size(), 511u);
}

TEST_F(OutputEngineTest, SetAttrSkipsWhatTheWindowAlreadyHas)
{
    set_attr(0x1F);
    EXPECT_EQ(sent(), "\033[0;1;37;44m");
    set_attr(0x1F);
    EXPECT_EQ(sent(), "");
    set_caller(TERM_AVATAR);
    set_attr(0x8E);
    EXPECT_EQ(sent(), std::string("\x16\x01\x0E\x16\x02", 5));
    set_caller(TERM_ASCII);
    set_attr(0x20);
    EXPECT_EQ(sent(), "");
}

TEST_F(OutputEngineTest, GotoSkipsTheCurrentPlace)
{
    goto_xy(1, 1);
    EXPECT_EQ(sent(), "");
    goto_xy(3, 2);
    EXPECT_EQ(sent(), "\033[2;3H");
}

TEST_F(OutputEngineTest, ClearScreenVariants)
{
    out_state.flags |= OUTF_CLS_AS_LF;
    clear_screen();
    EXPECT_EQ(sent(), "\r\n");
    out_state.flags = 0;
    static int below;
    below = 0;
    change_session([](SESSIONLINK& link) { link.clear_page_below = [] { ++below; }; });
    term()->keep_rows = 3;
    clear_screen();
    // With rows to keep at the top, the clearing is left to the session's hook and no sequence
    // goes to the caller.
    EXPECT_EQ(below, 1);
    EXPECT_EQ(sent(), "");
}

TEST_F(OutputEngineTest, BreakGoesToTheDriver)
{
    fossil_send_break();
    EXPECT_GE(clock.slept_ms, 300);
}

}  // namespace

namespace {

// What the line itself holds, taken without a call of the driver (which
// would hand held output on first).
std::string on_the_line(LINE* line)
{
    std::string out;
    uint8_t buf[4096];
    for (int n; (n = take_script_output(line, buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), n);
    return out;
}

}  // namespace

TEST_F(OutputEngineTest, HeldOutputLeavesInOneBlockAtTheRelease)
{
    hold_caller_output();
    write("Main ");
    hold_caller_output();
    write("menu");
    release_caller_output();
    // Holds are counted: the first release ends the inner one, and the line stays empty until the
    // second.
    EXPECT_EQ(on_the_line(&line), "");
    write(": ");
    release_caller_output();
    EXPECT_EQ(on_the_line(&line), "Main menu: ");
    EXPECT_EQ(row_text(term(), 0), "Main menu:");
}

TEST_F(OutputEngineTest, AnyOtherCallOfTheDriverSendsHeldOutputFirst)
{
    {
        OUTPUTHOLD block;
        write("before");
        EXPECT_EQ(on_the_line(&line), "");
        // The held text must go before the mark that is sent directly, or the two would arrive in
        // the wrong order.
        fossil_send_wait('!');
        EXPECT_EQ(on_the_line(&line), "before!");
        write("after");
        fossil_char_ready();
        EXPECT_EQ(on_the_line(&line), "after");
        // The hold still applies after those driver calls; this text leaves when block goes out of
        // scope at the closing brace.
        write("end");
    }
    EXPECT_EQ(on_the_line(&line), "end");
}

TEST_F(OutputEngineTest, ACarrierLostBeforeAHeldBlockStopsIt)
{
    OUTPUTHOLD block;
    write("one");
    drop_carrier();
    fossil_char_ready();  // the block goes; the next one is looked at first
    write("two");
    EXPECT_TRUE(out_state.flags & OUTF_CARRIER_LOST);
    // The first text was held before the carrier dropped and still goes out, while the second is
    // stopped because the carrier is looked at before a new block.
    EXPECT_EQ(on_the_line(&line), "one");
}
