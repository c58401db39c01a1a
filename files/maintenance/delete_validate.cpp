// Finding a name in every list, deleting entries, validating and rebuilding
// a list from its directory.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/archive/archive_runs.h"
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
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

constexpr int16_t FILESPEC_CHARS = 15;
constexpr int16_t DESC_CHARS = 80;
constexpr int16_t NUMBER_CHARS = 7;
constexpr uint16_t YES_NO_ENTER_YES = 1;
constexpr uint16_t SETTING_MONEY = 11;
constexpr const char* VALIDATION_KEYS = "DRPSVIM";

// The list of an area held for a command that removes entries, with what
// it found.
struct HELDLIST {
    int16_t area = -1;
    FILEAREA record{};
    FILE* file = nullptr;
    std::vector<FILEENTRY> entries;
};

// Holds the area's list: false (with prompt 9 and the error log) when the
// area or its list cannot be had.
bool hold_for_command(const char* options, HELDLIST* held)
{
    if (!area_for_command(options, &held->record, &held->area)) return false;
    int r = hold_file_list(held->area, &held->file, &held->entries);
    if (r == LIST_OK && held->file != nullptr) return true;
    if (held->file != nullptr) fclose(held->file);
    held->file = nullptr;
    report_area_list(held->area);
    print_prompt(PROMPT_READ_ERROR);
    return false;
}

// The new list in place, then the disk files deleted: a failed write keeps
// the old list and every file it names.
bool write_and_release(HELDLIST* held, bool changed, const std::vector<std::string>& doomed)
{
    bool ok = true;
    if (changed) ok = replace_file_list(held->area, held->entries) == LIST_OK;
    fclose(held->file);
    held->file = nullptr;
    if (!ok) {
        report_area_list(held->area);
        print_prompt(PROMPT_WRITE_ERROR);
        return false;
    }
    std::string dir = held->record.upload_path;
    for (const std::string& path : doomed) delete_area_file(path.c_str(), dir);
    return true;
}

// hold_for_command, then the spec (prompt 207); false (the list let go)
// when either is not had.
bool hold_and_ask_spec(const char* options, HELDLIST* held, char* spec)
{
    if (!hold_for_command(options, held)) return false;
    if (ask_upper_spec(spec, FILESPEC_CHARS)) return true;
    fclose(held->file);
    held->file = nullptr;
    return false;
}

}  // namespace

int16_t delete_file_entries(const char* options)
{
    HELDLIST held;
    char spec[FILESPEC_CHARS + 1] = "";
    if (!hold_and_ask_spec(options, &held, spec)) return 0;
    std::vector<FILEENTRY> kept;
    std::vector<std::string> doomed;
    for (FILEENTRY& e : held.entries) {
        if (spec[0] == '\\') {
            // Entries whose files are gone go without questions.
            if (host_exists(e.path)) kept.push_back(e);
            continue;
        }
        if (maintenance_stopped() || !match_file_spec(spec, e.path)) {
            kept.push_back(e);
            continue;
        }
        display_file_entry(":149", &e, static_cast<int32_t>(kept.size() + 1), held.area, 0, 0);
        if (prompt_yes_no(PROMPT_DELETE_FILE, YES_NO_ENTER_YES) != 1) {
            kept.push_back(e);
            continue;
        }
        log_caller("Deleted %s", e.path);
        if (host_exists(e.path) && ask_yes("Delete disk file too?", false)) doomed.push_back(e.path);
        char question[80];
        snprintf(question, sizeof question, "Remove from %s's ratio?", e.uploader);
        if (ask_yes(question, false)) remove_from_ratio(e.uploader, e.size);
    }
    bool changed = kept.size() != held.entries.size();
    held.entries.swap(kept);
    return write_and_release(&held, changed, doomed) ? 1 : 0;
}

int16_t delete_own_uploads(const char* options)
{
    HELDLIST held;
    char spec[FILESPEC_CHARS + 1] = "";
    if (!hold_and_ask_spec(options, &held, spec)) return 0;
    USERREC& user = run_state().session.user;
    std::vector<FILEENTRY> kept;
    std::vector<std::string> doomed;
    for (FILEENTRY& e : held.entries) {
        bool own = strcasecmp(e.uploader, user.alias) == 0;
        if (maintenance_stopped() || !own || !match_file_spec(spec, e.path)) {
            kept.push_back(e);
            continue;
        }
        display_file_entry(":170", &e, static_cast<int32_t>(kept.size() + 1), held.area, 0, 0);
        if (prompt_yes_no(PROMPT_DELETE_FILE, YES_NO_ENTER_YES) != 1) {
            kept.push_back(e);
            continue;
        }
        if (user.uploads > 0) --user.uploads;
        if (e.size >= 0) {
            uint32_t kb = static_cast<uint32_t>(e.size) / 1024;
            user.kb_up = user.kb_up > kb ? user.kb_up - kb : 0;
        }
        doomed.push_back(e.path);
        log_caller("Deleted %s", e.path);
    }
    bool changed = kept.size() != held.entries.size();
    held.entries.swap(kept);
    return write_and_release(&held, changed, doomed) ? 1 : 0;
}

