/*
 * Extends a file's description with text built from the file's own bytes. auto_describe reads the
 * control file line by line: an extension line opens a section, identification lines can switch it
 * off, and description lines collect text that is added when the section closes. id_test_passes
 * compares bytes at an offset, and run_desc_template turns a template into text with the help of a
 * small expression evaluator. Both parse through READER on a copy of the line without blanks.
 */
#include "files/autodesc/auto_describe.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "platform/fileio/shared_open.h"
#include "store/fileareas/file_areas.h"
#include "store/paths/paths.h"

namespace {

constexpr int LINE_MAX_CHARS = 255;
constexpr int ID_BYTES_MAX = 255;
constexpr size_t DESCRIPTION_SIZE = 81;
constexpr char OPERATORS[] = "+-*/<>&|^%#";

int32_t saturate(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Squares the base once per bit of b: for 3 # 5 the set bits 0 and 2 contribute 3 and 81, giving
// 243. Both factors stay in 32 bits, so their product fits in 64.
int32_t power(int32_t a, int32_t b)
{
    if (b <= 0) return 1;
    int64_t result = 1;
    int64_t base = a;
    // By squaring; once a value passes the range it stays at its end.
    while (b > 0) {
        if (b & 1) result = saturate(result * base);
        b >>= 1;
        if (b > 0) base = saturate(base * base);
    }
    return static_cast<int32_t>(result);
}

long clamp_offset(long offset, long length) { return offset < 0 ? 0 : offset > length ? length : offset; }

// A template without its blanks outside quotes.
std::string without_blanks(const char* text)
{
    std::string out;
    bool quoted = false;
    for (const char* p = text; *p != '\0' && *p != '\n' && *p != '\r'; ++p) {
        if (*p == '"') quoted = !quoted;
        if (!quoted && (*p == ' ' || *p == '\t')) continue;
        out += *p;
    }
    return out;
}

// Holds a reference, so the string must outlive the reader. peek gives a NUL at the end, which
// spares its callers a bounds test.
struct READER {
    const std::string& t;
    size_t at;
    bool digit() const { return at < t.size() && isdigit(static_cast<unsigned char>(t[at])); }
    char peek() const { return at < t.size() ? t[at] : '\0'; }
    long number()
    {
        long v = 0;
        while (digit()) {
            // Once v has nine digits, further ones are consumed but ignored: 12345678901 gives
            // 123456789. The result stays below 1000000000 and fits a 32-bit long.
            if (v < 100000000L) v = v * 10 + (t[at] - '0');
            ++at;
        }
        return v;
    }
    // ",", then a number; 0 when the comma is missing.
    long second()
    {
        if (peek() != ',') return 0;
        ++at;
        return number();
    }
};

struct OUTPUT {
    char* out;
    size_t n = 0;
    void put(char c)
    {
        // Drops whatever exceeds 79 characters, which leaves the last of the 80 bytes for the NUL.
        if (n >= static_cast<size_t>(AUTODESC_MAX)) return;
        // Bytes from the file are text in a description: control bytes
        // become dots.
        unsigned char u = static_cast<unsigned char>(c);
        out[n++] = u < 0x20 || u == 0x7F ? '.' : c;
        out[n] = '\0';
    }
    void puts(const char* s)
    {
        while (*s != '\0') put(*s++);
    }
};

// Bytes from the file at offset: count of them (negative: up to a NUL, at
// most -count).
void put_file_bytes(FILE* f, long length, long offset, long count, bool to_nul, OUTPUT& o)
{
    if (fseek(f, clamp_offset(offset, length), SEEK_SET) != 0) return;
    // With a negative count, only a NUL (when to_nul is set), the end of the file or a full output
    // stops the loop.
    for (long i = 0; (count < 0 || i < count) && o.n < static_cast<size_t>(AUTODESC_MAX); ++i) {
        int c = fgetc(f);
        if (c == EOF || (to_nul && c == 0)) break;
        o.put(static_cast<char>(c));
    }
}

// Builds the value low byte first: hex 34 12 with size 2 gives 4660. The size is forced into 1 to
// 4, so an absent one reads a single byte, and bytes past the end count as 0. Only four bytes can
// give a negative value: FF is 255, FF FF FF FF is -1.
int64_t read_le(FILE* f, long length, long offset, long size)
{
    if (size < 1) size = 1;
    if (size > 4) size = 4;
    if (fseek(f, clamp_offset(offset, length), SEEK_SET) != 0) return 0;
    uint32_t v = 0;
    for (long i = 0; i < size; ++i) {
        int c = fgetc(f);
        if (c == EOF) break;
        v |= static_cast<uint32_t>(c) << (8 * i);
    }
    return static_cast<int32_t>(v);
}

// An operand at the reader: a number or "O" offset "," size.
bool operand(READER& r, FILE* f, long length, int32_t* value)
{
    if (r.digit()) {
        *value = saturate(r.number());
        return true;
    }
    if (r.peek() == 'O' || r.peek() == 'o') {
        ++r.at;
        long offset = r.number();
        long size = r.second();
        *value = static_cast<int32_t>(read_le(f, length, offset, size));
        return true;
    }
    return false;
}

// Works strictly left to right without precedence: 2+3*4 gives 20. An "I" before the operator
// swaps the operands, so 10I-3 gives 3 - 10 = -7.
int32_t expression(READER& r, FILE* f, long length)
{
    int32_t value = 0;
    operand(r, f, length, &value);
    for (;;) {
        size_t start = r.at;
        bool swap = false;
        if (r.peek() == 'I' || r.peek() == 'i') {
            swap = true;
            ++r.at;
        }
        char op = r.peek();
        // The end must be tested first, because strchr also finds the terminator of OPERATORS.
        // Going back to start leaves a lone "I" to the caller.
        if (op == '\0' || strchr(OPERATORS, op) == nullptr) {
            r.at = start;
            return value;
        }
        ++r.at;
        int32_t b = 0;
        if (!operand(r, f, length, &b)) return value;  // the operator is dropped
        value = swap ? apply_operator(b, value, op) : apply_operator(value, b, op);
    }
}

bool starts_with(const char* line, const char* word) { return strncasecmp(line, word, strlen(word)) == 0; }

}  // namespace

int32_t apply_operator(int32_t a, int32_t b, char op)
{
    switch (op) {
    case '+': return saturate(static_cast<int64_t>(a) + b);
    case '-': return saturate(static_cast<int64_t>(a) - b);
    case '*': return saturate(static_cast<int64_t>(a) * b);
    case '/': return b == 0 ? a : saturate(static_cast<int64_t>(a) / b);
    // In 64 bits the smallest value by -1 leaves 0; in 32 bits that operation is undefined.
    case '%': return b == 0 ? a : static_cast<int32_t>(static_cast<int64_t>(a) % b);
    case '&': return a & b;
    case '|': return a | b;
    case '^': return a ^ b;
    case '<': {
        int s = b & 0xFF;
        // Bits pushed past the top are lost, not saturated: 1 < 31 gives the smallest value. The
        // unsigned type keeps that shift well defined.
        return s >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(a) << s);
    }
    case '>': {
        int s = b & 0xFF;
        return s >= 32 ? (a < 0 ? -1 : 0) : a >> s;
    }
    case '#': return power(a, b);
    default: return a;
    }
}

