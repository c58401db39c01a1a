// The sysop's editors of archive.dat (menu command 450): the list of
// definitions, "*" marking the preferred ones, and the form of one.
#include <cstddef>
#include <cstring>

#include "files/archive/archive_commands.h"
#include "files/archive/archives.h"
#include "files/listedit/record_list.h"
#include "platform/context/run_records.h"
#include "platform/fields/fields.h"
#include "platform/fileio/activity.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/remote_keys.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr int LIST_BAR_WIDTH = 51;
// print_field writes an 18-character label and a colon, which fill columns 1 to 19, so the value
// starts at column 20. A change to the label width in those formats must be matched here.
constexpr int VALUE_COLUMN = 20;
constexpr int VALUE_WIDTH = 60;

// The kind selects the branch in both print_field and edit_one_field, so a new kind needs a case
// in each.
enum FIELDKIND { TEXT, NUMBER, OFFSET, FLAG };
struct FORMFIELD {
    const char* label;
    FIELDKIND kind;
    size_t offset;  // in ARCHIVEREC
    int size;       // text: the field's bytes; flag: its bit
};

#define AT(member) offsetof(ARCHIVEREC, member)
// The index of a row here is also its screen position: entry i is drawn and edited on line i + 1.
// The NUMBER and OFFSET branches name their record member directly and ignore the offset given
// here, so a second row of either kind would need new code.
const FORMFIELD FIELDS[] = {
    {"Name", TEXT, AT(name), 51},
    {"Extension", TEXT, AT(extension), 4},
    {"Unpack", TEXT, AT(unpack_cmd), 51},
    {"Pack", TEXT, AT(pack_cmd), 51},
    {"View", TEXT, AT(view_cmd), 51},
    {"Add Comment", TEXT, AT(comment_cmd), 51},
    {"Comment", TEXT, AT(comment), 51},
    {"Validity", TEXT, AT(test_cmd), 51},
    {"Success", NUMBER, AT(success_code), 0},
    {"Include", TEXT, AT(include_file), 51},
    {"Packs Subdirs", FLAG, AT(flags), ARCHIVER_PACKS_SUBDIRS},
    {"Preferred", FLAG, AT(flags), ARCHIVER_PREFERRED},
    {"SFX signature", TEXT, AT(sfx_signature), 51},
    {"SFX offset", OFFSET, AT(sfx_offset), 0},
    {"Offs from end exe", FLAG, AT(flags), ARCHIVER_OFFSET_FROM_END},
};
#undef AT
constexpr int FIELD_COUNT = sizeof FIELDS / sizeof FIELDS[0];

// Values are redrawn over the old ones, so each format pads to a fixed width; "No " carries a
// blank to wipe out the last letter of "Yes".
void print_field(ARCHIVEREC* r, int i)
{
    const FORMFIELD& f = FIELDS[i];
    uint8_t* at = reinterpret_cast<uint8_t*>(r) + f.offset;
    goto_xy(1, static_cast<unsigned>(i + 1));
    switch (f.kind) {
    case TEXT: print_label("%-18s:%-60s", f.label, reinterpret_cast<const char*>(at)); break;
    case NUMBER: print_label("%-18s:%-6d", f.label, r->success_code); break;
    case OFFSET: print_label("%-18s:%-10ld", f.label, static_cast<long>(r->sfx_offset)); break;
    case FLAG: print_label("%-18s:%s", f.label, (*at & f.size) ? "Yes" : "No "); break;
    }
}

void print_form(ARCHIVEREC* r)
{
    clear_screen();
    for (int i = 0; i < FIELD_COUNT; ++i) print_field(r, i);
}

void place_cursor(int i)
{
    goto_xy(VALUE_COLUMN, static_cast<unsigned>(i + 1));
    toggle_field_highlight(VALUE_WIDTH);
}

void edit_one_field(ARCHIVEREC* r, int i)
{
    const FORMFIELD& f = FIELDS[i];
    uint8_t* at = reinterpret_cast<uint8_t*>(r) + f.offset;
    goto_xy(VALUE_COLUMN, static_cast<unsigned>(i + 1));
    switch (f.kind) {
    case TEXT: edit_string(nullptr, -f.size, reinterpret_cast<char*>(at)); break;
    case NUMBER: edit_int(&r->success_code, -1, 255); break;
    case OFFSET: {
        // The editor works on an unsigned copy. Its upper limit is the largest int32_t, so a value
        // within the limits converts back without turning negative.
        uint32_t v = static_cast<uint32_t>(r->sfx_offset);
        edit_ulong(&v, 0, 2147483647u);
        r->sfx_offset = static_cast<int32_t>(v);
        break;
    }
    case FLAG:
        // The key pressed is discarded; whichever it is, the flag flips. The XOR changes just the
        // bit in f.size and works on a single byte, so a mask must fit in 8 bits.
        get_key(0);
        *at = static_cast<uint8_t>(*at ^ f.size);
        break;
    }
}

}  // namespace

int16_t edit_archiver_record(ARCHIVEREC* r)
{
    RECORDFORM form{
        .print_form = [](void* rec) { print_form(static_cast<ARCHIVEREC*>(rec)); },
        .print_field = [](void* rec, int i) { print_field(static_cast<ARCHIVEREC*>(rec), i); },
        .place_cursor = place_cursor,
        .next_field =
            [](int i, uint16_t key) {
                // Adding FIELD_COUNT first keeps the remainder from going negative: with 15
                // fields, up from 0 gives 14 % 15 = 14, and down from 14 gives 0.
                if (key == KEY_UP) return (i + FIELD_COUNT - 1) % FIELD_COUNT;
                if (key == KEY_DOWN) return (i + 1) % FIELD_COUNT;
                return -1;
            },
        .edit_field =
            [](void* rec, int i) {
                edit_one_field(static_cast<ARCHIVEREC*>(rec), i);
                // Terminates the text fields again after each edit, because print_field hands them
                // to "%s".
                prepare_archiver_record(static_cast<ARCHIVEREC*>(rec));
            },
    };
    // The result is 1 only when the form returns true and the save question is answered with 1.
    // Nothing here restores the record on 0.
    if (!run_record_form(r, form)) return 0;
    return ask_save() == 1 ? 1 : 0;
}

void edit_archivers()
{
    // The callbacks get untyped pointers and cast them to ARCHIVEREC, so record_size and the casts
    // must keep naming the same type.
    RECORDLIST list{
        .file_name = "archive.dat",
        .record_size = sizeof(ARCHIVEREC),
        .bar_width = LIST_BAR_WIDTH,
        .activity = ACT_ARCHIVE_EDIT,
        .make_default = [](void* r) { init_archiver_record(static_cast<ARCHIVEREC*>(r)); },
        .prepare = [](void* r) { prepare_archiver_record(static_cast<ARCHIVEREC*>(r)); },
        .print_line =
            [](const void* r) {
                const ARCHIVEREC* a = static_cast<const ARCHIVEREC*>(r);
                out_printf("%c%s", (a->flags & ARCHIVER_PREFERRED) ? '*' : ' ', a->name);
            },
        .edit = [](void* r) { return edit_archiver_record(static_cast<ARCHIVEREC*>(r)); },
    };
    edit_record_list(list);
}

int archiver_editor_command(MENUCMD*)
{
    edit_archivers();
    return FEATURE_DONE;
}
