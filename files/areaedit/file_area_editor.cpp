/*
 * Edits one file area's settings record on a full-screen form and writes it back over the start of
 * the area's file. The record is loaded or filled with defaults, changed in memory, saved and then
 * passed to the area index. A layout string places the fields and a table gives their storage and
 * kind, both by the same field number. Drawing the form records the value positions that cursor
 * movement and editing depend on, so it must come first.
 */
#include "files/areaedit/file_area_editor.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/areas/area_records.h"
#include "layouts/text_field.h"
#include "platform/fields/fields.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/remote_keys.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "session/paths/session_util.h"
#include "session/prompts/paging.h"
#include "session/providers/message_base.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

// Label ":" field number; -1 is the area number. Line breaks start rows.
constexpr const char LAYOUT[] =
    "Name:1 Area:-1\nUpload Path   :2Access SACS   :3\nView Unv. SACS:4Sponsor SACS  :5\n"
    "Upl. Time Mod.:6Add PW SACS   :7\nDown Unv. SACS:8Default Ext.  :9\nUpload SACS   :10Show offline  :11\n"
    "Free file SACS:12Auto validate :13\nAuto cost comp:14Cost Base     :15\nComp ratio    :16Commission %  :17\n"
    "User Cost     :18CD-ROM        :19\nDis. Archive  :20(nothing)     :21\nGroup 1       :22Group 2       :23\n"
    "Group 3       :24Group 4       :25\n";
constexpr int AREA_NUMBER_ITEM = -1;
constexpr int NOTHING_FIELD = 21;
constexpr int NAME_WIDTH = 30;
constexpr int VALUE_WIDTH = 23;
constexpr int NUMBER_WIDTH = 5;
constexpr int COLOR_LABEL = 4;
constexpr int COLOR_VALUE = 5;
constexpr int AREA_KIND_FILE = 1;

struct PLACE {
    int row = 0;
    int column = 0;  // of the value
};
// Indexed by field number, entry 0 unused. draw_form fills it; place_cursor and edit_field_value
// rely on it.
PLACE places[AREAFORM_FIELDS + 1];

// The kind selects both the print format in show_file_area_field and the editor in
// edit_field_value, so a new kind needs a case in both.
enum FIELDKIND { TEXT, FLOAT, TOGGLE, TOGGLE_INVERTED, INT16, COMMISSION, GROUP, NOTHING };

struct FORMFIELD {
    FIELDKIND kind;
    size_t offset;
    int size;  // text buffer bytes; the toggle's bit
};

// The index is the field number used in LAYOUT, so entry 0 is a filler and neither table can be
// reordered alone. A text size larger than the record's buffer would let an edit run into the next
// member.
const FORMFIELD FIELDS[AREAFORM_FIELDS + 1] = {
    {NOTHING, 0, 0},
    {TEXT, offsetof(FILEAREA, name), 31},
    {TEXT, offsetof(FILEAREA, upload_path), 64},
    {TEXT, offsetof(FILEAREA, access_sacs), 77},
    {TEXT, offsetof(FILEAREA, view_unval_sacs), 52},
    {TEXT, offsetof(FILEAREA, sponsor_sacs), 52},
    {FLOAT, offsetof(FILEAREA, upload_time_mod), 0},
    {TEXT, offsetof(FILEAREA, add_pw_sacs), 52},
    {TEXT, offsetof(FILEAREA, down_unval_sacs), 52},
    {TEXT, offsetof(FILEAREA, default_ext), 4},
    {TEXT, offsetof(FILEAREA, upload_sacs), 52},
    {TOGGLE_INVERTED, offsetof(FILEAREA, flags), FILEAREA_HIDE_OFFLINE},
    {TEXT, offsetof(FILEAREA, free_file_sacs), 52},
    {TOGGLE, offsetof(FILEAREA, flags), FILEAREA_AUTO_VALIDATE},
    {TOGGLE, offsetof(FILEAREA, flags), FILEAREA_AUTO_COST},
    {INT16, offsetof(FILEAREA, cost_base), 0},
    {INT16, offsetof(FILEAREA, comp_ratio), 0},
    {COMMISSION, offsetof(FILEAREA, commission), 0},
    {TOGGLE, offsetof(FILEAREA, flags), FILEAREA_USER_COST},
    {TOGGLE, offsetof(FILEAREA, flags), FILEAREA_CD_ROM},
    {TOGGLE, offsetof(FILEAREA, flags), FILEAREA_NO_ARCHIVE_TEST},
    {NOTHING, 0, 0},
    {GROUP, offsetof(FILEAREA, groups), 0},
    {GROUP, offsetof(FILEAREA, groups) + 1, 0},
    {GROUP, offsetof(FILEAREA, groups) + 2, 0},
    {GROUP, offsetof(FILEAREA, groups) + 3, 0},
};

