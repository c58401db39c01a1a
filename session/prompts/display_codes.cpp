/*
 * Turns the codes behind an FS byte into actions or text. run_display_code copies the bytes to a
 * bounded scan buffer, tries control_code first and then format_field_code, and maps the position
 * a handler returns back onto the caller's text. expand_to_string takes the other path: it runs
 * value codes alone and leaves control codes as they stand. Handlers share one convention: they
 * return the last character they used, the one before their argument when they used none of it, or
 * null when the text is no code. CODETEXT carries a result with a trust mark that decides how it
 * is printed.
 */
#include "session/prompts/display_codes.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/modem/modem.h"
#include "platform/screen/window.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/rip.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/paths/session_util.h"
#include "session/prompts/display_files.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/screen_lists.h"
#include "session/providers/caller_extras.h"
#include "session/providers/file_base.h"
#include "session/providers/message_base.h"
#include "session/providers/program_runner.h"
#include "session/users/user_vars.h"
#include "session/users/users.h"
#include "store/records/version.h"

namespace {

// A code is parsed from a NUL-terminated copy of what follows the FS.
constexpr size_t CODE_SCAN_MAX = 1024;
constexpr int LINE_COLUMNS = 80;
constexpr int TIME_FORMAT_MAX = 81;
constexpr uint16_t OUTF_REWRITE_LINE = OUTF_LISTING;

const uint8_t LINE_CHARS[11] = {0xDA, 0xC2, 0xBF, 0xC3, 0xC5, 0xB4, 0xC0, 0xC1, 0xD9, 0xC4, 0xB3};
const char ASCII_LINE_CHARS[12] = "+++++++++-|";

void set_text(CODETEXT* out, bool trusted, const char* format, ...) __attribute__((format(printf, 3, 4)));
void set_text(CODETEXT* out, bool trusted, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(out->text, sizeof out->text, format, ap);
    va_end(ap);
    out->trusted = trusted;
}

SESSION& session() { return term_session(); }

// Parses an operator and a number at p. Returns the position after the
// number, or null when no operator stands there.
const char* parse_comparison(const char* p, int32_t value, bool* holds)
{
    char op = *p;
    if (op != '<' && op != '>' && op != '=') return nullptr;
    // Only < and > take a following '='. For "<=20" the number starts at p + 2 and n becomes 20;
    // "==5" is refused, since a digit or '-' must follow the single '='.
    bool or_equal = op != '=' && p[1] == '=';
    const char* q = p + (or_equal ? 2 : 1);
    bool negative = *q == '-';
    if (negative) ++q;
    if (!std::isdigit(static_cast<unsigned char>(*q))) return nullptr;
    int64_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
        // Further digits are passed over once n has reached 10000000000, so a long run of them
        // cannot overflow int64_t, yet the whole number is still consumed.
        if (n < 10000000000LL) n = n * 10 + (*q - '0');
        ++q;
    }
    if (negative) n = -n;
    int64_t v = value;
    if (op == '=')
        *holds = v == n;
    else if (op == '<')
        *holds = or_equal ? v <= n : v < n;
    else
        *holds = or_equal ? v >= n : v > n;
    return q;
}

// Prints the value, or uses it to pick a text: after the code, "<5~few~many~" with value 3 gives
// "few" and with 7 gives "many". Without a comparison p - 1 is returned, so what follows the code
// stays ordinary text.
const char* compare_or_print(const char* p, int64_t value, const char* format, CODETEXT* out)
{
    bool holds = false;
    const char* after = parse_comparison(p, static_cast<int32_t>(value), &holds);
    if (!after) {
        set_text(out, true, format, static_cast<long long>(value));
        return p - 1;
    }
    return select_code_text2(after, holds, out);
}

// "name" after a code: the text between the quotes into dest. Returns the
// closing quote, or null.
const char* quoted(const char* p, char* dest, size_t size)
{
    if (*p != '"') return nullptr;
    const char* close = std::strchr(p + 1, '"');
    if (!close) return nullptr;
    std::snprintf(dest, size, "%.*s", static_cast<int>(close - p - 1), p + 1);
    return close;
}

int read_date_digits(const char* text, int* month, int* day, int* year)
{
    char digits[9];
    int n = 0;
    for (const char* p = text; *p && n < 8; ++p) {
        if (std::isdigit(static_cast<unsigned char>(*p)))
            digits[n++] = *p;
        else if (*p != '-' && *p != '/')
            return -1;
    }
    if (n != 8) return -1;
    *month = (digits[0] - '0') * 10 + digits[1] - '0';
    *day = (digits[2] - '0') * 10 + digits[3] - '0';
    *year = std::atoi(digits + 4);
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *year < 1970 || *year > 2036) return -1;
    return 0;
}

