// Adding files that already lie on a disk, and moving entries between areas.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "files/entries/file_entry_display.h"
#include "files/lists/file_lists.h"
#include "files/lists/list_commands.h"
#include "files/maintenance/file_maintenance.h"
#include "files/maintenance/maintenance_steps.h"
#include "files/uploads/uploads.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "platform/host/fault_point.h"
#include "platform/terminal/terminal.h"
#include "session/fileops/file_copy.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

constexpr int16_t ADD_TEXT_CHARS = 80;
constexpr int16_t FILESPEC_CHARS = 15;
constexpr int16_t DESC_CHARS = 80;
constexpr int16_t PASSWORD_CHARS = 17;
constexpr size_t LIST_LINE_CHARS = 255;
constexpr int32_t DAY_SECONDS = 86400;
constexpr int DEFAULT_MOVE_DAYS = 30;
// Three keys of prompt 54 "move or copy file", Enter the first.
constexpr uint16_t THREE_KEYS = 3;

// What to do with a file that is not in the area's directory yet.
enum BRINGMODE : int16_t { BRING_LEAVE = 0, BRING_COPY = 1, BRING_MOVE = 2 };

int16_t ask_bring_mode()
{
    switch (prompt_yes_no(PROMPT_MOVE_OR_COPY_FILE, THREE_KEYS)) {
    case 1: return BRING_COPY;
    case 2: return BRING_MOVE;
    default: return BRING_LEAVE;
    }
}

// The file into the area's directory (mode copy or move) unless it lies
// there already; the entry's path follows it. False (prompt 10) when it
// could not be brought.
bool bring_file_to_area(FILEENTRY* e, const FILEAREA& area, int16_t mode)
{
    std::string dir = with_backslash(area.upload_path);
    std::string from = dos_directory(e->path);
    if (mode == BRING_LEAVE || same_directory(from, dir)) return true;
    const char* name = get_base_name(e->path);
    if (copy_into_dir(name, from, dir, mode == BRING_MOVE) != 0) {
        print_prompt(PROMPT_WRITE_ERROR);
        return false;
    }
    // name points into e->path, so the new path is built whole in a temporary before the field is
    // overwritten. The path changes only after the copy has succeeded.
    set_text_field(e->path, upper_case(dir + name).c_str());
    return true;
}

void set_status(FILEENTRY* e, uint8_t status)
{
    // The old status bits are cleared first, since OR alone would mix both values; the other flags
    // stay.
    e->flags = static_cast<uint8_t>((e->flags & ~FILEENTRY_STATUS_MASK) | (status << FILEENTRY_STATUS_SHIFT));
}

// One file found by the path form, with the sysop's answers.
bool add_one_file(FILE* list, std::vector<FILEENTRY>* entries, const FILEAREA& area, int16_t number,
                  const std::string& path, uint8_t status)
{
    const char* name = get_base_name(path.c_str());
    if (find_listed_name(*entries, name) >= 0) {
        print_prompt_fmt(PROMPT_DUPLICATE_FILENAME, "%s", name);
        // True although nothing was added: false is kept for what must end the whole run, a lost
        // session or a failed append.
        return true;
    }
    char question[120];
    snprintf(question, sizeof question, "Add %s?", name);
    if (!ask_yes(question, true)) return true;
    out_printf("Enter description:");
    char text[DESC_CHARS + 1] = "";
    input_line(text, DESC_CHARS);
    FILEENTRY e = make_sysop_entry(path, text);
    ask_entry_cost(&e);
    out_printf("Enter Password:");
    char password[PASSWORD_CHARS + 1] = "";
    input_line(password, PASSWORD_CHARS);
    set_text_field(e.password, password);
    if (ask_yes("Add extended description?", false)) add_upload_ext_desc(&e, number);
    refresh_entry_from_disk(&e);
    set_status(&e, status);
    // Checked after the text prompts, because a lost session may have left answers the sysop never
    // gave; the entry is then not listed.
    if (run_state().session.logged_off) return false;
    if (!bring_file_to_area(&e, area, ask_bring_mode())) return true;
    return append_list_entry(list, number, e, entries);
}

