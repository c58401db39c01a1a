/*
 * Chooses one line of a quote file, at random or in turn, and keeps each node's place in an index
 * file. get_quote_line resolves both paths, takes a line number from random() or from the node's
 * slot, and reads forward from the start to that line. In turn mode the index stream stays open
 * from reading the slot until the following number is stored.
 */
#include "extras/quotes/quotes.h"

#include <cstdlib>
#include <cstring>

#include "platform/fileio/shared_open.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

bool quote_paths(const char* name, char* txt, char* qix)
{
    char file[DOS_PATH_SIZE];
    // A name cut to fit would lose its extension, so an overlong one is refused.
    if (snprintf(file, sizeof file, "%s.txt", name[0] != '\0' ? name : "quotes") >= static_cast<int>(sizeof file))
        return false;
    if (make_caller_path(txt, DOS_PATH_SIZE, file, DIR_SYSTEM) != 0) return false;
    strcpy(qix, txt);
    char* dot = strrchr(qix, '.');
    strcpy(dot + 1, "qix");
    return true;
}

namespace {

constexpr int MAX_LINES = 32767;
constexpr uint16_t LAST_INDEX = 0x7FFF;

// Slots are two bytes wide: node 3 gets 2 * (3 - 1) = 4, while nodes 0 and 1 both get 0.
long slot_offset()
{
    int node = run_state().node_number;
    return node > 0 ? 2L * (node - 1) : 0L;
}

// Leaves the stream at the last line read, so the caller has to rewind before it reads a quote.
int count_lines(FILE* f)
{
    char line[QUOTE_LINE_SIZE];
    int n = 0;
    while (n < MAX_LINES && read_line(line, sizeof line, f) != nullptr) ++n;
    return n;
}

// Reads line i (0-based) into dest; false when the file has fewer lines.
bool read_nth_line(FILE* f, int i, char* dest)
{
    char skip[QUOTE_LINE_SIZE];
    for (int k = 0; k < i; ++k) {
        if (read_line(skip, sizeof skip, f) == nullptr) return false;
    }
    return read_line(dest, QUOTE_LINE_SIZE, f) != nullptr;
}

FILE* open_index(const char* qix, long offset, uint16_t* index)
{
    *index = 0;
    // Opening for update keeps the other nodes' slots; a slot not yet written leaves the index at
    // 0.
    FILE* f = shared_open(qix, "r+b");
    if (f != nullptr) {
        if (seek_quote_slot(f, offset) != 0) {
            fclose(f);
            return nullptr;
        }
        uint8_t b[2];
        // The low byte comes first: bytes 0x2C 0x01 give 300.
        if (fread(b, 1, 2, f) == 2) *index = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return f;
    }
    f = shared_open(qix, "wb");
    if (f != nullptr && seek_quote_slot(f, offset) != 0) {
        fclose(f);
        return nullptr;
    }
    return f;
}

void store_index(FILE* index, long offset, uint16_t next)
{
    uint8_t b[2] = {static_cast<uint8_t>(next & 0xFF), static_cast<uint8_t>(next >> 8)};
    // Seeking again returns to the slot after the read moved past it, and C requires a seek
    // between reading and writing one stream.
    if (seek_quote_slot(index, offset) == 0) fwrite(b, 1, 2, index);
}

}  // namespace

int16_t seek_quote_slot(FILE* index, long offset)
{
    if (fseek(index, 0, SEEK_END) != 0) return -1;
    long size = ftell(index);
    if (size < 0) return -1;
    // With size 2 and offset 6, four zero bytes are added, so the slot starts exactly at the end.
    for (; size < offset; ++size) {
        if (fputc(0, index) == EOF) return -1;
    }
    return fseek(index, offset, SEEK_SET) == 0 ? 0 : -1;
}

void get_quote_line(const char* spec, char* dest)
{
    dest[0] = '\0';
    if (spec == nullptr) spec = "";
    bool random_mode = spec[0] == '*';
    const char* name = random_mode ? spec + 1 : spec;
    char txt[DOS_PATH_SIZE];
    char qix[DOS_PATH_SIZE];
    if (!quote_paths(name, txt, qix)) return;
    FILE* quotes = shared_open(txt, "rt");
    if (quotes == nullptr) return;
    long offset = slot_offset();
    uint16_t i = 0;
    FILE* index = nullptr;
    if (random_mode) {
        int count = count_lines(quotes);
        if (count == 0) {
            fclose(quotes);
            return;
        }
        i = static_cast<uint16_t>(random() % count);
        rewind(quotes);
    } else {
        index = open_index(qix, offset, &i);
        if (index == nullptr) {
            fclose(quotes);
            return;
        }
    }
    bool got = read_nth_line(quotes, i, dest);
    if (!got && i != 0) {
        i = 0;
        rewind(quotes);
        got = read_nth_line(quotes, 0, dest);
    }
    if (!got) dest[0] = '\0';
    fclose(quotes);
    if (index != nullptr) {
        // A file without any line keeps the place at its start.
        uint16_t next = !got ? 0 : (i >= LAST_INDEX ? 0 : static_cast<uint16_t>(i + 1));
        store_index(index, offset, next);
        fclose(index);
    }
}
