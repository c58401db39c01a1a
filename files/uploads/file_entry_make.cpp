// Making a file entry for a file that lies in its area's directory, and
// appending it to the area's list.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "files/areas/area_records.h"
#include "files/autodesc/auto_describe.h"
#include "files/lists/list_commands.h"
#include "files/uploads/uploads.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_stream.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/providers/message_base.h"
#include "session/sacs/sacs.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// Builds a list entry from what the caller types, what the disk reports and the area's rules, then
// appends it to the area's list. The size must be read before the cost is worked out, and every
// field must be final before the append, which writes the entry as it stands. The prompts for text
// check for a hangup first, so an entry can be completed with nobody on the line.
constexpr int16_t DESC_CHARS = 80;
constexpr int16_t PASSWORD_CHARS = 17;
constexpr uint16_t ENTER_IS_NO = 2;
// Half the 16-bit range, so the doubled cost in ask_user_cost, at most 65534, still fits.
constexpr uint16_t COST_MAX = 32767;
constexpr int ERROR_NOT_OPENED = 13;
constexpr int ERROR_WRITE_FAULT = 29;
constexpr const char* HUNG_UP_DESC = "Hungup during entry";

// Read afresh on each call, because the caller may drop during any prompt.
bool hung_up() { return run_state().session.logged_off != 0; }

void ask_description(const char* name, FILEENTRY* e, const char* lies_at)
{
    // A description the entry already carries is kept and nothing is asked.
    if (e->description[0] != '\0') return;
    if (!hung_up()) {
        print_input_prompt_fmt(PROMPT_ENTER_DESC, "%s", name);
        char text[DESC_CHARS + 1] = "";
        input_line(text, DESC_CHARS);
        set_text_field(e->description, text);
    }
    auto_describe(lies_at, e->description);
    if (hung_up() && e->description[0] == '\0') set_text_field(e->description, HUNG_UP_DESC);
}

// The proposed cost: size / 1024 / cost_base (at most 32767), or the size
// itself without a cost base or a known size.
uint16_t proposed_cost(const FILEENTRY& e, const FILEAREA& area)
{
    // apply_cost_rules does not use this result: it needs both a cost base and a size that is not
    // negative.
    if (e.size < 0 || area.cost_base == 0) return static_cast<uint16_t>(e.size);
    // Both divisions round down: 300000 bytes with a cost base of 10 give 292, then 29.
    int32_t c = e.size / 1024 / area.cost_base;
    return static_cast<uint16_t>(c > COST_MAX ? COST_MAX : (c < 0 ? 0 : c));
}

void apply_cost_rules(FILEENTRY* e, const FILEAREA& area)
{
    uint16_t proposed = proposed_cost(*e, area);
    if ((area.flags & FILEAREA_AUTO_COST) && e->size >= 0) {
        if (area.cost_base != 0) e->cost = proposed;
        // A small file whose cost rounds down to 0, or an area without a cost base, still ends up
        // at 1.
        if (e->cost == 0) e->cost = 1;
        if (area.comp_ratio != 0) {
            USERREC& u = run_state().session.user;
            u.money += static_cast<uint16_t>(e->cost * area.comp_ratio);
        }
    }
    // The caller's pick replaces the cost set above, but any credit has already been worked out
    // from the earlier one.
    if ((area.flags & FILEAREA_USER_COST) && area.cost_base != 0 && e->size >= 0) ask_user_cost(proposed, e, &e->cost);
}

}  // namespace

int16_t append_file_entry(int16_t number, const FILEENTRY& entry)
{
    char path[AREA_PATH_MAX];
    make_file_area_path(path, number, FAPATH_LST);
    // Append, deny-write: made when missing (never truncated), another
    // node's append waits until this one is done, listers go on reading.
    FILE* list = shared_open(path, "a-b");
    if (list == nullptr) {
        log_file_error(path, ERROR_NOT_OPENED);
        return -1;
    }
    long length = fseek(list, 0, SEEK_END) == 0 ? ftell(list) : -1;
    // Rounds down to whole entries, so later ones stay aligned: were an entry 100 bytes, a list of
    // 250 would be cut to 200. A failed length of -1 would give 0 here, which is why ok is tested
    // before truncating.
    long whole = length - length % static_cast<long>(FILEENTRY_SIZE);
    bool ok = length >= 0;
    if (ok && whole != length) {
        log_error("%s ended in a partial entry of %ld bytes; it was replaced", path, length - whole);
        ok = host_stream_truncate(list, whole) == 0;
    }
    ok = ok && fwrite(&entry, sizeof entry, 1, list) == 1 && fflush(list) == 0;
    // Closed even after a failure, and a failing close counts too, since a write error may surface
    // only then.
    if (fclose(list) != 0) ok = false;
    if (ok) return 0;
    log_file_error(path, ERROR_WRITE_FAULT);
    return -1;
}

