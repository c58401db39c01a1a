/*
 * Stores and checks passwords through libsodium's Argon2id hash. Both sides upper-case the text
 * and cut it to 15 characters in the same way, or a stored hash could not match. They also share
 * the two cost settings, which are not kept in the record.
 */
#include "store/users/user_password.h"

#include <sodium.h>

#include <cstring>

namespace {

unsigned long long opslimit = PW_V1_OPSLIMIT;
size_t memlimit = PW_V1_MEMLIMIT;

bool sodium_ready()
{
    // The static runs sodium_init once, on first use; it gives 1 when the library was already set
    // up, so only a negative value is a failure.
    static int state = sodium_init();
    return state >= 0;
}

// The upper-cased text, cut to PASSWORD_MAX characters.
size_t upper_password(const char* in, char* out)
{
    size_t n = 0;
    for (; in[n] && n < PASSWORD_MAX; ++n) {
        char c = in[n];
        out[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[n] = '\0';
    return n;
}

int hash_password(const char* text, size_t len, const uint8_t* salt, uint8_t* hash)
{
    return crypto_pwhash(hash, PW_HASH_BYTES, text, len, salt, opslimit, memlimit, crypto_pwhash_ALG_ARGON2ID13);
}

}  // namespace

int set_user_password(USERREC* rec, const char* password)
{
    if (!sodium_ready()) return -1;
    char upper[PASSWORD_MAX + 1];
    size_t len = upper_password(password ? password : "", upper);
    if (len == 0) {
        rec->pw_hash_version = PW_HASH_NONE;
        sodium_memzero(rec->pw_salt, sizeof rec->pw_salt);
        sodium_memzero(rec->pw_hash, sizeof rec->pw_hash);
        sodium_memzero(rec->password, sizeof rec->password);
        return 0;
    }
    uint8_t salt[PW_SALT_BYTES], hash[PW_HASH_BYTES];
    randombytes_buf(salt, sizeof salt);
    // The hash goes into a local array first, so a failure leaves rec as it was.
    int r = hash_password(upper, len, salt, hash);
    sodium_memzero(upper, sizeof upper);
    if (r != 0) return -1;
    rec->pw_hash_version = PW_HASH_ARGON2ID_V1;
    memcpy(rec->pw_salt, salt, sizeof salt);
    memcpy(rec->pw_hash, hash, sizeof hash);
    sodium_memzero(rec->password, sizeof rec->password);
    sodium_memzero(hash, sizeof hash);
    return 0;
}

int user_password_in_clear(const USERREC* rec)
{
    return rec->pw_hash_version == PW_HASH_NONE && rec->password[0] != '\0';
}

int user_has_password(const USERREC* rec)
{
    return rec->pw_hash_version == PW_HASH_ARGON2ID_V1 || user_password_in_clear(rec);
}

// When libsodium cannot start, a hashed record falls through to the clear-text test, which its
// version fails, so the answer is 0.
int check_user_password(const USERREC* rec, const char* typed)
{
    char upper[PASSWORD_MAX + 1];
    size_t len = upper_password(typed ? typed : "", upper);
    int match = 0;
    if (len == 0) {
        match = 0;
    } else if (rec->pw_hash_version == PW_HASH_ARGON2ID_V1 && sodium_ready()) {
        uint8_t hash[PW_HASH_BYTES];
        // sodium_memcmp takes the same time wherever the first difference lies, unlike memcmp.
        match =
            hash_password(upper, len, rec->pw_salt, hash) == 0 && sodium_memcmp(hash, rec->pw_hash, sizeof hash) == 0;
        sodium_memzero(hash, sizeof hash);
    } else if (user_password_in_clear(rec)) {
        char stored[PASSWORD_MAX + 1];
        // One byte longer than the record's field, which may be full and carry no terminator.
        char field[sizeof rec->password + 1];
        memcpy(field, rec->password, sizeof rec->password);
        field[sizeof rec->password] = '\0';
        size_t slen = upper_password(field, stored);
        match = slen == len && sodium_memcmp(stored, upper, len) == 0;
        sodium_memzero(stored, sizeof stored);
        sodium_memzero(field, sizeof field);
    }
    sodium_memzero(upper, sizeof upper);
    return match;
}

// A hash made at one cost does not match at another, since the record keeps the version but not
// the cost.
void set_password_hash_cost(unsigned long long ops, size_t mem)
{
    opslimit = ops ? ops : PW_V1_OPSLIMIT;
    memlimit = mem ? mem : PW_V1_MEMLIMIT;
}
