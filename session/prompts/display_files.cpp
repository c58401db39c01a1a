/*
 * Shows files to the caller in the form the terminal can take. display_file guards the nesting
 * depth, and show_display_file probes the name, picks a kind that fits and hands it on: text goes
 * line by line through print_msg_text, ANSI and Avatar files go out in blocks through
 * show_terminal_file, and list files lead to further screen lists. Abort and paging flags in
 * out_state steer the loops. print_msg_text also prints message text, and untrusted_depth tells
 * the display codes when that is so. Two functions at the end test whether a time lies in a daily
 * window.
 */
#include "session/prompts/display_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "platform/context/session_link.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "platform/screen/window.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/rip.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "platform/textconv/textconv.h"
#include "session/paths/session_util.h"
#include "session/prompts/paging.h"
#include "session/prompts/screen_lists.h"
#include "session/sacs/sacs.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

constexpr int NAME_COPY_SIZE = 81;
constexpr int ERROR_FILE_NOT_FOUND = 2;
// Must stay at or below 65535, since send_file_blocks passes the block length to out_write as
// uint16_t.
constexpr long TERMINAL_BUFFER_MAX = 65000;
constexpr int LIST_LINE_SIZE = 256;
constexpr uint8_t WRAP_TEXT_COLUMN = 80;
constexpr uint8_t AVATAR_LEAD = 0x16;
constexpr uint8_t AVATAR_REPEAT = 0x19;
constexpr uint8_t KLUDGE_MARK = 0x01;
// Display files are read through a stream buffer of 64 KiB: every refill of
// the buffer is a read of the host file.
constexpr const char* DISPLAY_FILE_MODE = "rb/65536";

// Display files that show display files (list files, the @ code) stop at
// this depth, so a file that names itself cannot run the stack out.
constexpr int MAX_DISPLAY_NESTING = 8;
int display_nesting = 0;

int show_display_file(const char* name, uint16_t options);

int message_codes_on = 0;
int untrusted_depth = 0;

void clear_flags(uint16_t bits) { out_state.flags &= static_cast<uint16_t>(~bits); }

bool aborted() { return out_state.flags & OUTF_ABORTED; }

bool call_ended() { return term_session().logged_off != 0; }

const char* base_name(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == ':' || *p == '/') base = p + 1;
    return base;
}

// Only the last dot of the base name counts, so a dot in a directory name gives no kind. An
// unknown or missing extension returns DISPF_EXISTS.
int kind_of_extension(const char* path)
{
    const char* dot = std::strrchr(base_name(path), '.');
    if (!dot) return DISPF_EXISTS;
    static const struct {
        const char* ext;
        int kind;
    } KINDS[] = {
        {".ASC", DISPF_ASC}, {".ANS", DISPF_ANS}, {".RIP", DISPF_RIP}, {".LST", DISPF_LST}, {".AVT", DISPF_AVT}};
    for (const auto& k : KINDS)
        if (strcasecmp(dot, k.ext) == 0) return k.kind;
    return DISPF_EXISTS;
}

void with_extension(char* copy, bool has_ext, const char* ext)
{
    if (has_ext) return;
    size_t len = std::strlen(copy);
    std::snprintf(copy + len, NAME_COPY_SIZE - len, "%s", ext);
}

bool has_terminal_codes(const char* line)
{
    return std::strstr(line, "\033[") || std::strchr(line, AVATAR_LEAD) || std::strchr(line, AVATAR_REPEAT);
}

// Swaps foreground and background of the message colour and clears the top bit: 1Eh becomes E1h
// and then 61h.
uint8_t kludge_attr()
{
    uint8_t c = term_config().colors[COLOR_MESSAGE];
    return static_cast<uint8_t>(((c << 4) | (c >> 4)) & 0x7F);
}

// Codes act in a message only when set_message_codes_allowed has turned them on and the
// configuration does not forbid it; the first starts at 0.
bool codes_off_in_messages() { return !message_codes_on || (term_config().flags & CFGF_NO_CODES_IN_MSGS); }

void print_line(const char* line)
{
    out_printf("%s", line);
    out_char('\n');
}

