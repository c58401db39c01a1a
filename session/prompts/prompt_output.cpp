/*
 * Prints stored prompts to the caller's terminal, filling values into the codes that begin with a
 * slash. Each printing function opens a prompt by number or by name and hands the head and body
 * lines to print_opened, with a callback that decides how a line is filled: as it stands, with one
 * text, with '~' fields, or with the full set of codes. Values pass through a filter for control
 * bytes, while prompt text keeps its display codes. The output flags are shared by all of this,
 * and file_refs records which arguments stand for a file section instead of text.
 */
#include "session/prompts/prompt_output.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/fileio/shared_open.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/paths/session_util.h"
#include "session/prompts/display_files.h"
#include "session/prompts/prompt_store.h"

namespace {

constexpr int FMT_TEXT_SIZE = 82;  // 81 characters and the terminator
constexpr int TIME_TEXT_SIZE = 81;
constexpr int CENTRE_COLUMNS = 80;
constexpr uint8_t BOX_LINE = 0xC4;

// Control bytes in a value become dots, so it cannot start an escape sequence or move the cursor.
// Bytes from 0x80 up pass unchanged.
char safe_value_byte(uint8_t c) { return (c < 0x20 || c == 0x7F) ? '.' : static_cast<char>(c); }

bool call_ended() { return term_session().logged_off != 0; }

// Through out_printf's "%s" path, which takes any length.
void out_run(const char* p, size_t n)
{
    if (!n) return;
    // The run need not be terminated at n, so a copy supplies the terminator that "%s" needs.
    std::string text(p, n);
    out_printf("%s", text.c_str());
}

// A line of the prompt text, codes and all.
void out_line(const char* line) { out_run(line, std::strlen(line)); }

// Prints the head and body lines of an opened prompt, as one block of
// output; each line goes to print_line. stop_at_end: also stop when the call ends or output aborted.
// Each line starts with display codes on: a D code holds to the end of
// its line only.
template <typename PRINT>
void print_opened(PROMPTREADER& reader, const char* head, bool end_test, bool abort_test, PRINT print_line)
{
    OUTPUTHOLD one_block;
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    print_line(head);
    char line[PROMPT_LINE_SIZE];
    // The head is already out at this point, so the two tests can only cut the body short.
    for (;;) {
        if (end_test && call_ended()) break;
        if (abort_test && (out_state.flags & OUTF_ABORTED)) break;
        if (!get_prompt_line(line, PROMPT_LINE_SIZE, &reader)) break;
        // A ':' in the first column ends the prompt, so a body line cannot begin with one.
        if (line[0] == ':') break;
        out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
        print_line(line);
    }
    close_prompt(&reader);
}

// One line being built: prompt text as it stands, values made safe. It
// goes out in one piece so that a display code is never cut by a value.
struct LINEOUT {
    std::string text;
    void raw(const char* p, size_t n) { text.append(p, n); }
    void raw(const char* p) { text.append(p); }
    // A value; with a width it fills a column of exactly that many
    // characters (cut, or padded with blanks), so the rows of a table line
    // up.
    void value(const char* v, int width)
    {
        size_t n = std::strlen(v);
        if (width >= 0 && static_cast<size_t>(width) < n) n = static_cast<size_t>(width);
        for (size_t i = 0; i < n; ++i) text += safe_value_byte(static_cast<uint8_t>(v[i]));
        // After the cut above n is at most width, so this subtraction cannot wrap around.
        if (width >= 0) text.append(static_cast<size_t>(width) - n, ' ');
    }
    void flush()
    {
        out_run(text.data(), text.size());
        text.clear();
    }
};

// A line with the first "/DATA" replaced by text.
void print_with_first_data(const char* line, const char* text)
{
    // Unlike the codes handled through keyword_at, this search is case-sensitive.
    const char* at = std::strstr(line, "/DATA");
    LINEOUT out;
    if (!at) {
        out.raw(line);
    } else {
        out.raw(line, static_cast<size_t>(at - line));
        out.value(text, -1);
        out.raw(at + 5);
    }
    out.flush();
}

// Field k of a '~'-separated text (0 = before the first '~').
void add_field(LINEOUT& out, const char* fields, int32_t k)
{
    // With "ann~42" field 1 is "42"; field 2 does not exist and adds nothing.
    const char* p = fields;
    for (int32_t i = 0; i < k; ++i) {
        p = std::strchr(p, '~');
        if (!p) return;
        ++p;
    }
    const char* end = std::strchr(p, '~');
    out.value(p, end ? static_cast<int>(end - p) : -1);
}

// Replaces each "/DATAk" by field k: "/DATA1 of /DATA0" with "5~20" prints "20 of 5". Without
// digits k is 0.
void print_with_data_fields(const char* line, const char* fields)
{
    LINEOUT out;
    const char* p = line;
    while (const char* at = std::strstr(p, "/DATA")) {
        out.raw(p, static_cast<size_t>(at - p));
        int32_t k = 0;
        p = parse_decimal(at + 5, &k);
        add_field(out, fields, k);
    }
    out.raw(p);
    out.flush();
}

bool keyword_at(const char* p, const char* word) { return strncasecmp(p, word, std::strlen(word)) == 0; }

struct ARGS {
    uint16_t count;
    const char* const* values;
    // Kept apart from get, since an index in range may still hold a null value. The codes with
    // literal text after them need that difference to know whether to consume it.
    bool usable(int32_t k) const { return k >= 0 && k < count; }
    const char* get(int32_t k) const { return usable(k) ? values[k] : nullptr; }
};

// The file references alive now, by address.
std::vector<const char*> file_refs;

// Compares addresses, not contents, so an ordinary value cannot be taken for a reference because
// of its first byte.
bool is_file_ref(const char* v) { return std::find(file_refs.begin(), file_refs.end(), v) != file_refs.end(); }

void print_file_ref(const PROMPTFILEREF* ref)
{
    FILE* f = shared_open(ref->path, "rb");
    if (!f) return;
    uint32_t offset = 0;
    std::memcpy(&offset, &ref->offset, sizeof offset);
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        // An offset at or beyond the end of the file prints nothing.
        if (size > 0 && offset < static_cast<unsigned long>(size) &&
            std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0)
            print_msg_text(f, MSGTEXT_MESSAGE);
    }
    std::fclose(f);
}

