// Passwords of the user records. Only a salted Argon2id hash of the
// upper-cased password (a-z upper-cased, as names are compared) is kept, in
// pw_hash_version / pw_salt / pw_hash of USERREC; the clear-text password
// field is always left empty. Nothing gives the password back.
#pragma once

#include <cstdint>

#include "layouts/userrec.h"

inline constexpr int PASSWORD_MAX = 15;

// Parameters of PW_HASH_ARGON2ID_V1: 2 passes over 16 MiB.
inline constexpr unsigned long long PW_V1_OPSLIMIT = 2;
inline constexpr size_t PW_V1_MEMLIMIT = 16u * 1024u * 1024u;

// Hashes password into rec (a fresh random salt each time) and empties the
// clear-text field. An empty password clears the hash (no password at all).
// 0, or -1 when hashing failed (rec unchanged).
int set_user_password(USERREC* rec, const char* password);

// 1 when typed is rec's password, case ignored. A record without a stored
// password never matches, nor does an empty typed text. A record still
// holding a clear-text password (older data) is compared with it; the
// caller then stores the hash with set_user_password.
int check_user_password(const USERREC* rec, const char* typed);

// 1 when rec has a password (hashed or, in older data, in clear).
int user_has_password(const USERREC* rec);

// 1 when rec still holds its password in clear text.
int user_password_in_clear(const USERREC* rec);

// Tests only: a lower cost for version 1 hashes made and checked in this
// process, so suites stay fast. (0, 0) restores the real parameters.
void set_password_hash_cost(unsigned long long opslimit, size_t memlimit);

// Wrong passwords of one account over all its calls (pw_failures of
// USERREC). Each writes the count straight into the record at index (when
// that record still carries rec's user number) and into rec; the new count,
// or -1 when the record could not be written.
int note_password_failure(long index, USERREC* rec);
int clear_password_failures(long index, USERREC* rec);
