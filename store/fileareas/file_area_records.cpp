/*
 * Loads the record of a file area from its own numbered file, falls back to built-in or template
 * defaults, and builds the names of the files that belong to an area. load_file_area is the
 * centre: it repairs missing terminators and remembers the loaded number as the current area, or
 * fills in defaults and leaves the current area alone. The name lookup goes through it and so
 * shares that side effect.
 */
#include "store/fileareas/file_area_records.h"

#include <cstdio>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_find.h"
#include "store/fileareas/file_areas.h"
#include "store/msgbase/msgbase.h"
#include "store/paths/paths.h"

namespace {

constexpr int16_t AREADEF_KIND_FILE = 1;

// Follows each successful load_file_area, besides direct calls of the setter; -1 means no area
// yet.
int16_t current_area = -1;

bool valid_area(int16_t number) { return number >= 0 && number <= FILE_AREA_MAX; }

// A record read from a file may lack terminators; every text field gets
// its last byte cleared so it can be used as a string.
void force_terminators(FILEAREA* a)
{
    force_text_terminator(a->name);
    force_text_terminator(a->access_sacs);
    force_text_terminator(a->upload_path);
    force_text_terminator(a->upload_sacs);
    force_text_terminator(a->down_unval_sacs);
    force_text_terminator(a->sponsor_sacs);
    force_text_terminator(a->view_unval_sacs);
    force_text_terminator(a->free_file_sacs);
    force_text_terminator(a->add_pw_sacs);
    force_text_terminator(a->default_ext);
}

void fill_defaults(FILEAREA* a)
{
    memset(a, 0, sizeof *a);
    a->upload_time_mod = 1.0f;
    set_text_field(a->upload_path, "C:\\");
    set_text_field(a->down_unval_sacs, "ss");
    set_text_field(a->sponsor_sacs, "ss");
    set_text_field(a->view_unval_sacs, "ss");
    set_text_field(a->free_file_sacs, "ss");
    set_text_field(a->add_pw_sacs, "ss");
    a->cost_base = 10;
    a->comp_ratio = 3;
}

}  // namespace

int16_t current_file_area() { return current_area; }
void set_current_file_area(int16_t number) { current_area = number; }

void make_file_area_path(char* out, int16_t area, int16_t kind)
{
    char name[16];
    switch (kind) {
    case FAPATH_INF: snprintf(name, sizeof name, "%d.inf", area); break;
    case FAPATH_LST: snprintf(name, sizeof name, "%d.lst", area); break;
    case FAPATH_ALL_INF: snprintf(name, sizeof name, "*.inf"); break;
    case FAPATH_ALL_LST: snprintf(name, sizeof name, "*.lst"); break;
    // An unknown kind leaves out untouched, so the caller must not rely on its contents.
    default: return;
    }
    // A configured directory too long for a DOS path gives an empty path,
    // which no open finds.
    if (make_path(out, AREA_PATH_MAX, name, DIR_FILEBASE) != 0) out[0] = '\0';
}

void set_file_area_defaults(FILEAREA* area, int16_t number, int16_t templ)
{
    char old_name[sizeof area->name];
    // Saved before fill_defaults clears the record; with a template the area keeps the name it
    // already had.
    get_text_field(old_name, sizeof old_name, area->name);
    fill_defaults(area);
    bool with_template = templ >= 1 && templ <= FILE_AREA_MAX;
    if (with_template) {
        // A failed read may have left part of a record behind, so the defaults are filled in
        // again.
        if (read_area_default(templ, AREADEF_KIND_FILE, area) != 0) fill_defaults(area);
        force_terminators(area);
    }
    char name[sizeof area->name];
    // Negative numbers stand for default records: -3 is named "File Default #3".
    if (number < 0) {
        snprintf(name, sizeof name, "File Default #%d", -number);
    } else if (with_template && old_name[0] != '\0') {
        snprintf(name, sizeof name, "%s", old_name);
    } else {
        snprintf(name, sizeof name, "File Area #%d", number);
    }
    set_text_field(area->name, name);
}

// Returns 0 for a record read from disk. With -1 the record holds defaults named after the number,
// except that a number out of range leaves it as it was.
int16_t load_file_area(FILEAREA* area, int16_t number)
{
    if (!valid_area(number)) return -1;
    char path[AREA_PATH_MAX];
    make_file_area_path(path, number, FAPATH_INF);
    FILE* f = path[0] != '\0' ? shared_open(path, "rb") : nullptr;
    if (f != nullptr) {
        // Read into a local record first, so a file that is too short does not overwrite part of
        // the caller's.
        FILEAREA read_in;
        size_t got = fread(&read_in, 1, sizeof read_in, f);
        fclose(f);
        if (got == sizeof read_in) {
            *area = read_in;
            force_terminators(area);
            current_area = number;
            return 0;
        }
    }
    set_file_area_defaults(area, number, 0);
    return -1;
}

void get_file_area_name(char* out, int16_t area)
{
    out[0] = '\0';
    if (!valid_area(area)) return;
    FILEAREA a;
    // The result is not needed: without a file the defaults supply a name such as "File Area #7".
    // A successful load also makes this the current area.
    load_file_area(&a, area);
    get_text_field(out, sizeof a.name, a.name);
}

time_t get_entry_date(FILEENTRY* entry)
{
    if ((entry->flags & FILEENTRY_USE_FILE_DATE) == 0) return entry->upload_date;
    char path[sizeof entry->path];
    get_text_field(path, sizeof path, entry->path);
    DOSFIND found;
    // The found date is also stored in the caller's entry. When the file is missing, the date
    // already there is returned.
    if (find_first(path, 0, &found) == 0) {
        entry->file_date = static_cast<int32_t>(get_ffblk_time(&found));
        find_close(&found);
    }
    return entry->file_date;
}

void get_xfer_menu_name(int16_t area, char* out)
{
    char name[16];
    snprintf(name, sizeof name, "tarea%d", area);
    // An area's own menu, such as "tarea5" for area 5, wins if a display file of that name exists;
    // otherwise the common "filexfer" is named without checking for it.
    if (make_path(out, AREA_PATH_MAX, name, DIR_SCREENS) == 0 && probe_display_file(out) != 0) return;
    if (make_path(out, AREA_PATH_MAX, "filexfer", DIR_SCREENS) != 0) out[0] = '\0';
}