// Handles "k" or "k.width" after "/DATA": "0.5" with "ab" gives "ab" and three blanks. A missing
// value prints nothing, not even the padding.
const char* code_data(const char* p, const ARGS& args, LINEOUT& out)
{
    int32_t k = 0;
    p = parse_decimal(p, &k);
    int width = -1;
    // The dot counts as a width only before a digit, so a full stop after the code stays text.
    if (*p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))) {
        int32_t w = 0;
        p = parse_decimal(p + 1, &w);
        width = w;
    }
    const char* v = args.get(k);
    if (!v) return p;
    if (is_file_ref(v)) {
        // The file's text bypasses the line buffer, so what was collected before it must go out
        // first.
        out.flush();
        print_file_ref(reinterpret_cast<const PROMPTFILEREF*>(v));
    } else {
        out.value(v, width);
    }
    return p;
}

// Formats a value of decimal seconds as local time, with the strftime format up to the closing
// quote. A null value prints nothing, but its format is still skipped.
const char* code_time(const char* p, const ARGS& args, LINEOUT& out)
{
    int32_t k = 0;
    const char* after = parse_decimal(p, &k);
    if (!args.usable(k)) return after;
    const char* fmt = after;
    if (*fmt == '"') ++fmt;
    const char* close = std::strchr(fmt, '"');
    if (!close) return after;
    const char* v = args.get(k);
    if (v) {
        char format[TIME_TEXT_SIZE];
        std::snprintf(format, sizeof format, "%.*s", static_cast<int>(close - fmt), fmt);
        time_t t = static_cast<time_t>(std::strtol(v, nullptr, 10));
        struct tm tm {};
        localtime_r(&t, &tm);
        char text[TIME_TEXT_SIZE] = {};
        if (format[0]) std::strftime(text, sizeof text, format, &tm);
        out.value(text, -1);
    }
    return close + 1;
}

