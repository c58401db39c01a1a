// The in-memory command list of a loaded menu.

#include <cstdlib>
#include <cstring>

#include "session/menufiles/menu_files.h"

namespace {

// A heap copy of text with its length counted with the NUL; null and 0 for
// a null or empty text unless keep_empty.
bool copy_string(const char* text, bool keep_empty, char** out, uint16_t* len)
{
    *out = nullptr;
    *len = 0;
    if (!text) text = "";
    if (!*text && !keep_empty) return true;
    size_t n = std::strlen(text) + 1;
    // Lengths are stored in 16 bits, so a text of 70000 characters is cut to 65534 plus its NUL,
    // giving 65535.
    if (n > 0xFFFF) n = 0xFFFF;
    char* copy = static_cast<char*>(std::malloc(n));
    if (!copy) return false;
    // The NUL is written separately because a cut text has none at this point.
    std::memcpy(copy, text, n - 1);
    copy[n - 1] = 0;
    *out = copy;
    *len = static_cast<uint16_t>(n);
    return true;
}

void free_strings(MENUCMD* node)
{
    // Absent strings are null, which free ignores; only data needs its length checked first.
    std::free(node->key);
    if (node->data_len) std::free(node->data);
    std::free(node->access);
    std::free(node->help);
}

}  // namespace

void free_menu_commands(MENUCMD* list)
{
    while (list) {
        // The link must be read before the node holding it is freed.
        MENUCMD* next = list->next;
        free_strings(list);
        std::free(list);
        list = next;
    }
}

MENUCMD* append_menu_command(MENUCMD** list, uint16_t command, const char* key, const char* data, const char* access,
                             const char* help)
{
    // Zeroed memory leaves next null and lets free_strings run on a node whose copying stopped
    // halfway.
    MENUCMD* node = static_cast<MENUCMD*>(std::calloc(1, sizeof(MENUCMD)));
    if (!node) return nullptr;
    node->command = command;
    bool ok = copy_string(key, true, &node->key, &node->key_len) &&
              copy_string(data, false, &node->data, &node->data_len) &&
              copy_string(access, false, &node->access, &node->access_len) &&
              copy_string(help, false, &node->help, &node->help_len);
    // The node is not linked yet, so a failure leaves the caller's list unchanged.
    if (!ok) {
        free_strings(node);
        std::free(node);
        return nullptr;
    }
    while (*list) list = &(*list)->next;
    *list = node;
    return node;
}
