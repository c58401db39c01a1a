/*
 * Handles an area's list as a vector of fixed-size records that is read whole, changed in memory
 * and written out again as a new file. hold_file_list supplies the open handle and the entries,
 * sort_file_entries or remove_file_entries change them, and replace_file_list puts them back; the
 * caller closes the held handle last. Entries are sealed as they are read, so sorting and matching
 * can treat their texts as C strings. sort_area_list runs that whole sequence for one area. The
 * spec matching and the scan for area numbers stand apart and read no list.
 */
#include "store/fileareas/file_lists.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "store/fileareas/file_area_records.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

bool list_exists(const char* path)
{
    FILE* f = shared_open(path, "rb");
    if (f == nullptr) return false;
    fclose(f);
    return true;
}

// The key an entry sorts by, taken once before the sort.
struct SORTKEY {
    // Points into the vector being sorted, so that vector must not grow or be replaced while its
    // keys are in use.
    const FILEENTRY* entry;
    const char* name;  // the base name of the path, or the uploader
    int64_t number;    // date, downloads or cost
};

// -1, 0 or 1: a before b in the ascending order of the key (0..4).
int compare_keys(const SORTKEY& a, const SORTKEY& b, uint16_t key)
{
    // Numbers are compared rather than subtracted, since a 64-bit difference need not fit the int
    // result.
    switch (key) {
    case FSORT_DATE:
    case FSORT_DOWNLOADS:
    case FSORT_COST: return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    default: return strcasecmp(a.name, b.name);
    }
}

}  // namespace

void seal_file_entry(FILEENTRY* e)
{
    force_text_terminator(e->path);
    force_text_terminator(e->description);
    force_text_terminator(e->password);
    force_text_terminator(e->uploader);
}

int32_t count_list_entries(FILE* list)
{
    // The position is put back afterwards, so a caller can count in the middle of reading.
    long at = ftell(list);
    if (fseek(list, 0, SEEK_END) != 0) return 0;
    long size = ftell(list);
    if (at >= 0) fseek(list, at, SEEK_SET);
    // The division drops a partial last entry: 600 bytes count as 2 entries.
    return size > 0 ? static_cast<int32_t>(size / static_cast<long>(FILEENTRY_SIZE)) : 0;
}

int read_list_entry(FILE* list, int32_t number, FILEENTRY* out)
{
    if (number < 1) return 0;
    // Entry 3 starts at byte 512. Seeking past the end can succeed, so it is the short fread that
    // reports a missing or partial entry; out may then be partly overwritten.
    if (fseek(list, static_cast<long>(number - 1) * static_cast<long>(FILEENTRY_SIZE), SEEK_SET) != 0) return 0;
    if (fread(out, FILEENTRY_SIZE, 1, list) != 1) return 0;
    seal_file_entry(out);
    return 1;
}

int read_list_entries(FILE* list, const char* path, std::vector<FILEENTRY>* out)
{
    out->clear();
    if (fseek(list, 0, SEEK_END) != 0) return LIST_NOT_OPENED;
    long size = ftell(list);
    if (size < 0 || fseek(list, 0, SEEK_SET) != 0) return LIST_NOT_OPENED;
    size_t count = static_cast<size_t>(size) / FILEENTRY_SIZE;
    out->resize(count);
    // An empty list skips the read and is a valid result. A short read clears the entries, so no
    // half-filled vector gets out.
    if (count != 0 && fread(out->data(), FILEENTRY_SIZE, count, list) != count) {
        out->clear();
        return LIST_NOT_OPENED;
    }
    for (FILEENTRY& e : *out) seal_file_entry(&e);
    // With 600 bytes, two entries are returned and 88 bytes are reported. The entries are usable
    // for reading, but writing them back would lose the tail, so callers that rewrite must check
    // for this result.
    if (static_cast<size_t>(size) % FILEENTRY_SIZE != 0) {
        log_error("%s: %ld bytes after the last whole file entry left alone", path,
                  static_cast<long>(static_cast<size_t>(size) % FILEENTRY_SIZE));
        return LIST_SHORT_TAIL;
    }
    return LIST_OK;
}

int hold_file_list(int16_t area, FILE** held, std::vector<FILEENTRY>* entries)
{
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, area, FAPATH_LST);
    entries->clear();
    *held = nullptr;
    // LIST_OK with a null handle is how callers tell a missing list from an empty one, which comes
    // with an open handle.
    if (!list_exists(path)) return LIST_OK;
    *held = shared_open(path, "r+b");
    if (*held == nullptr) return LIST_NOT_OPENED;
    int r = read_list_entries(*held, path, entries);
    // Only a failed read closes the handle here. After LIST_SHORT_TAIL it stays open and the
    // caller still has to close it.
    if (r == LIST_NOT_OPENED) {
        fclose(*held);
        *held = nullptr;
    }
    return r;
}

int replace_file_list(int16_t area, const std::vector<FILEENTRY>& entries)
{
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, area, FAPATH_LST);
    char fresh[AREA_PATH_MAX + 4];
    snprintf(fresh, sizeof fresh, "%s", path);
    // Only the last dot's extension is exchanged, so "12.lst" becomes "12.new" in the same
    // directory and the rename needs no copying.
    char* dot = strrchr(fresh, '.');
    if (dot == nullptr) return LIST_NOT_WRITTEN;
    strcpy(dot, ".new");
    FILE* out = shared_open(fresh, "wb");
    if (out == nullptr) return LIST_NOT_WRITTEN;
    // An empty vector may have a null data pointer, so the write is skipped and the new list is
    // simply an empty file.
    bool ok = entries.empty() || fwrite(entries.data(), FILEENTRY_SIZE, entries.size(), out) == entries.size();
    // Buffered bytes may fail only when flushed or closed, so both results count. Each call stands
    // before "&& ok" so that it runs even after an earlier failure; otherwise the file would stay
    // open.
    ok = fflush(out) == 0 && ok;
    ok = fclose(out) == 0 && ok;
    if (!ok || host_rename(fresh, path) != 0) {
        host_unlink(fresh);
        return LIST_NOT_WRITTEN;
    }
    return LIST_OK;
}

