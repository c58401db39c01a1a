/*
 * Questions, disk checks and list changes that a maintenance command strings together. Adding a
 * file goes in a fixed order: make_sysop_entry builds the record, open_list_to_add returns the
 * list's stream with the entries already in it, and append_list_entry writes the record and
 * extends that same vector, so that disk and memory stay in step. The stream then belongs to the
 * caller, who must close it. Failures come back as return values, while the user, the call's state
 * and its mode flags are shared through run_state().
 */
#include "files/maintenance/maintenance_steps.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/areas/area_records.h"
#include "files/autodesc/auto_describe.h"
#include "files/lists/file_lists.h"
#include "files/uploads/uploads.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/fileops/file_copy.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/sacs/sacs.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr uint16_t ENTER_IS_YES = 1;
constexpr uint16_t ENTER_IS_NO = 2;
constexpr int16_t AREA_NUMBER_CHARS = 4;
// Settings of change_user_setting: uploads and KB uploaded.
constexpr uint16_t SETTING_UPLOADS = 6;
constexpr uint16_t SETTING_KB_UP = 39;
// log_file_error's error numbers: not found, write fault.
constexpr int ERR_NOT_FOUND = 2;
constexpr int ERR_WRITE = 29;

}  // namespace

bool maintenance_stopped() { return (out_state.flags & OUTF_ABORTED) != 0 || run_state().session.logged_off != 0; }

bool ask_upper_spec(char* spec, int16_t length)
{
    print_input_prompt(PROMPT_WC_MOD_FILESPEC);
    spec[0] = '\0';
    input_line(spec, length);
    // The buffer must have length + 1 bytes, the extra one for the terminator.
    snprintf(spec, static_cast<size_t>(length) + 1, "%s", upper_case(spec).c_str());
    return spec[0] != '\0' && !run_state().session.logged_off;
}

bool ask_yes(const char* question, bool enter_yes)
{
    out_printf("%s", question);
    // An answer other than 1 counts as no.
    return get_yes_no(enter_yes ? ENTER_IS_YES : ENTER_IS_NO) == 1;
}

void ask_entry_cost(FILEENTRY* entry)
{
    out_printf("Enter cost:");
    unsigned cost = 0;
    // The number is read into a wider type so that one too large for the 16-bit field is refused
    // instead of cut: 65535 is stored, 65536 leaves the old cost.
    if (input_scanf("%u", &cost) == 1 && cost <= 0xFFFF) entry->cost = static_cast<uint16_t>(cost);
}

int16_t ask_destination_area()
{
    print_input_prompt(PROMPT_DESTINATION_AREA);
    char text[AREA_NUMBER_CHARS + 1] = "";
    input_line(text, AREA_NUMBER_CHARS);
    char* end = nullptr;
    long n = strtol(text, &end, 10);
    // Without digits end stays at text, and with trailing characters *end is not the terminator:
    // "12" gives 12, while "12a" and an empty answer give -1. Area 0 is accepted. Four characters
    // reach 9999 at most, so the cast below cannot overflow.
    if (end == text || *end != '\0' || n < 0 || n > FILE_AREA_MAX) return -1;
    return static_cast<int16_t>(n);
}

bool area_for_command(const char* options, FILEAREA* area, int16_t* number)
{
    if (get_area_from_options(options, area, number)) return true;
    print_prompt(PROMPT_READ_ERROR);
    return false;
}

void report_area_list(int16_t area)
{
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, area, FAPATH_LST);
    log_file_error(path, ERR_NOT_FOUND);
}

// Only base names are compared, so "a.zip" finds "D:\UP\A.ZIP". The first match wins when a name
// is listed twice, and the index holds only until the vector is changed.
long find_listed_name(const std::vector<FILEENTRY>& entries, const char* name)
{
    const char* base = get_base_name(name);
    for (size_t i = 0; i < entries.size(); ++i)
        if (strcasecmp(get_base_name(entries[i].path), base) == 0) return static_cast<long>(i);
    return -1;
}

