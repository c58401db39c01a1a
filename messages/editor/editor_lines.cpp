/*
 * Cuts a text file into bounded editor lines and writes such lines back, with helpers that measure
 * and change text mixing visible characters and two-byte colour codes. Loading gathers bytes up to
 * a newline and cuts them into pieces, of which normally only the last is a hard end. Saving reads
 * that mark the other way round: pieces without it are joined again, so a wrapped paragraph
 * returns as one file line. Counting and word search step over a colour code as a pair, because
 * its attribute byte may equal a blank.
 */
#include "messages/editor/editor_lines.h"

#include <cstdio>
#include <cstring>

#include "messages/editor/editor.h"
#include "platform/fileio/shared_open.h"
#include "store/records/runstate.h"

namespace {

constexpr int LOAD_CUT = 70;  // a piece ends when it reaches this many characters
constexpr uint8_t FS = 28;
constexpr uint8_t DEL = 127;
constexpr uint8_t LAST_CHAR = 254;

std::string color_code(uint8_t attr)
{
    const char code[] = {EDIT_COLOR, static_cast<char>(attr)};
    return std::string(code, sizeof code);
}

// One file line cut into pieces of at most 69 or 70 visible characters.
void add_pieces(const std::string& line, EDITTEXT& text)
{
    std::string piece;
    int count = 0;
    size_t blank = std::string::npos;  // in piece
    bool added = false;
    auto flush = [&](const std::string& p, bool last) {
        EDITLINE l;
        l.text = p;
        l.hard_end = last;
        text.push_back(l);
        added = true;
    };
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == EDIT_COLOR) {
            if (i + 1 >= line.size()) break;
            // A colour code is never split between pieces: at 210 bytes two more would make 212,
            // past the 211 allowed, so the piece is closed first with a soft end.
            if (piece.size() + 2 > EDIT_LINE_BYTES) {
                flush(piece, false);
                piece.clear();
                count = 0;
                blank = std::string::npos;
            }
            piece += c;
            piece += line[++i];
            continue;
        }
        if (!is_typable(static_cast<uint8_t>(c), 0)) continue;
        if (piece.size() + 1 > EDIT_LINE_BYTES) {
            flush(piece, false);
            piece.clear();
            count = 0;
            blank = std::string::npos;
        }
        if (c == ' ' && count > 0) blank = piece.size();
        piece += c;
        if (++count < LOAD_CUT) continue;
        // The blank at the cut is dropped, since saving puts one back. With it at index 60 of 70
        // characters, 60 go out and 9 start the next piece.
        if (blank != std::string::npos) {
            std::string rest = piece.substr(blank + 1);
            flush(piece.substr(0, blank), false);
            piece = rest;
        } else {
            // Without a blank the 70th character moves on and 69 stay. The last byte is the
            // character just added, so no colour code is torn apart.
            std::string rest = piece.substr(piece.size() - 1);
            piece.pop_back();
            flush(piece, false);
            piece = rest;
        }
        count = visible_chars(piece);
        blank = std::string::npos;
        for (size_t k = 1; k < piece.size(); ++k)
            if (piece[k] == ' ') blank = k;
    }
    if (has_line_text(EDITLINE{piece})) {
        flush(piece, true);
    } else if (added) {
        // A cut that leaves nothing behind keeps no hard end on the piece
        // before it; trailing colour codes alone still end the paragraph.
        text.back().hard_end = !piece.empty();
    }
}

}  // namespace

int visible_chars(const std::string& text)
{
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == EDIT_COLOR) {
            ++i;
            continue;
        }
        ++n;
    }
    return n;
}

bool has_line_text(const EDITLINE& line) { return line.file_item || visible_chars(line.text) > 0; }

bool has_text(const EDITTEXT& text)
{
    for (const EDITLINE& l : text)
        if (has_line_text(l)) return true;
    return false;
}

bool append_char(EDITLINE& line, char c)
{
    if (line.text.size() + 1 > EDIT_LINE_BYTES) return false;
    line.text += c;
    return true;
}

