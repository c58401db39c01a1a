// The prompt store: PROMPTS.TXT (or prompts.rip for a RIP caller) held in
// memory for the whole run, indexed by the 330 internal prompt numbers and
// by the names of the sysop's own prompts.
//
// File format: lines of text; ';' first = comment; ":name:head" starts a
// definition whose body runs to the next line that begins with ':'. A head
// "/S=cond:text" makes the definition depend on a SACS condition; body
// lines "/S=cond:text" and "/E=cond" show or end conditionally.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t PROMPT_COUNT = 330;
inline constexpr const char BLANK_PROMPT_NAME[] = "blank prompt";
inline constexpr const char PROMPT_FILE_NAME[] = "PROMPTS.TXT";
// Lines are read in pieces of this many bytes and joined, so long lines stay whole.
inline constexpr int PROMPT_READ_PIECE = 256;
// A line handed to the printers is at most this long (with its terminator).
inline constexpr int PROMPT_LINE_SIZE = 257;
inline constexpr int CUSTOM_NAME_SIZE = 52;

// One internal prompt: its first definition line and how many it has.
struct PROMPTINDEX {
    const char* first;
    uint16_t count;
};

// One of the sysop's own prompts. Names are stored lower case, cut to 51.
struct CUSTOMPROMPT {
    const char* first;
    char name[CUSTOM_NAME_SIZE];
    uint16_t count;
};

// Where one opened prompt stands: the next line to read. Local to each
// print or input call.
struct PROMPTREADER {
    const char* pos;
};

// Results of load_prompts.
enum PROMPTLOAD : int {
    PROMPTLOAD_OK = 0,
    PROMPTLOAD_NOT_FOUND = -1,  // "%s Not found\n", errorlevel 1
    PROMPTLOAD_NO_MEMORY = -2,  // "Out of memory\n", errorlevel 1
};

// The store (empty before load_prompts).
extern char* prompt_text;
extern char* prompt_text_end;

// Loads the prompt file of the system directory. A missing file or no
// memory ends the program through exit_program (the designed errorlevel 1);
// when that returns (no exit installed: tools, tests) the result says why.
int load_prompts();
// Loads a given prompt file (DOS path), the same way.
int load_prompts_from(const char* dos_path);
void free_prompts();
int reload_prompts();

uint16_t prompt_count();
// Internal name of n, or null for n of 330 or more.
const char* prompt_name(uint16_t n);
void get_prompt_name(uint16_t n, char* destination);
// 0 when name is an internal name (exact), its number in *n; else 1.
int find_prompt_name(const char* name, uint16_t* n);
bool is_blank_prompt(uint16_t n);

// Definitions counted for internal prompt n (0 when none or n out of range).
uint16_t prompt_definition_count(uint16_t n);
// The custom prompts found by the last load.
uint32_t custom_prompt_count();
const CUSTOMPROMPT* custom_prompt(uint32_t i);
// Internal prompts without a definition (blank slots not counted), listed
// into out as "name," runs; returns how many.
int list_missing_prompts(char* out, size_t size);

// Opens internal prompt n: 0 with the reader after the chosen definition
// line and its head in head (PROMPT_LINE_SIZE bytes), or -1. A "blank
// prompt" slot or n of 330 or more is logged to the error log and gives -1.
int open_prompt(uint16_t n, PROMPTREADER* reader, char* head);
// ":" + number, ":" + internal name, or a custom name (exact).
int open_named_prompt(const char* text, PROMPTREADER* reader, char* head);
int choose_prompt_definition(const char* name, PROMPTREADER* reader, char* head, uint16_t count);

char* get_prompt_line(char* buffer, int16_t length, PROMPTREADER* reader);
const char* next_prompt_line(PROMPTREADER* reader);
const char* next_prompt_line_cond(PROMPTREADER* reader);
const char* prompt_tell(const PROMPTREADER* reader);
void prompt_seek(PROMPTREADER* reader, const char* position, long offset);
void close_prompt(PROMPTREADER* reader);

// A number from 0 to n - 1 for the random choices of the prompt layer
// (among the definitions of a prompt, among the entries of a display
// spec): random() unless a test installs its own source (null puts it
// back).
uint32_t prompt_random_below(uint32_t n);
void set_prompt_random(uint32_t (*random_below)(uint32_t n));
