/*
 * Appends the temporary msgtmp file to an open stream, with a closing NUL byte in one mode, and
 * deletes the file unless the mode keeps it.
 */
#include "extras/textfiles/text_files.h"

#include <cstdio>

#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "session/fileops/file_copy.h"
#include "store/paths/paths.h"

int16_t append_msgtmp(FILE* destination, int16_t mode)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "msgtmp", DIR_TEMP) != 0) return -1;
    FILE* text = shared_open(path, "rb");
    if (text == nullptr) return -1;
    int16_t result = copy_file_data(text, destination);
    if (mode == MSGTMP_DELETE_NUL && result == 0 && fputc('\0', destination) == EOF) result = -1;
    // Reached after a failed copy too; copy_file_data has already closed the file by now.
    if (mode != MSGTMP_KEEP) host_unlink(path);
    return result;
}