namespace {

// "P": the cost and the uploader's money.
void price_entry(FILEENTRY* e)
{
    ask_entry_cost(e);
    out_printf("Enter amount to add to %s's phoney money (-32767 to 32767);", e->uploader);
    char text[NUMBER_CHARS + 1] = "";
    input_line(text, NUMBER_CHARS);
    char* end = nullptr;
    long amount = strtol(text, &end, 10);
    if (end == text || amount == 0 || amount < -32767 || amount > 32767) return;
    char spec[64];
    snprintf(spec, sizeof spec, "=%s\\%+ld", e->uploader, amount);
    caller_extras().change_user_setting(spec, SETTING_MONEY);
}

// One area's pass; false when the call ended.
bool validate_area(int16_t area)
{
    HELDLIST held;
    held.area = area;
    if (load_file_area(&held.record, area) != 0) return true;
    if (hold_file_list(area, &held.file, &held.entries) != LIST_OK || held.file == nullptr) {
        if (held.file != nullptr) fclose(held.file);
        return true;
    }
    std::vector<FILEENTRY> kept;
    std::vector<std::string> doomed, moved;
    bool changed = false;
    for (size_t i = 0; i < held.entries.size(); ++i) {
        FILEENTRY e = held.entries[i];
        bool gone = false;
        while (!(e.flags & FILEENTRY_VALID) && !run_state().session.logged_off) {
            display_file_entry(":149", &e, static_cast<int32_t>(kept.size() + 1), area, 0, 0);
            uint16_t number = 0;
            int key = prompt_choice_num(PROMPT_VALIDATION_KEYS, 7, VALIDATION_KEYS, 0, 0, &number);
            if (key == 'D') {
                doomed.push_back(e.path);
                gone = true;
            } else if (key == 'R') {
                remove_from_ratio(e.uploader, e.size);
                continue;
            } else if (key == 'P') {
                price_entry(&e);
                e.flags |= FILEENTRY_VALID;
            } else if (key == 'V') {
                e.flags |= FILEENTRY_VALID;
            } else if (key == 'I') {
                test_archive(e.path);
                continue;
            } else if (key == 'M') {
                int16_t dest = ask_destination_area();
                if (dest < 0 || dest == area) continue;
                FILEENTRY moving = e;
                moving.flags |= FILEENTRY_VALID;
                std::string old_copy;
                if (move_entry_to_area(&moving, area, dest, -1, &old_copy) != 0) continue;
                if (!old_copy.empty()) moved.push_back(old_copy);
                gone = true;
            } else if (key != 'S' && key >= 0) {
                continue;
            }
            break;
        }
        if (gone) {
            changed = true;
            continue;
        }
        if (memcmp(&e, &held.entries[i], sizeof e) != 0) changed = true;
        kept.push_back(e);
    }
    held.entries.swap(kept);
    if (write_and_release(&held, changed, doomed))
        for (const std::string& old : moved) finish_file_move(old);
    return !run_state().session.logged_off;
}

}  // namespace

int16_t validate_files(int16_t all)
{
    std::vector<int16_t> areas;
    if (all)
        areas = find_file_area_numbers(FAPATH_ALL_INF);
    else
        areas.push_back(static_cast<int16_t>(run_state().session.file_area));
    for (int16_t area : areas)
        if (!validate_area(area)) break;
    log_caller("validated files");
    return 1;
}

int16_t rebuild_file_list(const char* options)
{
    FILEAREA area;
    int16_t number = -1;
    if (!area_for_command(options, &area, &number)) return 0;
    bool scanned = ask_yes("Mark files as having been scanned OK?", false);
    std::vector<FILEENTRY> entries;
    FILE* list = open_list_to_add(number, &entries);
    if (list == nullptr) {
        report_area_list(number);
        print_prompt(PROMPT_READ_ERROR);
        return 0;
    }
    std::string dir = with_backslash(area.upload_path);
    std::string pattern = dir + "*.*";
    DOSFIND found;
    for (int r = find_first(pattern.c_str(), 0, &found); r == 0; r = find_next(&found)) {
        if (maintenance_stopped()) {
            find_close(&found);
            break;
        }
        std::string path = dir + found.name;
        if (find_listed_name(entries, found.name) >= 0 || !is_listable_file(path.c_str())) continue;
        print_input_prompt_fmt(PROMPT_ENTER_DESC, "%s", found.name);
        char desc[DESC_CHARS + 1] = "";
        input_line(desc, DESC_CHARS);
        FILEENTRY e = make_sysop_entry(path, desc);
        if (run_state().session.logged_off && e.description[0] == '\0')
            set_text_field(e.description, "Hungup during entry");
        refresh_entry_from_disk(&e);
        if (!run_state().session.logged_off && ask_yes("Add extended description?", false))
            add_upload_ext_desc(&e, number);
        e.flags = static_cast<uint8_t>(FILEENTRY_VALID |
                                       ((scanned ? FSTATUS_DONE : FSTATUS_UNTESTED) << FILEENTRY_STATUS_SHIFT));
        if (!append_list_entry(list, number, e, &entries)) break;
    }
    fclose(list);
    log_caller("Rebuilt file list in %s", area.name);
    return 1;
}
