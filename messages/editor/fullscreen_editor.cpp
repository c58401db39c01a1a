// The full-screen editor: the text as lines of a bounded byte size that
// wrap as the caller types, paragraphs saved as single lines, and a quote
// window below the text from which lines of the answered message are
// copied. Only lines marked dirty are drawn again after a key.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/prompt_numbers.h"
#include "layouts/runopts.h"
#include "layouts/session.h"
#include "messages/editor/editor.h"
#include "messages/editor/editor_lines.h"
#include "platform/context/run_records.h"
#include "platform/fileio/shared_open.h"
#include "platform/input/bios_keys.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/file_base.h"
#include "session/sacs/sacs.h"
#include "store/records/runstate.h"

namespace {

// Bytes of one line, colour codes included: whatever arrives, a line never
// grows past this; a key that would need more does nothing.
constexpr size_t LINE_BYTES = 239;
// Screen rows 1 to 3 belong to the header, so the first text line stands on row 4.
constexpr int HEADER_ROWS = 3;
constexpr int FIRST_COLUMN = 2;
constexpr int MODE_COLUMN = 54;
constexpr uint8_t MODE_ATTR = 0x0D;
constexpr uint8_t QUOTE_TITLE_ATTR = 0x2F;
constexpr uint8_t MENU_ATTR = 0x0C;
constexpr uint8_t WARN_ATTR = 0x8E;
// CTRL('Q') is 81 - 65 + 1 = 17. CTRL('H'), CTRL('I') and CTRL('M') equal '\b', '\t' and '\r', so
// handle_key cannot list them as further cases beside those.
constexpr uint16_t CTRL(char c) { return static_cast<uint16_t>(c - 'A' + 1); }

// One screen line. A file item holds bare digits here, without the lead-in byte that EDITLINE
// keeps. A new line starts dirty, so the next draw shows it if it is in view.
struct FSLINE {
    std::string text;
    bool hard_end = false;
    bool quoted = false;
    bool file_item = false;  // an uploaded text file: text holds its number
    bool dirty = true;
};

// run loads the file, then repeats draw, get_key and handle_key until done_ is set. Editing
// methods change lines_, cur_ and col_ and only mark what must be drawn. After load, lines_ holds
// at least one line and cur_ must stay a valid index, because line() and locked() do not check.
// col_ is a byte index and should never stand between a colour lead-in and its attribute.
class FSEDITOR {
public:
    FSEDITOR(const char* path, int flags) : path_(path), flags_(flags)
    {
        width_ = (flags & EDITF_NARROW) ? 71 : 79;
        // Integer division gives 48 for width 79 and 43 for width 71. The wrapping code looks for
        // a blank from about this position on, so a cut does not leave a very short line.
        margin_ = (width_ * 5 - 10) / 8;
        rows_ = run_options().term_rows;
        // A height outside 9 to 60 falls back to 24, which keeps the row arithmetic below within a
        // usable range.
        if (rows_ < 9 || rows_ > 60) rows_ = 24;
    }

    void run();

    // The text area and its lines, for the redraw figures of the benchmark.
    std::vector<FSLINE>& lines() { return lines_; }
    void press(uint16_t key) { handle_key(key); }
    void draw_changes() { draw(); }

    void load();

private:
    enum class DONE { NO, SAVE, SIGN, ABORT };

    std::string path_;
    int flags_;
    int width_, margin_, rows_;
    std::vector<FSLINE> lines_;
    std::vector<std::string> quotes_;
    // The front element is the top of the stack: Ctrl-Y and erase_text insert there and Ctrl-U
    // takes from there.
    std::vector<FSLINE> deleted_;
    size_t cur_ = 0, col_ = 0;  // line, byte index in its text
    size_t top_ = 0;
    bool insert_ = true;
    // Two separate states: quote_open_ shows the window, in_quote_ sends the keys to it. The
    // window can stay open while the caller types text.
    bool quote_open_ = false, in_quote_ = false;
    size_t quote_cur_ = 0, quote_top_ = 0;
    bool full_redraw_ = true;
    DONE done_ = DONE::NO;

    // With 24 rows and the quote window open, 24 * 5 / 8 is 15, the title row, so text ends on row
    // 14 and has 11 rows. Closed, it ends on row 23 and has 20. The bottom row stays free for the
    // status line.
    int text_last_row() const { return quote_open_ ? rows_ * 5 / 8 - 1 : rows_ - 1; }
    int text_rows() const { return text_last_row() - HEADER_ROWS; }
    int max_visible() const { return width_ - 3; }

    static int visible(const std::string& s) { return visible_chars(s); }
    // Turns a byte index into a screen offset, as colour codes take bytes but no column.
    static int visible_before(const std::string& s, size_t at) { return visible(s.substr(0, at)); }
    FSLINE& line() { return lines_[cur_]; }
    bool locked() const { return lines_[cur_].quoted || lines_[cur_].file_item; }
    // Quoted lines and file items keep their text whole: carrying, reflow and the word moves go
    // round them. locked() asks the same of the current line.
    static bool fixed(const FSLINE& l) { return l.quoted || l.file_item; }
    void insert_upload();
    int pick_color();
    void put_color(uint8_t attr);

    void mark(size_t i)
    {
        if (i < lines_.size()) lines_[i].dirty = true;
    }
    // For changes that shift lines to other rows, where each following row now shows different
    // text.
    void mark_from(size_t i)
    {
        for (; i < lines_.size(); ++i) lines_[i].dirty = true;
    }

