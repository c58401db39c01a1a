// Reading menus.idx and menus.dta. Every count, offset and length read from
// the files is checked against the file's size before it is used, so a
// damaged file is refused with a description instead of being followed.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "layouts/command_numbers.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_stream.h"
#include "session/menufiles/menu_files.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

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

// One string of len bytes at p; its last byte is forced to NUL.
bool copy_string(const uint8_t* p, uint16_t len, char** out)
{
    *out = nullptr;
    if (len == 0) return true;
    char* s = static_cast<char*>(std::malloc(len));
    if (!s) return false;
    std::memcpy(s, p, len);
    s[len - 1] = 0;
    *out = s;
    return true;
}

enum { READ_OK, READ_NO_MEMORY, READ_DAMAGED };

// One record at pos of the data, which lies before end; *next gets the
// offset after it.
int read_record(const uint8_t* data, long pos, long end, MENUCMD* node, long* next)
{
    MENUCMDHDR h;
    if (end - pos < static_cast<long>(sizeof h)) {
        set_error("menus.dta: record at %ld cut short by the end of its menu at %ld", pos, end);
        return READ_DAMAGED;
    }
    std::memcpy(&h, data + pos, sizeof h);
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
    const uint8_t* p = data + pos + sizeof h;
    if (!copy_string(p, h.key_len, &node->key) || !copy_string(p += h.key_len, h.data_len, &node->data) ||
        !copy_string(p += h.data_len, h.access_len, &node->access) ||
        !copy_string(p += h.access_len, h.help_len, &node->help))
        return READ_NO_MEMORY;
    *next = pos + static_cast<long>(sizeof h) + body;
    return READ_OK;
}

// What the node holds of menus.idx and menus.dta: both read whole, used
// while neither file has changed (the same inode, size and modification
// time, looked at on every use). A copy read in the clock tick of a file's
// last change is used once only: a change later in the same tick could
// leave the time as it was. This node's own writes drop the copy.
struct FILESTAMP {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
};

struct MENUFILES {
    bool valid = false;
    bool racy = false;
    FILESTAMP idx, dta;
    int idx_result = MENU_NO_FILE;  // what reading menus.idx gave
    std::vector<MENUIDX> entries;
    bool have_data = false;
    std::vector<uint8_t> data;  // menus.dta
};

MENUFILES menus;

constexpr int64_t RACY_MS = 50;

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