// One line of a message text. Returns false when the line is skipped.
void print_message_line(char* line)
{
    // Display codes stay text in a message; its colour codes (which the
    // editors write) become the caller's colours, or nothing on a plain
    // terminal, and never reach the line as bytes.
    if (codes_off_in_messages()) out_state.flags |= OUTF_CODES_AS_TEXT;
    uint16_t cfg = term_config().flags;
    bool recoloured = false;
    // A '>' in one of the first three positions marks a quote, which covers prefixes like "AB>".
    // The tests for a non-zero character before it keep a short line from being read past its end.
    if (static_cast<uint8_t>(line[0]) != COLOR_CODE &&
        (line[0] == '>' || (line[0] && line[1] == '>') || (line[0] && line[1] && line[2] == '>'))) {
        set_color(COLOR_QUOTED);
        recoloured = true;
    }
    if (std::strncmp(line, "---", 3) == 0 && (line[3] == '\0' || line[3] == ' ')) {
        set_color(COLOR_TEAR_LINE);
        recoloured = true;
    } else if (std::strncmp(line, " * ", 3) == 0 || std::strncmp(line, " \xFE ", 3) == 0) {
        set_color(COLOR_ORIGIN_LINE);
        recoloured = true;
    } else if (static_cast<uint8_t>(line[0]) == KLUDGE_MARK) {
        if (cfg & CFGF_STRIP_KLUDGES) {
            // Each way out must clear these flags, or codes in later output would also be taken as
            // text.
            clear_flags(OUTF_CODES_AS_TEXT | OUTF_COLOR_AS_TEXT);
            return;
        }
        line[0] = '@';
        set_attr(kludge_attr());
        recoloured = true;
    } else if (std::strncmp(line, "SEEN-BY: ", 9) == 0 && (cfg & CFGF_STRIP_SEENBY)) {
        clear_flags(OUTF_CODES_AS_TEXT | OUTF_COLOR_AS_TEXT);
        return;
    }
    print_line(line);
    if (recoloured) set_color(COLOR_MESSAGE);
    clear_flags(OUTF_CODES_AS_TEXT | OUTF_COLOR_AS_TEXT);
}

// Remembers the window's Avatar interpretation and the caller's language
// around an ANSI or Avatar file.
struct TERMSTATE {
    bool emulate;
};

// For an ANSI file the window stops interpreting Avatar and the session is set to ANSI; an Avatar
// file changes nothing. Both hand back the earlier window flag for end_terminal_file.
TERMSTATE begin_terminal_file(uint16_t avatar)
{
    WINDOW* w = term_window();
    TERMSTATE saved{w && (w->flags & WINF_EMULATE)};
    if (!avatar) {
        if (w) w->flags &= static_cast<uint16_t>(~WINF_EMULATE);
        set_session_emulation(term_session(), MODE_EMU_ANSI);
    }
    return saved;
}

void end_terminal_file(const TERMSTATE& saved)
{
    WINDOW* w = term_window();
    if (w) {
        if (saved.emulate)
            w->flags |= WINF_EMULATE;
        else
            w->flags &= static_cast<uint16_t>(~WINF_EMULATE);
        // An escape sequence the file left unfinished is dropped, so it cannot swallow the text
        // that follows.
        w->esc_len = 0;
    }
    if (saved.emulate) set_session_emulation(term_session(), MODE_EMU_AVATAR);
}

// Tries smaller sizes one byte at a time, as a smaller buffer only means more blocks. Null comes
// back only when not even one byte is to be had, or want is not positive.
char* allocate_buffer(long want, long* got)
{
    for (long size = want; size > 0; --size) {
        if (char* b = static_cast<char*>(std::malloc(static_cast<size_t>(size)))) {
            *got = size;
            return b;
        }
    }
    *got = 0;
    return nullptr;
}

long file_length(FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    return size;
}

// Drops each CR of a DOS line end (CR LF) from the block in place: the
// output engine sends every LF as CR LF, and the file's own CR would go out
// before it (CR CR LF). A CR that ends the block is left out and *held is
// set: the next block's first byte decides.
size_t drop_line_end_crs(char* block, size_t n, bool* held)
{
    size_t kept = 0;
    *held = n > 0 && block[n - 1] == '\r';
    // For "A\r\nB\r" the loop keeps "A\nB", three bytes, and held is set for the last CR. kept
    // never passes i, so the block can be rewritten in place without losing bytes still to be
    // read.
    for (size_t i = 0; i + (*held ? 1 : 0) < n; i++)
        if (block[i] != '\r' || i + 1 == n || block[i + 1] != '\n') block[kept++] = block[i];
    return kept;
}