// With "1yes~no~" prints "yes" when argument 1 is not null, otherwise "no". Only the pointer
// counts: an empty string also selects the first text.
const char* code_flag(const char* p, const ARGS& args, LINEOUT& out)
{
    int32_t k = 0;
    const char* after = parse_decimal(p, &k);
    if (!args.usable(k)) return after;
    const char* t1 = after;
    const char* t2 = std::strchr(t1, '~');
    if (!t2) return after;
    ++t2;
    const char* end = std::strchr(t2, '~');
    if (!end) return after;
    if (args.get(k))
        out.raw(t1, static_cast<size_t>(t2 - 1 - t1));
    else
        out.raw(t2, static_cast<size_t>(end - t2));
    return end + 1;
}

// Returns null when the line ends here.
const char* code_bdata(const char* p, const ARGS& args, LINEOUT& out)
{
    // Picks an item by number: "0,1,3,low|mid|high|" with value "2" skips "low" and prints "mid".
    // A null value counts as 0, and a value outside the range prints nothing.
    int32_t k = 0;
    const char* after = parse_decimal(p, &k);
    if (!args.usable(k)) return after;
    if (*after != ',') return nullptr;
    int32_t lo = 0;
    int32_t hi = 0;
    const char* q = parse_decimal(after + 1, &lo);
    if (*q != ',') return nullptr;
    q = parse_decimal(q + 1, &hi);
    if (*q != ',') return nullptr;
    ++q;
    const char* v = args.get(k);
    int32_t value = v ? static_cast<int32_t>(std::strtol(v, nullptr, 10)) : 0;
    for (int32_t i = lo; i <= hi; ++i) {
        const char* bar = std::strchr(q, '|');
        if (!bar) return nullptr;
        if (i == value) {
            char item[PROMPT_LINE_SIZE];
            std::snprintf(item, sizeof item, "%.*s", static_cast<int>(bar - q), q);
            out.flush();
            // The item may hold codes of its own. It is always shorter than the line it came from,
            // so the recursion ends.
            print_prompt_line_data(item, args.count, args.values);
        }
        q = bar + 1;
    }
    return q;
}

int cursor_column()
{
    WINDOW* w = term_window();
    return w ? w->cur_x + 1 : 1;
}

void out_repeat(uint8_t c, int n)
{
    char buf[CENTRE_COLUMNS + 1];
    if (n > CENTRE_COLUMNS) n = CENTRE_COLUMNS;
    if (n <= 0) return;
    std::memset(buf, c, static_cast<size_t>(n));
    buf[n] = '\0';
    out_printf("%s", buf);
}

void indent_to(int indent)
{
    if (cursor_column() > indent + 1) out_char('\n');
    out_repeat(' ', indent);
}

// "/C=" centring. Returns the rest of the line; *underline gets the
// character to underline with (0 none), *indent and *width the layout.
const char* code_centre(const char* p, const ARGS& args, LINEOUT& out, uint8_t* underline, int* indent, int* width)
{
    int w = 0;
    *underline = 0;
    for (;;) {
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            int32_t n = 0;
            p = parse_decimal(p, &n);
            w += n;
        } else if (*p == 'D' || *p == 'd') {
            int32_t k = 0;
            p = parse_decimal(p + 1, &k);
            if (const char* v = args.get(k)) w += static_cast<int>(std::strlen(v));
        } else if ((*p == 'U' || *p == 'u') && p[1]) {
            char c = p[1];
            bool line = c == 'L' || c == 'l';
            *underline = line ? (term_language() == 0 ? '-' : BOX_LINE) : static_cast<uint8_t>(c);
            p += 2;
        } else {
            break;
        }
        if (*p != ',') break;
        ++p;
        // Keeps the sum within an int, as a single number from parse_decimal stays below
        // 1000000000.
        if (w > 10000) break;
    }
    *width = w;
    if (w > CENTRE_COLUMNS) {
        *underline = 0;
        return p;
    }
    *indent = (CENTRE_COLUMNS - w) / 2;
    // The cursor column is read next, so pending text has to be on the screen by then.
    out.flush();
    indent_to(*indent);
    return p;
}

}  // namespace

