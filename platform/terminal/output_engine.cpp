#include "platform/terminal/output_engine.h"

#include <algorithm>
#include <cstring>

#include "platform/context/console_link.h"
#include "platform/context/session_link.h"
#include "platform/screen/text_run.h"
#include "platform/serial/fossil.h"
#include "platform/sound/music.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"

OUTSTATE out_state = {};
FILE* capture_file = nullptr;
uint16_t line_count = 0;
int16_t ansi_music_state = -2;
char music_text[256] = {};

namespace {

constexpr uint8_t FS = 0x1C;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t CTRL_P = 0x10;
constexpr uint8_t CTRL_N = 0x0E;
constexpr uint8_t BS = 0x08;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t FF = 0x0C;
// The caller's screen is 80 columns wide whatever the window shows.
constexpr int LAST_COLUMN = 79;
// Word wrap looks only at lines already past this column.
constexpr int WRAP_FROM_COLUMN = 50;
constexpr int MUSIC_IDLE = -2;
constexpr int MUSIC_AFTER_ESC = -1;
constexpr int MUSIC_MAX = 255;

bool aborted() { return out_state.flags & OUTF_ABORTED; }

void collect_music(uint8_t c)
{
    if (ansi_music_state == MUSIC_IDLE) {
        if (c == ESC || c == '[') ansi_music_state = MUSIC_AFTER_ESC;
        return;
    }
    if (ansi_music_state == MUSIC_AFTER_ESC) {
        ansi_music_state = c == '[' ? 0 : MUSIC_IDLE;
        return;
    }
    if (c == CTRL_N) {
        music_text[ansi_music_state] = 0;
        ansi_music_state = MUSIC_IDLE;
        play_ansi_music(music_text);
        return;
    }
    if (c < 0x20 || ansi_music_state >= MUSIC_MAX) {
        ansi_music_state = MUSIC_IDLE;
        return;
    }
    music_text[ansi_music_state++] = static_cast<char>(c);
}

// The window is not written in capture-only mode, so its column is kept here.
void track_capture_column(WINDOW* w, uint8_t c)
{
    if (c == CR) {
        w->cur_x = 0;
    } else if (c == BS) {
        if (w->cur_x > 0) --w->cur_x;
    } else if (c >= 0x20) {
        if (++w->cur_x >= w->buf_cols) w->cur_x = 0;
    }
}

void write_capture(WINDOW* w, uint8_t c, bool in_sequence)
{
    if (!capture_file) return;
    if ((out_state.flags & OUTF_CAPTURE_NO_ESC) && (c == ESC || in_sequence)) return;
    if ((out_state.flags & OUTF_CAPTURE_ONLY) && !in_sequence) track_capture_column(w, c);
    if (c == BS) {
        if (std::ftell(capture_file) > 0) std::fseek(capture_file, -1, SEEK_CUR);
        return;
    }
    std::fputc(c, capture_file);
}

// Bytes for the caller, in order, not yet handed to the driver. On this host
// every driver call costs system calls, so the caller's text goes to the
// driver in blocks instead of one transmit-with-wait per byte: the bytes of
// one out_write, or of everything written while output is held (one prompt,
// one display file), leave in one block unless the block fills first.
// How often the line (carrier, a key that aborts the output) is looked at
// does not depend on the block's size: once before a block's first byte and
// again after every LINE_LOOK bytes of it.
// A socket takes a block of 64 KiB at about two thirds of the cost per byte
// of 16 KiB blocks, the most one driver call takes (its count is 16 bits).
constexpr std::size_t CALLER_BLOCK = 65535;
// The first block of a text is smaller, so that a key the caller sends on
// seeing the text start is found before most of a short text has gone;
// only after a block leaves full does the next one take CALLER_BLOCK.
constexpr std::size_t FIRST_BLOCK = 16384;
// A status call costs a small part of what a send costs.
constexpr std::size_t LINE_LOOK = 16384;
// An out_write of at least this many bytes is a long text's block.
constexpr uint16_t LONG_TEXT = 16384;
uint8_t caller_bytes[CALLER_BLOCK];
std::size_t caller_count = 0;
std::size_t block_limit = FIRST_BLOCK;
// caller_count at which the line is looked at again within the block.
std::size_t next_look = LINE_LOOK;
int hold_depth = 0;
bool flushing = false;
// The line was looked at since the last block left or the last look point.
bool block_checked = false;

// The window out_write is writing, while it writes.
WINDOW* writing_window = nullptr;

// Before the engine waits for room on a full line (a slow line: the caller
// gets the rest of the block byte by byte as it drains), the console shows
// what was written so far: its frame is drawn (a frame settles the cells
// first), at most one per pacing interval however many bytes wait.
void show_console_before_line_wait()
{
    if (writing_window != nullptr) win_place_cursor_paced(writing_window);
}

// Where the caller block stops taking bytes until it leaves or the line is
// looked at; caller_count never passes it.
std::size_t step_end() { return std::min(block_limit, next_look); }

std::size_t step_room() { return step_end() - caller_count; }

void note_line_status(uint16_t status)
{
    if (!(status & FOSSIL_ST_DCD)) {
        out_state.flags |= OUTF_ABORTED | OUTF_CARRIER_LOST;
    } else if ((out_state.flags & OUTF_KEY_ABORTS) && (status & FOSSIL_ST_RX_READY)) {
        out_state.flags |= OUTF_ABORTED;
    }
}

uint16_t line_status()
{
    FOSSILREGS r{};
    r.ax = 0x0300;
    r.dx = fossil_port();
    raise_fossil(&r);
    return r.ax;
}

bool caller_output_on() { return out_state.port != OUT_PORT_LOCAL && !(out_state.flags & OUTF_CAPTURE_ONLY); }

// The window shows only what the caller also gets: a dropped carrier or a
// waiting key (under OUTF_KEY_ABORTS) stops the text before a block starts.
void check_line_once()
{
    if (block_checked || !caller_output_on()) return;
    note_line_status(line_status());
    block_checked = true;
}

// A full block leaves; at a look point within one the line is looked at
// before the next byte (check_line_once).
void reach_step_end()
{
    if (caller_count == block_limit) {
        flush_caller_output();
        return;
    }
    next_look += LINE_LOOK;
    block_checked = false;
}

void send_to_caller(uint8_t c)
{
    if (!caller_output_on()) return;
    caller_bytes[caller_count++] = c;
    if (caller_count == step_end()) reach_step_end();
}

void emit_byte(WINDOW* w, uint8_t c)
{
    bool in_sequence = w->esc_len > 0;
    bool capture_only = out_state.flags & OUTF_CAPTURE_ONLY;
    if (!capture_only || in_sequence || c == ESC) {
        win_put_char(w, c);
        if (out_state.port == OUT_PORT_LOCAL) collect_music(c);
    }
    write_capture(w, c, in_sequence);
    send_to_caller(c);
}

void count_line(WINDOW* w);

void emit(WINDOW* w, uint8_t c)
{
    if (w->cur_x != LAST_COLUMN || c == CR) {
        emit_byte(w, c);
        return;
    }
    int16_t row = w->cur_y;
    emit_byte(w, c);
    // The window wrapped by itself, as the caller's 80-column terminal does.
    if (w->cur_x == 0 && (w->cur_y == row || w->cur_y == row + 1)) count_line(w);
}

// Paging and margin of a new line.
void count_line(WINDOW* w)
{
    if (out_state.page_lines) {
        if (!(out_state.flags & OUTF_NO_LINE_COUNT)) ++line_count;
        if (line_count >= out_state.page_lines - 1) {
            flush_caller_output();
            session_link().handle_page_full();
            line_count = 0;
        }
    }
    while (w->cur_x + 1 < out_state.margin && !aborted()) emit(w, ' ');
}

void newline(WINDOW* w)
{
    emit(w, CR);
    emit(w, LF);
    count_line(w);
}

void restart_page()
{
    if (!(out_state.flags & OUTF_NO_LINE_COUNT) && out_state.page_lines && line_count) {
        flush_caller_output();
        session_link().handle_page_full();
    }
    line_count = 0;
}

bool is_clear_screen(const uint8_t* p, std::size_t remaining)
{
    if (*p == FF) return true;
    return *p == ESC && remaining >= 4 && std::memcmp(p + 1, "[2J", 3) == 0;
}

// ESC[2J homes the cursor on the terminals this board was made for and in
// the window's emulation, but not on a VT-style terminal; the home sequence
// after it puts every caller's cursor where the window has it.
std::size_t write_ansi_clear(WINDOW* w, const uint8_t* p)
{
    static const uint8_t HOME[] = {ESC, '[', 'H'};
    for (int k = 0; k < 4; ++k) emit(w, p[k]);
    for (uint8_t b : HOME) emit(w, b);
    return 4;
}

// A printable byte, or an FS shown as text: the highlighter may take a term
// that starts here. Returns the bytes consumed.
std::size_t write_printable(WINDOW* w, const char* text, std::size_t i, std::size_t length)
{
    if (out_state.highlight) {
        int n = session_link().highlight_terms(text + i, text + length);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    emit(w, static_cast<uint8_t>(text[i]));
    return 1;
}

// A display code at text[i] (the FS). Returns the bytes consumed.
std::size_t run_code(WINDOW* w, const char* text, std::size_t i, std::size_t length)
{
    if (i + 1 < length && static_cast<uint8_t>(text[i + 1]) == FS) return write_printable(w, text, i, length);
    if (i + 1 >= length) return 1;
    // A code may wait for a key: what came before it must be on the caller's screen.
    flush_caller_output();
    const char* last = session_link().run_display_code(text + i + 1, text + length);
    // The FS itself: no such code, and its code character prints as text.
    if (last <= text + i) return 1;
    std::size_t end = static_cast<std::size_t>(last - text) + 1;
    return (end > length ? length : end) - i;
}

// Whether the byte at p needs the byte-by-byte path: anything but text or
// an escape sequence in the middle of a line.
bool run_stops(const WINDOW* w, const uint8_t* p, std::size_t remaining)
{
    if (w->esc_len > 0) return w->cur_x == LAST_COLUMN;
    if (w->cur_x >= LAST_COLUMN) return true;
    if (out_state.wrap_col && w->cur_x > WRAP_FROM_COLUMN) return true;
    if (*p >= 0x20) return false;
    return *p != ESC || is_clear_screen(p, remaining);
}

// Bytes from p that no byte-by-byte step looks at but the window's: text
// and escape sequences, without other control bytes and without the
// clear-screen sequence.
std::size_t window_only_span(const uint8_t* p, std::size_t count, std::size_t remaining)
{
    std::size_t n = 0;
    for (;;) {
        n += text_run_length(p + n, count - n);
        if (n == count || p[n] != ESC || is_clear_screen(p + n, remaining - n)) return n;
        ++n;
    }
}

void add_caller_bytes(const uint8_t* bytes, std::size_t n)
{
    std::memcpy(caller_bytes + caller_count, bytes, n);
    caller_count += n;
}

// An LF outside a sequence that newline() would turn into CR LF with
// nothing more to do: no stop at the line's end, no word-wrap look, no
// margin, no page filling up, and room for CR LF with the block not
// filling (a full block is sent, and the line looked at, after its last byte).
bool run_takes_newline(const WINDOW* w)
{
    if (w->esc_len != 0 || (out_state.flags & OUTF_STOP_AT_EOL) || out_state.margin > 1) return false;
    if (out_state.wrap_col && w->cur_x > WRAP_FROM_COLUMN) return false;
    if (step_room() < 3) return false;
    if (!out_state.page_lines) return true;
    int next = line_count + ((out_state.flags & OUTF_NO_LINE_COUNT) ? 0 : 1);
    return next < out_state.page_lines - 1;
}

void run_newline(WINDOW* w)
{
    static const uint8_t CRLF[] = {CR, LF};
    win_put_text(w, CRLF, 2, INT16_MAX);
    add_caller_bytes(CRLF, 2);
    if (out_state.page_lines && !(out_state.flags & OUTF_NO_LINE_COUNT)) ++line_count;
}

// How many LFs the window may take in one go: as many as run_takes_newline
// would take one by one whatever the cursor's column (the window stops
// short of the word-wrap column by itself).
std::size_t newline_budget()
{
    if ((out_state.flags & OUTF_STOP_AT_EOL) || out_state.margin > 1) return 0;
    if (!out_state.page_lines) return SIZE_MAX;
    if (out_state.flags & OUTF_NO_LINE_COUNT) return line_count < out_state.page_lines - 1 ? SIZE_MAX : 0;
    int left = out_state.page_lines - 2 - line_count;
    return left > 0 ? static_cast<std::size_t>(left) : 0;
}

// Text, colour changes and plain line ends the window takes in one go,
// written straight into the caller block. Returns the bytes of the text
// taken.
std::size_t take_plain_text(WINDOW* w, const uint8_t* p, std::size_t length, int stop_column)
{
    std::size_t room = step_room();
    // run_takes_newline leaves a byte of the block free after CR LF.
    PLAINTAKE take{caller_bytes + caller_count, room, room - 1, newline_budget(), 0, 0};
    std::size_t took = win_take_plain(w, p, length, stop_column, &take);
    caller_count += take.written;
    if (out_state.page_lines && !(out_state.flags & OUTF_NO_LINE_COUNT)) line_count += take.newlines_taken;
    return took;
}

// One step of a run from p: plain text the window takes in one go, a span
// of text and escape sequences, an LF, or one byte of a sequence. Returns
// the bytes of the text taken; 0 ends the run there.
std::size_t run_step(WINDOW* w, const uint8_t* p, std::size_t length, int stop_column)
{
    std::size_t plain = take_plain_text(w, p, length, stop_column);
    if (plain > 0) return plain;
    std::size_t room = step_room();
    std::size_t span = window_only_span(p, std::min(length, room), length);
    if (span > 0) {
        std::size_t took = win_put_text(w, p, span, stop_column);
        add_caller_bytes(p, took);
        return took;
    }
    if (*p == LF && w->esc_len == 0) {
        if (!run_takes_newline(w)) return 0;
        run_newline(w);
        return 1;
    }
    if (run_stops(w, p, length)) return 0;
    win_put_char(w, *p);
    add_caller_bytes(p, 1);
    return 1;
}

// Text, escape sequences and plain line ends, with nothing to look after
// but the window and the caller: the common case. The window takes the
// text while its cursor stays left of the column where a byte would need
// the byte-by-byte path (the caller's last column, or the word-wrap
// column). Its cells are written later, from the last screenful or so of
// the text (win_defer_cells): before the next byte-by-byte step, at the
// end of the out_write, or, for the blocks of one display file, once after
// the last of them or when something looks at the screen. The engine
// decides from the cursor and sequence state, which the window keeps exact
// meanwhile. A full caller block is sent and the line looked at, as byte
// by byte.
std::size_t write_plain_run(WINDOW* w, const char* text, std::size_t i, std::size_t length)
{
    if (out_state.highlight || capture_file || !caller_output_on()) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    int stop_column = out_state.wrap_col ? WRAP_FROM_COLUMN + 1 : LAST_COLUMN;
    std::size_t start = i;
    // Nothing but the window's emulation and the driver runs until the
    // settle, so the cells may wait for it.
    win_defer_cells(w);
    while (i < length) {
        std::size_t took = run_step(w, p + i, length - i, stop_column);
        if (took == 0) break;
        i += took;
        if (caller_count < step_end()) continue;
        reach_step_end();
        check_line_once();
        if (aborted()) break;
    }
    return i - start;
}

// One byte (or code) of the text; returns the bytes consumed, 0 to stop.
std::size_t write_one(WINDOW* w, const char* text, std::size_t i, std::size_t length)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text) + i;
    uint8_t c = *p;
    if (w->esc_len > 0) {
        emit(w, c);
        return 1;
    }
    if (out_state.wrap_col && c != FS && w->cur_x > WRAP_FROM_COLUMN &&
        wrap_before(p, length - i, w->cur_x, out_state.wrap_col)) {
        if (out_state.flags & OUTF_STOP_AT_EOL) return 0;
        newline(w);
        if (aborted()) return 0;
    }
    if (c == FS && !(out_state.flags & OUTF_CODES_AS_TEXT)) return run_code(w, text, i, length);
    if (c >= 0x20) return write_printable(w, text, i, length);
    if (c == LF) {
        if (out_state.flags & OUTF_STOP_AT_EOL) return 0;
        newline(w);
        return 1;
    }
    if (is_clear_screen(p, length - i)) {
        restart_page();
        if (aborted()) return 0;
        if (c == FF) {
            emit(w, c);
            return 1;
        }
        return write_ansi_clear(w, p);
    }
    if (c == CTRL_P && !(out_state.flags & OUTF_COLOR_AS_TEXT)) {
        if (i + 1 < length) set_attr(static_cast<uint8_t>(text[i + 1]));
        return 2;
    }
    emit(w, c);
    return 1;
}

