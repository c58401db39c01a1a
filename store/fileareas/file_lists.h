// File lists ("%d.lst"): reading them whole, the maintenance that rewrites
// them (sorting, removing entries, refreshing from the disk) and the tests
// every listing applies to an entry.
//
// A list is rewritten only through a new file ("%d.new" beside it) renamed
// over the old one while the old one is held open for reading and writing,
// so other nodes never see a half-written list and a failed write leaves the
// old list as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "layouts/filearea.h"

// Results of the list functions.
constexpr int LIST_OK = 0;
constexpr int LIST_NOT_OPENED = -1;   // the list could not be opened or read
constexpr int LIST_SHORT_TAIL = -2;   // the length is not a multiple of 256:
                                      // the whole entries were read, the tail
                                      // was left alone and logged
constexpr int LIST_NOT_WRITTEN = -3;  // the new list could not be written or
                                      // renamed; the old one is unchanged

// Sort keys of menu command 412 ("/T=" and the key).
enum FILESORTKEY : uint16_t {
    FSORT_NAME = 0,
    FSORT_DATE = 1,
    FSORT_UPLOADER = 2,
    FSORT_DOWNLOADS = 3,
    FSORT_COST = 4,
    FSORT_NAME_DOWN = 5,
    FSORT_DATE_DOWN = 6,
    FSORT_UPLOADER_DOWN = 7,
    FSORT_DOWNLOADS_DOWN = 8,
    FSORT_COST_DOWN = 9,
};
constexpr uint16_t FSORT_KEY_COUNT = 10;

// Clears the last byte of every text field of an entry read from a file,
// so its texts can be used as strings.
void seal_file_entry(FILEENTRY* entry);

// Number of whole entries in an open list (its length / 256).
int32_t count_list_entries(FILE* list);
// Entry number (from 1) of an open list into out, sealed: 1 when read, 0
// when there is no such entry.
int read_list_entry(FILE* list, int32_t number, FILEENTRY* out);

// Every whole entry of an open list, from its start, sealed. LIST_OK, or
// LIST_SHORT_TAIL (logged with the path) when a partial entry ends the file.
int read_list_entries(FILE* list, const char* path, std::vector<FILEENTRY>* out);

// Holds area's list for maintenance ("r+b") and reads it whole. The open
// list into *held (to close with fclose after replace_file_list); a list
// that is missing is an empty one (*held null). LIST_NOT_OPENED when it
// exists but cannot be opened.
int hold_file_list(int16_t area, FILE** held, std::vector<FILEENTRY>* entries);
// Writes entries as area's new list and renames it over the old one (the
// held list, or none). LIST_OK or LIST_NOT_WRITTEN.
int replace_file_list(int16_t area, const std::vector<FILEENTRY>& entries);

// Sorts in memory by the key (FSORT_*; another key sorts by name). The
// entry date is taken once per entry (the disk asked once for the entries
// that use their file's date); equal keys keep their order.
void sort_file_entries(std::vector<FILEENTRY>* entries, uint16_t key);
// Sorts area's list in place: hold, sort, replace. A list result.
int sort_area_list(int16_t area, uint16_t key);

// Removes in one pass every entry for which remove(entry, data) is true.
// The number removed.
size_t remove_file_entries(std::vector<FILEENTRY>* entries, bool (*remove)(const FILEENTRY&, void*), void* data);

// 1 when the base name of path matches the spec's base name: "?" one
// character, "*" any run, brackets a set or range; without regard to case
// unless the spec starts with "!". A spec without "." matches only names
// without one.
int16_t match_file_spec(const char* spec, const char* path);

// The numbers of the areas found as "*.inf" (FAPATH_ALL_INF) or "*.lst"
// (FAPATH_ALL_LST) in the file base directory, in order.
std::vector<int16_t> find_file_area_numbers(int16_t kind);