time_t local_midnight(int month, int day, int year)
{
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

struct tm local_now()
{
    time_t now = host_now();
    struct tm tm {};
    localtime_r(&now, &tm);
    return tm;
}

// The year of the last anniversary of month/day (this year, or last year
// when the day has not yet come).
int last_anniversary_year(int month, int day)
{
    struct tm now = local_now();
    int year = now.tm_year + 1900;
    // A day that is today counts as reached. On 10 March 2024, 10 March gives 2024 and 15 March
    // gives 2023.
    if (month > now.tm_mon + 1 || (month == now.tm_mon + 1 && day > now.tm_mday)) --year;
    return year;
}

int32_t days_between(time_t from, time_t to) { return static_cast<int32_t>((to - from) / 86400); }

time_t today_start() { return get_day_start(host_now()); }

// 'B' counts to the caller's birthday and 'P' from it; 'L' counts from the quoted date and a bare
// quoted date counts to it. A birthday or date that fails the checks prints nothing but is still
// consumed, while a missing quote gives null, so the code is left as text.
const char* code_days(const char* p, CODETEXT* out)
{
    const USERREC& u = session().user;
    int month = 0;
    int day = 0;
    int year = 0;
    char date[CODE_TEXT_SIZE];
    if (*p == 'B' || *p == 'P') {
        char bd[9];
        std::snprintf(bd, sizeof bd, "%.8s", u.birthday);
        if (std::strlen(bd) != 8) return p;
        month = (bd[0] - '0') * 10 + bd[1] - '0';
        day = (bd[2] - '0') * 10 + bd[3] - '0';
        if (month < 1 || month > 12 || day < 1 || day > 31) return p;
        int32_t d = *p == 'B' ? days_until_date(month, day, 0) : days_since_date(month, day, 0);
        set_text(out, true, "%ld", static_cast<long>(d));
        return p;
    }
    bool since = *p == 'L';
    const char* q = since ? p + 1 : p;
    const char* close = quoted(q, date, sizeof date);
    if (!close) return nullptr;
    if (read_date_digits(date, &month, &day, &year) == 0) {
        int32_t d = since ? days_since_date(month, day, year) : days_until_date(month, day, year);
        set_text(out, true, "%ld", static_cast<long>(d));
    }
    return close;
}

// Picks a form by the character after the code: a quoted strftime format, '0' for the time, '1'
// for the date, '2' for minutes online, and with none of these the minutes left.
const char* code_time_now(const char* p, CODETEXT* out)
{
    time_t now = host_now();
    struct tm tm {};
    localtime_r(&now, &tm);
    if (*p == '"') return format_code_time(p, now, out);
    if (*p == '0') {
        set_text(out, true, "%02u:%02u:%02u", tm.tm_hour, tm.tm_min, tm.tm_sec);
        return p;
    }
    if (*p == '1') {
        char weekday[8];
        std::strftime(weekday, sizeof weekday, "%a", &tm);
        set_text(out, true, "%.3s  %u-%02u-%04u", weekday, tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
        return p;
    }
    if (*p == '2') {
        int64_t minutes = (static_cast<int64_t>(now) - session().logon_time) / 60;
        set_text(out, true, "%lu", static_cast<unsigned long>(minutes < 0 ? 0 : minutes));
        return p;
    }
    set_text(out, true, "%ld", static_cast<long>(get_time_left() / 60));
    return p - 1;
}

// Repeats one line character: the letter A to K indexes both tables, so they must keep the same
// order. "J20" gives index 9 and 20 copies. A count outside 1 to 79 becomes 1, which also keeps
// the text within its buffer; a letter outside the range prints nothing and is still consumed.
const char* code_line(const char* p, CODETEXT* out)
{
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (!*p) return p - 1;
    int32_t n = 1;
    const char* last = p;
    if (std::isdigit(static_cast<unsigned char>(p[1]))) last = skip_code_number(p + 1, &n, 1000);
    if (n < 1 || n > 79) n = 1;
    if (letter < 'A' || letter > 'K') return last;
    int i = letter - 'A';
    uint8_t c = term_language() == MODE_EMU_ASCII ? static_cast<uint8_t>(ASCII_LINE_CHARS[i]) : LINE_CHARS[i];
    std::memset(out->text, c, static_cast<size_t>(n));
    out->text[n] = '\0';
    out->trusted = true;
    return last;
}

const char* code_quote(const char* p, CODETEXT* out)
{
    char name[CODE_TEXT_SIZE];
    const char* close = quoted(p + 1, name, sizeof name);
    out->trusted = false;
    caller_extras().get_quote_line(close ? name : "", out->text);
    return close ? close : p;
}

// Shows the caller's protocol name, or the literal text up to '~' when none is set or its name
// comes back empty: "TNone~" then prints "None". Without the '~' the letter is consumed and
// nothing is printed.
const char* code_protocol(const char* p, CODETEXT* out)
{
    const char* tilde = std::strchr(p + 1, '~');
    if (!tilde) return p;
    char name[CODE_TEXT_SIZE] = {};
    if (session().user.protocol) file_base().get_protocol_name("", name, sizeof name);
    if (name[0]) {
        set_text(out, false, "%s", name);
    } else {
        set_text(out, true, "%.*s", static_cast<int>(tilde - p - 1), p + 1);
    }
    return tilde;
}

void area_name(bool files, CODETEXT* out)
{
    out->trusted = false;
    if (files)
        file_base().get_file_area_name(out->text, session().file_area);
    else
        message_base().get_msg_area_name(out->text, sizeof out->text);
}

void group_name(int kind, CODETEXT* out)
{
    out->trusted = false;
    message_base().get_group_name(kind, out->text, sizeof out->text);
}

// 'BI' gives the connect rate as a number; the other three only choose between two texts, so
// without both '~' marks they print nothing.
const char* code_b(const char* p, CODETEXT* out)
{
    switch (p[1]) {
    case 'I': return compare_or_print(p + 2, session().connect_rate, "%llu", out);
    case 'K': return select_code_text2(p + 2, is_port_locked() != 0, out);
    case 'L': return select_code_text2(p + 2, session().mode & MODE_LOCAL, out);
    case 'R': return select_code_text2(p + 2, session().mode2 & MODE2_ARQ, out);
    default: return nullptr;
    }
}

const char* code_group(const char* p, CODETEXT* out)
{
    if (p[1] != 'F' && p[1] != 'M') return nullptr;
    bool files = p[1] == 'F';
    if (p[2] == 'N') return compare_or_print(p + 3, files ? session().file_group : session().msg_group, "%llu", out);
    group_name(files ? 1 : 0, out);
    return p + 1;
}

const char* code_area(const char* p, bool files, CODETEXT* out)
{
    if (p[1] == 'N') return compare_or_print(p + 2, files ? session().file_area : session().msg_area, "%llu", out);
    area_name(files, out);
    return p;
}

// Dispatch is case-sensitive: 'b' and 'B', or 't' and 'T', are different codes. out must arrive
// empty, because several branches accept a code and return without writing to it.
const char* value_code(const char* p, CODETEXT* out)
{
    const CONFIG& cfg = term_config();
    switch (*p) {
    case '%': return compare_or_print(p + 1, count_users() < 0 ? 0 : count_users(), "%llu", out);
    case 'B': return code_b(p, out);
    case 'F': return code_area(p, true, out);
    case 'M': return code_area(p, false, out);
    case 'G': return code_group(p, out);
    case 'N': {
        // Node 0 is shown and compared as node 1.
        int node = term_node() == 0 ? 1 : term_node();
        return compare_or_print(p + 1, node, "%llu", out);
    }
    case 'L': return code_line(p + 1, out);
    case 'Q': return code_quote(p, out);
    case 'T': return code_protocol(p, out);
    case 'V': set_text(out, true, "%.2f", VLNR_VERSION); return p;
    case 'b': set_text(out, true, "%.*s", static_cast<int>(sizeof cfg.board_name), cfg.board_name); return p;
    case 's': set_text(out, true, "%.*s", static_cast<int>(sizeof cfg.sysop_name), cfg.sysop_name); return p;
    case 'w':
        set_text(out, false, "%.*s", static_cast<int>(sizeof session().user.alias), session().user.alias);
        return p;
    // Board passwords are never shown: they are kept only as the sysop set
    // them for logons, and no text may carry them to a caller.
    case 'p': return (p[1] >= '1' && p[1] <= '4') ? p + 1 : p;
    // run_display_code does not get here with 'n', since control_code takes that letter first;
    // expand_to_string does, and receives a plain line feed.
    case 'n': set_text(out, true, "\n"); return p;
    case 'r': set_text(out, true, "\r"); return p;
    case 't': return code_time_now(p + 1, out);
    case 'd': return code_days(p + 1, out);
    case 'u': return format_user_field(p + 1, out);
    case 'v': {
        out->trusted = false;
        size_t pos = 0;
        format_var(p + 1, &pos, out->text, sizeof out->text);
        return p + 1 + pos;
    }
    default: return nullptr;
    }
}

// ---- control codes -------------------------------------------------------

void move_to_column(int32_t column)
{
    WINDOW* w = term_window();
    if (!w || column < 1 || column > LINE_COLUMNS) return;
    // cur_x counts from 0 and columns from 1. With cur_x at 9 the cursor is in column 10: column
    // 14 sends four spaces, which overwrite what stands there, and column 7 sends three
    // backspaces.
    int now = w->cur_x + 1;
    for (; now < column; ++now) out_char(' ');
    for (; now > column; --now) out_char('\b');
}

// A plain ASCII terminal has no erase sequence, so the rest of the line is overwritten: from cur_x
// 70, ten spaces go out and ten backspaces lead back. Without a window the position is unknown and
// nothing is sent.
void clear_line_end()
{
    if (term_language() != MODE_EMU_ASCII) {
        clear_eol();
        return;
    }
    WINDOW* w = term_window();
    int n = w ? LINE_COLUMNS - w->cur_x : 0;
    for (int i = 0; i < n; ++i) out_char(' ');
    for (int i = 0; i < n; ++i) out_char('\b');
}

// Sets the margin to a number, or with '?' to the current column. No digits means 0 and removes
// the margin; 81 or more changes nothing, though the digits are consumed.
void set_margin(const char* p, const char** last)
{
    int32_t n = 0;
    if (*p == '?') {
        WINDOW* w = term_window();
        n = w ? w->cur_x + 1 : 0;
        *last = p;
    } else {
        *last = skip_code_number(p, &n, 256);
    }
    if (n >= 81) return;
    // The margin brings a wrap column of 80 with it when none was set, and removing the margin
    // takes that 80 away again; any other wrap column is left alone.
    out_state.margin = static_cast<uint8_t>(n);
    if (n > 0 && out_state.wrap_col == 0)
        out_state.wrap_col = LINE_COLUMNS;
    else if (n == 0 && out_state.wrap_col == LINE_COLUMNS)
        out_state.wrap_col = 0;
}

void set_rows(int32_t n)
{
    RUNOPTS& ro = term_runopts();
    // Fewer than 5 rows, including the 0 of a code without digits, restores the caller's own
    // screen_lines.
    ro.term_rows = static_cast<int16_t>(n >= 5 ? n : session().user.screen_lines);
    reset_paging();
}

const char* code_f(const char* p)
{
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
    const char* q = p + 2;
    int32_t n = 0;
    const char* last = nullptr;
    switch (letter) {
    case 'X':
        last = skip_code_number(q, &n, 256);
        move_to_column(n);
        return last < q ? p + 1 : last;
    case 'C': set_margin(q, &last); return last;
    case 'P':
        if (!*q) return p + 1;
        if (*q == '0') {
            set_page_length(0, 0);
            out_state.flags |= OUTF_NO_LINE_COUNT;
        } else {
            reset_paging();
            out_state.flags &= static_cast<uint16_t>(~OUTF_NO_LINE_COUNT);
        }
        return q;
    case 'L':
        last = skip_code_number(q, &n, 256);
        set_rows(n);
        return last < q ? p + 1 : last;
    default: return nullptr;
    }
}

const char* code_run_command(const char* p)
{
    if (p[1] != '"') return nullptr;
    // The last quote ends the command, so the command may hold quotes of its own; in turn, all
    // text up to the last quote in the scan copy belongs to it.
    const char* close = std::strrchr(p + 2, '"');
    if (!close) return nullptr;
    // Commands run only from the sysop's texts, never from a message.
    if ((term_config().flags & CFGF_TEXT_SHELLS) && !printing_untrusted_text()) {
        std::string command(p + 2, static_cast<size_t>(close - p - 2));
        program_runner().run_command(command.c_str(), 0);
    }
    // The code is consumed even when the command is not run, so its words are not shown to the
    // caller.
    return close;
}

const char* code_show_files(const char* p)
{
    char spec[CODE_TEXT_SIZE];
    const char* close = quoted(p + 1, spec, sizeof spec);
    if (!close) return nullptr;
    if (!printing_untrusted_text()) {
        show_screen_list(spec);
    }
    return close;
}

// Prompts that show prompts (or themselves) stop at this depth instead of
// running the stack out.
constexpr int MAX_PROMPT_NESTING = 8;
// Named prompts one code of a prompt line may show, nested ones included:
// a prompt naming several prompts (or itself several times) on a line
// would otherwise grow as their count to the power of the depth. The rest
// are left out.
constexpr int NAMED_PROMPT_BUDGET = 64;
int prompt_nesting = 0;
int named_prompts_left = 0;

// The opening quote is optional, and without a closing one the name runs to the end of the text.
// With neither quote nor name, name + n - 1 is p itself, the code letter.
const char* code_named_prompt(const char* p)
{
    const char* name = p + 1;
    if (*name == '"') ++name;
    const char* close = std::strchr(name, '"');
    size_t n = close ? static_cast<size_t>(close - name) : std::strlen(name);
    std::string text(name, n);
    // The budget is refilled only at the outermost code, so nested prompts draw on the same 64. A
    // prompt naming itself twice would otherwise print 1 + 2 + 4 and so on up to 128, 255 in all,
    // before the depth limit stopped it.
    if (prompt_nesting == 0) named_prompts_left = NAMED_PROMPT_BUDGET;
    if (prompt_nesting < MAX_PROMPT_NESTING && named_prompts_left > 0) {
        --named_prompts_left;
        ++prompt_nesting;
        print_named_prompt(text.c_str());
        --prompt_nesting;
    }
    return close ? close : name + n - 1;
}

void new_line()
{
    if (out_state.flags & OUTF_REWRITE_LINE) {
        out_char('\r');
        clear_line_end();
    } else {
        out_char('\n');
    }
}

// A code without digits still calls apply, with 0: '$' then selects colour 0, while '#' ignores
// it.
const char* code_number(const char* p, void (*apply)(int32_t))
{
    int32_t n = 0;
    const char* last = skip_code_number(p + 1, &n, 256);
    apply(n);
    return last < p + 1 ? p : last;
}

const char* control_code(const char* p)
{
    switch (*p) {
    case '#':
        return code_number(p, [](int32_t n) {
            if (n >= 1 && n <= 255) set_attr(static_cast<uint16_t>(n));
        });
    case '$': return code_number(p, [](int32_t n) { set_color(n); });
    case '@': return code_show_files(p);
    case 'x': return code_run_command(p);
    case 'P': return code_named_prompt(p);
    case 'R': rip_newline(); return p;
    case 'K': clear_line_end(); return p;
    case 'D': out_state.flags |= OUTF_CODES_AS_TEXT; return p;
    case 'W':
        if (!(out_state.flags & OUTF_CAPTURE_ONLY)) {
            get_char();
            reset_paging();
        }
        return p;
    case 'l': clear_screen(); return p;
    case 'n': new_line(); return p;
    case 'f': return code_f(p);
    default: return nullptr;
    }
}

void print_code_text(const CODETEXT& t)
{
    if (!t.text[0]) return;
    if (t.trusted)
        out_printf("%s", t.text);
    else
        out_value_text(t.text, -1);
}

// Copies [p, end) into scan (NUL-terminated, at most CODE_SCAN_MAX bytes).
size_t copy_for_scan(const char* p, const char* end, char* scan)
{
    // A null end means the text is NUL-terminated. The result is the length up to the first NUL,
    // so a NUL inside the range ends the scan there; scan needs CODE_SCAN_MAX + 1 bytes.
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n > CODE_SCAN_MAX) n = CODE_SCAN_MAX;
    std::memcpy(scan, p, n);
    scan[n] = '\0';
    size_t real = std::strlen(scan);
    return real;
}

void append_safe(std::string& out, const CODETEXT& t)
{
    for (const char* c = t.text; *c; ++c) {
        uint8_t b = static_cast<uint8_t>(*c);
        bool control = b < 0x20 && b != '\n' && b != '\r';
        // In untrusted text every byte below 20h becomes '.', line ends and FS itself included, so
        // a caller's name cannot add lines or codes to the result.
        out += (!t.trusted && (control || b == '\n' || b == '\r')) ? '.' : *c;
    }
}

// Works in one pass: replacement text is appended and not searched again for codes. An FS that
// starts no value code is copied, and its code character follows on the next turn.
std::string expand_to_string(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (static_cast<uint8_t>(*p) != FS_CODE || !p[1]) {
            out += *p;
            continue;
        }
        CODETEXT t{};
        const char* last = format_field_code(p + 1, &t);
        if (!last) {
            out += *p;
            continue;
        }
        append_safe(out, t);
        p = last;
    }
    return out;
}

}  // namespace