// The blocks of one file are one run for the terminal window: its cells are
// written once after the last block (or whenever something looks at the
// screen in between), not after every block.
void send_file_blocks(FILE* f, char* buffer, long size)
{
    WINDOW* w = term_window();
    win_begin_run(w);
    bool held = false;
    for (;;) {
        size_t n = std::fread(buffer, 1, static_cast<size_t>(size), f);
        // The CR held from the last block is sent unless this block opens with the LF it belongs
        // to; at the end of the file it was a lone CR and is sent as well.
        if (held && (n == 0 || buffer[0] != '\n')) out_write("\r", 1, w);
        size_t kept = drop_line_end_crs(buffer, n, &held);
        if (kept) out_write(buffer, static_cast<uint16_t>(kept), w);
        if (n < static_cast<size_t>(size) || aborted()) break;
    }
    if (held && !aborted()) out_write("\r", 1, w);
    win_end_run(w);
}

}  // namespace

void set_message_codes_allowed(int on) { message_codes_on = on ? 1 : 0; }

int printing_untrusted_text() { return untrusted_depth > 0; }

int display_file(const char* name, uint16_t options)
{
    if (display_nesting >= MAX_DISPLAY_NESTING) {
        log_error("Display files nested too deep at %s", name);
        return -1;
    }
    ++display_nesting;
    OUTPUTHOLD one_block;
    int r = show_display_file(name, options);
    --display_nesting;
    return r;
}

namespace {

int show_display_file(const char* name, uint16_t options)
{
    int k = probe_display_file(name);
    // An abort left over from earlier output would otherwise stop the loops of this file at once.
    clear_flags(OUTF_ABORTED);
    bool quiet = options & DISPLAY_QUIET;
    int forced = options & DISPLAY_KIND_MASK;
    if (k == 0) {
        log_file_error(name, ERROR_FILE_NOT_FOUND);
        return -1;
    }
    // The forced kind counts only when the probe reports no more than that the file exists; a kind
    // it recognised itself wins. Without either, the extension decides.
    if (k == DISPF_EXISTS && forced) k = forced;
    if (k == DISPF_EXISTS) k = kind_of_extension(name);
    if (!quiet) out_state.flags |= OUTF_KEY_ABORTS;
    char copy[NAME_COPY_SIZE];
    std::snprintf(copy, sizeof copy, "%s", name);
    bool has_ext = std::strchr(name, '.') != nullptr;
    int emu = term_language();
    // The order is one of preference: list, RIP for a caller with RIP, Avatar, ANSI, then plain
    // text, which also serves when no other kind fits the terminal.
    if (k & DISPF_LST) {
        with_extension(copy, has_ext, ".LST");
        show_list_file(copy);
    } else if ((k & DISPF_RIP) && term_session().rip_version[0]) {
        with_extension(copy, has_ext, ".RIP");
        rip_send_file(copy);
    } else if ((k & DISPF_AVT) && emu == MODE_EMU_AVATAR) {
        with_extension(copy, has_ext, ".AVT");
        show_terminal_file(copy, 1);
    } else if ((k & (DISPF_ANS | DISPF_AVT)) && emu != MODE_EMU_ASCII) {
        with_extension(copy, has_ext, ".ANS");
        show_terminal_file(copy, 0);
    } else {
        with_extension(copy, has_ext, ".ASC");
        show_text_file(copy, quiet ? 1 : 0);
    }
    clear_flags(OUTF_ABORTED | OUTF_KEY_ABORTS);
    return 0;
}

}  // namespace

void show_text_file(const char* path, uint16_t no_stop)
{
    FILE* f = shared_open(path, DISPLAY_FILE_MODE);
    if (!f) {
        log_file_error(path, errno);
        return;
    }
    begin_list_output();
    if (no_stop) clear_flags(OUTF_MORE_PROMPT);
    print_msg_text(f, static_cast<int16_t>(MSGTEXT_PLAIN + (no_stop ? 1 : 0)));
    std::fclose(f);
}