    size_t cut_point(const std::string& s, int blank_min, int keep) const;
    void carry_into(size_t i, std::string rest);
    size_t next_for_carry(size_t i);
    void wrap_typed();
    void reflow(size_t i);
    void type_char(char c);
    void enter();
    void backspace();
    void del();
    void handle_key(uint16_t key);
    void quote_key(uint16_t key);
    void menu();
    void help(uint16_t prompt);
    void move_cursor_row(long delta);
    void word_left();
    void word_right();
    void erase_text();
    // Home goes behind a leading colour code, so that text typed there still takes its colour.
    size_t home_column(const std::string& t) const { return (t.size() >= 2 && t[0] == EDIT_COLOR) ? 2 : 0; }
    void keep_cursor_visible();
    void draw();
    void draw_header();
    void draw_quotes();
    void place_cursor();
    void status(const char* text, uint8_t attr);
    bool at_text_limit();
    int save();
};

void FSEDITOR::load()
{
    // With EDITF_LOAD_AS_TEXT the file becomes the text to edit, otherwise its lines become quotes
    // and the text starts empty. A file that cannot be opened gives an empty text and no quotes.
    EDITTEXT loaded;
    FILE* f = shared_open(path_.c_str(), "rb");
    if (f != nullptr) {
        std::string all;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
        fclose(f);
        std::vector<std::string> file_lines;
        std::string cur;
        for (size_t i = 0; i < all.size(); ++i) {
            char c = all[i];
            if (c == EDIT_COLOR && i + 1 < all.size()) {
                // Colours survive only in a text loaded for editing without EDITF_DROP_COLORS. In
                // every case the attribute is skipped with its lead-in, so one that equals a
                // newline does not end the line.
                if ((flags_ & EDITF_DROP_COLORS) == 0 && (flags_ & EDITF_LOAD_AS_TEXT)) {
                    cur += c;
                    cur += all[i + 1];
                }
                ++i;
                continue;
            }
            if (c == '\n') {
                file_lines.push_back(cur);
                cur.clear();
                continue;
            }
            // The file item lead-in is let through so that the loop below can recognise its line.
            // A carriage return is not typable and drops out here.
            if (is_typable(static_cast<uint8_t>(c), 0) || c == EDIT_FILE_ITEM) cur += c;
        }
        if (!cur.empty()) file_lines.push_back(cur);
        for (std::string& l : file_lines) {
            // The lead-in followed by "12" is an uploaded file; followed by "12a" or by nothing it
            // is not, and the line is dropped.
            bool item =
                l.size() > 1 && l[0] == EDIT_FILE_ITEM && l.find_first_not_of("0123456789", 1) == std::string::npos;
            if (!item && !l.empty() && l[0] == EDIT_FILE_ITEM) continue;  // kludge lines never reach the editor
            if (item && (flags_ & EDITF_LOAD_AS_TEXT)) {
                FSLINE fl;
                fl.text = l.substr(1);
                fl.file_item = fl.hard_end = true;
                lines_.push_back(fl);
            } else if (item) {
                continue;
            } else if (flags_ & EDITF_LOAD_AS_TEXT) {
                if (l.size() > LINE_BYTES) l.resize(LINE_BYTES);
                FSLINE fl;
                fl.text = l;
                fl.hard_end = true;
                lines_.push_back(fl);
            } else {
                quotes_.push_back(l.substr(0, LINE_BYTES));
            }
        }
        for (size_t i = 0; i < lines_.size(); ++i) {
            // Long loaded lines wrap as typed ones do; the rest is the next
            // line of the loop.
            if (visible(lines_[i].text) >= width_ - 2) {
                // At width 79 a line of 77 or more visible characters is cut after its last blank
                // at positions 46 to 77, or after 76 characters when there is none.
                size_t cut = cut_point(lines_[i].text, margin_ - 2, width_ - 3);
                FSLINE next;
                next.text = lines_[i].text.substr(cut);
                // The hard end moves to the remainder, because that is where the paragraph now
                // ends.
                next.hard_end = lines_[i].hard_end;
                lines_[i].text.resize(cut);
                lines_[i].hard_end = false;
                lines_.insert(lines_.begin() + static_cast<long>(i) + 1, next);
            }
        }
    }
    // An empty text is still one line with a hard end; the cursor needs a line to stand on.
    if (lines_.empty()) lines_.push_back(FSLINE{"", true});
    quote_open_ = !quotes_.empty();
}

// Where a line that has grown too long is cut: after the last blank among
// its first w - 2 characters when that blank stands at visible position
// blank_min or later, else after keep visible characters.
size_t FSEDITOR::cut_point(const std::string& s, int blank_min, int keep) const
{
    int pos = 0;
    // Both cuts are byte indices just past a character. keep_cut starts as the whole size, which
    // is the result when there are fewer than keep visible characters and no suitable blank.
    size_t blank_cut = std::string::npos, keep_cut = s.size();
    for (size_t i = 0; i < s.size(); ++i) {
        // Colour codes do not advance the position. One standing directly behind the cut goes with
        // the remainder.
        if (s[i] == EDIT_COLOR) {
            ++i;
            continue;
        }
        ++pos;
        if (pos > width_ - 2) break;
        if (s[i] == ' ' && pos >= blank_min) blank_cut = i + 1;
        if (pos == keep) keep_cut = i + 1;
    }
    return blank_cut != std::string::npos ? blank_cut : keep_cut;
}

// The line that receives text carried out of line i.
size_t FSEDITOR::next_for_carry(size_t i)
{
    FSLINE fresh;
    // The last line of a paragraph hands its hard end to a new line, so the paragraph grows by one
    // line and the text does not run into the next paragraph.
    if (lines_[i].hard_end) {
        fresh.hard_end = true;
        lines_[i].hard_end = false;
        lines_.insert(lines_.begin() + static_cast<long>(i) + 1, fresh);
        mark_from(i + 1);
        return i + 1;
    }
    // Inside a paragraph the following line takes the text, unless it is quoted or a file item;
    // then, as at the end of the text, a new line is put between.
    if (i + 1 < lines_.size() && !fixed(lines_[i + 1])) return i + 1;
    fresh.hard_end = true;
    lines_.insert(lines_.begin() + static_cast<long>(i) + 1, fresh);
    mark_from(i + 1);
    return i + 1;
}

void FSEDITOR::carry_into(size_t i, std::string rest)
{
    // Pushes the overflow down the paragraph: each pass puts rest in front of the next line and,
    // if that line becomes too long, cuts it and goes on with its tail.
    for (;;) {
        size_t n = next_for_carry(i);
        // This reference is taken only after next_for_carry, whose insertion may move the elements
        // of lines_.
        std::string& t = lines_[n].text;
        t.insert(0, rest);
        mark(n);
        if (visible(t) < width_ - 2 && t.size() <= LINE_BYTES) return;
        size_t cut = cut_point(t, margin_, margin_);
        // Colour codes can fill the bytes while few characters are visible. cut_point may then
        // return the whole size, and without this bound the line would stay over LINE_BYTES.
        if (t.size() > LINE_BYTES && cut > LINE_BYTES) cut = LINE_BYTES;
        rest = t.substr(cut);
        t.resize(cut);
        i = n;
    }
}

void FSEDITOR::wrap_typed()
{
    std::string& t = line().text;
    // At width 79 the cut falls after the last blank at positions 47 to 77, else after 75
    // characters.
    size_t cut = cut_point(t, margin_ - 1, width_ - 4);
    std::string rest = t.substr(cut);
    t.resize(cut);
    mark(cur_);
    // A cursor behind the cut moves down with its characters: with cut 70 and col_ 77 it lands at
    // byte 7 of the next line. Otherwise it stays, and the wrapped-around value of into is not
    // used.
    bool follow = col_ > cut;
    size_t into = col_ - cut;
    // The call may insert into lines_, so t must not be used after it; rest is a copy for that
    // reason.
    carry_into(cur_, rest);
    if (follow) {
        ++cur_;
        col_ = into;
    }
}

// Words of the following lines come back up while they fit.
void FSEDITOR::reflow(size_t i)
{
    // Stops at the end of the paragraph and at quoted lines and file items, so words never cross
    // either.
    while (i + 1 < lines_.size() && !lines_[i].hard_end && !fixed(lines_[i]) && !fixed(lines_[i + 1])) {
        std::string& next = lines_[i + 1].text;
        size_t end = next.find(' ');
        // A word comes with the blank behind it, and a next line without a blank comes whole. An
        // empty next line gives an empty word and is removed below if the width allows.
        size_t take = end == std::string::npos ? next.size() : end + 1;
        std::string word = next.substr(0, take);
        // At width 79 the joined line may reach 76 visible characters, one less than the 77 at
        // which type_char wraps, so pulling a word up does not call for a new wrap.
        if (visible(lines_[i].text) + visible(word) + 2 >= width_ || lines_[i].text.size() + word.size() > LINE_BYTES)
            return;
        lines_[i].text += word;
        next.erase(0, take);
        mark(i);
        mark(i + 1);
        // The emptied line passes on its hard end before it goes, otherwise this paragraph would
        // run on into the next.
        if (next.empty()) {
            lines_[i].hard_end = lines_[i + 1].hard_end;
            lines_.erase(lines_.begin() + static_cast<long>(i) + 1);
            mark_from(i);
            // The text has become shorter, and draw clears the rows below its end only on a full
            // redraw.
            full_redraw_ = true;
        }
    }
}

void FSEDITOR::type_char(char c)
{
    if (locked()) return;
    std::string& t = line().text;
    // Overtype replaces visible characters only. At a colour code or at the end of the line the
    // character is inserted, so the code stays whole.
    if (!insert_ && col_ < t.size() && t[col_] != EDIT_COLOR) {
        t[col_] = c;
    } else {
        if (t.size() + 1 > LINE_BYTES) return;
        t.insert(col_, 1, c);
    }
    ++col_;
    mark(cur_);
    if (visible(t) >= width_ - 2) wrap_typed();
}

void FSEDITOR::enter()
{
    FSLINE rest;
    rest.text = line().text.substr(col_);
    rest.hard_end = line().hard_end;
    rest.quoted = line().quoted;
    rest.file_item = line().file_item;
    line().text.resize(col_);
    line().hard_end = true;
    // At column 0 everything, the quoted or file item mark included, moves down and the line left
    // above becomes a plain one. This is how the caller opens a line to type in above a quote.
    if (col_ == 0) line().quoted = line().file_item = false;
    lines_.insert(lines_.begin() + static_cast<long>(cur_) + 1, rest);
    ++cur_;
    col_ = 0;
    // A remainder of nothing but blanks becomes an empty line, on which '/' opens the menu.
    if (line().text.find_first_not_of(' ') == std::string::npos) line().text.clear();
    mark_from(cur_ - 1);
    full_redraw_ = true;
}

void FSEDITOR::backspace()
{
    if (locked()) return;
    std::string& t = line().text;
    if (col_ > 0) {
        size_t from = col_ - 1;
        // A colour code goes as a unit: behind a code at bytes 2 and 3, col_ is 4, from goes to 3
        // and then 2, and both bytes are erased.
        if (from >= 1 && t[from - 1] == EDIT_COLOR) --from;
        t.erase(from, col_ - from);
        col_ = from;
        mark(cur_);
        reflow(cur_);
        return;
    }
    // At the start of a line the join with the line above is refused if that line is quoted or a
    // file item, as its text must not change.
    if (cur_ == 0 || fixed(lines_[cur_ - 1])) return;
    FSLINE& before = lines_[cur_ - 1];
    // After a hard end, the end itself is what gets deleted and the paragraphs join. A wrapped
    // line has no end to delete, so the last byte of the line above goes instead. reflow then
    // pulls the words up.
    if (before.hard_end)
        before.hard_end = false;
    else if (!before.text.empty())
        before.text.pop_back();
    --cur_;
    col_ = lines_[cur_].text.size();
    mark_from(cur_);
    full_redraw_ = true;
    reflow(cur_);
}

void FSEDITOR::del()
{
    if (locked()) return;
    std::string& t = line().text;
    if (col_ < t.size()) {
        t.erase(col_, t[col_] == EDIT_COLOR ? 2 : 1);
    } else {
        // Behind the last character it is the paragraph's end that is deleted; reflow then brings
        // the following words up.
        line().hard_end = false;
    }
    mark(cur_);
    reflow(cur_);
}

void FSEDITOR::move_cursor_row(long delta)
{
    // The visible column is kept, not the byte index. From column 5 to a line that begins with a
    // colour code, col_ becomes 7.
    int screen_col = visible_before(line().text, col_);
    long target = static_cast<long>(cur_) + delta;
    if (target < 0) target = 0;
    if (target >= static_cast<long>(lines_.size())) target = static_cast<long>(lines_.size()) - 1;
    cur_ = static_cast<size_t>(target);
    const std::string& t = line().text;
    col_ = 0;
    for (int v = 0; col_ < t.size() && v < screen_col; ++col_)
        if (t[col_] == EDIT_COLOR)
            ++col_;
        else
            ++v;
    if (col_ > t.size()) col_ = t.size();
}

// The word moves cross lines but never stop on a quoted line or an
// uploaded file's line: those hold no text the cursor may stand in.
void FSEDITOR::word_left()
{
    if (locked()) return;
    // Testing before the decrement lets the unsigned index reach 0 and stop there.
    for (size_t i = cur_ + 1; i-- > 0;) {
        if (fixed(lines_[i])) continue;
        std::vector<size_t> starts = word_starts(lines_[i].text);
        for (auto at = starts.rbegin(); at != starts.rend(); ++at) {
            // On the current line only a word that starts before the cursor counts; on an earlier
            // line its last word is taken.
            if (i < cur_ || *at < col_) {
                cur_ = i;
                col_ = *at;
                return;
            }
        }
    }
    col_ = home_column(line().text);
}

void FSEDITOR::word_right()
{
    if (locked()) return;
    for (size_t i = cur_; i < lines_.size(); ++i) {
        if (fixed(lines_[i])) continue;
        for (size_t at : word_starts(lines_[i].text)) {
            if (i > cur_ || at > col_) {
                cur_ = i;
                col_ = at;
                return;
            }
        }
    }
    // With no further word the cursor goes to the end of the current line, as word_left falls back
    // to its home column.
    col_ = line().text.size();
}

// The erased lines go on the deleted-lines stack, the last line on top, so
// that Ctrl-U brings the text back line by line in its order: one key
// never loses what the caller wrote.
void FSEDITOR::erase_text()
{
    bool any = false;
    // A text with nothing visible and no quoted line or file item is not stacked, so Ctrl-U does
    // not bring back empty lines.
    for (const FSLINE& l : lines_) any = any || fixed(l) || visible(l.text) > 0;
    if (any)
        for (const FSLINE& l : lines_) deleted_.insert(deleted_.begin(), l);
    lines_.assign(1, FSLINE{"", true});
    cur_ = col_ = top_ = 0;
    full_redraw_ = true;
}

// True, and the caller told so on the status line, when one more line's
// worth of text would pass the limit.
bool FSEDITOR::at_text_limit()
{
    size_t bytes = 0;
    // The extra byte stands for the newline each line may need in the file.
    for (const FSLINE& l : lines_) bytes += l.text.size() + 1;
    if (bytes + LINE_BYTES + 1 <= EDIT_TEXT_MAX) return false;
    status(EDIT_LIMIT_TEXT, WARN_ATTR);
    // Writing the status line moved the cursor to the bottom row, so it is put back in the text.
    place_cursor();
    return true;
}

void FSEDITOR::handle_key(uint16_t key)
{
    // Only keys that can make the text longer are held to the limit, so moving, deleting and
    // saving still work in a full text. A '/' on an empty line opens the menu and is left out for
    // that reason.
    const bool adds = key == '\r' || key == '\t' || key == CTRL('U') || key == CTRL('B') || key == CTRL('P') ||
                      (key <= 0xFF && key >= 0x20 && !in_quote_ && !(key == '/' && line().text.empty()));
    // In the quote window only Enter adds text. The limit test stands last because it writes the
    // warning itself.
    if (adds && (!in_quote_ || key == '\r') && at_text_limit()) return;
    if (in_quote_) {
        quote_key(key);
        return;
    }
    std::string& t = line().text;
    switch (key) {
    case KEY_UP:
    case CTRL('E'): move_cursor_row(-1); return;
    case KEY_DOWN:
    case CTRL('X'): move_cursor_row(1); return;
    case KEY_LEFT:
    case CTRL('S'):
        if (locked()) return;
        if (col_ > 0) {
            --col_;
            // A step left takes a colour code whole: from byte 2 behind a leading code it goes to
            // 1 and then to 0.
            if (col_ > 0 && t[col_ - 1] == EDIT_COLOR) --col_;
        } else if (cur_ > 0) {
            --cur_;
            col_ = line().text.size();
        }
        return;
    case KEY_RIGHT:
    case CTRL('D'):
        if (locked()) return;
        if (col_ < t.size()) {
            col_ += t[col_] == EDIT_COLOR ? 2 : 1;
        } else if (cur_ + 1 < lines_.size()) {
            ++cur_;
            col_ = 0;
        }
        return;
    case KEY_HOME:
    case CTRL('W'): col_ = home_column(t); return;
    case BIOS_KEY_CTRL_LEFT:
    case CTRL('A'): word_left(); return;
    case BIOS_KEY_CTRL_RIGHT:
    case CTRL('F'): word_right(); return;
    case BIOS_KEY_CTRL_HOME: erase_text(); return;
    case KEY_END:
    case CTRL('T'):
        if (!locked()) col_ = t.size();
        return;
    case KEY_PGUP:
    case CTRL('R'): move_cursor_row(-text_rows()); return;
    case KEY_PGDN:
    case CTRL('C'): move_cursor_row(text_rows()); return;
    case BIOS_KEY_CTRL_PGUP:
    case CTRL('J'):
        cur_ = col_ = top_ = 0;
        full_redraw_ = true;
        return;
    case BIOS_KEY_CTRL_PGDN:
    case CTRL('N'):
        cur_ = lines_.size() - 1;
        col_ = line().text.size();
        return;
    case '\r': enter(); return;
    case '\b': backspace(); return;
    case BIOS_KEY_DEL:
    case CTRL('G'): del(); return;
    case '\t':
        if (locked()) return;
        // Blanks lead to the next multiple of 8: from column 3 five are typed to reach 8, from
        // column 8 eight to reach 16. At width 79 none is typed from column 76 on.
        for (int c = visible_before(t, col_); c % 8 != 0 || c == visible_before(t, col_); ++c) {
            if (FIRST_COLUMN + c + 1 >= width_) break;
            type_char(' ');
            if ((c + 1) % 8 == 0) break;
        }
        return;
    case BIOS_KEY_INS:
    case CTRL('V'):
        insert_ = !insert_;
        draw_header();
        return;
    case CTRL('Y'): {
        deleted_.insert(deleted_.begin(), line());
        // The only line is replaced, not removed, so lines_ never becomes empty. When the last of
        // several goes, cur_ steps back to the new last line.
        if (lines_.size() == 1) {
            lines_[0] = FSLINE{"", true};
        } else {
            lines_.erase(lines_.begin() + static_cast<long>(cur_));
            if (cur_ >= lines_.size()) cur_ = lines_.size() - 1;
        }
        col_ = 0;
        mark_from(cur_);
        full_redraw_ = true;
        return;
    }
    case CTRL('U'):
        if (deleted_.empty()) return;
        // The line returns above the current one with its marks, and the cursor stands on it
        // because cur_ does not change. The next Ctrl-U therefore puts the earlier line above it.
        lines_.insert(lines_.begin() + static_cast<long>(cur_), deleted_.front());
        deleted_.erase(deleted_.begin());
        col_ = 0;
        mark_from(cur_);
        full_redraw_ = true;
        return;
    case CTRL('B'): insert_upload(); return;
    case CTRL('P'):
        if (locked()) return;
        if (int attr = pick_color()) put_color(static_cast<uint8_t>(attr));
        return;
    case CTRL('Q'):
        if (quotes_.empty()) return;
        quote_open_ = in_quote_ = true;
        full_redraw_ = true;
        return;
    case CTRL('K'):
        // Only the window closes. quotes_ and the selection are kept, so Ctrl-Q opens it again at
        // the same place.
        quote_open_ = in_quote_ = false;
        full_redraw_ = true;
        return;
    case CTRL('L'): full_redraw_ = true; return;
    case CTRL('O'): help(PROMPT_FE_HELP_1); return;
    case CTRL('Z'): done_ = DONE::SIGN; return;
    case KEY_ESC: menu(); return;
    default: break;
    }
    if (key == '/' && t.empty()) {
        menu();
        return;
    }
    // Codes above FFh are special keys; narrowed to one byte they could pass for a character.
    if (key > 0xFF) return;
    uint8_t c = static_cast<uint8_t>(key);
    if (!is_typable(c, flags_)) return;
    type_char(static_cast<char>(c));
}

void FSEDITOR::quote_key(uint16_t key)
{
    // With 24 rows this gives 7, while draw_quotes fills rows 16 to 23, so the selected quote
    // stays in view.
    int window = rows_ - 1 - (rows_ * 5 / 8) - 1;
    if (window < 1) window = 1;
    switch (key) {
    case KEY_UP:
        if (quote_cur_ > 0) --quote_cur_;
        break;
    case KEY_DOWN:
        if (quote_cur_ + 1 < quotes_.size()) ++quote_cur_;
        break;
    case KEY_PGUP: quote_cur_ = quote_cur_ > static_cast<size_t>(window) ? quote_cur_ - window : 0; break;
    // quotes_.size() - 1 needs at least one quote. Ctrl-Q sets in_quote_ only when there is one.
    case KEY_PGDN: quote_cur_ = std::min(quotes_.size() - 1, quote_cur_ + window); break;
    case BIOS_KEY_CTRL_PGUP: quote_cur_ = 0; break;
    case BIOS_KEY_CTRL_PGDN: quote_cur_ = quotes_.size() - 1; break;
    case '\r': {
        // A line with text first gets an empty line below it. The quote then goes above the empty
        // line and the cursor stays on that line, so repeated Enters copy quotes in their order.
        if (!line().text.empty()) {
            lines_.insert(lines_.begin() + static_cast<long>(cur_) + 1, FSLINE{"", true});
            ++cur_;
        }
        FSLINE q;
        q.text = quotes_[quote_cur_];
        q.quoted = q.hard_end = true;
        lines_.insert(lines_.begin() + static_cast<long>(cur_), q);
        ++cur_;
        col_ = 0;
        if (quote_cur_ + 1 < quotes_.size()) ++quote_cur_;
        mark_from(cur_ - 1);
        full_redraw_ = true;
        break;
    }
    case CTRL('Q'): in_quote_ = false; break;
    case CTRL('K'):
        quote_open_ = in_quote_ = false;
        full_redraw_ = true;
        break;
    case CTRL('L'): full_redraw_ = true; break;
    case CTRL('O'): help(PROMPT_FE_HELP_2); break;
    case CTRL('Z'): done_ = DONE::SIGN; break;
    case KEY_ESC: menu(); break;
    default: break;
    }
    if (quote_cur_ < quote_top_) quote_top_ = quote_cur_;
    // With a window of 7 and quote_top_ 0, moving to quote 7 makes quote_top_ 1.
    if (quote_cur_ >= quote_top_ + static_cast<size_t>(window)) quote_top_ = quote_cur_ - window + 1;
    draw_quotes();
}

void FSEDITOR::status(const char* text, uint8_t attr)
{
    goto_xy(1, static_cast<unsigned>(rows_));
    set_attr(attr);
    out_printf("%s", text);
    clear_eol();
}

void FSEDITOR::menu()
{
    bool sign = !caller_signature((flags_ & EDITF_REAL_NAME_SIG) != 0).empty();
    // An unknown key asks again, while C, S, G, H and an answered A leave the loop.
    for (;;) {
        status(sign ? "G) Sign&Save A)bort S)ave C)ontinue H)elp?" : "A)bort S)ave C)ontinue H)elp?", MENU_ATTR);
        uint16_t key = get_key(0);
        // A lost call ends the menu as an abort instead of waiting for an answer.
        if (run_state().session.logged_off || key == KEY_CALL_ENDED) {
            done_ = DONE::ABORT;
            return;
        }
        char c = static_cast<char>(key & 0xFF);
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == 'C') break;
        if (c == 'S' || c == 'G') {
            // G without a signature saves as S does, though the menu line does not offer it.
            done_ = c == 'G' && sign ? DONE::SIGN : DONE::SAVE;
            break;
        }
        if (c == 'H') {
            help(in_quote_ ? PROMPT_FE_HELP_2 : PROMPT_FE_HELP_1);
            break;
        }
        if (c == 'A') {
            status("Are you sure?", MENU_ATTR);
            uint16_t answer = get_key(0);
            // Any other answer leaves done_ alone and returns to the text, not to the menu.
            if ((answer & 0xFF) == 'y' || (answer & 0xFF) == 'Y' || answer == KEY_CALL_ENDED) done_ = DONE::ABORT;
            break;
        }
    }
    status("", MENU_ATTR);
}

