// The personal text stores: every user's signature, announcement, resume
// and real-name signature, one file per kind in the system directory
// ("signs", "anns", "resumes", "rsigns"). A store is a filler byte and then
// texts, each ended by a NUL; a user record holds the offset of its text
// (0, or 0xFFFFFFFF, for none). A new version is appended and the offset
// moved to it; packing drops the texts no record points to. Appending,
// clearing and packing a store hold the store's lock ("<store>.lck"), so a
// pack on one node never loses a text another node appends.
#pragma once

#include <cstdint>
#include <string>

#include "layouts/userrec.h"

// Kinds as save_stored_text numbers them.
inline constexpr int TEXT_SIGNATURE = 0;
inline constexpr int TEXT_ANNOUNCEMENT = 1;
inline constexpr int TEXT_RESUME = 2;
inline constexpr int TEXT_REAL_NAME_SIGNATURE = 3;
// Kinds of clear_text_store: 1 announcements, 2 signatures, 3 resumes,
// 4 real-name signatures. Kinds of pack_text_store: 1 signatures,
// 2 announcements, 3 resumes, 4 real-name signatures.

// The store file's path into out (DOS_PATH_SIZE bytes): 0, or -1.
int make_text_store_path(char* out, int kind);

// The caller edits the user's text of the kind (the current one loaded);
// a saved text is appended and its offset put into the record, which is
// also written at record index (>= 0, not a guest) while the store is
// still locked, so that a pack cannot miss it. Guests get prompt 315.
void save_stored_text(USERREC* user, int kind, long index);

// msgtmp of the temporary directory gets the text at offset of the store
// (runs of lines starting with 0x01 go to n.tmp files, each replaced by one
// line 0x01 n), then the caller edits it; a negative offset starts a new
// text. 1 when a text was saved.
int edit_stored_text(int32_t offset, const char* store_path);

// The text at offset of the store of the kind (save_stored_text's kinds)
// into text, without its NUL: 0, or -1 when there is none.
int read_stored_text(int kind, uint32_t offset, std::string* text);

// The current caller's signature (real_name: the real-name one) as the
// message editors append it; empty when the caller has none.
std::string caller_stored_signature(int real_name);

// Every user's text of the kind is dropped: the offsets zeroed, the store
// deleted, prompt 22.
void clear_text_store(int16_t kind);

// Rewrites the store with only the texts records point to (in the order
// of the user file) through a new file renamed into place, then moves the
// records' offsets. Low disk space: an error-log line, nothing changes.
void pack_text_store(int16_t kind);

// Setting 37: asks for a user name and shows that user's resume as text.
void view_user_resume();