bool is_hidden(uint32_t hidden, int n) { return (hidden >> n & 1) != 0; }

bool call_ended() { return run_state().session.logged_off != 0; }

void show_field(const FILEAREA* area, int n, uint32_t hidden)
{
    if (is_hidden(hidden, n)) {
        out_printf("%-23.23s", "CAN'T");
        return;
    }
    show_file_area_field(area, n);
}

// Draws the whole form and remembers where each value starts.
void draw_form(const FILEAREA* area, int16_t number, uint32_t hidden)
{
    clear_screen();
    int row = 1;
    int column = 1;
    const char* p = LAYOUT;
    while (*p != '\0') {
        if (*p == '\n') {
            ++row;
            column = 1;
            ++p;
            continue;
        }
        // Each item is a label, a colon and a number. In "Upload Path   :2Access SACS   :3" strtol
        // stops at the "A", which starts the next label, so a label cannot begin with a digit.
        const char* colon = strchr(p, ':');
        if (colon == nullptr) break;
        std::string label(p, static_cast<size_t>(colon - p));
        char* end = nullptr;
        long n = strtol(colon + 1, &end, 10);
        p = end;
        goto_xy(static_cast<unsigned>(column), static_cast<unsigned>(row));
        set_color(COLOR_LABEL);
        out_printf("%s:", label.c_str());
        int value_column = column + static_cast<int>(label.size()) + 1;
        set_color(COLOR_VALUE);
        int width = VALUE_WIDTH;
        if (n == AREA_NUMBER_ITEM) {
            out_printf("%-5u", static_cast<unsigned>(number));
            width = NUMBER_WIDTH;
        } else if (n >= 1 && n <= AREAFORM_FIELDS) {
            places[n].row = row;
            places[n].column = value_column;
            if (n == 1) width = NAME_WIDTH;
            show_field(area, static_cast<int>(n), hidden);
        }
        out_printf(" ");
        // For field 2 the label has 14 characters, so its value starts in column 16 and the next
        // label in 16 + 23 + 1 = 40.
        column = value_column + width + 1;
    }
}

void place_cursor(int n) { goto_xy(static_cast<unsigned>(places[n].column), static_cast<unsigned>(places[n].row)); }

void edit_field_value(FILEAREA* area, int n)
{
    const FORMFIELD& f = FIELDS[n];
    uint8_t* at = reinterpret_cast<uint8_t*>(area) + f.offset;
    place_cursor(n);
    int width = n == 1 ? NAME_WIDTH : VALUE_WIDTH;
    switch (f.kind) {
    case TEXT:
        edit_field(nullptr, -f.size, reinterpret_cast<char*>(at), places[n].column + width);
        at[f.size - 1] = 0;
        break;
    case FLOAT: edit_float(&area->upload_time_mod); break;
    case TOGGLE:
    case TOGGLE_INVERTED:
        // Takes the key that edit_file_area_form pushed back; whichever key it was, the bit flips.
        get_key(0);
        area->flags ^= static_cast<uint8_t>(f.size);
        break;
    case INT16: {
        int16_t v;
        memcpy(&v, at, sizeof v);
        edit_int(&v, 0, 32767);
        memcpy(at, &v, sizeof v);
        break;
    }
    case COMMISSION: {
        // The editor works on one byte, while show_file_area_field reads the stored value as 16
        // bits. A value outside 0 to 200, such as -5, is offered as 0 instead of being cut to a
        // byte.
        uint8_t v = area->commission >= 0 && area->commission <= 200 ? static_cast<uint8_t>(area->commission) : 0;
        edit_int(&v, 0, 200);
        area->commission = v;
        break;
    }
    case GROUP: edit_uint(at, 0, 255); break;
    case NOTHING: get_key(0); break;
    }
}

}  // namespace