// An uploaded text file stands as one line above the current one until
// the save copies it in.
void FSEDITOR::insert_upload()
{
    // Without the access that the configured condition asks for, the key does nothing.
    if (!sacs_test(run_state().config.msg_upload_sacs, 0)) return;
    int n = upload_text_file();
    if (n <= 0) {
        full_redraw_ = true;
        return;
    }
    FSLINE item;
    item.text = std::to_string(n);
    item.file_item = item.hard_end = true;
    lines_.insert(lines_.begin() + static_cast<long>(cur_), item);
    // The item took the current index, so cur_ moves on to stay with the line the cursor was on.
    ++cur_;
    mark_from(cur_ - 1);
    full_redraw_ = true;
}

// The colour picker on the bottom row: the chosen attribute (a typed
// number, or the sample selected with the cursor keys), 0 when cancelled.
int FSEDITOR::pick_color()
{
    int row = 0, at = 7;
    std::string typed;
    for (;;) {
        goto_xy(1, static_cast<unsigned>(rows_));
        for (int k = 0; k < 16; ++k) {
            set_attr(static_cast<uint8_t>(row * 16 + k));
            // Both formats fill four columns, so the 16 samples take 64 and the prompt at column
            // 66 stays clear of them.
            out_printf(k == at ? "[%-3d" : "%-4d", row * 16 + k);
        }
        goto_xy(66, static_cast<unsigned>(rows_));
        set_attr(0x0F);
        out_printf("Enter #:%-3s", typed.c_str());
        clear_eol();
        uint16_t key = get_key(0);
        if (run_state().session.logged_off || key == KEY_CALL_ENDED || key == KEY_ESC) break;
        // Adding 15 before the remainder steps back by one and wraps from 0 to 15 without going
        // negative.
        if (key == KEY_LEFT) at = (at + 15) % 16;
        if (key == KEY_RIGHT) at = (at + 1) % 16;
        if (key == KEY_UP) row = (row + 15) % 16;
        if (key == KEY_DOWN) row = (row + 1) % 16;
        if (key >= '0' && key <= '9' && typed.size() < 3) typed += static_cast<char>(key);
        if (key == '\b' && !typed.empty()) typed.pop_back();
        if (key == '\r') {
            // A typed number goes before the selected sample. Row 1 with sample 14 gives 30; a
            // typed 300 or 0 gives 0, which the caller treats as cancelled.
            int attr = typed.empty() ? row * 16 + at : atoi(typed.c_str());
            status("", MENU_ATTR);
            return attr > 0 && attr < 256 ? attr : 0;
        }
    }
    status("", MENU_ATTR);
    return 0;
}