const char* parse_decimal(const char* text, int32_t* value)
{
    int32_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        // Further digits are skipped but still consumed: "1234567890" gives 123456789. Without
        // digits the value is 0 and the pointer does not move.
        if (v < 100000000) v = v * 10 + (*text - '0');
        ++text;
    }
    *value = v;
    return text;
}

void out_stored_text(const char* text)
{
    if (!text) return;
    std::string run;
    for (size_t i = 0; text[i] && !(out_state.flags & OUTF_ABORTED); ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        // The byte after 0x10 is a colour attribute, whatever its value. The run before it goes
        // out first, in the old colour.
        if (c == 0x10) {
            out_value_text(run.c_str(), -1);
            run.clear();
            if (!text[i + 1]) break;
            set_attr(static_cast<uint8_t>(text[++i]));
            continue;
        }
        run += static_cast<char>(c);
    }
    out_value_text(run.c_str(), -1);
}

void out_value_text(const char* text, int max)
{
    if (!text) return;
    size_t n = std::strlen(text);
    if (max >= 0 && static_cast<size_t>(max) < n) n = static_cast<size_t>(max);
    uint16_t saved = out_state.flags & (OUTF_CODES_AS_TEXT | OUTF_COLOR_AS_TEXT);
    out_state.flags |= OUTF_CODES_AS_TEXT | OUTF_COLOR_AS_TEXT;
    char buf[PROMPT_LINE_SIZE];
    size_t i = 0;
    while (i < n && !(out_state.flags & OUTF_ABORTED)) {
        size_t k = 0;
        while (i < n && k < sizeof buf - 1) {
            uint8_t c = static_cast<uint8_t>(text[i++]);
            buf[k++] = safe_value_byte(c);
        }
        out_run(buf, k);
    }
    // Puts back just the two bits changed here, so an abort flagged during the output is kept.
    out_state.flags = static_cast<uint16_t>((out_state.flags & ~(OUTF_CODES_AS_TEXT | OUTF_COLOR_AS_TEXT)) | saved);
}

// Builds the reference in one malloc block and registers its address; null when memory runs out.
// Release it with free_prompt_argument, as plain free would leave a stale address that a later
// string could reuse.
char* new_prompt_file_ref(uint32_t offset, const char* path)
{
    size_t len = std::strlen(path);
    char* ref = static_cast<char*>(std::malloc(offsetof(PROMPTFILEREF, path) + len + 1));
    if (!ref) return nullptr;
    ref[0] = static_cast<char>(PROMPTFILEREF_MARKER);
    std::memcpy(ref + offsetof(PROMPTFILEREF, offset), &offset, sizeof offset);
    std::memcpy(ref + offsetof(PROMPTFILEREF, path), path, len + 1);
    file_refs.push_back(ref);
    return ref;
}

// Takes references and plain malloc strings alike, and null.
void free_prompt_argument(char* argument)
{
    auto at = std::find(file_refs.begin(), file_refs.end(), argument);
    if (at != file_refs.end()) file_refs.erase(at);
    std::free(argument);
}

void print_prompt_line_text(const char* line, const char* text) { print_with_first_data(line, text ? text : ""); }

void print_prompt_line_data(const char* line, uint16_t count, const char* const* arguments)
{
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    ARGS args{count, arguments};
    uint8_t underline = 0;
    int indent = 0;
    int width = 0;
    LINEOUT out;
    const char* p = line;
    while (p && *p) {
        const char* slash = std::strchr(p, '/');
        if (!slash) {
            out.raw(p);
            break;
        }
        out.raw(p, static_cast<size_t>(slash - p));
        const char* c = slash + 1;
        // Must be tested before "IDATA", which is a prefix of it. This form drops the rest of the
        // line when the argument is present, the other when it is missing.
        if (keyword_at(c, "IDATA!")) {
            int32_t k = 0;
            p = parse_decimal(c + 6, &k);
            if (args.get(k)) break;
        } else if (keyword_at(c, "IDATA")) {
            int32_t k = 0;
            p = parse_decimal(c + 5, &k);
            if (!args.get(k)) break;
        } else if (keyword_at(c, "DATA")) {
            p = code_data(c + 4, args, out);
        } else if (keyword_at(c, "TIME")) {
            p = code_time(c + 4, args, out);
        } else if (keyword_at(c, "FLAG")) {
            p = code_flag(c + 4, args, out);
        } else if (keyword_at(c, "BDATA")) {
            p = code_bdata(c + 5, args, out);
        } else if (keyword_at(c, "C=")) {
            p = code_centre(c + 2, args, out, &underline, &indent, &width);
        } else {
            // An unknown code is plain text, so "and/or" prints unchanged.
            out.raw("/", 1);
            p = c;
        }
    }
    out.flush();
    if (underline) {
        indent_to(indent);
        out_repeat(underline, width);
    }
}