// Reading stops once the value has reached limit, so a digit after it stays text: with limit 256,
// "3000" gives 300 and leaves the last 0, while "1234" is taken whole as 1234. Callers must
// therefore check the range themselves. Without digits the value is 0 and the result is p - 1.
const char* skip_code_number(const char* p, int32_t* value, int32_t limit)
{
    int32_t v = 0;
    const char* q = p;
    while (std::isdigit(static_cast<unsigned char>(*q)) && v < limit) {
        v = v * 10 + (*q - '0');
        ++q;
    }
    *value = v;
    return q - 1;
}

// For "yes~no~" gives "yes" when first is true and "no" otherwise, and returns the second '~'. If
// either '~' is missing the text stays empty and p - 1 is returned, so the unfinished rest is
// printed as it stands.
const char* select_code_text2(const char* p, bool first, CODETEXT* out)
{
    out->text[0] = '\0';
    out->trusted = true;
    const char* t1 = p;
    const char* mid = std::strchr(t1, '~');
    if (!mid) return p - 1;
    const char* end = std::strchr(mid + 1, '~');
    if (!end) return p - 1;
    if (first)
        set_text(out, true, "%.*s", static_cast<int>(mid - t1), t1);
    else
        set_text(out, true, "%.*s", static_cast<int>(end - mid - 1), mid + 1);
    return end;
}

