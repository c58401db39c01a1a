/*
 * Copies the text of an answered message into the msgtmp work file as quoted lines. quote_message
 * builds the prefix once with make_quote_prefix, splits the text at line feeds, drops control
 * lines and hands the rest to write_wrapped_line. That strips colour codes, decides for the whole
 * line whether it is a quote already, and cuts it into pieces that write_piece puts out with the
 * right lead.
 */
#include "messages/quoting/quoting.h"

#include <cstring>

#include "layouts/msgbase.h"
#include "platform/fileio/shared_open.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr size_t PREFIX_MAX = 35;
// Counts the text alone; the prefix comes on top of it.
constexpr size_t QUOTED_WIDTH = 64;
constexpr size_t PLAIN_WIDTH = 79;
// A line counts as quoted when the quote character stands this early.
constexpr size_t QUOTE_MARK_REACH = 17;

// Takes the first character and those that follow a blank, case unchanged: "Jane van Dyk" gives
// "JvD". Double blanks add nothing.
std::string initials_of(const char* sender)
{
    std::string out;
    for (const char* p = sender; *p; ++p)
        if (p == sender || p[-1] == ' ')
            if (*p != ' ') out += *p;
    return out;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A colour code is two bytes, the marker and its attribute, so both are skipped; a marker that
// ends the line is dropped alone.
void remove_colour_codes(std::string& line)
{
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == MSGTEXT_COLOR) {
            ++i;
            continue;
        }
        out += line[i];
    }
    line.swap(out);
}

// An already quoted piece gets only the mark, which replaces a leading blank: " JD> hi" becomes
// ">JD> hi".
void write_piece(const std::string& piece, const char* prefix, bool quoted, char mark, FILE* out)
{
    if (prefix == nullptr) {
        fwrite(piece.data(), 1, piece.size(), out);
    } else if (!quoted) {
        fputs(prefix, out);
        fwrite(piece.data(), 1, piece.size(), out);
    } else if (!piece.empty() && piece[0] == ' ') {
        fputc(mark, out);
        fwrite(piece.data() + 1, 1, piece.size() - 1, out);
    } else {
        fputc(mark, out);
        fwrite(piece.data(), 1, piece.size(), out);
    }
    fputc('\n', out);
}

}  // namespace

std::string make_quote_prefix(const char* quote_string, const char* sender)
{
    std::string initials = initials_of(sender), out;
    for (const char* p = quote_string; *p; ++p) {
        if (*p == '@')
            for (char c : initials) out += upper(c);
        else if (*p == '#')
            for (char c : initials) out += lower(c);
        else
            out += *p;
    }
    if (out.size() > PREFIX_MAX) out.resize(PREFIX_MAX);
    return out;
}

void write_wrapped_line(std::string line, const char* prefix, FILE* out)
{
    remove_colour_codes(line);
    bool quoted = false;
    char mark = 0;
    if (prefix != nullptr && *prefix) {
        size_t n = strlen(prefix);
        size_t at = n;
        while (at > 0 && prefix[at - 1] == ' ') --at;
        // The last character of the prefix that is not a blank: " JD> " gives '>'.
        mark = at > 0 ? prefix[at - 1] : prefix[0];
        quoted = line.substr(0, QUOTE_MARK_REACH).find(mark) != std::string::npos;
    } else {
        // An empty prefix counts as none, so the wider limit applies.
        prefix = nullptr;
    }
    const size_t width = prefix ? QUOTED_WIDTH : PLAIN_WIDTH;
    size_t start = 0;
    while (line.size() - start > width) {
        // The blank that would be character width + 1 still counts.
        size_t blank = line.rfind(' ', start + width);
        // A blank at start itself would give an empty piece, so the line is then cut at the width.
        if (blank != std::string::npos && blank >= start && blank > start) {
            write_piece(line.substr(start, blank - start), prefix, quoted, mark, out);
            start = blank + 1;
        } else {
            write_piece(line.substr(start, width), prefix, quoted, mark, out);
            start += width;
        }
    }
    // Nothing is left when the last cut fell on a trailing blank, and no empty line is written.
    if (start < line.size()) write_piece(line.substr(start), prefix, quoted, mark, out);
}

int quote_message(const char* text, size_t len, const char* sender)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "msgtmp", DIR_TEMP) != 0) return -1;
    FILE* out = shared_open(path, "wb");
    if (out == nullptr) return -1;
    // One zeroed byte more than the field ends the text even when the field is full.
    char quote_string[sizeof run_state().config.quote_string + 1] = {};
    memcpy(quote_string, run_state().config.quote_string, sizeof run_state().config.quote_string);
    std::string prefix = make_quote_prefix(quote_string, sender);
    size_t end = strnlen(text, len);
    size_t at = 0;
    while (at < end) {
        size_t nl = at;
        // A colour code's attribute byte is never a line end.
        while (nl < end && text[nl] != '\n') nl += text[nl] == MSGTEXT_COLOR ? 2 : 1;
        // A colour marker as the last byte steps one past the end.
        if (nl > end) nl = end;
        std::string line(text + at, nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = nl + 1;
        if (!line.empty() && line[0] == MSGTEXT_KLUDGE) continue;
        if (line.compare(0, 9, "SEEN-BY: ") == 0) continue;
        write_wrapped_line(line, prefix.c_str(), out);
    }
    // Flushing first brings a failed write of the buffered rest into the result.
    bool ok = fflush(out) == 0;
    fclose(out);
    return ok ? 0 : -1;
}
