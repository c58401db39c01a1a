// The text of the line editor in memory and in its file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char EDIT_COLOR = 0x10;  // followed by one attribute byte
inline constexpr char EDIT_FILE_ITEM = 0x01;
// Bytes of one line, colour codes included.
inline constexpr size_t EDIT_LINE_BYTES = 211;

struct EDITLINE {
    std::string text;        // visible characters and colour codes
    bool hard_end = false;   // ended with Enter: the paragraph ends here
    bool file_item = false;  // text is 01h and the number of an uploaded <n>.tmp
};
using EDITTEXT = std::vector<EDITLINE>;

// Visible characters (a colour code takes none).
int visible_chars(const std::string& text);
// More than colour codes.
bool has_line_text(const EDITLINE& line);
// Any line with more than colour codes, or an uploaded file.
bool has_text(const EDITTEXT& text);
// Appends a character when the line has room for it.
bool append_char(EDITLINE& line, char c);
// Index of the last blank, colour codes passed over; npos when none.
size_t last_blank(const std::string& text);
// A colour code at the end of the line, or a new attribute for the one
// that already ends it.
void set_line_color(EDITLINE& line, uint8_t attr);
// A key the caller may type into a text: printable characters, above 126
// only without EDITF_SEVEN_BIT; never the display-code lead-in FS or DEL.
bool is_typable(uint8_t c, int flags);
EDITLINE file_item_line(int n);
// Byte indices of the first character of every word of a line, in order: a
// word is a run of visible characters other than the blank, and a colour
// code in front of it is passed over.
std::vector<size_t> word_starts(const std::string& text);

// The file's lines cut to 70 visible characters, the first line after a
// colour code of the quoted colour unless keep_colors. Kludge-free: a text
// line is what the caller may type.
void load_editor_lines(const char* path, EDITTEXT& text, bool keep_colors);
// Writes the text: a message colour code first when the text does not
// begin with one, wrapped lines of a paragraph joined by one blank,
// uploaded files copied in, the signature after sign. 0, or -1 when the
// file could not be written.
int save_editor_lines(const char* path, const EDITTEXT& text, int flags, bool sign);
