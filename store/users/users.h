// The user file USERREC and its index userrec.idx (system directory). Record
// index = position in the user file (changes when the file is packed); user
// number = the account's number for life, shown as number + 1.
//
// Lock order: USERREC is always opened before userrec.idx, never the other
// way round, so the exclusive opens of two nodes cannot wait on each other.
#pragma once

#include <cstdint>

#include "layouts/userrec.h"
#include "store/records/record_file.h"

// Key bits of the name lookups.
inline constexpr int USERKEY_ALIAS = 1;
inline constexpr int USERKEY_REAL_NAME = 2;
inline constexpr int USERKEY_BOTH = 3;

inline constexpr uint16_t USER_NUMBER_NONE = 0xFFFF;  // never given out
inline constexpr int USER_NAME_SIZE = 36;

// ---- keys ------------------------------------------------------------------
// The raw CRC register run from seed over text (no final complement).
uint32_t crc32_string(uint32_t seed, const char* text);
// Index key of a name: complement of crc32_string(FFFFFFFFh, upper-cased
// name), where only a-z are upper-cased.
uint32_t user_name_key(const char* name);
// Names compare equal ignoring the case of a-z only.
int same_user_name(const char* a, const char* b);

// ---- files -----------------------------------------------------------------
// Opens USERREC of the system directory with a shared_open mode. A pack
// that was cut short is finished or undone first, and one running on
// another node is waited for, so the user file and userrec.idx opened
// after it always belong together.
int open_user_file(RECFILE* uf, const char* mode);
void close_user_file(RECFILE* uf);
// DOS path of userrec.idx into out (DOS_PATH_SIZE bytes); -1 when it does not fit.
int user_index_path(char* out, size_t size);

// ---- lookups ---------------------------------------------------------------
long search_user_index(const char* name, RECFILE* uf, int key);
int check_user_record(const char* name, long index, RECFILE* uf, int key);
long read_user_by_name(RECFILE* uf, const char* name, USERREC* rec, int key);
long find_user_by_name(const char* name, USERREC* rec, int key);
// name: a buffer of at least USER_NAME_SIZE bytes.
int match_user_name(char* name, int key);
int resolve_user_name(char* name, int form);
long read_user_by_number(unsigned shown_number, USERREC* rec);
long count_users();

// ---- changes ---------------------------------------------------------------
// Appends rec as a new user with the lowest free number; the record and its
// index entry are both written while USERREC is held exclusively. Returns
// the new record index, -1 (file error; nothing half-written is kept), or
// ADD_USER_NAME_TAKEN when the alias or real name already names a user that
// is not deleted (checked under the same hold).
inline constexpr long ADD_USER_NAME_TAKEN = -2;
// ADD_USER_FULL: every user number is given out (nothing written).
inline constexpr long ADD_USER_FULL = -3;
long add_user(USERREC* rec);
void update_user_index(long index, const char* name, int key);
int rebuild_user_index(RECFILE* uf);
// Packs USERREC (deleted records dropped) and rebuilds userrec.idx under the
// pack lock: 0 packed, -1 not (logged; the files are as before).
int pack_user_file();
uint16_t lowest_free_user_number(RECFILE* uf);

// The start-up check: 1 when userrec.idx has as many entries as USERREC has
// records (each naming the record's number), else rebuilds it and gives 0.
// A pack that was cut short is repaired first, as by every open.
int check_user_index();

// What the user file asks of the program that runs on it. The node's
// sysop may be editing a record at the console: lookups by name then give
// the edited copy. A program without that editor leaves USERFILELINK_ALONE.
struct USERFILELINK {
    // The record the sysop is editing at that index, or null (none).
    const USERREC* (*edited_record)(long index);
};
extern const USERFILELINK USERFILELINK_ALONE;
const USERFILELINK& user_file_link();
// Replaces the whole table.
void install_user_file_link(const USERFILELINK& link);

// Drops what the lookups remember of the index (tests that rewrite files
// behind the program's back).
void forget_user_index();