// A colour code at the cursor, or a new attribute for the one at or just
// before it.
void FSEDITOR::put_color(uint8_t attr)
{
    std::string& t = line().text;
    // Changing a neighbouring code in place keeps repeated colour choices from piling up codes in
    // the line.
    if (col_ + 1 < t.size() && t[col_] == EDIT_COLOR) {
        t[col_ + 1] = static_cast<char>(attr);
    } else if (col_ >= 2 && t[col_ - 2] == EDIT_COLOR) {
        t[col_ - 1] = static_cast<char>(attr);
    } else {
        if (t.size() + 2 > LINE_BYTES) return;
        const char code[] = {EDIT_COLOR, static_cast<char>(attr)};
        t.insert(col_, code, sizeof code);
        // The cursor moves behind the new code, so the next typed character takes its colour.
        col_ += 2;
    }
    mark(cur_);
}

// The help page is the sysop's text: its display codes run, and it pages.
void FSEDITOR::help(uint16_t prompt)
{
    clear_screen();
    reset_paging();
    uint16_t saved = out_state.flags;
    // The flag is cleared for the help page only and restored below.
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    print_prompt(prompt);
    pause_prompt(0);
    out_state.flags = saved;
    // The same setting run makes at its start; it follows the page because reset_paging was called
    // before it.
    set_page_length(0, 0);
    full_redraw_ = true;
}

