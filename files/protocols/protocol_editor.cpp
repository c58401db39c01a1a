// The sysop's editors of prtcls.dat: the list of records (add, delete,
// open one) and the form of one record.
#include "files/protocols/protocols.h"

#include "files/protocols/protocol_access.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "files/listedit/record_list.h"
#include "layouts/text_field.h"
#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/fields/fields.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/remote_keys.h"
#include "platform/terminal/terminal.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

constexpr int BAR_WIDTH = 70;
// Must equal the number of rows in FIELDS: with fewer rows the rest would be zeroed and have null
// labels.
constexpr int FIELD_COUNT = 24;
constexpr int LEFT_COLUMN = 20;
constexpr int RIGHT_COLUMN = 60;

bool call_ended() { return run_session().logged_off != 0; }

// The fields of the form, in cursor order.
enum FIELDKIND { TEXT, LOG_NAME, KEY, TYPE, EFFICIENCY, NUMBER };
struct FORMFIELD {
    const char* label;
    FIELDKIND kind;
    size_t offset;  // in PROTOCOL
    int size;       // text: the field's bytes
};

#define AT(member) offsetof(PROTOCOL, member)
// Each label is also the printf format for its value, so its conversion must suit the kind: %s for
// text, %c for the key, %.3f for the efficiency, %d for numbers. TYPE has none, because
// print_protocol_type writes its value. The order of rows sets both screen position and cursor
// movement; the first six share three lines.
const FORMFIELD FIELDS[FIELD_COUNT] = {
    {"Name              :%-20s ", TEXT, AT(name), 21},
    {"Key               :%c\n", KEY, AT(key), 0},
    {"SACS              :%-20.20s ", TEXT, AT(sacs), 81},
    {"Type              :", TYPE, AT(type), 0},
    {"Upload command    :%-20.20s ", TEXT, AT(upload_cmd), 128},
    {"Download command  :%-20.20s\n", TEXT, AT(download_cmd), 128},
    {"Efficency modifier:%.3f\n", EFFICIENCY, AT(efficiency), 0},
    {"Log file          :%.60s\n", LOG_NAME, AT(log_file), 81},
    {"Log length        :%d\n", NUMBER, AT(log_lines), 0},
    {"Filename line     :%d\n", NUMBER, AT(name_line), 0},
    {"Filename Field    :%d\n", NUMBER, AT(name_field), 0},
    {"Download OK codes :%.60s\n", TEXT, AT(dl_ok_codes), 41},
    {"Upload OK codes   :%.60s\n", TEXT, AT(ul_ok_codes), 41},
    {"OK line           :%d\n", NUMBER, AT(ok_line), 0},
    {"Ok field          :%d\n", NUMBER, AT(ok_field), 0},
    {"DL error codes    :%.60s\n", TEXT, AT(dl_error_codes), 41},
    {"UL error codes    :%.60s\n", TEXT, AT(ul_error_codes), 41},
    {"Error line        :%d\n", NUMBER, AT(error_line), 0},
    {"Error field       :%d\n", NUMBER, AT(error_field), 0},
    {"Carrier Lost codes:%.60s\n", TEXT, AT(carrier_codes), 81},
    {"Carrier Lost line :%d\n", NUMBER, AT(carrier_line), 0},
    {"Carrier Lost field:%d\n", NUMBER, AT(carrier_field), 0},
    {"CPS line          :%d\n", NUMBER, AT(cps_line), 0},
    {"CPS field         :%d\n", NUMBER, AT(cps_field), 0},
};
#undef AT

int field_column(int i) { return i < 6 && (i % 2) ? RIGHT_COLUMN : LEFT_COLUMN; }
// Fields 0 to 5 stand two to a row, in rows 1 to 3; the others have a row each, so 6 is in row 4
// and 23 in row 21.
int field_row(int i) { return i < 6 ? i / 2 + 1 : i - 2; }
int field_width(int i) { return i < 6 ? 20 : 60; }

void print_field(PROTOCOL* p, int i)
{
    const FORMFIELD& f = FIELDS[i];
    uint8_t* at = reinterpret_cast<uint8_t*>(p) + f.offset;
    // Labels are 19 characters wide including the colon, so starting 19 columns to the left puts
    // the value at field_column: the label starts at 1 for column 20 and at 41 for column 60.
    goto_xy(static_cast<unsigned>(field_column(i) - 19), static_cast<unsigned>(field_row(i)));
    switch (f.kind) {
    case TEXT:
    case LOG_NAME: print_label(f.label, reinterpret_cast<const char*>(at)); break;
    // A record without a key shows a space, since a zero byte would otherwise go to the screen.
    case KEY: print_label(f.label, p->key ? p->key : ' '); break;
    case TYPE:
        print_label("%s", f.label);
        print_protocol_type(p->type);
        break;
    case EFFICIENCY: print_label(f.label, static_cast<double>(p->efficiency)); break;
    case NUMBER: {
        int16_t v;
        // Copied bytewise because at is only a byte pointer into the record, which need not be
        // aligned for an int16_t.
        memcpy(&v, at, sizeof v);
        print_label(f.label, v);
        break;
    }
    }
}