int16_t make_file_entry(const char* name, const FILEAREA* area, FILEENTRY* entry, int16_t number, int16_t mode)
{
    return make_file_entry_at(name, area, entry, number, mode, nullptr);
}

// Takes lies_at as the file's present place, or null when it is already in the area; the entry
// records the area path either way. The description, ext_desc_offset and remaining flag bits are
// taken from the caller's entry, so they must be set or zeroed beforehand.
int16_t make_file_entry_at(const char* name, const FILEAREA* area, FILEENTRY* entry, int16_t number, int16_t mode,
                           const char* lies_at)
{
    std::string path = upper_case(join_dir(area->upload_path, name));
    std::string where = lies_at != nullptr ? std::string(lies_at) : path;
    set_text_field(entry->path, path.c_str());
    ask_description(name, entry, where.c_str());

    entry->cost = 0;
    entry->flags &= static_cast<uint8_t>(~(FILEENTRY_VALID | FILEENTRY_USE_FILE_DATE));
    // A block of "%d.inf" lies past the area record; anything else (a zeroed
    // entry) means none.
    if (entry->ext_desc_offset < static_cast<int32_t>(FILEAREA_SIZE)) entry->ext_desc_offset = -1;
    set_text_field(entry->uploader, run_state().session.user.alias);
    entry->downloads = 0;
    memset(entry->password, 0, sizeof entry->password);
    entry->upload_date = static_cast<int32_t>(host_now());
    memset(entry->reserved, 0, sizeof entry->reserved);
    entry->reserved2 = 0;
    // Stays negative unless the refresh finds a size, and the cost rules skip a negative size.
    entry->size = -1;
    // The path points at the file's present place just for the refresh, which is given nothing but
    // the entry; the area path is put back right after.
    set_text_field(entry->path, where.c_str());
    refresh_entry_from_disk(entry);
    set_text_field(entry->path, path.c_str());

    if (!hung_up()) {
        if (entry->ext_desc_offset < 0) {
            out_printf("Add extended description?");
            if (get_yes_no(ENTER_IS_NO) == 1) add_upload_ext_desc(entry, number);
        }
        // Tested again because the call may have ended during the extended description.
        if (!hung_up() && sacs_test(area->add_pw_sacs, 0)) {
            out_printf("Password for this file (Enter for none): ");
            char text[PASSWORD_CHARS + 1] = "";
            input_password(text, PASSWORD_CHARS);
            set_text_field(entry->password, text);
        }
    }
    if ((area->flags & FILEAREA_AUTO_VALIDATE) || mode == ENTRY_BY_SYSOP) entry->flags |= FILEENTRY_VALID;
    if (mode == ENTRY_BY_CALLER) apply_cost_rules(entry, *area);

    if (append_file_entry(number, *entry) != 0) {
        out_printf("Error updating file list.\n");
        return -1;
    }
    // Reached only once the entry is in the list, so a failed append is not counted.
    ++run_state().sysstat.uploads_today;
    return 0;
}

void ask_user_cost(uint16_t proposed, const FILEENTRY* entry, uint16_t* cost)
{
    // With nobody to choose, the proposed cost stands.
    if (hung_up()) {
        *cost = proposed;
        return;
    }
    print_input_prompt_fmt(PROMPT_USER_FILE_COST_INFO, "%s~%u~", get_base_name(entry->path),
                           static_cast<unsigned>(proposed));
    // With 29 proposed, keys 2 to 5 give 7, 14, 29 and 58; any other result leaves *cost as it
    // was.
    switch (prompt_choice(PROMPT_USER_FILE_COST_KEYS, 6, "012345", 0, 0)) {
    case '0': *cost = 0; break;
    case '1': *cost = 1; break;
    case '2': *cost = static_cast<uint16_t>(proposed / 4); break;
    case '3': *cost = static_cast<uint16_t>(proposed / 2); break;
    case '4': *cost = proposed; break;
    case '5': *cost = static_cast<uint16_t>(2 * proposed); break;
    default: break;
    }
}

void add_upload_ext_desc(FILEENTRY* entry, int16_t number)
{
    // When the editor returns nonzero, the offset is left alone and the entry goes on without a
    // new block.
    if (message_base().edit_new_message_file(0) != 0) return;
    entry->ext_desc_offset = append_ext_desc_block(number);
}
