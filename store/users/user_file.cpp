#include <cstring>

#include "store/paths/paths.h"
#include "store/users/user_pack.h"
#include "store/users/users.h"

namespace {

// A pack whose two renames are not both done (running on another node, or
// cut short) is waited for or repaired before the open, and looked for
// again after it: the open may have found the new user file the instant
// before the index was renamed.
constexpr int OPEN_TRIES = 3;

}  // namespace

int open_user_file_as_is(RECFILE* uf, const char* mode)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "USERREC", DIR_SYSTEM) != 0) {
        uf->stream = nullptr;
        return REC_OPEN_FAILED;
    }
    return recfile_open(uf, path, mode, USERREC_SIZE, 1);
}

int open_user_file(RECFILE* uf, const char* mode)
{
    for (int tries = 1;; ++tries) {
        recover_user_pack();
        int r = open_user_file_as_is(uf, mode);
        if (r != REC_OK || tries == OPEN_TRIES || !user_pack_pending()) return r;
        close_user_file(uf);
    }
}

void close_user_file(RECFILE* uf) { recfile_close(uf); }

int user_index_path(char* out, size_t size) { return make_path(out, size, "userrec.idx", DIR_SYSTEM); }
