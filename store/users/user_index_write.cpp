/*
 * Overwrites one name key of an existing index entry in place, dropping the lookups' copy before
 * the write.
 */
#include <cerrno>
#include <cstdio>

#include "platform/fileio/shared_open.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/users/user_index_cache.h"
#include "store/users/users.h"

void update_user_index(long index, const char* name, int key)
{
    if (index < 0) return;
    char path[DOS_PATH_SIZE];
    if (user_index_path(path, sizeof path) != 0) return;
    FILE* idx = shared_open(path, "r+b");
    if (!idx) return;
    forget_user_index();
    uint32_t k = user_name_key(name);
    // The real-name key lies 4 bytes into the entry; any key other than USERKEY_REAL_NAME writes
    // the alias key.
    long off = index * static_cast<long>(USERIDX_SIZE) + (key == USERKEY_REAL_NAME ? 4 : 0);
    bool written = fseek(idx, off, SEEK_SET) == 0 && fwrite(&k, sizeof k, 1, idx) == 1;
    if (fclose(idx) != 0 || !written) log_file_error(path, errno ? errno : EIO);
}
