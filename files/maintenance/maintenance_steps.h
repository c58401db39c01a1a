// Steps the maintenance commands share: the questions they ask, the list
// they add to, and files on disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "layouts/filearea.h"

// The caller hung up or stopped the output.
bool maintenance_stopped();

// Prompt 207 "wc mod filespec" and a spec of up to length characters, upper
// case; false when it is empty or the call ended.
bool ask_upper_spec(char* spec, int16_t length);
// A question put with out_printf, then yes/no (enter_yes: Enter = yes).
bool ask_yes(const char* question, bool enter_yes);
// "Enter cost:" and a number: the entry's cost when it is one of 0..65535,
// else the cost is left as it was.
void ask_entry_cost(FILEENTRY* entry);
// Prompt 194 "destination area" and a number: the area, or -1 for none.
int16_t ask_destination_area();

// The area the options name (get_area_from_options); false with prompt 9
// "read error" when it does not exist.
bool area_for_command(const char* options, FILEAREA* area, int16_t* number);

// log_file_error for the area's list.
void report_area_list(int16_t area);

// The entry in entries whose base name is the name's, without regard to
// case; -1 when none.
long find_listed_name(const std::vector<FILEENTRY>& entries, const char* name);

// Whether a DOS path names a file that may be listed for callers: a
// regular file (a link is not one) that the board's group may read. The
// board's secrets (CONFIG.DAT, the user file, drop files) are owner-only and
// are never listed, whatever directory an area names.
bool is_listable_file(const char* dos_path);
// A directory with one final "\" (an empty one stays empty).
std::string with_backslash(std::string dir);
// The directory of a DOS path with its final "\" ("" when it has none).
std::string dos_directory(const char* path);
// Two DOS directories name the same place (compared without regard to case,
// with or without a final "\").
bool same_directory(const std::string& a, const std::string& b);
// Deletes a disk file the entry named when it still lies in dir (the area's
// directory): a list entry is never a way to reach other files. False when
// it was outside or could not be deleted (logged).
bool delete_area_file(const char* path, const std::string& dir);

// Copies (or, with move, copies then deletes) dir_from + name into dir_to,
// refusing a target that exists: 0, -5 when it exists, -1 when the copy
// failed. The copy keeps the file's date.
int16_t copy_into_dir(const char* name, const std::string& dir_from, const std::string& dir_to, bool move);

// The sysop's new entry for the file at path (upper-cased): the description
// desc with what auto_describe adds, valid, by the caller, dated now,
// without an extended description.
FILEENTRY make_sysop_entry(const std::string& path, const char* desc);

// The held list of an area to append to, created when missing ("w+b");
// entries holds what it lists. Null when it can be neither held nor made,
// or when its tail is not a whole entry (logged).
FILE* open_list_to_add(int16_t area, std::vector<FILEENTRY>* entries);
// Appends one entry at the end of the held list and to entries (what it
// lists), and marks the call as one that added files; false when the write
// failed ("Error updating file list." and the error log).
bool append_list_entry(FILE* list, int16_t area, const FILEENTRY& entry, std::vector<FILEENTRY>* entries);

// The upload counters of a user by name: uploads by -1 and, for a known
// size, KB uploaded by size / 1024 (the caller extras' settings).
void remove_from_ratio(const char* uploader, int32_t size);