// Whether a description list may name the file: one below the list's own
// directory or the area's, without a ".." step. A list may have come with an
// upload; it never brings the board's other files into an area.
bool named_by_list(const std::string& file, const std::string& list_dir, const FILEAREA& area)
{
    if (file.find("..") != std::string::npos) return false;
    std::string f = upper_case(file);
    for (const std::string& dir : {upper_case(list_dir), upper_case(with_backslash(area.upload_path))})
        if (!dir.empty() && f.compare(0, dir.size(), dir) == 0) return true;
    return false;
}

// The "@" form: a text list of names and descriptions.
void add_listed_files(FILE* list, std::vector<FILEENTRY>* entries, const char* list_path, const FILEAREA& area,
                      int16_t number, uint8_t status)
{
    // Asked once, before the list is opened; the answer holds for all its files.
    int16_t mode = ask_bring_mode();
    std::string path = list_path;
    if (path.find('\\') == std::string::npos) path = join_dir(area.upload_path, path.c_str());
    FILE* text = shared_open(path.c_str(), "rt");
    if (text == nullptr) {
        print_prompt(PROMPT_READ_ERROR);
        return;
    }
    std::string list_dir = dos_directory(path.c_str());
    char line[LIST_LINE_CHARS + 2];
    while (fgets(line, sizeof line, text) != nullptr && !maintenance_stopped()) {
        size_t n = strlen(line);
        // No newline at the end means a line longer than the buffer, unless the text ended there:
        // a last line without a newline is complete and has no rest to skip.
        if (n > 0 && line[n - 1] != '\n' && !feof(text)) {
            // The rest of a line that is too long is skipped.
            int c;
            while ((c = fgetc(text)) != EOF && c != '\n') {}
        }
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0') continue;
        // The first blank ends the name: "A.ZIP  Small tool" becomes "A.ZIP" and "Small tool".
        // Without a blank the description is empty.
        char* blank = strchr(line, ' ');
        const char* desc = "";
        if (blank != nullptr) {
            *blank = '\0';
            desc = blank + 1;
            while (*desc == ' ') ++desc;
        }
        std::string file = line;
        if (file.find('\\') == std::string::npos) file = list_dir + file;
        if (!named_by_list(file, list_dir, area)) {
            log_error("%s names %s, outside its own and the area's directory: not listed", path.c_str(), line);
            continue;
        }
        FILEENTRY e = make_sysop_entry(file, desc);
        refresh_entry_from_disk(&e);
        set_status(&e, status);
        // Only a file that exists can be refused here; a missing one goes on with the size -1 set
        // by the refresh.
        if (host_exists(e.path) && !is_listable_file(e.path)) continue;
        if (find_listed_name(*entries, e.path) >= 0) {
            print_prompt_fmt(PROMPT_DUPLICATE_FILENAME, "%s", get_base_name(e.path));
            continue;
        }
        if (!bring_file_to_area(&e, area, mode)) continue;
        if (!append_list_entry(list, number, e, entries)) break;
    }
    fclose(text);
}

}  // namespace

// Opens the list for adding before the sysop is asked for files, then takes either a path or "@"
// and the name of a text list. A result of 1 says that the run got past its prompts, not that an
// entry was added.
int16_t add_files(const char* options)
{
    FILEAREA area;
    int16_t number = -1;
    if (!area_for_command(options, &area, &number)) return 0;
    std::vector<FILEENTRY> entries;
    FILE* list = open_list_to_add(number, &entries);
    if (list == nullptr) {
        out_printf("Error updating file list.\n");
        report_area_list(number);
        return 0;
    }
    char text[ADD_TEXT_CHARS + 1] = "";
    print_input_prompt(PROMPT_WC_MOD_FILESPEC);
    input_line(text, ADD_TEXT_CHARS);
    // Text without "@" in front must hold a colon, so C:\NEW\*.ZIP is taken and a bare *.ZIP is
    // not. Empty input fails the same test.
    if (run_state().session.logged_off || (text[0] != '@' && strchr(text, ':') == nullptr)) {
        fclose(list);
        return 0;
    }
    uint8_t status = ask_yes("Mark files as having been scanned OK?", false) ? FSTATUS_DONE : FSTATUS_UNTESTED;
    std::string typed = upper_case(text);
    if (typed[0] == '@') {
        add_listed_files(list, &entries, typed.c_str() + 1, area, number, status);
    } else {
        std::string dir = dos_directory(typed.c_str());
        DOSFIND found;
        std::vector<std::string> names;
        // The names are collected before the first is handled, so that files moved or created
        // meanwhile can't disturb the directory search.
        for (int r = find_first(typed.c_str(), 0, &found); r == 0; r = find_next(&found)) names.push_back(found.name);
        for (const std::string& name : names) {
            if (maintenance_stopped()) break;
            std::string path = dir + name;
            if (!is_listable_file(path.c_str())) continue;
            if (!add_one_file(list, &entries, area, number, path, status)) break;
        }
    }
    fclose(list);
    out_printf("File(s) added.\n");
    log_caller("Added %s to %s", typed.c_str(), area.name);
    return 1;
}