int64_t ms_of(const timespec& t) { return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

// The stamp of a system file, size -1 when it is not there.
FILESTAMP stamp_of(const char* name)
{
    FILESTAMP f;
    char path[DOS_PATH_SIZE], host[HOST_PATH_MAX];
    struct stat st;
    if (make_path(path, name, DIR_SYSTEM) != 0 || dos_to_host_path_stat(path, host, sizeof host, &st) != 0 ||
        st.st_mode == 0)
        return f;
    if (S_ISLNK(st.st_mode) && stat(host, &st) != 0) return f;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    f.mtime = st.st_mtim;
    return f;
}

bool same_stamp(const FILESTAMP& a, const FILESTAMP& b)
{
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && same_time(a.mtime, b.mtime);
}

bool stamp_racy(const FILESTAMP& f, const timespec& read_at)
{
    return f.size >= 0 && ms_of(read_at) - ms_of(f.mtime) < RACY_MS;
}

// Reads a whole file that holds size bytes by its stamp.
bool read_whole(FILE* f, std::vector<uint8_t>& out)
{
    long size = stream_size(f);
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    return size == 0 || fread(out.data(), 1, out.size(), f) == out.size();
}

int read_index_file(std::vector<MENUIDX>& entries)
{
    entries.clear();
    FILE* f = open_menu_index("rb/65536");
    if (!f) return MENU_NO_FILE;
    std::vector<uint8_t> bytes;
    bool read = read_whole(f, bytes);
    fclose(f);
    long size = static_cast<long>(bytes.size());
    uint16_t n = 0;
    if (!read) {
        set_error("menus.idx: read failed (%s)", std::strerror(errno));
        return MENU_DAMAGED;
    }
    if (size < MENUIDX_HEADER) {
        set_error("menus.idx: %ld bytes, too short for its count", size);
        return MENU_DAMAGED;
    }
    std::memcpy(&n, bytes.data(), sizeof n);
    long need = MENUIDX_HEADER + static_cast<long>(n) * static_cast<long>(sizeof(MENUIDX));
    if (need > size) {
        set_error("menus.idx: a count of %u menus needs %ld bytes, the file has %ld", n, need, size);
        return MENU_DAMAGED;
    }
    entries.resize(n);
    if (n) std::memcpy(entries.data(), bytes.data() + MENUIDX_HEADER, n * sizeof(MENUIDX));
    for (MENUIDX& e : entries) e.name[MENU_NAME_SIZE - 1] = 0;
    return MENU_OK;
}

// Brings the copy up to date: two looks at the files when nothing changed.
void refresh_menu_files()
{
    FILESTAMP idx = stamp_of("menus.idx");
    FILESTAMP dta = stamp_of("menus.dta");
    if (menus.valid && !menus.racy && same_stamp(idx, menus.idx) && same_stamp(dta, menus.dta)) return;
    // A pack cut short (its new files beside the old ones) is finished or
    // undone before the files are read; it changes the files' stamps.
    recover_menu_pack();
    idx = stamp_of("menus.idx");
    dta = stamp_of("menus.dta");
    menus.valid = false;
    menus.idx_result = read_index_file(menus.entries);
    menus.have_data = false;
    menus.data.clear();
    if (FILE* f = open_menu_data("rb/65536")) {
        menus.have_data = read_whole(f, menus.data);
        fclose(f);
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    menus.idx = idx;
    menus.dta = dta;
    menus.racy = stamp_racy(idx, now) || stamp_racy(dta, now);
    // A data file that grew or shrank while it was read is read again.
    menus.valid = !menus.have_data || static_cast<off_t>(menus.data.size()) == dta.size;
}

bool writes(const char* mode) { return std::strpbrk(mode, "wa+-") != nullptr; }

}  // namespace

const char* menu_file_error() { return last_error; }

FILE* open_menu_index(const char* mode)
{
    if (writes(mode)) forget_menu_files();
    recover_menu_pack();
    return open_system_file("menus.idx", mode);
}

FILE* open_menu_data(const char* mode)
{
    if (writes(mode)) forget_menu_files();
    return open_system_file("menus.dta", mode);
}

void forget_menu_files() { menus = MENUFILES{}; }

int check_menu_run(const MENUIDX* entry)
{
    refresh_menu_files();
    if (!menus.have_data) return MENU_NO_FILE;
    long size = static_cast<long>(menus.data.size());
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

namespace {

// load_menu_commands on the copy as it stands.
int load_commands(MENUCMD** list, const MENUIDX* entry, int for_engine)
{
    *list = nullptr;
    if (!menus.have_data) return MENU_NO_FILE;
    long size = static_cast<long>(menus.data.size());
    long pos = entry->start;
    long end = entry->end;
    if (pos > end || end > size) return check_menu_run(entry);
    int result = MENU_OK;
    MENUCMD** tail = list;
    bool aliases = (run_state().config.flags & CFGF_ALLOW_ALIASES) != 0;
    while (result == MENU_OK && pos < end) {
        MENUCMD* node = static_cast<MENUCMD*>(std::calloc(1, sizeof(MENUCMD)));
        if (!node) {
            result = MENU_NO_MEMORY;
            break;
        }
        int r = read_record(menus.data.data(), pos, end, node, &pos);
        if (r != READ_OK) {
            node->next = nullptr;
            free_menu_commands(node);
            result = r == READ_NO_MEMORY ? MENU_NO_MEMORY : MENU_DAMAGED;
            break;
        }
        if (for_engine && node->command == CMD_USER_SETTING && !aliases) {
            free_menu_commands(node);
            continue;
        }
        *tail = node;
        tail = &node->next;
    }
    if (result != MENU_OK) {
        free_menu_commands(*list);
        *list = nullptr;
    }
    return result;
}

// read_menu_index on the copy as it stands.
int copy_index(MENUIDX** entries, long* count)
{
    *entries = nullptr;
    *count = 0;
    if (menus.idx_result != MENU_OK) return menus.idx_result;
    size_t n = menus.entries.size();
    MENUIDX* all = static_cast<MENUIDX*>(std::calloc(n ? n : 1, sizeof(MENUIDX)));
    if (!all) return MENU_NO_MEMORY;
    if (n) std::memcpy(all, menus.entries.data(), n * sizeof(MENUIDX));
    *entries = all;
    *count = static_cast<long>(n);
    return MENU_OK;
}

}  // namespace

int load_menu_commands(MENUCMD** list, const MENUIDX* entry, int for_engine)
{
    refresh_menu_files();
    return load_commands(list, entry, for_engine);
}

int read_menu_index(MENUIDX** entries, long* count)
{
    refresh_menu_files();
    return copy_index(entries, count);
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
    refresh_menu_files();
    if (menus.idx_result != MENU_OK) return menus.idx_result;
    const MENUIDX* all = menus.entries.data();
    long n = static_cast<long>(menus.entries.size());
    int r = find_in(all, n, name, out) ? MENU_OK : MENU_NO_FILE;
    if (global) *has_global = find_in(all, n, GLOBAL_MENU_NAME, global);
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
    r = load_commands(list, entry_out, 1);
    if (r != MENU_OK || !*list || (entry_out->flags & MENU_NO_GLOBAL)) return r;
    if (!has_global) return MENU_OK;
    MENUCMD* last = *list;
    while (last->next) last = last->next;
    r = load_commands(&last->next, &global, 1);
    if (r != MENU_OK) {
        free_menu_commands(*list);
        *list = nullptr;
    }
    return r;
}
