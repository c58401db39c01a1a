// Printing prompts of the store, with values filled in by the inline
// prompt codes (/DATA, /IDATA, /IDATA!, /TIME, /FLAG, /BDATA, /C=).
//
// Prompt text is the sysop's: its colour and display codes run. Values that
// are filled in (arguments, formatted texts) are printed as text: their
// colour and display codes and other control bytes never act.
#pragma once

#include <cstddef>
#include <cstdint>

// A value that is a longer text kept in a file. In memory only.
// offset 0 u8 marker (1), 1 u32 offset of the text, 5 char[] NUL-ended path.
// An argument is a file reference only when new_prompt_file_ref made it
// (it is known by its address, never by its bytes): a text that starts
// with the marker byte, typed by a caller or read from a file, is text.
#pragma pack(push, 1)
struct PROMPTFILEREF {
    uint8_t marker;
    uint32_t offset;
    char path[1];
};
#pragma pack(pop)
static_assert(sizeof(PROMPTFILEREF) == 6);
static_assert(offsetof(PROMPTFILEREF, offset) == 1);
static_assert(offsetof(PROMPTFILEREF, path) == 5);
inline constexpr uint8_t PROMPTFILEREF_MARKER = 1;

// A file reference to pass among the arguments (malloc'd; 0 when out of
// memory); free_prompt_argument frees it, and any other argument too.
char* new_prompt_file_ref(uint32_t offset, const char* path);
void free_prompt_argument(char* argument);

// All return 0 when the prompt was printed, -1 when it has no usable
// definition (then nothing is printed).
int print_prompt(uint16_t n);
int print_named_prompt(const char* text);
int print_input_prompt(uint16_t n);
int print_prompt_fmt(uint16_t n, const char* format, ...) __attribute__((format(printf, 2, 3)));
int print_input_prompt_fmt(uint16_t n, const char* format, ...) __attribute__((format(printf, 2, 3)));
int print_prompt_data(uint16_t n, uint16_t count, const char* const* arguments);
int print_named_prompt_data(const char* text, uint16_t count, const char* const* arguments);
// The head of n's chosen definition without a final backslash; empty when
// the prompt has no definition.
void get_prompt_head(uint16_t n, char* destination);
// Decimal digits at text (0 when none) into *value; the position after them.
const char* parse_decimal(const char* text, int32_t* value);
// One prompt line with the inline codes against the argument array.
void print_prompt_line_data(const char* line, uint16_t count, const char* const* arguments);

// A prompt line with its first "/DATA" replaced by text (printed as a value).
void print_prompt_line_text(const char* line, const char* text);

// Prints a value as text: at most max bytes (negative: all), colour and
// display codes shown as text, control bytes shown as '.'.
void out_value_text(const char* text, int max);
// Text a caller stored (a resume, a signature): its colour codes (Ctrl-P
// and an attribute) become the caller's colours, or nothing on a plain
// terminal; every other control byte is shown as out_value_text shows it.
void out_stored_text(const char* text);