// Puts one entry in dest's list and brings its file and extended description along. On 0 *entry
// holds its new state, and the caller must drop it from the source list, write that list and only
// then pass *old_copy to finish_file_move. On -1 *entry is untouched and *old_copy empty, so the
// entry can simply stay in the source. A mode below 0 asks the sysop, but only when the file
// exists outside dest's directory.
int16_t move_entry_to_area(FILEENTRY* entry, int16_t source, int16_t dest, int16_t mode, std::string* old_copy)
{
    old_copy->clear();
    FILEAREA to;
    if (dest == source || load_file_area(&to, dest) != 0) {
        print_prompt(PROMPT_WRITE_ERROR);
        return -1;
    }
    FILE* held = nullptr;
    std::vector<FILEENTRY> entries;
    int r = hold_file_list(dest, &held, &entries);
    if (r != LIST_OK) {
        if (held != nullptr) fclose(held);
        report_area_list(dest);
        print_prompt(PROMPT_WRITE_ERROR);
        return -1;
    }
    const char* name = get_base_name(entry->path);
    std::string dir = with_backslash(to.upload_path);
    std::string from = dos_directory(entry->path);
    bool file_there = host_exists(entry->path);
    bool moves_dir = file_there && !same_directory(from, dir);
    // Two checks: the list for the name, and the directory for a file the list doesn't know, which
    // the copy would run into.
    if (find_listed_name(entries, name) >= 0 || (moves_dir && host_exists((dir + name).c_str()))) {
        if (held != nullptr) fclose(held);
        print_prompt_fmt(PROMPT_DUPLICATE_FILENAME, "%s", name);
        return -1;
    }
    // The changes are made in a copy, so that a later failure leaves *entry as it was.
    FILEENTRY moved = *entry;
    std::string copied;
    if (moves_dir) {
        if (mode < 0) mode = ask_bring_mode();
        if (mode != BRING_LEAVE) {
            // The file is copied now and its old copy deleted only once the
            // source list no longer names it: a crash leaves a file too many,
            // never an entry without its file.
            if (copy_into_dir(name, from, dir, false) != 0) {
                if (held != nullptr) fclose(held);
                print_prompt(PROMPT_WRITE_ERROR);
                return -1;
            }
            copied = upper_case(dir + name);
            set_text_field(moved.path, copied.c_str());
        }
    }
    bool ok = true;
    if (entry->ext_desc_offset >= 0) {
        out_printf("Copying Extended Description\n");
        char src_path[AREA_PATH_MAX] = "", dst_path[AREA_PATH_MAX] = "";
        make_file_area_path(src_path, source, FAPATH_INF);
        make_file_area_path(dst_path, dest, FAPATH_INF);
        FILE* src = shared_open(src_path, "rb");
        FILE* dst = shared_open(dst_path, "r+b");
        long at = -1;
        // The text is appended to dest's .inf, and the end position before the copy becomes the
        // new offset. It must be at least FILEAREA_SIZE, as the area record comes first. The &&
        // chain keeps the steps in order and drops the rest after a failed one.
        ok = src != nullptr && dst != nullptr && fseek(src, entry->ext_desc_offset, SEEK_SET) == 0 &&
             fseek(dst, 0, SEEK_END) == 0 && (at = ftell(dst)) >= static_cast<long>(FILEAREA_SIZE) &&
             copy_text_chunk(src, dst) == 0;
        // Buffered text may fail to reach the disk only at the close, so its result counts; fclose
        // stands first so that it runs even when ok is already false.
        if (dst != nullptr) ok = fclose(dst) == 0 && ok;
        if (src != nullptr) fclose(src);
        moved.ext_desc_offset = ok ? static_cast<int32_t>(at) : -1;
    }
    fault_point("move: extended description copied");
    if (ok) {
        out_printf("Moving filelist info\n");
        entries.push_back(moved);
        ok = replace_file_list(dest, entries) == LIST_OK;
    }
    if (held != nullptr) fclose(held);
    if (!ok) {
        // Takes back the new copy; the original is still in place and the source list still names
        // it. Text already appended to dest's .inf stays there without an entry in the list
        // pointing to it.
        if (!copied.empty()) host_unlink(copied.c_str());
        print_prompt(PROMPT_WRITE_ERROR);
        return -1;
    }
    fault_point("move: destination list written");
    // Set for a move only: after a copy both files stay, and a file left in place has no second
    // copy to delete.
    if (!copied.empty() && mode == BRING_MOVE) *old_copy = entry->path;
    *entry = moved;
    return 0;
}

