/*
 * Keeps the received files as a linked list on the heap and, while a holding directory is set,
 * moves each noted file there from the temporary directory. The node is appended before the move
 * is tried, so a failed move changes neither the list nor the result.
 */
#include "files/transfer/transfer.h"

#include <fcntl.h>
#include <stdio.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/dos_path.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

std::string keep_dir;  // DOS form, with its final "\\"; empty: none

// The received file from the temporary directory into the holding place,
// never over a file of that name.
void keep_received_file(const char* name)
{
    char from[DOS_PATH_SIZE];
    if (keep_dir.empty() || make_path(from, name, DIR_TEMP) != 0) return;
    std::string to = keep_dir + name;
    char from_host[HOST_PATH_MAX], to_host[HOST_PATH_MAX];
    if (dos_to_host_path(from, from_host, sizeof from_host) != 0 ||
        dos_to_host_path(to.c_str(), to_host, sizeof to_host) != 0)
        return;
    // The kernel refuses an existing target in the same step as the rename, so no file can appear
    // between a check and the move.
    if (renameat2(AT_FDCWD, from_host, AT_FDCWD, to_host, RENAME_NOREPLACE) != 0)
        log_error("Received %s stays in the temporary directory: it could not be moved to %s", name, keep_dir.c_str());
}

}  // namespace

void set_received_files_dir(const char* dos_dir) { keep_dir = dos_dir != nullptr ? dos_dir : ""; }

RECVFILE* add_received_file(RECVFILE** list, const char* path, uint16_t cps)
{
    RECVFILE* node = static_cast<RECVFILE*>(calloc(1, sizeof(RECVFILE)));
    if (node == nullptr) return nullptr;
    // calloc zeroed the node, so copying at most 12 characters leaves name[12] as the terminator.
    strncpy(node->name, get_base_name(path), sizeof node->name - 1);
    node->cps = cps;
    RECVFILE** tail = list;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;
    if (plain_file_name(node->name)) keep_received_file(node->name);
    return node;
}

void free_received_files(RECVFILE** list)
{
    while (*list != nullptr) {
        RECVFILE* next = (*list)->next;
        free(*list);
        *list = next;
    }
}