const char* format_code_u32(const char* p, uint32_t value, CODETEXT* out)
{
    return compare_or_print(p, value, "%llu", out);
}

const char* format_code_u16(const char* p, uint16_t value, CODETEXT* out)
{
    return compare_or_print(p, value, "%llu", out);
}

const char* format_code_i16(const char* p, int32_t value, CODETEXT* out)
{
    return compare_or_print(p, value, "%lld", out);
}

const char* format_code_time(const char* p, time_t value, CODETEXT* out)
{
    char format[TIME_FORMAT_MAX];
    out->text[0] = '\0';
    out->trusted = true;
    const char* close = quoted(p, format, sizeof format);
    if (!close) return p - 1;
    struct tm tm {};
    localtime_r(&value, &tm);
    char text[TIME_FORMAT_MAX] = {};
    if (format[0]) std::strftime(text, sizeof text, format, &tm);
    set_text(out, true, "%s", text);
    return close;
}

int32_t days_since_date(int month, int day, int year)
{
    if (year == 0) year = last_anniversary_year(month, day);
    return days_between(local_midnight(month, day, year), today_start());
}

int32_t days_until_date(int month, int day, int year)
{
    int last = last_anniversary_year(month, day);
    // Year 0 becomes the year after the last anniversary, so a day that falls today counts as
    // reached and the result points to next year. An earlier year is raised to that of the last
    // anniversary.
    if (year == 0)
        year = last + 1;
    else if (year < last)
        year = last;
    return days_between(today_start(), local_midnight(month, day, year));
}