// Each round consumes at least one character, so the loop ends. A character that starts no item,
// such as a comma between two, is skipped without output.
void run_desc_template(const char* text, FILE* f, long length, char* out)
{
    out[0] = '\0';
    OUTPUT o{out};
    std::string t = without_blanks(text);
    READER r{t, 0};
    while (r.at < t.size()) {
        char c = static_cast<char>(toupper(static_cast<unsigned char>(r.peek())));
        if (c == '"') {
            size_t close = t.find('"', r.at + 1);
            // An unclosed quote takes the rest of the template as its text.
            if (close == std::string::npos) close = t.size();
            for (size_t i = r.at + 1; i < close; ++i) o.put(t[i]);
            r.at = close + 1;
        } else if (c == 'A') {
            ++r.at;
            long n = r.number();
            if (n >= 1 && n <= 255) o.put(static_cast<char>(n));
        } else if (c == 'S') {
            ++r.at;
            long offset = r.number();
            long count = r.second();
            if (count >= 1 && count <= 254) put_file_bytes(f, length, offset, count, false, o);
        } else if (c == 'C') {
            ++r.at;
            put_file_bytes(f, length, r.number(), -1, true, o);
        } else if (c == 'P') {
            ++r.at;
            long offset = r.number();
            // The byte at the offset is the length of the string behind it: a 3 at offset 10 puts
            // out bytes 11 to 13.
            long count = read_le(f, length, offset, 1) & 0xFF;
            put_file_bytes(f, length, offset + 1, count, false, o);
        } else if (c == 'Z') {
            ++r.at;
            long offset = r.number();
            long max = r.second();
            put_file_bytes(f, length, offset, max, true, o);
        } else if (c == 'O' || r.digit()) {
            char number[16];
            snprintf(number, sizeof number, "%ld", static_cast<long>(expression(r, f, length)));
            o.puts(number);
        } else {
            ++r.at;
        }
    }
}

