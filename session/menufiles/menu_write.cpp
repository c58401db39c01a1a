// Writing menus: new menus, saved command lists, copies, exchange files and
// removed entries. Command runs are only ever appended to menus.dta, and an
// index entry is written only after the run it points at is complete, so a
// failure midway leaves the index pointing at whole runs.

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "layouts/command_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_stream.h"
#include "session/menufiles/menu_files.h"
#include "store/paths/paths.h"

namespace {

// Changes menus.idx and menus.dta through streams from open_menu_index and open_menu_data, whose
// writing modes also drop the copy of the files held in memory. Small helpers write one record,
// slot or count, and the public functions combine them. save_menu_commands,
// duplicate_menu_commands and read_menu_exchange append a run and set start and end in the
// caller's entry; the index refers to that run only once write_menu_entry stores the entry.
// create_menu does both steps itself. Results differ: creating, saving, writing and deleting give
// 0 or -1, the duplicate and exchange functions 1 or 0.
constexpr size_t COPY_CHUNK_MAX = 65000;
constexpr size_t COPY_CHUNK_STEP = 1000;

// The flush comes first because fstat does not count bytes still in the stream's buffer. -1 means
// the size is unknown.
long stream_size(FILE* f)
{
    struct stat st;
    if (fflush(f) != 0 || fstat(host_stream_fd(f), &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

// A text of length 0 may have a null pointer, which is then not handed to fwrite.
bool write_all(FILE* f, const void* p, size_t n) { return n == 0 || fwrite(p, 1, n, f) == n; }

bool write_record(FILE* f, const MENUCMD* c)
{
    MENUCMDHDR h{c->command, 0, c->key_len, c->data_len, c->access_len, c->help_len};
    // read_record refuses a key length of 0, so a missing key is stored as a single NUL byte.
    if (h.key_len == 0) h.key_len = 1;
    static const char NO_TEXT = 0;
    return write_all(f, &h, sizeof h) && write_all(f, c->key ? c->key : &NO_TEXT, h.key_len) &&
           write_all(f, c->data, c->data_len) && write_all(f, c->access, c->access_len) &&
           write_all(f, c->help, c->help_len);
}

// The count of an index, *ok false when it cannot be read or does not fit
// the file's size (a damaged index is never written to).
uint16_t read_count(FILE* idx, bool* ok)
{
    uint16_t n = 0;
    *ok = fseek(idx, 0, SEEK_SET) == 0 && fread(&n, sizeof n, 1, idx) == 1 &&
          MENUIDX_HEADER + static_cast<long>(n) * static_cast<long>(sizeof(MENUIDX)) <= stream_size(idx);
    return n;
}

// Callers that add an entry write its slot before the count, so the count does not cover a slot
// that is still unwritten.
bool write_count(FILE* idx, uint16_t n)
{
    return fseek(idx, 0, SEEK_SET) == 0 && fwrite(&n, sizeof n, 1, idx) == 1 && fflush(idx) == 0;
}

bool write_slot(FILE* idx, long slot, const MENUIDX* e)
{
    return fseek(idx, MENUIDX_HEADER + slot * static_cast<long>(sizeof(MENUIDX)), SEEK_SET) == 0 &&
           fwrite(e, sizeof *e, 1, idx) == 1;
}

}  // namespace

// The chunked copy: the bytes [start, end) of source to the current position
// of target, through a buffer of the run's length (at most 65000 bytes,
// smaller when memory is short).
int copy_menu_run(FILE* source, uint32_t start, uint32_t end, FILE* target)
{
    // Checking the order first keeps end - start from wrapping round, as both are unsigned.
    if (end < start || fseek(source, start, SEEK_SET) != 0) return -1;
    size_t left = end - start;
    size_t size = left < COPY_CHUNK_MAX ? left : COPY_CHUNK_MAX;
    if (size == 0) return 0;
    char* buf = nullptr;
    // Each failed allocation asks for 1000 bytes less, and a failure at 1000 bytes or below gives
    // up.
    while (!(buf = static_cast<char*>(std::malloc(size)))) {
        if (size <= COPY_CHUNK_STEP) return -1;
        size -= COPY_CHUNK_STEP;
    }
    int result = 0;
    while (left && result == 0) {
        // A run of 130500 bytes with the full buffer goes in pieces of 65000, 65000 and 500.
        size_t n = left < size ? left : size;
        if (fread(buf, 1, n, source) != n || fwrite(buf, 1, n, target) != n) result = -1;
        left -= n;
    }
    std::free(buf);
    return result;
}

int create_menu(const char* name)
{
    FILE* idx = open_menu_index("r+b");
    bool ok = false;
    uint16_t count = 0;
    if (idx) count = read_count(idx, &ok);
    if (idx && !ok) {
        // An index shorter than its count is damaged; never write over it.
        fclose(idx);
        return -1;
    }
    // A new index starts with a stored count of 0, so it is already a valid empty index if a later
    // step fails.
    if (!idx) {
        idx = open_menu_index("w+b");
        if (!idx || !write_count(idx, 0)) {
            if (idx) fclose(idx);
            return -1;
        }
        count = 0;
    }
    FILE* dta = open_menu_data("r-b");
    if (!dta) dta = open_menu_data("w+b");
    if (!dta || fseek(dta, 0, SEEK_END) != 0) {
        if (dta) fclose(dta);
        fclose(idx);
        return -1;
    }
    MENUIDX e{};
    set_text_field(e.name, name);
    // The stream stands at the end of the data, so this is where the new run begins. The second
    // ftell, after the record, gives its end.
    e.start = static_cast<uint32_t>(ftell(dta));
    MENUCMD cmd{};
    cmd.command = CMD_LOGOFF;
    cmd.key = const_cast<char*>("/AUTO\\");
    // Six characters and the NUL.
    cmd.key_len = 7;
    bool wrote = write_record(dta, &cmd) && fflush(dta) == 0;
    e.end = static_cast<uint32_t>(ftell(dta));
    e.columns = 1;
    fclose(dta);
    wrote = wrote && write_slot(idx, count, &e) && write_count(idx, static_cast<uint16_t>(count + 1));
    fclose(idx);
    return wrote ? 0 : -1;
}

// Appends the list as one run, and an empty list gives start equal to end. On failure the entry
// keeps its old offsets, and bytes already appended stay in menus.dta with no entry pointing at
// them.
int save_menu_commands(MENUIDX* entry, const MENUCMD* list)
{
    FILE* dta = open_menu_data("r-b");
    if (!dta) dta = open_menu_data("w+b");
    if (!dta) return -1;
    bool ok = fseek(dta, 0, SEEK_END) == 0;
    long start = ftell(dta);
    for (const MENUCMD* c = list; ok && c; c = c->next) ok = write_record(dta, c);
    ok = ok && fflush(dta) == 0;
    long end = ftell(dta);
    if (fclose(dta) != 0) ok = false;
    if (!ok) return -1;
    entry->start = static_cast<uint32_t>(start);
    entry->end = static_cast<uint32_t>(end);
    return 0;
}

// A slot below the count is overwritten and a slot equal to it is appended. A higher one is
// refused, as it would leave a gap of unwritten entries.
int write_menu_entry(long slot, const MENUIDX* entry)
{
    FILE* idx = open_menu_index("r+b");
    bool ok = false;
    uint16_t count = 0;
    if (idx) count = read_count(idx, &ok);
    // A missing index is created only for slot 0. Its count stays 0 here, so the write below is an
    // append and stores a count of 1.
    if (!idx && slot == 0) {
        idx = open_menu_index("w+b");
        ok = idx != nullptr;
    }
    if (!idx) return -1;
    // The count is a uint16_t, so appending at 65535 would wrap it to 0.
    if (!ok || slot < 0 || slot > count || (slot == count && count == 0xFFFF)) {
        fclose(idx);
        return -1;
    }
    ok = write_slot(idx, slot, entry) && fflush(idx) == 0;
    if (ok && slot == count) ok = write_count(idx, static_cast<uint16_t>(count + 1));
    if (fclose(idx) != 0) ok = false;
    return ok ? 0 : -1;
}

// Removes the index entry only; its command run stays in menus.dta.
int delete_menu_entry(long slot)
{
    MENUIDX* all = nullptr;
    long count = 0;
    if (read_menu_index(&all, &count) != MENU_OK) return -1;
    if (slot < 0 || slot >= count) {
        std::free(all);
        return -1;
    }
    FILE* idx = open_menu_index("r+b");
    bool ok = idx != nullptr;
    // Later entries move down by one. With four entries and slot 1, entries 2 and 3 go to slots 1
    // and 2, and the count becomes 3. The array is a separate allocation, so it outlives the copy
    // dropped by open_menu_index.
    for (long i = slot; ok && i + 1 < count; ++i) ok = write_slot(idx, i, &all[i + 1]);
    ok = ok && write_count(idx, static_cast<uint16_t>(count - 1));
    if (ok) {
        long size = MENUIDX_HEADER + (count - 1) * static_cast<long>(sizeof(MENUIDX));
        // write_count has flushed the stream, so no buffered entry is left to be written after the
        // cut.
        ok = host_stream_truncate(idx, size) == 0;
    }
    if (idx && fclose(idx) != 0) ok = false;
    std::free(all);
    return ok ? 0 : -1;
}

int duplicate_menu_commands(MENUIDX* entry)
{
    // This makes sure that start is not above end and that the run lies within the file, so the
    // length computed below cannot wrap.
    if (check_menu_run(entry) != MENU_OK) return 0;
    FILE* dta = open_menu_data("r-b");
    if (!dta) return 0;
    // Source and target are the same stream: copy through memory first.
    bool ok = fseek(dta, 0, SEEK_END) == 0;
    long start = ftell(dta);
    size_t n = entry->end - entry->start;
    char* buf = static_cast<char*>(std::malloc(n ? n : 1));
    // The seek between fread and the write is required on a stream open for both, and it also
    // returns to the end, where start was taken.
    ok = ok && buf && fseek(dta, entry->start, SEEK_SET) == 0 && (n == 0 || fread(buf, 1, n, dta) == n) &&
         fseek(dta, 0, SEEK_END) == 0 && write_all(dta, buf, n) && fflush(dta) == 0;
    std::free(buf);
    if (fclose(dta) != 0) ok = false;
    if (!ok) return 0;
    entry->start = static_cast<uint32_t>(start);
    entry->end = static_cast<uint32_t>(start + static_cast<long>(n));
    return 1;
}

int write_menu_exchange(MENUIDX* entry, const char* path)
{
    if (check_menu_run(entry) != MENU_OK) return 0;
    FILE* dta = open_menu_data("rb");
    if (!dta) return 0;
    FILE* out = shared_open(path, "w+b");
    if (!out) {
        fclose(dta);
        return 0;
    }
    MENUIDX e = *entry;
    // This first entry only reserves the space, since the end of the run is not known until it is
    // copied. It is written again below.
    bool ok = write_all(out, &e, sizeof e) && copy_menu_run(dta, entry->start, entry->end, out) == 0;
    // The offsets now count from the start of the exchange file: a run of 300 bytes goes from
    // sizeof(MENUIDX) to sizeof(MENUIDX) + 300. The caller's entry is left alone.
    e.start = sizeof(MENUIDX);
    e.end = static_cast<uint32_t>(ftell(out));
    ok = ok && fseek(out, 0, SEEK_SET) == 0 && write_all(out, &e, sizeof e) && fflush(out) == 0;
    fclose(dta);
    if (fclose(out) != 0) ok = false;
    return ok ? 1 : 0;
}

int read_menu_exchange(MENUIDX* entry_out, const char* path)
{
    FILE* in = shared_open(path, "rb");
    if (!in) return 0;
    MENUIDX e;
    long size = stream_size(in);
    // The run must lie inside the file and behind the leading entry. If the size is unknown, -1
    // makes the end test refuse the file.
    if (fread(&e, sizeof e, 1, in) != 1 || e.start > e.end || static_cast<long>(e.end) > size ||
        e.start < sizeof(MENUIDX)) {
        fclose(in);
        return 0;
    }
    FILE* dta = open_menu_data("r-b");
    if (!dta) dta = open_menu_data("w+b");
    if (!dta) {
        fclose(in);
        return 0;
    }
    bool ok = fseek(dta, 0, SEEK_END) == 0;
    long start = ftell(dta);
    ok = ok && copy_menu_run(in, e.start, e.end, dta) == 0 && fflush(dta) == 0;
    long end = ftell(dta);
    fclose(in);
    if (fclose(dta) != 0) ok = false;
    if (!ok) return 0;
    // The name comes from the file and may lack its NUL.
    e.name[MENU_NAME_SIZE - 1] = 0;
    *entry_out = e;
    // The offsets in e belong to the exchange file and are replaced by those of the copy in
    // menus.dta.
    entry_out->start = static_cast<uint32_t>(start);
    entry_out->end = static_cast<uint32_t>(end);
    return 1;
}
