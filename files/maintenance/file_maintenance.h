// The sysop's list maintenance: finding a name in every list, deleting
// entries (the sysop's and a caller's own uploads), validating, rebuilding a
// list from its directory, adding files found on disk, moving entries between
// areas, packing the extended descriptions and generating file lists from
// diskdesc.ctl.
//
// Every change to a list goes through hold_file_list and replace_file_list:
// the list is held open ("r+b", which other nodes wait on) while the command
// runs and is replaced by a new file renamed over it, so a crash leaves the
// old list or the new one. Disk files are deleted only after the list that
// no longer names them is in place.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "layouts/filearea.h"

struct MENUCMD;

// Menu command 410: entries of an area chosen by a spec, each confirmed
// ("\" first: every entry whose file is missing, without questions).
int16_t delete_file_entries(const char* options);
// Menu command 411: the caller's own uploads matching a spec, each
// confirmed; entries of other uploaders are never offered.
int16_t delete_own_uploads(const char* options);
// Menu commands 432 (all 0: the current area) and 433 (every area): the
// entries not yet valid, offered one by one with the keys "DRPSVIM".
int16_t validate_files(int16_t all);
// Menu command 425: an entry for every normal file of the area's directory
// that is not listed yet.
int16_t rebuild_file_list(const char* options);

// Menu command 409: files already on disk, from a path and spec (one by one
// with questions) or from a description list ("@" and its path).
int16_t add_files(const char* options);
// Menu command 426: entries chosen by a spec ("\D" and days, "\O" offline),
// each to an area the sysop names.
int16_t move_files(const char* options);

// Moves the entry (already taken from the held source list) into area dest:
// its extended description is copied from the source area's "%d.inf" into
// dest's, the file itself is copied or moved (mode: 0 leave, 1 copy, 2 move)
// into dest's directory when they differ, and the entry goes into dest's
// list. On success *entry is the entry as dest lists it and 0 is returned;
// -1 when refused (a name dest already has) or a write failed, with dest
// left as it was. A moved file's old copy is deleted by finish_file_move
// once the source list no longer names it.
int16_t move_entry_to_area(FILEENTRY* entry, int16_t source, int16_t dest, int16_t mode, std::string* old_copy);
void finish_file_move(const std::string& old_copy);

// Packs every area's "%d.inf": only the blocks that entries point to stay,
// the entries' offsets follow them. 0, or -1 when an area could not be
// packed (that area is left as it was, logged).
int16_t pack_ext_descs();
// Finishes or undoes a pack of the area that a crash cut short (the node
// calls it before it packs): the committed one is completed, one that had
// not committed is dropped.
void recover_interrupted_pack(int16_t area);

// Menu command 430: the section of diskdesc.ctl named by the options.
int32_t generate_file_lists(const char* options);
// A name or description template: %% %N %n %s %D %d %M %m %Y %y, cut at max
// characters, into out (max + 1 bytes).
void expand_name_template(char* out, const char* templ, int16_t number, const FILEAREA* area, time_t date, size_t max);

// The menu features.
int add_files_command(MENUCMD* command);         // 409
int delete_entries_command(MENUCMD* command);    // 410
int delete_own_files_command(MENUCMD* command);  // 411
int rebuild_list_command(MENUCMD* command);      // 425
int move_files_command(MENUCMD* command);        // 426
int generate_lists_command(MENUCMD* command);    // 430
int validate_files_command(MENUCMD* command);    // 432, 433