int id_test_passes(const char* text, FILE* f, long length)
{
    std::string t = without_blanks(text);
    READER r{t, 0};
    long offset = r.number();
    std::string want;
    while (r.peek() == ',' && want.size() < static_cast<size_t>(ID_BYTES_MAX)) {
        ++r.at;
        if (r.peek() == '"') {
            size_t close = t.find('"', r.at + 1);
            if (close == std::string::npos) close = t.size();
            want += t.substr(r.at + 1, close - r.at - 1);
            r.at = close + 1;
        } else {
            long v = r.number();
            want += static_cast<char>(v & 0xFF);
            // A value above 255 adds two bytes, low byte first: 258 adds 2 and 1.
            if (v > 255) want += static_cast<char>(v >> 8 & 0xFF);
        }
    }
    if (want.size() > static_cast<size_t>(ID_BYTES_MAX)) want.resize(ID_BYTES_MAX);
    // Unlike the reads of a template, an offset past the end is not clamped but fails the test.
    if (offset > length || fseek(f, offset, SEEK_SET) != 0) return 0;
    std::string got(want.size(), '\0');
    if (!want.empty() && fread(got.data(), 1, want.size(), f) != want.size()) return 0;
    return got == want ? 1 : 0;
}

int16_t auto_describe(const char* path, char* description)
{
    const char* dot = strchr(get_base_name(path), '.');
    if (dot == nullptr) return 0;
    const char* ext = dot + 1;
    char control[DOS_PATH_SIZE];
    if (make_path(control, sizeof control, "autodesc.txt", DIR_SYSTEM) != 0) return 0;
    FILE* txt = shared_open(control, "rt");
    if (txt == nullptr) return 0;
    FILE* f = shared_open(path, "rb");
    if (f == nullptr) {
        fclose(txt);
        return 0;
    }
    fseek(f, 0, SEEK_END);
    long length = ftell(f);
    if (length < 0) length = 0;
    bool active = false;
    bool appended = false;
    std::string section;
    auto close_section = [&](size_t limit) {
        // A section is added whole or not at all. After a failed "ID:" test active is false here,
        // so text gathered before that test is dropped too.
        if (active && !section.empty() && strlen(description) + section.size() < limit) {
            strncat(description, section.c_str(), DESCRIPTION_SIZE - 1 - strlen(description));
            appended = true;
        }
        section.clear();
    };
    char line[LINE_MAX_CHARS + 2];
    while (fgets(line, sizeof line, txt) != nullptr) {
        // The rest of an overlong line is dropped.
        if (strchr(line, '\n') == nullptr && !feof(txt)) {
            int c;
            while ((c = fgetc(txt)) != EOF && c != '\n') {}
        }
        if (starts_with(line, "EXT:")) {
            close_section(DESCRIPTION_SIZE - 1);
            // The three characters right after the colon must match. The length test keeps an
            // extension of one or two characters from matching an equally short line.
            active = strncasecmp(line + 4, ext, 3) == 0 && strlen(line + 4) >= 3;
        } else if (active && starts_with(line, "ID:")) {
            // The section stays off until a later "EXT:" line matches.
            if (!id_test_passes(line + 3, f, length)) active = false;
        } else if (active && starts_with(line, "DESC:")) {
            char out[AUTODESC_MAX + 1];
            run_desc_template(line + 5, f, length, out);
            section += out;
            if (section.size() > static_cast<size_t>(AUTODESC_MAX)) section.resize(AUTODESC_MAX);
        }
    }
    // No "EXT:" line follows the last section, so the end of the control file closes it.
    close_section(DESCRIPTION_SIZE - 2);
    fclose(f);
    fclose(txt);
    return appended ? 1 : 0;
}