void FSEDITOR::keep_cursor_visible()
{
    size_t rows = static_cast<size_t>(std::max(1, text_rows()));
    if (cur_ < top_) {
        top_ = cur_;
        full_redraw_ = true;
    } else if (cur_ >= top_ + rows) {
        top_ = cur_ - rows + 1;
        full_redraw_ = true;
    }
}

void FSEDITOR::draw_header()
{
    goto_xy(1, 1);
    set_attr(run_state().config.colors[COLOR_MESSAGE]);
    out_printf("Velnor full-screen editor   Esc or / on an empty line: menu   Ctrl-Z: save");
    clear_eol();
    goto_xy(1, 2);
    clear_eol();
    goto_xy(1, 3);
    clear_eol();
    goto_xy(MODE_COLUMN, 3);
    set_attr(MODE_ATTR);
    out_printf("%s", insert_ ? "Insert" : "Ovrtyp");
}

void FSEDITOR::draw_quotes()
{
    if (!quote_open_) return;
    int title = rows_ * 5 / 8;
    goto_xy(1, static_cast<unsigned>(title));
    set_attr(QUOTE_TITLE_ATTR);
    out_printf("Quote window: CTRL-Q switch, CTRL-K kill window");
    clear_eol();
    uint16_t saved = out_state.flags;
    // Display codes inside a quote are shown as text, not carried out.
    out_state.flags |= OUTF_CODES_AS_TEXT;
    for (int r = title + 1; r < rows_; ++r) {
        size_t q = quote_top_ + static_cast<size_t>(r - title - 1);
        goto_xy(1, static_cast<unsigned>(r));
        set_attr(run_state().config.colors[COLOR_QUOTED]);
        if (q < quotes_.size()) {
            // The marker appears only while the window takes the keys, so it also shows which part
            // is active.
            out_char(in_quote_ && q == quote_cur_ ? '>' : ' ');
            out_printf("%s", quotes_[q].c_str());
        }
        clear_eol();
    }
    out_state.flags = saved;
}