void finish_file_move(const std::string& old_copy)
{
    if (!old_copy.empty()) host_unlink(old_copy.c_str());
}

int16_t move_files(const char* options)
{
    FILEAREA area;
    int16_t number = -1;
    if (!area_for_command(options, &area, &number)) return 0;
    FILE* held = nullptr;
    std::vector<FILEENTRY> entries;
    if (hold_file_list(number, &held, &entries) != LIST_OK || held == nullptr) {
        if (held != nullptr) fclose(held);
        print_prompt(PROMPT_READ_ERROR);
        return 0;
    }
    // An empty spec chooses every entry.
    char spec[FILESPEC_CHARS + 1] = "";
    ask_upper_spec(spec, FILESPEC_CHARS);
    int32_t older_than = -1;
    // "\O" picks entries by the negative size in the list; the disk isn't asked again.
    bool offline_only = strncmp(spec, "\\O", 2) == 0;
    // "\D10" picks entries dated more than 10 days back, 10 * 86400 = 864000 seconds before now;
    // "\D" without a number means 30 days.
    if (strncmp(spec, "\\D", 2) == 0) {
        char* end = nullptr;
        long days = strtol(spec + 2, &end, 10);
        if (end == spec + 2) days = DEFAULT_MOVE_DAYS;
        older_than = static_cast<int32_t>(time(nullptr) - days * DAY_SECONDS);
    }
    std::vector<FILEENTRY> kept;
    std::vector<std::string> old_copies;
    for (FILEENTRY& e : entries) {
        bool chosen = false;
        // After a stop the remaining entries still run through the loop as not chosen, since kept
        // must hold every entry that stays when the list is rewritten.
        if (maintenance_stopped())
            chosen = false;
        else if (older_than >= 0)
            chosen = get_entry_date(&e) < older_than;
        else if (offline_only)
            chosen = e.size < 0;
        else
            chosen = spec[0] == '\0' || match_file_spec(spec, e.path);
        if (!chosen) {
            kept.push_back(e);
            continue;
        }
        display_file_entry(":149", &e, static_cast<int32_t>(kept.size() + 1), number, 0, 0);
        int16_t dest = ask_destination_area();
        std::string old_copy;
        // The -1 lets the sysop choose copy, move or leave for each file. Without a usable
        // destination, or after a failed move, the entry is kept and the next one follows.
        if (dest < 0 || dest == number || move_entry_to_area(&e, number, dest, -1, &old_copy) != 0) {
            kept.push_back(e);
            continue;
        }
        old_copies.push_back(old_copy);
    }
    // Fewer entries kept than read means that at least one moved; otherwise the list isn't
    // rewritten.
    bool any = kept.size() != entries.size();
    bool ok = !any || replace_file_list(number, kept) == LIST_OK;
    fclose(held);
    if (!ok) {
        // The moved entries stay in both lists, and so do their files.
        report_area_list(number);
        print_prompt(PROMPT_WRITE_ERROR);
        return 0;
    }
    for (const std::string& old : old_copies) finish_file_move(old);
    if (any) log_caller("Moved files from %s", area.name);
    return 1;
}
