#include "files/transfer/transfer.h"

#include <cstdlib>
#include <cstring>

#include "store/fileareas/file_areas.h"

RECVFILE* add_received_file(RECVFILE** list, const char* path, uint16_t cps)
{
    RECVFILE* node = static_cast<RECVFILE*>(calloc(1, sizeof(RECVFILE)));
    if (node == nullptr) return nullptr;
    strncpy(node->name, get_base_name(path), sizeof node->name - 1);
    node->cps = cps;
    RECVFILE** tail = list;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;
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