void print_form(PROTOCOL* p)
{
    clear_screen();
    for (int i = 0; i < FIELD_COUNT; ++i) print_field(p, i);
}

void place_cursor(int i)
{
    goto_xy(static_cast<unsigned>(field_column(i)), static_cast<unsigned>(field_row(i)));
    toggle_field_highlight(field_width(i));
}

void edit_one_field(PROTOCOL* p, int i)
{
    const FORMFIELD& f = FIELDS[i];
    uint8_t* at = reinterpret_cast<uint8_t*>(p) + f.offset;
    goto_xy(static_cast<unsigned>(field_column(i)), static_cast<unsigned>(field_row(i)));
    switch (f.kind) {
    case TEXT: edit_field(nullptr, -f.size, reinterpret_cast<char*>(at), field_column(i) + field_width(i)); break;
    case LOG_NAME: edit_string(nullptr, -f.size, reinterpret_cast<char*>(at)); break;
    case KEY: {
        // Stored in upper case because select_protocol compares it with the upper-cased key the
        // caller presses.
        char c = static_cast<char>(std::toupper(get_char()));
        // If the call ended during the wait, the old key is kept.
        if (!call_ended()) p->key = c;
        break;
    }
    case TYPE:
        // The key pressed is read and dropped; whichever it is, the type moves on by one and wraps
        // from 3 to 0, staying within the four words print_protocol_type knows.
        get_key(0);
        p->type = static_cast<uint8_t>((p->type + 1) % 4);
        break;
    case EFFICIENCY: edit_float(&p->efficiency); break;
    // The upper limit is the largest int16_t, the type print_field reads the value back as.
    case NUMBER: edit_int(at, 0, 32767); break;
    }
}

int next_field(int i, uint16_t key)
{
    switch (key) {
    // Up moves by two inside the paired rows and by one below them: 7 goes to 6, 6 to 4, 3 to 1,
    // and both 0 and 1 wrap to the last field.
    case KEY_UP: return i >= 7 ? i - 1 : i >= 2 ? i - 2 : FIELD_COUNT - 1;
    // Down mirrors this: 3 goes to 5, 4 and 5 both go to 6, and 23 wraps to 0.
    case KEY_DOWN: return i <= 4 ? i + 2 : (i + 1) % FIELD_COUNT;
    // Adding FIELD_COUNT - 1 instead of subtracting 1 keeps the remainder from going negative: 0
    // gives 23.
    case KEY_LEFT: return (i + FIELD_COUNT - 1) % FIELD_COUNT;
    case KEY_RIGHT: return (i + 1) % FIELD_COUNT;
    // Tells the form that the key does not move the cursor.
    default: return -1;
    }
}

}  // namespace

int16_t edit_protocol_record(PROTOCOL* p)
{
    // The form code handles records as void*, so these lambdas cast back to PROTOCOL; p must
    // really point to one. Edits go straight into *p, even if saving is then declined.
    RECORDFORM form{
        .print_form = [](void* r) { print_form(static_cast<PROTOCOL*>(r)); },
        .print_field = [](void* r, int i) { print_field(static_cast<PROTOCOL*>(r), i); },
        .place_cursor = place_cursor,
        .next_field = next_field,
        .edit_field =
            [](void* r, int i) {
                edit_one_field(static_cast<PROTOCOL*>(r), i);
                force_text_terminator(static_cast<PROTOCOL*>(r)->name);
            },
    };
    if (!run_record_form(p, form)) return 0;
    // mark_bidir_results learns what was transferred from the log alone, so a bidirectional
    // protocol without a log file becomes a batch one before the save question.
    if (p->log_file[0] == '\0' && p->type == PROTO_BIDIR) p->type = PROTO_BATCH;
    return ask_save() == 1 ? 1 : 0;
}

void edit_protocols()
{
    // The shared list editor knows nothing of PROTOCOL and works through this size and these
    // callbacks. prepare is the same step read_protocol_record applies, and it terminates the name
    // that print_line prints with %s. edit returns 1 to save the record and 0 to leave it.
    RECORDLIST list{
        .file_name = "prtcls.dat",
        .record_size = sizeof(PROTOCOL),
        .bar_width = BAR_WIDTH,
        .activity = ACT_PROTOCOL_EDIT,
        .make_default = [](void* r) { default_protocol(static_cast<PROTOCOL*>(r)); },
        .prepare = [](void* r) { prepare_protocol_record(static_cast<PROTOCOL*>(r)); },
        .print_line = [](const void* r) { out_printf("%s", static_cast<const PROTOCOL*>(r)->name); },
        .edit = [](void* r) { return edit_protocol_record(static_cast<PROTOCOL*>(r)); },
    };
    edit_record_list(list);
}
