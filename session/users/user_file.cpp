/*
 * Opens and closes the user file and builds the path of its index.
 */
#include <cstring>

#include "session/paths/paths.h"
#include "session/users/users.h"

int open_user_file(RECFILE* uf, const char* mode)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "USERREC", DIR_SYSTEM) != 0) {
        // Callers such as save_user pass an uninitialised RECFILE, so its stream is set here.
        uf->stream = nullptr;
        return REC_OPEN_FAILED;
    }
    return recfile_open(uf, path, mode, USERREC_SIZE, 1);
}

void close_user_file(RECFILE* uf) { recfile_close(uf); }

int user_index_path(char* out, size_t size) { return make_path(out, size, "userrec.idx", DIR_SYSTEM); }