void show_file_area_field(const FILEAREA* a, int n)
{
    if (n < 1 || n > AREAFORM_FIELDS) return;
    const FORMFIELD& f = FIELDS[n];
    const uint8_t* at = reinterpret_cast<const uint8_t*>(a) + f.offset;
    switch (f.kind) {
    case TEXT: {
        char text[80];
        get_text_field(text, sizeof text, reinterpret_cast<const char*>(at), static_cast<size_t>(f.size));
        out_printf(n == 1 ? "%-30s" : "%-23.23s", text);
        break;
    }
    case FLOAT: out_printf("%-23.3f", static_cast<double>(a->upload_time_mod)); break;
    case TOGGLE: out_printf("%-23s", (a->flags & f.size) ? "Yes" : "No"); break;
    // The label asks whether to show offline files but the stored bit hides them, so a set bit
    // reads "No".
    case TOGGLE_INVERTED: out_printf("%-23s", (a->flags & f.size) ? "No" : "Yes"); break;
    case INT16:
    case COMMISSION: {
        int16_t v;
        memcpy(&v, at, sizeof v);
        out_printf("%-23d", v);
        break;
    }
    case GROUP: out_printf("%-23u", static_cast<unsigned>(*at)); break;
    case NOTHING: break;
    }
}

// Any run of other characters separates the numbers. "3,7-10,12" sets bits 3, 7, 8 and 9; the 12
// is not reached.
uint32_t parse_hidden_fields(const char* list)
{
    uint32_t hidden = 0;
    if (list == nullptr) return 0;
    const char* p = list;
    while (*p != '\0') {
        if (!isdigit(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        char* end = nullptr;
        long a = strtol(p, &end, 10);
        p = end;
        if (*p == '-' && isdigit(static_cast<unsigned char>(p[1]))) {
            long b = strtol(p + 1, &end, 10);
            // Counts towards b in either direction and stops before it: "10-7" gives 10, 9 and 8.
            // Leaving 1 to 25 also ends the loop, so "20-99" gives 20 to 25 and the shift stays
            // within 32 bits.
            for (long n = a; n != b && n >= 1 && n <= AREAFORM_FIELDS; n += a < b ? 1 : -1) hidden |= 1u << n;
            break;
        }
        if (a >= 1 && a <= AREAFORM_FIELDS) hidden |= 1u << a;
    }
    return hidden;
}

// Follows the two columns of the form: left and right move by 1, up and down by 2. Field 1 has its
// row to itself, so down from 1 goes to 2 and up from 2 goes to 1. A hidden field repeats the same
// step, and the limit on tries ends a walk that meets only hidden ones.
int move_area_field(int field, uint16_t key, uint32_t hidden)
{
    int f = field;
    for (int tries = 0; tries < 2 * AREAFORM_FIELDS; ++tries) {
        int step = 0;
        switch (key) {
        case KEY_LEFT: step = -1; break;
        case KEY_RIGHT: step = 1; break;
        case KEY_DOWN: step = f == 1 ? 1 : 2; break;
        case KEY_UP: step = f == 2 ? -1 : -2; break;
        default: return field;
        }
        // Wraps within 1 to 25. Adding 25 is needed because % keeps a negative sign: up from 1
        // gives -2, then 23, then field 24. Down from 24 gives 25, then 0, then field 1.
        f = ((f - 1 + step) % AREAFORM_FIELDS + AREAFORM_FIELDS) % AREAFORM_FIELDS + 1;
        if (!is_hidden(hidden, f)) return f;
    }
    return field;
}

// Changes the caller's record directly, with no undo: ESC or the end of the call leaves the form
// with the edits made so far, and edit_file_area then saves them.
void edit_file_area_form(FILEAREA* area, int16_t number, const char* hidden_list)
{
    if (get_activity() != ACT_WAITING) {
        set_activity(ACT_FILEAREA_EDIT);
        log_caller("Entered %s editor", "file area");
    }
    uint32_t hidden = parse_hidden_fields(hidden_list);
    uint16_t saved_flags = out_state.flags;
    out_state.flags |= OUTF_CODES_AS_TEXT;
    set_page_length(0, 0);
    draw_form(area, number, hidden);
    int field = 1;
    while (field <= AREAFORM_FIELDS && is_hidden(hidden, field)) ++field;
    if (field <= AREAFORM_FIELDS) {
        for (;;) {
            place_cursor(field);
            uint16_t key = wait_key();
            if (call_ended() || key == KEY_ESC) break;
            if (key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT) {
                field = move_area_field(field, key, hidden);
                continue;
            }
            bool groups_equal = area->groups[0] == area->groups[1] && area->groups[0] == area->groups[2] &&
                                area->groups[0] == area->groups[3];
            // The key that opened the field is pushed back so that the field's editor reads it as
            // its first input.
            unget_key(key);
            edit_field_value(area, field);
            unget_key(0);
            if (call_ended()) break;
            // While all four groups were equal, a change of group 1 carries over to the others: 5
            // 5 5 5 becomes 7 7 7 7, but 5 5 5 6 becomes 7 5 5 6. Equality is taken before the
            // edit, and the whole form is redrawn because other values changed too.
            if (field == 22 && groups_equal && area->groups[1] != area->groups[0]) {
                memset(area->groups, area->groups[0], sizeof area->groups);
                draw_form(area, number, hidden);
                continue;
            }
            place_cursor(field);
            show_field(area, field, hidden);
        }
    }
    out_state.flags = saved_flags;
    reset_paging();
    clear_screen();
}

int32_t edit_file_area(const char* options)
{
    int16_t number = static_cast<int16_t>(run_state().session.file_area);
    const char* a = strstr(options, "/A=");
    if (a != nullptr && a[3] == '?') {
        // The sysop names the area, a new one too.
        out_printf("\nFile area number (0-999): ");
        char typed[8] = "";
        input_line(typed, 3);
        char* end = nullptr;
        long n = strtol(typed, &end, 10);
        if (typed[0] == '\0' || *end != '\0') return -1;
        number = static_cast<int16_t>(n);
    } else if (a != nullptr) {
        number = static_cast<int16_t>(strtol(a + 3, nullptr, 10));
    }
    // Templates of defaults.fil are edited by the area list editor.
    if (number < 0 || number > FILE_AREA_MAX) return -1;
    const char* d = strstr(options, "/D=");
    int16_t templ = d != nullptr ? static_cast<int16_t>(strtol(d + 3, nullptr, 10)) : 0;
    const char* e = strstr(options, "/E=");
    FILEAREA area;
    memset(&area, 0, sizeof area);
    // Defaults are set when the load fails, and with /D= even for an area that exists. Without /D=
    // the template number is 0.
    if (load_file_area(&area, number) != 0 || d != nullptr) set_file_area_defaults(&area, number, templ);
    // The list runs to the end of the options, so /E= has to come last: "/E=3 /A=12" would hide
    // fields 3 and 12.
    edit_file_area_form(&area, number, e != nullptr ? e + 3 : nullptr);
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, number, FAPATH_INF);
    // Opening the existing file comes first so that only its head is overwritten and the extended
    // descriptions behind the record remain.
    FILE* f = shared_open(path, "r-b");
    if (f == nullptr) f = shared_open(path, "wb");
    if (f == nullptr) return -1;
    bool ok = fseek(f, 0, SEEK_SET) == 0 && fwrite(&area, sizeof area, 1, f) == 1;
    // fclose stands first so that the file is closed after a failed write too. Its own failure
    // counts, since buffered bytes may be written only then.
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        log_file_error(path, 5);
        return -1;
    }
    message_base().update_area_index(&area, AREA_KIND_FILE, number);
    return 0;
}

int edit_file_area_command(MENUCMD* command)
{
    edit_file_area(command->data);
    return FEATURE_DONE;
}