size_t last_blank(const std::string& text)
{
    size_t found = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == EDIT_COLOR) {
            ++i;
            continue;
        }
        if (text[i] == ' ') found = i;
    }
    return found;
}

void set_line_color(EDITLINE& line, uint8_t attr)
{
    size_t n = line.text.size();
    if (n >= 2 && line.text[n - 2] == EDIT_COLOR) {
        line.text[n - 1] = static_cast<char>(attr);
        return;
    }
    if (n + 2 > EDIT_LINE_BYTES) return;
    line.text += color_code(attr);
}

// EDIT_COLOR and EDIT_FILE_ITEM lie below 32 and are refused here, so a caller that wants to keep
// them must test for them itself.
bool is_typable(uint8_t c, int flags)
{
    if (c < 32 || c == DEL || c == FS || c > LAST_CHAR) return false;
    return c < DEL || !(flags & EDITF_SEVEN_BIT);
}

EDITLINE file_item_line(int n)
{
    EDITLINE l;
    l.file_item = true;
    l.hard_end = true;
    char text[16];
    snprintf(text, sizeof text, "%c%d", EDIT_FILE_ITEM, n);
    l.text = text;
    return l;
}

void load_editor_lines(const char* path, EDITTEXT& text, bool keep_colors)
{
    FILE* f = shared_open(path, "rb");
    if (f == nullptr) return;
    std::string line;
    int c;
    auto take = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Empty file lines are not passed on, so the blank lines of a file leave no line in text.
        if (!line.empty()) add_pieces(line, text);
        line.clear();
    };
    while ((c = fgetc(f)) != EOF) {
        // Lead-in and attribute are read together, so an attribute of 0Ah or 0 ends neither the
        // line nor the reading.
        if (c == EDIT_COLOR) {
            int attr = fgetc(f);
            if (attr == EOF) break;
            line += static_cast<char>(c);
            line += static_cast<char>(attr);
            continue;
        }
        if (c == '\n') {
            take();
            continue;
        }
        // A zero byte ends the text; what stood before it on the line is still taken below.
        if (c == 0) break;
        line += static_cast<char>(c);
    }
    take();
    fclose(f);
    if (!text.empty() && !keep_colors) text.front().text.insert(0, color_code(run_state().config.colors[COLOR_QUOTED]));
}

int save_editor_lines(const char* path, const EDITTEXT& text, int flags, bool sign)
{
    FILE* f = shared_open(path, "wb");
    if (f == nullptr) return -1;
    if (text.empty() || text.front().text.empty() || text.front().text[0] != EDIT_COLOR) {
        fputs(color_code(run_state().config.colors[COLOR_MESSAGE]).c_str(), f);
        if (text.empty()) fputc('\n', f);
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const EDITLINE& l = text[i];
        if (l.file_item) {
            copy_tmp_text(f, atoi(l.text.c_str() + 1), flags);
            continue;
        }
        fwrite(l.text.data(), 1, l.text.size(), f);
        // "Hello" without a hard end followed by "world" with one gives "Hello world" and a
        // newline. The last line gets its newline in any case.
        if (l.hard_end || i + 1 == text.size())
            fputc('\n', f);
        else if (l.text.empty() || l.text.back() != ' ')
            fputc(' ', f);
    }
    if (sign) append_signature(f, (flags & EDITF_REAL_NAME_SIG) != 0);
    // Flushing before the close lets a failed write of buffered bytes reach the return value.
    bool ok = fflush(f) == 0;
    fclose(f);
    return ok ? 0 : -1;
}

std::vector<size_t> word_starts(const std::string& text)
{
    std::vector<size_t> out;
    // Starting as if after a blank makes a first character count: " ab cd" gives 1 and 4. Colour
    // codes leave this flag alone, so one inside a word does not start a second word.
    bool after_blank = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == EDIT_COLOR) {
            ++i;
            continue;
        }
        bool blank = text[i] == ' ';
        if (!blank && after_blank) out.push_back(i);
        after_blank = blank;
    }
    return out;
}
