// Reading menus.idx and menus.dta. Every count, offset and length read from
// the files is checked against the file's size before it is used, so a
// damaged file is refused with a description instead of being followed.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "platform/fileio/shared_open.h"
#include "platform/host/host_stream.h"
#include "session/dispatch/command_numbers.h"
#include "session/menufiles/menu_files.h"
#include "session/paths/paths.h"
#include "session/runstate.h"

namespace {

char last_error[160];

void set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void set_error(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vsnprintf(last_error, sizeof last_error, format, ap);
    va_end(ap);
}

FILE* open_system_file(const char* name, const char* mode)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, name, DIR_SYSTEM) != 0) return nullptr;
    return shared_open(path, mode);
}

long stream_size(FILE* f)
{
    struct stat st;
    if (fflush(f) != 0 || fstat(host_stream_fd(f), &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

// A name of the entry (which may lack its NUL) equal to name, case ignored.
bool entry_has_name(const MENUIDX& e, const char* name)
{
    char own[MENU_NAME_SIZE];
    std::memcpy(own, e.name, sizeof own);
    own[MENU_NAME_SIZE - 1] = 0;
    return std::strlen(name) < MENU_NAME_SIZE && strcasecmp(own, name) == 0;
}

// Reads one string of len bytes; its last byte is forced to NUL.
bool read_string(FILE* f, uint16_t len, char** out)
{
    *out = nullptr;
    if (len == 0) return true;
    char* s = static_cast<char*>(std::malloc(len));
    if (!s) return false;
    if (fread(s, 1, len, f) != len) {
        std::free(s);
        return false;
    }
    s[len - 1] = 0;
    *out = s;
    return true;
}

enum { READ_OK, READ_NO_MEMORY, READ_DAMAGED };

// One record at the current position, which lies before end.
int read_record(FILE* f, long pos, long end, MENUCMD* node)
{
    MENUCMDHDR h;
    if (end - pos < static_cast<long>(sizeof h) || fread(&h, sizeof h, 1, f) != 1) {
        set_error("menus.dta: record at %ld cut short by the end of its menu at %ld", pos, end);
        return READ_DAMAGED;
    }
    long body = static_cast<long>(h.key_len) + h.data_len + h.access_len + h.help_len;
    if (h.key_len == 0 || body > end - pos - static_cast<long>(sizeof h)) {
        set_error("menus.dta: record at %ld has string lengths (%u,%u,%u,%u) past the end of "
                  "its menu at %ld",
                  pos, h.key_len, h.data_len, h.access_len, h.help_len, end);
        return READ_DAMAGED;
    }
    node->command = h.command;
    node->reserved = h.reserved;
    node->key_len = h.key_len;
    node->data_len = h.data_len;
    node->access_len = h.access_len;
    node->help_len = h.help_len;
    if (!read_string(f, h.key_len, &node->key) || !read_string(f, h.data_len, &node->data) ||
        !read_string(f, h.access_len, &node->access) || !read_string(f, h.help_len, &node->help)) {
        if (!ferror(f) && !feof(f)) return READ_NO_MEMORY;
        set_error("menus.dta: record at %ld could not be read whole", pos);
        return READ_DAMAGED;
    }
    return READ_OK;
}

}  // namespace

const char* menu_file_error() { return last_error; }

FILE* open_menu_index(const char* mode)
{
    recover_menu_pack();
    return open_system_file("menus.idx", mode);
}

FILE* open_menu_data(const char* mode) { return open_system_file("menus.dta", mode); }

int check_menu_run(const MENUIDX* entry)
{
    FILE* f = open_menu_data("rb");
    if (!f) return MENU_NO_FILE;
    long size = stream_size(f);
    fclose(f);
    if (entry->start > entry->end || static_cast<long>(entry->end) > size) {
        char name[MENU_NAME_SIZE];
        std::memcpy(name, entry->name, sizeof name);
        name[MENU_NAME_SIZE - 1] = 0;
        set_error("menus.idx: menu \"%s\" runs from %u to %u, past the end of menus.dta (%ld bytes)", name,
                  entry->start, entry->end, size);
        return MENU_DAMAGED;
    }
    return MENU_OK;
}

int load_menu_commands(MENUCMD** list, const MENUIDX* entry, int for_engine)
{
    FILE* f = open_menu_data("rb");
    if (!f) return MENU_NO_FILE;
    long size = stream_size(f);
    long pos = entry->start;
    long end = entry->end;
    *list = nullptr;
    int result = MENU_OK;
    if (pos > end || end > size) {
        fclose(f);
        return check_menu_run(entry);
    }
    if (fseek(f, pos, SEEK_SET) != 0) result = MENU_DAMAGED;
    MENUCMD** tail = list;
    bool aliases = (run_state().config.flags & CFGF_ALLOW_ALIASES) != 0;
    while (result == MENU_OK && pos < end) {
        MENUCMD* node = static_cast<MENUCMD*>(std::calloc(1, sizeof(MENUCMD)));
        if (!node) {
            result = MENU_NO_MEMORY;
            break;
        }
        int r = read_record(f, pos, end, node);
        if (r != READ_OK) {
            node->next = nullptr;
            free_menu_commands(node);
            result = r == READ_NO_MEMORY ? MENU_NO_MEMORY : MENU_DAMAGED;
            break;
        }
        pos = ftell(f);
        if (for_engine && node->command == CMD_USER_SETTING && !aliases) {
            free_menu_commands(node);
            continue;
        }
        *tail = node;
        tail = &node->next;
    }
    fclose(f);
    if (result != MENU_OK) {
        free_menu_commands(*list);
        *list = nullptr;
    }
    return result;
}

int read_menu_index(MENUIDX** entries, long* count)
{
    *entries = nullptr;
    *count = 0;
    FILE* f = open_menu_index("rb");
    if (!f) return MENU_NO_FILE;
    long size = stream_size(f);
    uint16_t n = 0;
    if (size < MENUIDX_HEADER || fread(&n, sizeof n, 1, f) != 1) {
        fclose(f);
        set_error("menus.idx: %ld bytes, too short for its count", size);
        return MENU_DAMAGED;
    }
    long need = MENUIDX_HEADER + static_cast<long>(n) * static_cast<long>(sizeof(MENUIDX));
    if (need > size) {
        fclose(f);
        set_error("menus.idx: a count of %u menus needs %ld bytes, the file has %ld", n, need, size);
        return MENU_DAMAGED;
    }
    MENUIDX* all = static_cast<MENUIDX*>(std::calloc(n ? n : 1, sizeof(MENUIDX)));
    if (!all) {
        fclose(f);
        return MENU_NO_MEMORY;
    }
    if (n && fread(all, sizeof(MENUIDX), n, f) != n) {
        std::free(all);
        fclose(f);
        set_error("menus.idx: read failed (%s)", std::strerror(errno));
        return MENU_DAMAGED;
    }
    fclose(f);
    for (uint16_t i = 0; i < n; ++i) all[i].name[MENU_NAME_SIZE - 1] = 0;
    *entries = all;
    *count = n;
    return MENU_OK;
}

namespace {

bool find_in(const MENUIDX* all, long n, const char* name, MENUIDX* out)
{
    for (long i = 0; i < n; ++i) {
        if (entry_has_name(all[i], name)) {
            *out = all[i];
            return true;
        }
    }
    return false;
}

// Finds name in the index into *out (and, when global is given, "global
// menu" into *global, *has_global telling whether it exists), from one read
// of the index. MENU_OK, MENU_NO_FILE (no file or no such menu),
// MENU_NO_MEMORY or MENU_DAMAGED.
int find_menu_entry(const char* name, MENUIDX* out, MENUIDX* global = nullptr, bool* has_global = nullptr)
{
    MENUIDX* all = nullptr;
    long n = 0;
    int r = read_menu_index(&all, &n);
    if (r != MENU_OK) return r;
    r = find_in(all, n, name, out) ? MENU_OK : MENU_NO_FILE;
    if (global) *has_global = find_in(all, n, GLOBAL_MENU_NAME, global);
    std::free(all);
    return r;
}

}  // namespace

int menu_exists(const char* name)
{
    MENUIDX e;
    return find_menu_entry(name, &e) == MENU_OK ? 1 : 0;
}

int has_logon_menu() { return menu_exists(LOGON_MENU_NAME); }

int load_menu(MENUCMD** list, const char* name, MENUIDX* entry_out)
{
    *list = nullptr;
    MENUIDX global;
    bool has_global = false;
    int r = find_menu_entry(name, entry_out, &global, &has_global);
    if (r != MENU_OK) return r;
    r = load_menu_commands(list, entry_out, 1);
    if (r != MENU_OK || !*list || (entry_out->flags & MENU_NO_GLOBAL)) return r;
    if (!has_global) return MENU_OK;
    MENUCMD* last = *list;
    while (last->next) last = last->next;
    r = load_menu_commands(&last->next, &global, 1);
    if (r != MENU_OK) {
        free_menu_commands(*list);
        *list = nullptr;
    }
    return r;
}