void FSEDITOR::draw()
{
    keep_cursor_visible();
    if (full_redraw_) {
        clear_screen();
        draw_header();
        draw_quotes();
        mark_from(0);
    }
    uint16_t saved = out_state.flags;
    out_state.flags |= OUTF_CODES_AS_TEXT;
    int last = text_last_row();
    for (int r = HEADER_ROWS + 1; r <= last; ++r) {
        size_t i = top_ + static_cast<size_t>(r - HEADER_ROWS - 1);
        // Rows below the end of the text are cleared only on a full redraw, so whatever makes the
        // text shorter must ask for one.
        if (i >= lines_.size()) {
            if (full_redraw_) {
                goto_xy(1, static_cast<unsigned>(r));
                clear_eol();
            }
            continue;
        }
        FSLINE& l = lines_[i];
        if (!l.dirty && !full_redraw_) continue;
        goto_xy(FIRST_COLUMN, static_cast<unsigned>(r));
        set_attr(run_state().config.colors[l.quoted ? COLOR_QUOTED : COLOR_MESSAGE]);
        if (l.file_item)
            out_printf("<Text File #%s>", l.text.c_str());
        else
            for (char c : l.text) out_char(static_cast<uint8_t>(c));
        clear_eol();
        l.dirty = false;
    }
    // Lines out of view lose their mark too. They need top_ to change before they show, and
    // keep_cursor_visible then asks for a full redraw.
    for (size_t i = 0; i < lines_.size(); ++i) lines_[i].dirty = false;
    out_state.flags = saved;
    full_redraw_ = false;
    // Comes last, since everything drawn above moves the cursor.
    place_cursor();
}

