// Work on an archive's contents: numbered work directories in the node's
// temporary directory, unpacking into them under caps, converting archives
// found inside, packing the result again, FILE_ID.DIZ-style descriptions
// (file_ids.ctl) and copies of area files as "temp.<ext>".
//
// Unpacking is checked: the archive's headers are scanned first where the
// format is known (ZIP, ARC, ARJ) and refused when a member's name leaves
// the work directory, a member is a link, or the declared sizes or counts
// pass the caps; the archiver runs with a cap on every file it writes;
// afterwards the tree may hold only plain files and directories, within
// the caps. A refusal is written to the error log with its reason.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/archiver.h"
#include "layouts/filearea.h"

// Path buffers that process_archive and copy_to_temp rewrite: a
// FILEENTRY's path field.
constexpr size_t ARC_PATH_SIZE = 81;

// Processing flags.
constexpr uint16_t ARCPROC_SCAN = 1;     // virus-scan the unpacked files of every level
constexpr uint16_t ARCPROC_SFX = 2;      // inner self-extractors are recognised by signature
constexpr uint16_t ARCPROC_INNER = 4;    // convert inner archives to the target
constexpr uint16_t ARCPROC_CHANGED = 8;  // an inner archive got a new name

// Results of repack_to_target (and process_archive, which adds 1 for a
// virus and -1 for a failure).
constexpr int16_t REPACK_NEW_NAME = 0;
constexpr int16_t REPACK_SAME = 2;
constexpr int16_t REPACK_FAILED = 3;

// Caps of one treatment, over all its levels together.
struct UNPACKLIMITS {
    unsigned long long total_bytes;  // unpacked bytes
    uint32_t members;                // unpacked files and directories
    int depth;                       // archive levels below the outer one that are opened
};
inline constexpr UNPACKLIMITS UNPACK_LIMITS_DEFAULT = {512ull << 20, 4000, 3};
void set_unpack_limits(const UNPACKLIMITS& limits);
const UNPACKLIMITS& unpack_limits();
// The reason of the last refusal ("" when the last unpack went through).
const char* last_unpack_refusal();

// Creates <temp>\<largest number + 1>: its number, or -1.
int16_t new_work_dir();
// out (82 bytes) = <temp>\<n>, or <temp>\<n>\<name>.
void work_dir_path(char* out, const char* name, int16_t n);
void remove_work_dir(int16_t n);
// Makes the file writable and deletes it.
void force_delete(const char* path);

// Unpacks the archive with the source's unpack template into work
// directory n, checked as above. 0, or -1 (refused or failed; the work
// directory is then empty).
int16_t unpack_into_work_dir(const char* archive, const ARCHIVEREC& source, int16_t n);

// A new work directory with the archive unpacked into it and, with
// ARCPROC_SCAN, the virus scanner run over it: 0 and its number in n, -1
// failure, 1 a virus (the directory is then gone).
int16_t open_work_dir(const char* archive, const ARCHIVEREC& source, uint16_t flags, int16_t* n);

// The whole treatment of one archive: unpack, scan, convert inner
// archives, take the description (entry not null and area >= 0), pack
// again for the target, comment and include file. path (81 bytes) is
// rewritten when the archive gets a new name. -1 failure, 1 virus, else a
// REPACK_ result.
int16_t process_archive(uint16_t* flags, char* path, FILEENTRY* entry, int16_t area, const ARCHIVEREC& source,
                        const ARCHIVEREC& target);
int16_t repack_to_target(char* path, uint16_t* flags, const ARCHIVEREC& target, int16_t n);
int16_t pack_work_dir(const char* archive, const char* directory, const ARCHIVEREC& target);
int16_t convert_inner_archives(uint16_t* flags, const char* directory, const ARCHIVEREC& target, int depth);

// The first name of file_ids.ctl that is a plain file in work directory n
// becomes the entry's extended description (appended to the area's
// "%d.inf"), unless it has one. Never reads through a link.
void extract_file_id(FILEENTRY* entry, int16_t area, int16_t n);
// Copies the file into the temporary directory as "temp." + its
// extension, with wait after the copy lock of CD-ROM areas; path (81
// bytes) receives the copy's path. 0 or -1.
int16_t copy_to_temp(char* path, int16_t wait);

// The upload intake's steps: the archive test (1 good, 0 bad, -1 not an
// archive or no answer), which refuses as bad what an unpack's header
// check refuses (the reason in the error log) before the archiver's own
// test runs; and the description from the archive's own description file
// (1 taken, 0 none, -1 the unpack was refused or failed).
int16_t test_uploaded_archive(const char* path);
int16_t describe_from_archive(FILEENTRY* entry, int16_t area);