void sort_file_entries(std::vector<FILEENTRY>* entries, uint16_t key)
{
    // The descending keys lie FSORT_NAME_DOWN above their ascending ones: key 7 gives base 2, the
    // uploader, with down set. Key 12 is out of range and gives the name, ascending.
    bool down = key >= FSORT_NAME_DOWN && key < FSORT_KEY_COUNT;
    uint16_t base =
        key < FSORT_KEY_COUNT ? static_cast<uint16_t>(key % FSORT_NAME_DOWN) : static_cast<uint16_t>(FSORT_NAME);
    std::vector<SORTKEY> keys(entries->size());
    for (size_t i = 0; i < entries->size(); ++i) {
        FILEENTRY& e = (*entries)[i];
        keys[i].entry = &e;
        keys[i].name = base == FSORT_UPLOADER ? e.uploader : get_base_name(e.path);
        switch (base) {
        // This may store the disk date into the entry itself. It happens before the entries are
        // copied below, so the sorted list carries the refreshed dates.
        case FSORT_DATE: keys[i].number = static_cast<int64_t>(get_entry_date(&e)); break;
        case FSORT_DOWNLOADS: keys[i].number = e.downloads; break;
        case FSORT_COST: keys[i].number = e.cost; break;
        default: keys[i].number = 0;
        }
    }
    std::stable_sort(keys.begin(), keys.end(), [base, down](const SORTKEY& a, const SORTKEY& b) {
        int c = compare_keys(a, b, base);
        // Descending order tests for c > 0 instead of negating the ascending test. Equal keys then
        // compare false both ways, as stable_sort requires, and keep their order.
        return down ? c > 0 : c < 0;
    });
    // The entries are copied out in key order and swapped in at the end, because the keys still
    // point into the old vector.
    std::vector<FILEENTRY> sorted;
    sorted.reserve(entries->size());
    for (const SORTKEY& k : keys) sorted.push_back(*k.entry);
    entries->swap(sorted);
}

int sort_area_list(int16_t area, uint16_t key)
{
    FILE* held = nullptr;
    std::vector<FILEENTRY> entries;
    int r = hold_file_list(area, &held, &entries);
    if (r == LIST_NOT_OPENED) return r;
    if (held == nullptr) return LIST_OK;
    if (r == LIST_SHORT_TAIL) {
        // Rewriting would drop the partial entry: the list stays for the
        // sysop to look at.
        fclose(held);
        return r;
    }
    sort_file_entries(&entries, key);
    int w = replace_file_list(area, entries);
    // Closed only after the rename, and whether or not the replacement worked.
    fclose(held);
    return w;
}

// The entries that stay keep their order. Nothing is written to disk; data is handed to the test
// unchanged.
size_t remove_file_entries(std::vector<FILEENTRY>* entries, bool (*remove)(const FILEENTRY&, void*), void* data)
{
    size_t before = entries->size();
    std::erase_if(*entries, [remove, data](const FILEENTRY& e) { return remove(e, data); });
    return before - entries->size();
}

int16_t match_file_spec(const char* spec, const char* path)
{
    const char* name = get_base_name(path);
    const char* pattern = get_base_name(spec);
    // A spec without a dot gets one appended when the name has an extension, so "*" becomes "*."
    // and does not take "readme.txt". The "!" is put back only if get_base_name cut it off with a
    // directory; in "!*.zip" it is still part of the pattern.
    char full[96];
    // The "!" of a case-sensitive spec stays in front of its base name.
    snprintf(full, sizeof full, "%s%s%s", spec[0] == '!' && pattern != spec ? "!" : "", pattern,
             strchr(pattern, '.') == nullptr && strchr(name, '.') != nullptr ? "." : "");
    if (wildcard_match(full, name)) return 1;
    // A name without an extension is the same name with a bare ".", so
    // "*.*" takes it too.
    if (strchr(name, '.') != nullptr) return 0;
    // Only names without a dot get here: "readme" is tried again as "readme.", which "*.*"
    // matches.
    char dotted[96];
    snprintf(dotted, sizeof dotted, "%s.", name);
    return wildcard_match(full, dotted) ? 1 : 0;
}

std::vector<int16_t> find_file_area_numbers(int16_t kind)
{
    std::vector<int16_t> out;
    char pattern[AREA_PATH_MAX] = "";
    // The area number is only a filler for the wildcard kinds, whose patterns hold no number.
    make_file_area_path(pattern, 0, kind);
    DOSFIND found;
    for (int r = find_first(pattern, 0, &found); r == 0; r = find_next(&found)) {
        char* end = nullptr;
        long n = strtol(found.name, &end, 10);
        // The digits must run right up to the dot: "12.inf" gives 12, while "12a.inf", "abc.inf"
        // and "1000.inf" are passed over.
        if (end != found.name && *end == '.' && n >= 0 && n <= FILE_AREA_MAX) out.push_back(static_cast<int16_t>(n));
    }
    std::sort(out.begin(), out.end());
    return out;
}
