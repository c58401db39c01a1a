// What the lookups remember of userrec.idx between calls, so a lookup in a
// large user base is a binary search instead of a pass over the whole index.
// The copy is valid only while the index file is unchanged (same inode,
// size, modification and change time, checked on the open stream at every
// lookup), and every hit is confirmed against the user record itself; a
// miss is confirmed by the plain pass over the file. So another node's
// change can at worst cost that pass, never give a wrong record.
#pragma once

#include <cstdint>
#include <cstdio>

#include "layouts/userrec.h"
#include "store/records/record_file.h"

struct IDXHIT {
    uint32_t key;
    uint32_t index;  // record index
    uint8_t keybit;  // USERKEY_ALIAS or USERKEY_REAL_NAME
};

// Brings the copy up to date with the open index stream. 1 when it was
// (re)read now, 0 when it was current, -1 when the file could not be read.
int refresh_index_cache(FILE* idx);

// 1 when the copy matches the open index stream as it stands (nothing read).
int index_cache_current(FILE* idx);

// search_user_index that never builds the copy: it uses the copy when that
// is current, else the plain pass (cheaper than sorting a fresh copy for a
// single question, as when adding a user).
long search_user_index_once(const char* name, RECFILE* uf, int key);

// The copy built from entries just read whole from the open index stream
// (the start-up check), so the first lookup need not read and sort again.
void seed_index_cache(FILE* idx, const USERIDX* entries, size_t count);

// This node appended entry as record index to the open index stream, whose
// stamp the copy matched before the write: the copy takes the entry in and
// the stream's new stamp, instead of being read and sorted again. Anything
// else (the copy was not current, the stamp cannot be had) drops the copy.
void note_index_entry_added(FILE* idx, bool was_current, uint32_t index, const USERIDX& entry);

// The lowest user number no entry of the copy carries (USER_NUMBER_NONE
// when all are taken), -1 when the copy is not valid.
int cached_lowest_free_number();

// Entries with this key, in file order (alias before real name within one
// entry); returns how many, at most max, into out.
int cached_key_hits(uint32_t key, IDXHIT* out, int max);

// Record indexes whose entry carries user_number, in file order.
int cached_number_hits(uint16_t user_number, uint32_t* out, int max);