void FSEDITOR::place_cursor()
{
    if (in_quote_) {
        int title = rows_ * 5 / 8;
        goto_xy(1, static_cast<unsigned>(title + 1 + static_cast<int>(quote_cur_ - quote_top_)));
        return;
    }
    // With top_ 0 and cur_ 5 the cursor is on screen row 9, the header taking the first three.
    int row = HEADER_ROWS + 1 + static_cast<int>(cur_ - top_);
    goto_xy(static_cast<unsigned>(FIRST_COLUMN + visible_before(line().text, col_)), static_cast<unsigned>(row));
}

int FSEDITOR::save()
{
    FILE* f = shared_open(path_.c_str(), (flags_ & EDITF_TEXT_MODE) ? "wt" : "wb");
    if (f == nullptr) return -1;
    bool drop = (flags_ & EDITF_DROP_COLORS) != 0;
    const std::string& first = lines_.front().text;
    // The text starts in the message colour unless it brings its own code. A quoted line or file
    // item in front gets none.
    if (!drop && !fixed(lines_.front()) && !(first.size() >= 1 && first[0] == EDIT_COLOR)) {
        fputc(EDIT_COLOR, f);
        fputc(run_state().config.colors[COLOR_MESSAGE], f);
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        const FSLINE& l = lines_[i];
        if (l.file_item) {
            // The number starts at the first byte here, so no lead-in is skipped as
            // save_editor_lines does.
            copy_tmp_text(f, atoi(l.text.c_str()), flags_);
            continue;
        }
        for (size_t k = 0; k < l.text.size(); ++k) {
            if (drop && l.text[k] == EDIT_COLOR) {
                ++k;
                continue;
            }
            fputc(l.text[k], f);
        }
        bool last = i + 1 == lines_.size();
        // Wrapped lines follow each other with nothing between, because a cut leaves the blank at
        // the end of the upper line: "Hello " and "world" give "Hello world". The test for the
        // last line must stand before the look at line i + 1.
        if (l.hard_end || l.quoted || last || fixed(lines_[i + 1])) fputc('\n', f);
    }
    if (done_ == DONE::SIGN && !caller_signature((flags_ & EDITF_REAL_NAME_SIG) != 0).empty())
        append_signature(f, (flags_ & EDITF_REAL_NAME_SIG) != 0);
    bool ok = fflush(f) == 0;
    fclose(f);
    return ok ? 0 : -1;
}

