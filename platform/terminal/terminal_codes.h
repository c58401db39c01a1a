#pragma once
// Byte forms of the caller's terminal languages, and the word-wrap rule.
// Pure functions: they build bytes and decide, nothing is sent from here.

#include <cstddef>
#include <cstdint>

// Terminal languages: bits 000Ch of SESSION.mode, shifted down.
constexpr int TERM_ASCII = 0;
constexpr int TERM_ANSI = 1;
constexpr int TERM_AVATAR = 2;

// Longest sequence any builder below produces, with room for a terminator.
constexpr std::size_t TERM_SEQ_MAX = 24;

// Colour sequence for a PC text attribute. ANSI always starts from a reset
// ("\033[0;") so the caller's terminal cannot carry stale bright or blink;
// Avatar sends ^V^A with the 7-bit attribute and ^V^B when blink is set.
// Returns the byte count (0 for ASCII).
std::size_t format_attr_seq(int term, uint16_t attr, uint8_t* out);

// Cursor to column, row (1-based): ANSI "\033[row;colH", Avatar ^V^H row col.
std::size_t format_goto_seq(int term, unsigned column, unsigned row, uint8_t* out);

// Clear to end of line: Avatar ^V^G, otherwise "\033[K".
std::size_t format_clear_eol_seq(int term, uint8_t* out);

// The word-break characters of the output engine.
bool is_word_break(uint8_t c);

// Whether the line must be broken before text[0]. cursor_col is the window's
// 0-based column, wrap_col the 1-based column words must fit up to. At most
// 20 bytes are examined; the end of the text counts as a break, as the NUL
// after a text does.
bool wrap_before(const uint8_t* text, std::size_t remaining, int cursor_col, int wrap_col);