void hide_mouse() { console_link().hide_mouse(); }

void show_mouse() { console_link().show_mouse(); }

}  // namespace

void flush_caller_output()
{
    if (flushing) return;
    // The next text is a new block, looked at before it starts.
    block_checked = false;
    next_look = LINE_LOOK;
    bool full = caller_count == block_limit;
    block_limit = full ? CALLER_BLOCK : FIRST_BLOCK;
    if (caller_count == 0) return;
    flushing = true;
    std::size_t sent = 0;
    while (sent < caller_count) {
        uint16_t took = fossil_write_block(caller_bytes + sent, static_cast<uint16_t>(caller_count - sent));
        sent += took;
        if (took == 0) {
            // The driver's buffer is full (a slow line): from here on each
            // byte waits inside the driver for room, and its status tells
            // at once of a lost carrier or a key that aborts the output.
            show_console_before_line_wait();
            note_line_status(fossil_send_wait(caller_bytes[sent++]));
            if (aborted()) break;
        }
    }
    caller_count = 0;
    flushing = false;
}

void hold_caller_output() { ++hold_depth; }

void release_caller_output()
{
    if (hold_depth > 0 && --hold_depth == 0) flush_caller_output();
}

void out_write(const char* text, uint16_t length, WINDOW* w)
{
    if (!w) return;
    hide_mouse();
    WINDOW* outer = writing_window;
    writing_window = w;
    // The blocks of one display file: the writer settles the cells when the
    // last block is written.
    bool caller_settles = win_in_run(w);
    std::size_t i = 0;
    while (i < length && !aborted()) {
        check_line_once();
        if (aborted()) break;
        i += write_plain_run(w, text, i, length);
        if (i >= length || aborted()) break;
        // The steps below change the window's state themselves and call on
        // the session: the cells are written first.
        win_settle_cells(w);
        std::size_t used = write_one(w, text, i, length);
        if (used == 0) break;
        i += used;
    }
    if (hold_depth == 0) flush_caller_output();
    if (aborted() || !caller_settles) win_settle_cells(w);
    // A sequence cut off by the abort must not swallow later output.
    if (aborted()) w->esc_len = 0;
    // A prompt or a menu gets its frame at once; the blocks of a long text
    // (a display file) come faster than a console shows them.
    if (length >= LONG_TEXT)
        win_place_cursor_paced(w);
    else
        win_place_cursor(w);
    writing_window = outer;
    show_mouse();
}

void set_page_length(uint8_t lines, uint16_t enable)
{
    out_state.page_lines = enable ? lines : 0;
    line_count = 0;
    out_state.flags &= static_cast<uint16_t>(~OUTF_NON_STOP);
}

void win_write(const char* text, WINDOW* w)
{
    if (!w) return;
    hide_mouse();
    for (const char* p = text; *p; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c == LF && w->esc_len == 0) win_put_char(w, CR);
        win_put_char(w, c);
    }
    win_place_cursor(w);
    show_mouse();
}
