// The boolean text search of the file lists: an expression of terms joined
// by AND, OR and NOT (or & | !) and grouped with parentheses; quoted words
// are one term. Compile once, then for each candidate mark the terms found
// in its texts and streams, and evaluate (which clears the marks). While
// the matches are listed, the compiled search is the output's highlight
// list.
#pragma once

#include <cstdint>
#include <cstdio>

struct FILESEARCH;

constexpr int FILESEARCH_TERM_MAX = 80;  // terms after the 80th are ignored

// The compiled expression, or null when it holds no term or memory is
// short.
FILESEARCH* compile_file_search(const char* expression);
void free_file_search(FILESEARCH* search);
// Number of terms.
int file_search_terms(const FILESEARCH* search);
// Marks the terms that occur in the text (case ignored).
void search_file_text(const char* text, FILESEARCH* search);
// Marks the terms that occur in the stream from its position up to a NUL
// byte or its end; a colour code (0x10 and the byte after it) is passed
// over, so a term may span one.
void search_file_stream(FILE* stream, FILESEARCH* search);
// 1 when the marked terms satisfy the expression (OR binds tighter than
// AND: "a or b and c" is (a or b) and c), else 0; the marks are cleared.
int eval_file_search(FILESEARCH* search);

// The output engine's highlight hook for out_state.highlight pointing at a
// FILESEARCH: when a term starts at pos (before end), prints it in the
// highlight colour and returns its length; else 0.
int highlight_file_search_terms(const char* pos, const char* end);