bool is_listable_file(const char* dos_path)
{
    char host[HOST_PATH_MAX];
    struct stat st;
    if (dos_to_host_path_stat(dos_path, host, sizeof host, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The group's read bit decides, not whether this process could open the file: mode 0640
    // passes, 0600 is logged and refused.
    if ((st.st_mode & S_IRGRP) == 0) {
        log_error("%s is readable by its owner only: not listed", dos_path);
        return false;
    }
    return true;
}

std::string with_backslash(std::string dir)
{
    // The empty test must come first, since back() needs at least one character.
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return dir;
}

std::string dos_directory(const char* path)
{
    // The base name is a pointer into path itself, so the difference is the directory's length: 6
    // for "D:\UP\A.ZIP", which gives "D:\UP\".
    const char* base = get_base_name(path);
    return std::string(path, static_cast<size_t>(base - path));
}

bool same_directory(const std::string& a, const std::string& b)
{
    std::string x = a, y = b;
    while (!x.empty() && x.back() == '\\') x.pop_back();
    while (!y.empty() && y.back() == '\\') y.pop_back();
    return strcasecmp(x.c_str(), y.c_str()) == 0;
}

bool delete_area_file(const char* path, const std::string& dir)
{
    // The directories must match exactly, so a file in a subdirectory of dir is refused too.
    if (!same_directory(dos_directory(path), dir)) {
        log_error("%s lies outside its area's directory %s: not deleted", path, dir.c_str());
        return false;
    }
    // A file that is already gone counts as deleted, so repeating a delete succeeds.
    if (!host_exists(path)) return true;
    return host_unlink(path) == 0;
}

int16_t copy_into_dir(const char* name, const std::string& dir_from, const std::string& dir_to, bool move)
{
    std::string from = join_dir(dir_from.c_str(), name);
    std::string to = join_dir(dir_to.c_str(), name);
    // Tested before anything is shown or copied, so a refusal leaves both files as they were.
    if (host_exists(to.c_str())) return MOVE_EXISTS;
    // A move is shown by move_file_to_dir once it is done.
    if (is_cosysop() && !move) out_printf("Copying:%s\n     to:%s\n", from.c_str(), to.c_str());
    return move_file_to_dir(name, dir_from.c_str(), dir_to.c_str(), 1, move ? 1 : 0);
}

FILEENTRY make_sysop_entry(const std::string& path, const char* desc)
{
    // Zeroes the whole record, so fields not set below, such as the cost, start at 0.
    FILEENTRY e{};
    set_text_field(e.path, upper_case(path).c_str());
    set_text_field(e.description, desc);
    // Needs the path and description set above, because it works from the one and adds to the
    // other.
    auto_describe(e.path, e.description);
    set_text_field(e.uploader, run_state().session.user.alias);
    e.flags = FILEENTRY_VALID;
    e.upload_date = static_cast<int32_t>(time(nullptr));
    // The zeroed value would not do: packing skips negative offsets but takes 0 for a bad offset
    // and logs it.
    e.ext_desc_offset = -1;
    return e;
}

FILE* open_list_to_add(int16_t area, std::vector<FILEENTRY>* entries)
{
    FILE* held = nullptr;
    int r = hold_file_list(area, &held, entries);
    // Records are found by position, so an entry added after a partial one would be out of line
    // with the rest.
    if (r == LIST_SHORT_TAIL) {
        fclose(held);
        return nullptr;
    }
    if (r != LIST_OK) return nullptr;
    if (held != nullptr) return held;
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, area, FAPATH_LST);
    // Mode "w+b" empties an existing file, so this must be reached only when the hold succeeded
    // without giving a stream.
    return shared_open(path, "w+b");
}

bool append_list_entry(FILE* list, int16_t area, const FILEENTRY& entry, std::vector<FILEENTRY>* entries)
{
    // The flush makes a failed buffered write show here, while it can still be reported, and not
    // at fclose.
    bool ok = fseek(list, 0, SEEK_END) == 0 && fwrite(&entry, sizeof entry, 1, list) == 1 && fflush(list) == 0;
    if (!ok) {
        out_printf("Error updating file list.\n");
        char path[AREA_PATH_MAX] = "";
        make_file_area_path(path, area, FAPATH_LST);
        log_file_error(path, ERR_WRITE);
        return false;
    }
    // Reached only after the write succeeded, so the vector does not gain an entry the disk
    // refused.
    entries->push_back(entry);
    run_state().session.mode |= MODE_UPLOADED;
    return true;
}

void remove_from_ratio(const char* uploader, int32_t size)
{
    char spec[64];
    snprintf(spec, sizeof spec, "=%s\\-1", uploader);
    caller_extras().change_user_setting(spec, SETTING_UPLOADS);
    // A negative size means it is unknown, and only the upload count changes. The division drops a
    // part KB: 2500 bytes give a spec ending in "\-2".
    if (size >= 0) {
        snprintf(spec, sizeof spec, "=%s\\-%ld", uploader, static_cast<long>(size / 1024));
        caller_extras().change_user_setting(spec, SETTING_KB_UP);
    }
}
