#include "store/records/session_file.h"

#include <cstring>

#include "store/records/record_image.h"

namespace {

// Doors get the caller's record but never the password's salt and hash.
void clear_password_fields(USERREC& u)
{
    std::memset(u.password, 0, sizeof u.password);
    u.pw_hash_version = PW_HASH_NONE;
    std::memset(u.pw_salt, 0, sizeof u.pw_salt);
    std::memset(u.pw_hash, 0, sizeof u.pw_hash);
}

void copy_password_fields(USERREC& to, const USERREC& from)
{
    to.pw_hash_version = from.pw_hash_version;
    std::memcpy(to.pw_salt, from.pw_salt, sizeof to.pw_salt);
    std::memcpy(to.pw_hash, from.pw_hash, sizeof to.pw_hash);
}

}  // namespace

int write_session_file(const char* path, const SESSION& s)
{
    SESSION image = s;
    clear_password_fields(image.user);
    return write_record_image(path, &image, sizeof image, 1);
}

int read_session_file(const char* path, SESSION& s)
{
    SESSION image;
    int rc = read_record_image(path, &image, sizeof image);
    if (rc != REC_OK) return rc;
    // The file carries no password; the caller's own stays as the node knows
    // it, as long as the door handed back the same user.
    clear_password_fields(image.user);
    if (image.record_index == s.record_index) copy_password_fields(image.user, s.user);
    s = image;
    return REC_OK;
}

int write_sysstat_file(const char* path, const SYSSTAT& st) { return write_record_image(path, &st, sizeof st, 0); }

int read_sysstat_file(const char* path, SYSSTAT& st) { return read_record_image(path, &st, sizeof st); }