void print_msg_text(FILE* stream, int16_t mode)
{
    // A counter, so that a message printed within another leaves the mark standing. The function
    // has one exit, and the matching decrement there must be reached.
    if (mode == MSGTEXT_MESSAGE) ++untrusted_depth;
    if (mode != MSGTEXT_AS_SET) out_state.flags |= OUTF_MORE_PROMPT | OUTF_KEY_ABORTS;
    bool first = true;
    char* line = nullptr;
    for (;;) {
        read_text_line(&line, stream);
        if (!line) break;
        if (line[0] == '!' && line[1] == '|') {
            rip_send_line(line);
        } else if (!aborted() && !(has_terminal_codes(line) && term_language() == MODE_EMU_ASCII)) {
            if (first && static_cast<uint8_t>(line[0]) != COLOR_CODE) set_color(COLOR_MESSAGE);
            first = false;
            // Terminal codes move the cursor themselves, so a line with them goes out unwrapped;
            // others wrap at 80.
            out_state.wrap_col = has_terminal_codes(line) ? 0 : WRAP_TEXT_COLUMN;
            if (mode != MSGTEXT_MESSAGE)
                print_line(line);
            else
                print_message_line(line);
        }
        if (call_ended() || aborted()) break;
    }
    out_state.wrap_col = 0;
    std::free(line);
    set_color(COLOR_MESSAGE);
    // This also ends the effect of a display code that turned codes into text.
    clear_flags(OUTF_KEY_ABORTS | OUTF_CODES_AS_TEXT);
    if (mode == MSGTEXT_MESSAGE) --untrusted_depth;
}

void show_terminal_file(const char* path, uint16_t avatar)
{
    FILE* f = shared_open(path, DISPLAY_FILE_MODE);
    if (!f) {
        log_file_error(path, errno);
        return;
    }
    long length = file_length(f);
    // An empty file, or one whose length cannot be had, leaves want at 0 or below: no buffer is
    // taken, no block is sent, and no error is logged.
    long want = length < TERMINAL_BUFFER_MAX ? length : TERMINAL_BUFFER_MAX;
    long size = 0;
    char* buffer = want > 0 ? allocate_buffer(want, &size) : nullptr;
    if (want > 0 && !buffer) {
        log_error("Out of memory printing file %s", path);
        std::fclose(f);
        return;
    }
    const SESSION& s = term_session();
    bool local = !(s.mode & MODE_CALLER_OUTPUT) || (s.mode & MODE_LOCAL);
    out_state.port = local ? OUT_PORT_LOCAL : static_cast<uint8_t>(term_config().port);
    TERMSTATE saved = begin_terminal_file(avatar);
    if (buffer) send_file_blocks(f, buffer, size);
    end_terminal_file(saved);
    std::fclose(f);
    std::free(buffer);
    // The file and the buffer are released before this, so neither is still held when
    // logoff_hung_up runs.
    if (out_state.flags & OUTF_CARRIER_LOST) {
        if (!call_ended()) session_link().logoff_hung_up();
    } else {
        out_char('\r');
    }
}

// The file is read in pairs of lines, a SACS condition and the screen list to show when it passes.
// A condition without a second line ends the list.
void show_list_file(const char* path)
{
    FILE* f = shared_open(path, "rt");
    if (!f) {
        log_file_error(path, errno);
        return;
    }
    char condition[LIST_LINE_SIZE];
    char spec[LIST_LINE_SIZE];
    while (!aborted() && !call_ended()) {
        if (!read_line(condition, sizeof condition, f)) break;
        if (!read_line(spec, sizeof spec, f)) break;
        if (sacs_test(condition, 0)) show_screen_list(spec);
    }
    std::fclose(f);
}

// Both ends belong to the window, to the minute. A window across midnight is laid out past 24: for
// 22:00 to 06:00, 03:30 becomes hour 27 and lies between 22 and 30, 06:15 becomes hour 30 and
// fails on its minutes, and 12:00 stays 12 and is too early.
int time_in_window(int32_t t, int16_t h1, int16_t m1, int16_t h2, int16_t m2)
{
    time_t when = t;
    struct tm tm {};
    localtime_r(&when, &tm);
    int h = tm.tm_hour;
    int m = tm.tm_min;
    int end_hour = h2;
    if (h2 < h1) {
        if (h <= h2) h += 24;
        end_hour = h2 + 24;
    }
    if (h < h1 || h > end_hour) return 0;
    if ((h == h1 && m < m1) || (h == end_hour && m > m2)) return 0;
    return 1;
}

int now_in_window(int16_t h1, int16_t m1, int16_t h2, int16_t m2)
{
    return time_in_window(static_cast<int32_t>(host_now()), h1, m1, h2, m2);
}