int print_prompt(uint16_t n)
{
    PROMPTREADER reader{};
    char head[PROMPT_LINE_SIZE];
    if (open_prompt(n, &reader, head) != 0) return -1;
    print_opened(reader, head, true, false, out_line);
    return 0;
}

int print_named_prompt(const char* text)
{
    PROMPTREADER reader{};
    char head[PROMPT_LINE_SIZE];
    if (open_named_prompt(text, &reader, head) != 0) return -1;
    print_opened(reader, head, false, false, out_line);
    return 0;
}

int print_input_prompt(uint16_t n)
{
    PROMPTREADER reader{};
    char head[PROMPT_LINE_SIZE];
    if (open_prompt(n, &reader, head) != 0) return -1;
    // Set only after the prompt was opened, so a failure leaves the colour as it was. On success
    // the response colour stays on for the caller's typing.
    set_color(COLOR_PROMPT);
    print_opened(reader, head, false, false, out_line);
    set_color(COLOR_RESPONSE);
    return 0;
}

int print_prompt_fmt(uint16_t n, const char* format, ...)
{
    PROMPTREADER reader{};
    char head[PROMPT_LINE_SIZE];
    if (open_prompt(n, &reader, head) != 0) return -1;
    char text[FMT_TEXT_SIZE];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    print_opened(reader, head, false, false, [&](const char* line) { print_with_first_data(line, text); });
    return 0;
}

int print_input_prompt_fmt(uint16_t n, const char* format, ...)
{
    PROMPTREADER reader{};
    char head[PROMPT_LINE_SIZE];
    if (open_prompt(n, &reader, head) != 0) return -1;
    set_color(COLOR_PROMPT);
    char text[FMT_TEXT_SIZE];
    va_list ap;
    va_start(ap, format);
    // The limit of 81 characters covers all fields together, so the last ones are cut first. A '~'
    // inside a value would shift the fields after it.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    print_opened(reader, head, false, false, [&](const char* line) { print_with_data_fields(line, text); });
    set_color(COLOR_RESPONSE);
    return 0;
}

int print_prompt_data(uint16_t n, uint16_t count, const char* const* arguments)
{
    PROMPTREADER reader{};
    char head[PROMPT_LINE_SIZE];
    if (open_prompt(n, &reader, head) != 0) return -1;
    print_opened(reader, head, true, true, [&](const char* line) { print_prompt_line_data(line, count, arguments); });
    return 0;
}

int print_named_prompt_data(const char* text, uint16_t count, const char* const* arguments)
{
    PROMPTREADER reader{};
    char head[PROMPT_LINE_SIZE];
    if (open_named_prompt(text, &reader, head) != 0) return -1;
    print_opened(reader, head, true, true, [&](const char* line) { print_prompt_line_data(line, count, arguments); });
    return 0;
}

// The destination needs room for PROMPT_LINE_SIZE bytes, as in the other open_prompt calls. One
// trailing backslash is removed, and an unopened prompt gives an empty string.
void get_prompt_head(uint16_t n, char* destination)
{
    PROMPTREADER reader{};
    if (open_prompt(n, &reader, destination) != 0) {
        destination[0] = '\0';
        return;
    }
    size_t len = std::strlen(destination);
    if (len && destination[len - 1] == '\\') destination[len - 1] = '\0';
    close_prompt(&reader);
}