bool has_fs_text(const std::vector<FSLINE>& lines)
{
    for (const FSLINE& l : lines)
        if (visible_chars(l.text) > 0) return true;
    return false;
}

void FSEDITOR::run()
{
    set_page_length(0, 0);
    load();
    full_redraw_ = true;
    for (;;) {
        draw();
        uint16_t key = get_key(0);
        if (run_state().session.logged_off || key == KEY_CALL_ENDED) {
            done_ = DONE::ABORT;
        } else {
            if (run_options().flags & OPTF_REDRAW_INPUT) {
                // The request is used up here, so it causes one full redraw and not one after
                // every key.
                run_options().flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT);
                full_redraw_ = true;
            }
            // The mark of a local key is taken off, as the cases in handle_key compare the bare
            // code.
            handle_key(key & static_cast<uint16_t>(~KEY_LOCAL));
        }
        if (done_ == DONE::NO) continue;
        // Where aborting is not allowed the caller goes back to the text, but a logged-off session
        // still ends.
        if (done_ == DONE::ABORT && (flags_ & EDITF_NO_ABORT) && !run_state().session.logged_off) {
            status("Can't abort this message", WARN_ATTR);
            get_key(0);
            done_ = DONE::NO;
            status("", MENU_ATTR);
            continue;
        }
        // Such a message cannot be saved empty either, which would otherwise be a way round the
        // refusal above.
        if (done_ != DONE::ABORT && (flags_ & EDITF_NO_ABORT) && !has_fs_text(lines_)) {
            done_ = DONE::NO;
            continue;
        }
        break;
    }
    goto_xy(1, static_cast<unsigned>(rows_));
    set_attr(run_state().config.colors[COLOR_MESSAGE]);
    out_char('\n');
    // After an abort save is not called at all. A save that fails ends in the same way, with the
    // temporary directory cleared.
    if (done_ == DONE::ABORT || save() != 0) file_base().clear_temp_dir();
    reset_paging();
}

}  // namespace

int edit_fullscreen(const char* path, int flags)
{
    FSEDITOR editor(path, flags);
    editor.run();
    // The result is 0 after a save, a failed save and an abort alike, so it does not tell a caller
    // which of them happened.
    return 0;
}

// The benchmark's view of the editor: a text of count lines loaded, then
// one key pressed and the changed lines drawn.
void* open_fullscreen_bench(const char* path, int flags)
{
    // The caller owns the editor behind the returned pointer and must hand it to
    // close_fullscreen_bench.
    FSEDITOR* e = new FSEDITOR(path, flags);
    e->load();
    e->draw_changes();
    return e;
}

void press_fullscreen_bench(void* editor, uint16_t key)
{
    FSEDITOR* e = static_cast<FSEDITOR*>(editor);
    // The key goes straight to handle_key without run's loop, so a key that sets done_ neither
    // saves nor ends anything here.
    e->press(key);
    e->draw_changes();
}

void close_fullscreen_bench(void* editor) { delete static_cast<FSEDITOR*>(editor); }