// Clears out before the dispatch, because handlers that find nothing to show return without
// touching it, and the text would be whatever the caller's buffer held.
const char* format_field_code(const char* p, CODETEXT* out)
{
    out->text[0] = '\0';
    out->trusted = true;
    return value_code(p, out);
}

const char* run_display_code(const char* after_fs, const char* end)
{
    // Each nested call, as when a code shows another prompt, has its own scan copy on the stack,
    // so the handlers' pointers stay valid until they are mapped back.
    char scan[CODE_SCAN_MAX + 1];
    size_t n = copy_for_scan(after_fs, end, scan);
    if (n == 0) return after_fs - 1;
    const char* last = control_code(scan);
    if (!last) {
        CODETEXT t{};
        last = format_field_code(scan, &t);
        if (last) print_code_text(t);
    }
    if (!last) return after_fs - 1;
    return after_fs + (last - scan);
}

int write_display_codes(const char* text, FILE* stream)
{
    std::string out = expand_to_string(text);
    return std::fwrite(out.data(), 1, out.size(), stream) == out.size() ? 0 : -1;
}

// A result that does not fit is cut at size - 1 characters and ended with NUL; size 0 leaves
// destination untouched.
void expand_display_codes(const char* text, char* destination, size_t size)
{
    if (!size) return;
    std::string out = expand_to_string(text);
    std::snprintf(destination, size, "%s", out.c_str());
}
