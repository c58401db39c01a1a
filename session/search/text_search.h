// Boolean text search: an expression of words joined by AND, OR and NOT and
// grouped with parentheses, compiled once into a table of terms and a
// formula over their numbers, then tested against any number of candidates.
//
// The formula holds & | ! ( ) and every term as its number in upper-case
// hexadecimal. As in the access conditions, | binds tighter than &: "0|1&2"
// means (0 or 1) and 2. Two adjacent terms, or a term after ")", are joined
// by &.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline constexpr int SEARCH_MAX_TERMS = 80;

// One term. pos counts the characters matched so far while a file is
// streamed; it equals len once the term was found in the candidate.
struct SEARCHTERM {
    std::string text;  // upper case; an empty text ends the table
    uint16_t pos;
    uint16_t len;
    // fall[k]: the longest proper prefix of the term that is also a suffix
    // of its first k + 1 characters, so that a mismatch while streaming
    // falls back there instead of to 0 and no overlapping match is missed.
    std::vector<uint16_t> fall;
};

struct SEARCH {
    std::string formula;
    uint8_t found[(SEARCH_MAX_TERMS + 7) / 8];  // term i = bit i % 8 of byte i / 8
    uint16_t count;
    SEARCHTERM terms[SEARCH_MAX_TERMS];
};

// Why an expression was refused.
enum SEARCHERROR : int {
    SEARCH_OK = 0,
    SEARCH_NO_TERMS = 1,      // nothing to search for: empty, only operators, or ""
    SEARCH_UNBALANCED = 2,    // a ")" without its "(", or a "(" never closed
    SEARCH_MISSING_TERM = 3,  // an operator or "()" with no term where one belongs
    SEARCH_UNCLOSED_QUOTE = 4,
    SEARCH_NO_MEMORY = 5,
};

// A new SEARCH (free_search frees it), or null with the reason in *error
// (may be null). After the 80th term the rest of the expression is ignored.
SEARCH* compile_search(const char* expression, int* error = nullptr);
void free_search(SEARCH* search);
// The reason as a line for the caller ("Unbalanced parentheses" ...).
const char* search_error_text(int error);

// Marks every term that occurs in the text (case ignored). Returns count.
int search_text(const char* text, SEARCH* search);
int search_text_n(const char* text, size_t length, SEARCH* search);
// Streams the file up to its end or a NUL byte and marks every term found;
// a colour code (10h and the byte after it) is passed over, so a term that
// spans one still matches. The last character value read (0 or below at the
// end).
int search_file(FILE* stream, SEARCH* search);
// 1 when the marked terms satisfy the formula, else 0; then every mark and
// position is cleared for the next candidate.
int eval_search(SEARCH* search);

// The search whose terms the output engine highlights (null: none). The
// search must outlive its use as the highlight list.
void set_highlight_search(const SEARCH* search);
// The output engine's hook: when a term of the active highlight list starts
// at pos, prints it in colour 12 of the colour table (plain callers see it
// between asterisks) and returns its length; else 0.
int highlight_terms(const char* pos, const char* end);

// The next character of "|/-\" and a backspace; state starts at 0.
void show_spinner(int* state);
