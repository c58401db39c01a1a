/*
 * Keeps the prompt file as one block of NUL-ended lines and hands out pointers into it instead of
 * copies. Loading joins and filters the lines, fixes the block in place, and only then indexes the
 * definitions by internal number or custom name. Opening a prompt picks one of its definitions and
 * leaves a PROMPTREADER just after that line, from where the line functions walk the body. Index
 * entries, readers and returned lines all point into the block, so none of them may be used after
 * free_prompts or a reload.
 */
#include "session/prompts/prompt_store.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fileio/shared_open.h"
#include "platform/terminal/rip.h"
#include "session/paths/program_exit.h"
#include "session/prompts/prompt_screen.h"
#include "session/sacs/sacs.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

// The end pointer is one past the last line's NUL; every walk over the text stops there.
char* prompt_text = nullptr;
char* prompt_text_end = nullptr;

namespace {

// A null first with a count of 0 means the prompt has no definition; free_prompts restores that
// state.
PROMPTINDEX prompt_index[PROMPT_COUNT];
CUSTOMPROMPT* custom_prompts = nullptr;
uint32_t custom_count = 0;
uint32_t custom_capacity = 0;

// A growing text block while the file is read.
struct TEXTBUF {
    char* data;
    size_t used;
    size_t size;
};

bool reserve(TEXTBUF& b, size_t more)
{
    if (b.used + more <= b.size) return true;
    // Doubling keeps the number of reallocs low. With 4000 bytes used and 200 more wanted, 4096 is
    // too small and the size becomes 8192.
    size_t size = b.size ? b.size : 4096;
    while (size < b.used + more) size *= 2;
    // The result is held apart until it is known to be good: on failure the old block still
    // belongs to b and the caller can free it.
    char* bigger = static_cast<char*>(std::realloc(b.data, size));
    if (!bigger) return false;
    b.data = bigger;
    b.size = size;
    return true;
}

bool append(TEXTBUF& b, const char* text, size_t n)
{
    // Reserves one byte beyond the text and leaves it out of used, so callers can write a NUL
    // there without another check.
    if (!reserve(b, n + 1)) return false;
    std::memcpy(b.data + b.used, text, n);
    b.used += n;
    return true;
}

// Reads one whole line (pieces joined) without its line end into line.
// false at the end of the file with nothing read.
bool read_whole_line(FILE* f, TEXTBUF& line, bool& no_memory)
{
    line.used = 0;
    char piece[PROMPT_READ_PIECE];
    bool any = false;
    while (std::fgets(piece, sizeof piece, f)) {
        any = true;
        size_t n = std::strlen(piece);
        // A piece without a line end is part of a longer line or the file's last line. A
        // 300-character line arrives as 255 bytes, then 45 and its line end.
        bool ended = n > 0 && piece[n - 1] == '\n';
        if (ended) --n;
        if (!append(line, piece, n)) {
            no_memory = true;
            return false;
        }
        if (ended) break;
    }
    // An empty line also returns true, with used at 0, which is how the caller tells it from the
    // end of the file.
    if (any && line.data) line.data[line.used] = '\0';
    return any;
}

// Every line that is not a comment, each with a NUL, in file order.
int read_prompt_lines(FILE* f, TEXTBUF& text)
{
    TEXTBUF line{};
    bool no_memory = false;
    while (read_whole_line(f, line, no_memory)) {
        if (line.used > 0 && line.data[0] == ';') continue;
        if (!append(text, line.used ? line.data : "", line.used)) {
            no_memory = true;
            break;
        }
        // Fills the spare byte that append reserved and counts it. An empty line is kept as a lone
        // NUL, so blank lines of a prompt body survive.
        text.data[text.used++] = '\0';
    }
    std::free(line.data);
    return no_memory ? PROMPTLOAD_NO_MEMORY : PROMPTLOAD_OK;
}

// The pointer holds only until add_custom next grows the array, which can move it.
CUSTOMPROMPT* find_custom(const char* name)
{
    for (uint32_t i = 0; i < custom_count; ++i)
        if (std::strcmp(custom_prompts[i].name, name) == 0) return &custom_prompts[i];
    return nullptr;
}

void add_custom(const char* name, const char* line)
{
    if (custom_count == custom_capacity) {
        uint32_t cap = custom_capacity ? custom_capacity * 2 : 16;
        void* bigger = std::realloc(custom_prompts, cap * sizeof(CUSTOMPROMPT));
        // No room for a further custom prompt: that definition is left out.
        if (!bigger) return;
        custom_prompts = static_cast<CUSTOMPROMPT*>(bigger);
        custom_capacity = cap;
    }
    CUSTOMPROMPT& c = custom_prompts[custom_count++];
    c.first = line;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.count = 1;
}

// Cuts the line at its second colon for the lookup and puts the colon back afterwards. The
// lower-casing stays in the text: ":Hello:Hi" becomes ":hello:Hi", which the case-sensitive
// definition_is relies on later. A line with no second colon is not indexed.
void index_definition(char* line)
{
    char* second = std::strchr(line + 1, ':');
    if (!second) return;
    *second = '\0';
    for (char* p = line + 1; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    uint16_t n = 0;
    if (find_prompt_name(line + 1, &n) == 0) {
        // Only the first definition is remembered; later ones just raise the count and are found
        // again by scanning forward from it.
        if (!prompt_index[n].first) prompt_index[n].first = line;
        ++prompt_index[n].count;
    } else {
        char name[CUSTOM_NAME_SIZE];
        std::snprintf(name, sizeof name, "%s", line + 1);
        if (CUSTOMPROMPT* c = find_custom(name))
            ++c->count;
        else
            add_custom(name, line);
    }
    *second = ':';
}

void build_index()
{
    for (char* p = prompt_text; p < prompt_text_end; p += std::strlen(p) + 1)
        if (p[0] == ':') index_definition(p);
}

// Conditions of prompt texts are tested for the current caller, never
// asking.
int sacs_for_caller(const char* condition) { return sacs_evaluate(condition, &run_state().session.user, 0, nullptr); }

// Divides by n, so n must not be 0; prompt_random_below sees to that.
uint32_t system_random(uint32_t n) { return static_cast<uint32_t>(random()) % n; }
uint32_t (*random_source)(uint32_t n) = system_random;

[[noreturn]] int fail_load(int code, const char* file_name)
{
    char msg[128];
    if (code == PROMPTLOAD_NOT_FOUND)
        std::snprintf(msg, sizeof msg, "%s Not found\n", file_name);
    else
        std::snprintf(msg, sizeof msg, "Out of memory\n");
    exit_program(1, "%s", msg);
}

bool starts_nocase(const char* text, const char* word) { return strncasecmp(text, word, std::strlen(word)) == 0; }

// The name of a definition line equals name: ":name:..." exactly.
bool definition_is(const char* line, const char* name)
{
    size_t n = std::strlen(name);
    // The closing colon stops "main" from matching ":mainmenu:". It is tested last, when the
    // compare has proved the line is long enough to be read there.
    return line[0] == ':' && std::strncmp(line + 1, name, n) == 0 && line[n + 1] == ':';
}

void copy_cut(char* dest, const char* src) { std::snprintf(dest, PROMPT_LINE_SIZE, "%s", src); }

// Evaluates "/S=cond:rest" at text; cond ends at the next ':' (or the end).
int evaluate_condition_at(const char* text, const char** rest)
{
    // For "/S=10:Hello" the condition is "10" and rest points at "Hello" inside the original text.
    // Without a colon the whole remainder is the condition and rest is null.
    const char* cond = text + 3;
    const char* colon = std::strchr(cond, ':');
    *rest = colon ? colon + 1 : nullptr;
    if (!colon) return sacs_for_caller(cond);
    // The condition needs its own NUL, and the stored line must stay unchanged, so it is copied,
    // cut to 256 characters.
    char buf[PROMPT_LINE_SIZE];
    size_t n = static_cast<size_t>(colon - cond);
    if (n >= sizeof buf) n = sizeof buf - 1;
    std::memcpy(buf, cond, n);
    buf[n] = '\0';
    return sacs_for_caller(buf);
}

}  // namespace

int load_prompts_from(const char* path)
{
    free_prompts();
    show_prompt_loading(PROMPT_FILE_NAME);
    FILE* f = shared_open(path, "rt");
    if (!f) return fail_load(PROMPTLOAD_NOT_FOUND, PROMPT_FILE_NAME);
    TEXTBUF text{};
    int r = read_prompt_lines(f, text);
    std::fclose(f);
    // A file with no lines to keep has allocated nothing yet; this gives it a block, so
    // prompt_text is not null after a load.
    if (r == PROMPTLOAD_OK && !reserve(text, 1)) r = PROMPTLOAD_NO_MEMORY;
    if (r != PROMPTLOAD_OK) {
        std::free(text.data);
        return fail_load(r, PROMPT_FILE_NAME);
    }
    // One block of exactly the lines' size (the realloc may keep the block).
    char* exact = static_cast<char*>(std::realloc(text.data, text.used ? text.used : 1));
    // If shrinking fails the larger block is still valid and is used. The index must be built
    // after this point, since realloc may have moved the text.
    prompt_text = exact ? exact : text.data;
    prompt_text_end = prompt_text + text.used;
    build_index();
    // Gives back the unused slots. Capacity then equals count, so a further add would grow the
    // array first.
    if (custom_count && custom_count < custom_capacity) {
        void* exact_index = std::realloc(custom_prompts, custom_count * sizeof(CUSTOMPROMPT));
        if (exact_index) {
            custom_prompts = static_cast<CUSTOMPROMPT*>(exact_index);
            custom_capacity = custom_count;
        }
    }
    report_prompts_loaded();
    return PROMPTLOAD_OK;
}

int load_prompts()
{
    char path[DOS_PATH_SIZE] = {};
    if (make_path(path, PROMPT_FILE_NAME, DIR_SYSTEM) != 0) return fail_load(PROMPTLOAD_NOT_FOUND, PROMPT_FILE_NAME);
    rip_prompt_file(path);
    return load_prompts_from(path);
}

// Pointers and counts are reset together, so a second call does no harm and lookups find nothing
// until the next load.
void free_prompts()
{
    std::free(prompt_text);
    prompt_text = nullptr;
    prompt_text_end = nullptr;
    std::free(custom_prompts);
    custom_prompts = nullptr;
    custom_count = 0;
    custom_capacity = 0;
    std::memset(prompt_index, 0, sizeof prompt_index);
}

int reload_prompts()
{
    free_prompts();
    return load_prompts();
}

uint16_t prompt_definition_count(uint16_t n) { return n < PROMPT_COUNT ? prompt_index[n].count : 0; }

uint32_t custom_prompt_count() { return custom_count; }

const CUSTOMPROMPT* custom_prompt(uint32_t i) { return i < custom_count ? &custom_prompts[i] : nullptr; }

int list_missing_prompts(char* out, size_t size)
{
    int missing = 0;
    size_t used = 0;
    if (size) out[0] = '\0';
    for (uint16_t n = 0; n < PROMPT_COUNT; ++n) {
        if (prompt_index[n].count || is_blank_prompt(n)) continue;
        ++missing;
        if (size > used) {
            int w = std::snprintf(out + used, size - used, "%s,", prompt_name(n));
            if (w > 0) used += static_cast<size_t>(w);
            // snprintf returns the length it wanted, not what it wrote. With size 10 and two
            // 6-letter names, used goes 7, then 14, and is pulled back to 9. Later names then
            // write only a NUL, while the count of missing prompts goes on.
            if (used >= size) used = size - 1;
        }
    }
    return missing;
}

int open_prompt(uint16_t n, PROMPTREADER* reader, char* head)
{
    head[0] = '\0';
    if (n >= PROMPT_COUNT) {
        log_error("Attempt to access prompt #%u past the last", n);
        return -1;
    }
    if (is_blank_prompt(n)) {
        log_error("Attempt to access blank prompt #%u - inform author", n);
        return -1;
    }
    // Null for a prompt without definitions, which choose_prompt_definition turns into -1.
    reader->pos = prompt_index[n].first;
    return choose_prompt_definition(prompt_name(n), reader, head, prompt_index[n].count);
}

int open_named_prompt(const char* text, PROMPTREADER* reader, char* head)
{
    head[0] = '\0';
    if (text[0] == ':') {
        if (std::isdigit(static_cast<unsigned char>(text[1]))) {
            char* end = nullptr;
            unsigned long n = std::strtoul(text + 1, &end, 10);
            // Checked while still a long: narrowed first, 65537 would become 1 and open the wrong
            // prompt.
            if (n >= PROMPT_COUNT) return -1;
            return open_prompt(static_cast<uint16_t>(n), reader, head);
        }
        uint16_t n = 0;
        if (find_prompt_name(text + 1, &n) != 0) return -1;
        return open_prompt(n, reader, head);
    }
    // Custom names are stored in lower case and compared exactly, so the text has to be lower case
    // too.
    const CUSTOMPROMPT* c = find_custom(text);
    if (!c) return -1;
    reader->pos = c->first;
    return choose_prompt_definition(c->name, reader, head, c->count);
}

// Scans on from the first definition. One whose "/S=" condition holds is taken as soon as it is
// met; one whose condition fails is passed over. Plain definitions count k down and the one that
// brings it to 0 is taken. With three plain definitions and a random 1, k starts at 2 and the
// second is chosen.
int choose_prompt_definition(const char* name, PROMPTREADER* reader, char* head, uint16_t count)
{
    if (count == 0 || !reader->pos) return -1;
    uint32_t k = count == 1 ? 1 : prompt_random_below(count) + 1;
    size_t name_len = std::strlen(name);
    while (const char* line = next_prompt_line(reader)) {
        // Definitions of one name need not be adjacent, so body lines and other prompts in between
        // are skipped.
        if (line[0] != ':') continue;
        if (!definition_is(line, name)) continue;
        // The 2 covers both colons: in ":abc:Hi" the name is 3 long and the head starts at offset
        // 5.
        const char* h = line + name_len + 2;
        if (starts_nocase(h, "/S=")) {
            const char* rest = nullptr;
            if (!evaluate_condition_at(h, &rest)) continue;
            if (!rest) return -1;
            // The reader already stands after this definition line, so the next read gives the
            // first body line.
            copy_cut(head, rest);
            return 0;
        }
        if (--k == 0) {
            copy_cut(head, h);
            return 0;
        }
    }
    return -1;
}

// Returns definition lines like any others, which the search above needs; a caller reading a body
// must itself stop at a line starting with ':'.
const char* next_prompt_line(PROMPTREADER* reader)
{
    if (!reader->pos || reader->pos >= prompt_text_end) return nullptr;
    const char* line = reader->pos;
    reader->pos = line + std::strlen(line) + 1;
    return line;
}

// A line whose "/S=" condition fails is skipped, and one that passes is returned without its
// prefix. Null means either the end of the text or an "/E=" condition that held.
const char* next_prompt_line_cond(PROMPTREADER* reader)
{
    for (;;) {
        const char* line = next_prompt_line(reader);
        if (!line) return nullptr;
        if (std::strncmp(line, "/S=", 3) == 0) {
            const char* rest = nullptr;
            if (!evaluate_condition_at(line, &rest)) continue;
            return rest ? rest : line;
        }
        if (std::strncmp(line, "/E=", 3) == 0 && sacs_test(line + 3, 0)) return nullptr;
        return line;
    }
}

// The sign of length is ignored and the size includes the NUL, so 80 and -80 both give up to 79
// characters. The reader moves past the whole line even when the copy is cut. A length of 0 reads
// nothing.
char* get_prompt_line(char* buffer, int16_t length, PROMPTREADER* reader)
{
    int size = length < 0 ? -length : length;
    if (size <= 0) return nullptr;
    const char* line = next_prompt_line_cond(reader);
    if (!line) return nullptr;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", line);
    return buffer;
}

const char* prompt_tell(const PROMPTREADER* reader) { return reader->pos; }

// The position is one taken from prompt_tell, in the text now loaded; null leaves the reader
// closed.
void prompt_seek(PROMPTREADER* reader, const char* position, long offset)
{
    reader->pos = position ? position + offset : nullptr;
}

void close_prompt(PROMPTREADER* reader) { reader->pos = nullptr; }

// The second remainder keeps an installed source within range whatever it returns, and the test
// for 0 avoids a division by zero.
uint32_t prompt_random_below(uint32_t n) { return n == 0 ? 0 : random_source(n) % n; }

void set_prompt_random(uint32_t (*random_below)(uint32_t n))
{
    random_source = random_below ? random_below : system_random;
}
