/*
 * Shows the events of an events file as a scrolling list and edits one event at a time in a form
 * of twelve rows. The list loop reads a record into a local copy, hands it to the form and writes
 * it back only when the form returns nonzero, so an abandoned edit leaves the file as it was. In
 * the form, each key either moves between rows or goes to the row's own editor, which changes the
 * copy and shows the row again. Waits for a key are followed by a check for the end of the call,
 * which leaves the loops without saving the form.
 */
#include "session/events/event_editor.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "layouts/text_field.h"
#include "platform/fields/fields.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_stream.h"
#include "platform/input/bios_keys.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/remote_keys.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/editors/editor_entry.h"
#include "session/events/events_file.h"
#include "session/events/scheduler.h"
#include "session/paths/session_util.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int LIST_ROWS = 20;
constexpr int LIST_WIDTH = 70;
constexpr int FORM_ROWS = 12;
constexpr int FORM_WIDTH = 71;
// The row labels are nine characters wide, colon included, so values start at column 10. The day
// columns of the weekly row are counted from here too.
constexpr int VALUE_COLUMN = 10;
constexpr uint16_t KEY_DELETE_CHAR = 127;
constexpr int16_t CALLER_ACTIVITY_ABOVE = 4;

// Indexed by the record's when value, so the order must follow the EVENT_ numbering; TYPE_NAMES
// follows the type values in the same way.
const char* const WHEN_NAMES[EVENT_WHEN_COUNT] = {
    "Weekly", "Monthly", "Yearly", "At logoff", "Echo/net posted", "Int. Echo/net posted", "Every 'x' days"};
const char* const TYPE_NAMES[EVENT_TYPE_COUNT] = {"Velnor  \n", "External\n", "Shelled \n", "Menu    \n", "Logon   \n"};
// Indexed by the record's on value when the event runs at logoff.
const char* const LOGOFF_NAMES[] = {"Always", "Posted", "Uploaded", "Downloaded", "Voted"};
// Three letters per day without separators: day d starts at offset 3 * d, so day 2 is at offset 6,
// "Tue".
constexpr char DAY_NAMES[] = "SunMonTueWedThuFriSat";
// The day names while the weekly row is edited: the key letter of each day
// is its capital.
const char* const DAY_KEYS_SHOWN[] = {"Sun", "Mon", "Tue", "Wed", "tHu", "Fri", "sAt"};
// A letter's position is its day number and its bit in the weekday mask: W is at 3, so it stands
// for bit 3.
constexpr char DAY_KEYS[] = "SMTWHFA";

bool call_over() { return run_state().session.logged_off != 0; }

bool take_redraw()
{
    // Reports a redraw request and clears it in the same step, so one request is answered once;
    // the other option bits stay as they are.
    RUNSTATE& rs = run_state();
    if (!(rs.runopts.flags & OPTF_REDRAW_INPUT)) return false;
    rs.runopts.flags &= uint16_t(~OPTF_REDRAW_INPUT);
    return true;
}

// ---- the form -----------------------------------------------------------------

void show_on(const EVENTREC& e)
{
    // The meaning of on depends on when: a mask of weekdays, a day of the month, month * 100 +
    // day, a logoff condition or a plain number.
    switch (e.when) {
    case EVENT_WEEKLY: {
        bool first = true;
        for (int d = 0; d < 7; d++) {
            if (!(e.on & (1u << d))) continue;
            out_printf("%s%.3s", first ? "" : ",", DAY_NAMES + 3 * d);
            first = false;
        }
        out_printf("\n");
        break;
    }
    case EVENT_MONTHLY: out_printf("%u\n", unsigned(e.on)); break;
    // 1225 is shown as 12/25.
    case EVENT_YEARLY: out_printf("%02u/%02u\n", unsigned(e.on / 100), unsigned(e.on % 100)); break;
    // A value past the table is shown as the first name instead of reading beyond its end.
    case EVENT_AT_LOGOFF: out_printf("%s", LOGOFF_NAMES[e.on < 5 ? e.on : 0]); break;
    default: out_printf("%d\n", int(e.on)); break;
    }
}

void show_row(const EVENTREC& e, int row)
{
    // Form rows and screen rows are the same numbers, so one row can be shown again without
    // redrawing the rest.
    goto_xy(1, unsigned(row));
    clear_eol();
    switch (row) {
    case 1: print_label("Name    :%-70s", e.name); break;
    case 2: print_label("Run file:%-70.70s", e.run); break;
    case 3: print_label("Node    :%-5d", int(e.node)); break;
    case 4:
        // A when or type value outside its table, as a damaged record could hold, is shown as "?"
        // and not used as an index.
        print_label("When    :%s", e.when == EVENT_ECHO_POSTED ? "Echo/Net Posted"
                                   : e.when < EVENT_WHEN_COUNT ? WHEN_NAMES[e.when]
                                                               : "?");
        break;
    case 5:
        print_label("On      :");
        show_on(e);
        break;
    case 6: print_label("Time    :%02u:%02u", unsigned(e.hour), unsigned(e.minute)); break;
    case 7: print_label("Type    :%s", e.type < EVENT_TYPE_COUNT ? TYPE_NAMES[e.type] : "?"); break;
    case 8: print_label("Forced  :%s", (e.flags & EVENTF_FORCED) ? "Yes" : "No "); break;
    case 9: print_label("Active  :%s", (e.flags & EVENTF_ACTIVE) ? "Yes" : "No "); break;
    case 10: {
        // ctime_r writes 26 bytes including its newline and terminator, which fits here; "Never"
        // carries a newline so that both texts end alike.
        char when[32] = "Never\n";
        time_t t = time_t(e.last_run);
        if (e.last_run) ctime_r(&t, when);
        print_label("Last run:%s", when);
        break;
    }
    case 11: print_label("Offhook :%s", (e.flags & EVENTF_OFFHOOK) ? "Yes" : "No "); break;
    case 12: print_label("Down    :%s", (e.flags & EVENTF_DOWN) ? "Yes" : "No "); break;
    default: break;
    }
}

// The keys of the list and of the form, on the bottom line as the other
// editors show theirs.
constexpr int HELP_ROW = 24;
constexpr char LIST_KEYS[] = "ESC,Up/Down,Enter edit,C create,D duplicate,Del delete";
constexpr char FORM_KEYS[] = "ESC,Up/Down,Enter";

void show_key_help(const char* keys)
{
    goto_xy(1, HELP_ROW);
    clear_eol();
    print_label("%s", keys);
}

void draw_form(const EVENTREC& e)
{
    clear_screen();
    for (int row = 1; row <= FORM_ROWS; row++) show_row(e, row);
    show_key_help(FORM_KEYS);
}

void edit_text(char* field, size_t width, size_t chars)
{
    char buffer[EVENT_RUN_MAX + 2];
    get_text_field(buffer, sizeof buffer, field, width);
    // Cuts the text to the length the field accepts before it is edited.
    buffer[chars] = '\0';
    edit_string(nullptr, -int(chars + 1), buffer);
    set_text_field(field, width, buffer);
}

void edit_weekdays(EVENTREC& e)
{
    // Editing starts from all seven days, whatever was chosen before, and the keys then take days
    // away or put them back. The row drawn below shows all names for the same reason.
    e.on = EVENT_WEEKDAYS;
    goto_xy(VALUE_COLUMN, 5);
    clear_eol();
    for (int d = 0; d < 7; d++) out_printf("%s%s", DAY_KEYS_SHOWN[d], d < 6 ? "," : "");
    out_printf("  %s", DAY_KEYS);
    for (;;) {
        uint16_t key = wait_key();
        if (call_over() || key == '\r' || key == KEY_ESC) return;
        const char* at = key < 256 ? std::strchr(DAY_KEYS, int(key)) : nullptr;
        // strchr also finds the terminating zero, so a key of 0 would pass as an eighth day
        // without this test.
        if (!at || key == 0) continue;
        int d = int(at - DAY_KEYS);
        e.on ^= 1u << d;
        // Each name and its comma take four columns: Wednesday, d = 3, is at column 10 + 12 = 22.
        // A day switched off is blanked in place, so the others don't move.
        goto_xy(unsigned(VALUE_COLUMN + 4 * d), 5);
        out_printf("%s", (e.on & (1u << d)) ? DAY_KEYS_SHOWN[d] : "   ");
    }
}

void edit_word(uint32_t* value, int min, int max)
{
    // edit_int works on 16 bits, so the value passes through a copy. One above max starts at 0,
    // which also keeps the narrowing from turning a large number into a wrong small one.
    uint16_t v = uint16_t(*value > uint32_t(max) ? 0 : *value);
    edit_int(&v, min, max);
    *value = v;
}

void edit_on(EVENTREC& e)
{
    switch (e.when) {
    case EVENT_WEEKLY: edit_weekdays(e); break;
    case EVENT_MONTHLY: edit_word(&e.on, 1, 31); break;
    case EVENT_YEARLY: {
        uint16_t month = 0;
        uint16_t day = 0;
        // An entry that was broken off leaves the old date in place.
        if (input_event_date(&month, &day)) e.on = uint32_t(month) * 100 + day;
        break;
    }
    // Steps to the next condition on each key and returns to EVENT_ON_ALWAYS after EVENT_ON_VOTED.
    case EVENT_AT_LOGOFF: e.on = e.on >= EVENT_ON_VOTED ? EVENT_ON_ALWAYS : e.on + 1; break;
    case EVENT_EVERY_X_DAYS: edit_word(&e.on, 1, 366); break;
    default: edit_word(&e.on, 0, 256); break;
    }
}

bool takes_input(const EVENTREC& e, int row)
{
    // These rows read further keys of their own. Row 5 does so except at logoff, where a single
    // key steps the value.
    return row == 1 || row == 2 || row == 3 || row == 6 || (row == 5 && e.when != EVENT_AT_LOGOFF);
}

void edit_row(EVENTREC& e, int row)
{
    switch (row) {
    case 1: edit_text(e.name, sizeof e.name, EVENT_NAME_MAX); break;
    case 2: edit_text(e.run, sizeof e.run, EVENT_RUN_MAX); break;
    case 3: edit_int(&e.node, 0, 256); break;
    case 4:
        e.when = uint8_t(e.when + 1 >= EVENT_WHEN_COUNT ? 0 : e.when + 1);
        // A value chosen for the old kind means something else under the new one: monthly day 5
        // would be the mask for Sunday and Tuesday. It is therefore cleared, and row 5 is shown
        // again along with row 4.
        e.on = 0;
        show_row(e, 5);
        break;
    case 5: edit_on(e); break;
    case 6: input_event_time(&e.hour, &e.minute); break;
    case 7: e.type = uint8_t(e.type + 1 >= EVENT_TYPE_COUNT ? 0 : e.type + 1); break;
    // Any key other than the moving keys and ESC clears the time. An every-x-days event with a
    // valid time and interval then counts from the start of 1970, so next_event_time gives the
    // present moment.
    case 10: e.last_run = 0; break;
    default: {
        // Indexed by row, and reached only for rows 8, 9, 11 and 12, since the others have cases
        // above. A new yes/no row needs its flag at its own row number.
        static constexpr uint8_t BITS[FORM_ROWS + 1] = {
            0, 0, 0, 0, 0, 0, 0, 0, EVENTF_FORCED, EVENTF_ACTIVE, 0, EVENTF_OFFHOOK, EVENTF_DOWN};
        e.flags ^= BITS[row];
        break;
    }
    }
    show_row(e, row);
}

// Masked digits: allowed(n, digits so far) says which digit may come n-th;
// a separator is shown after the second.
bool input_masked(char separator, bool (*allowed)(int n, const char* digits, char c), char digits[5])
{
    int n = 0;
    for (;;) {
        uint16_t key = wait_key();
        if (call_over() || take_redraw()) return false;
        // Enter is taken only after four digits, so a caller that gets true can convert all of
        // them.
        if (key == '\r' && n == 4) return true;
        if ((key == '\b' || key == KEY_DELETE_CHAR) && n > 0) {
            n--;
            // Going back from two digits to one must also rub out the separator, which was printed
            // after the second digit.
            out_printf(n == 1 ? "\b \b\b \b" : "\b \b");
            continue;
        }
        // The range test comes before isdigit, which is defined only for unsigned char values and
        // EOF; extended keys lie above 255.
        if (n >= 4 || key > 255 || !std::isdigit(int(key)) || !allowed(n, digits, char(key))) continue;
        digits[n++] = char(key);
        digits[n] = '\0';
        out_printf("%c", char(key));
        if (n == 2) out_printf("%c", separator);
    }
}

bool time_digit(int n, const char* d, char c)
{
    switch (n) {
    case 0: return c <= '2';
    // After a first digit of 2 only 0 to 3 may follow, which limits the hour to 23. The digit
    // before can't change later without first erasing this one.
    case 1: return d[0] != '2' || c <= '3';
    case 2: return c <= '5';
    default: return true;
    }
}

bool date_digit(int n, const char* d, char c)
{
    switch (n) {
    case 0: return c <= '1';
    case 1: return d[0] != '1' || c <= '2';
    case 2: return c <= '3';
    // After a 3 only 0 or 1 may follow, so days stop at 31; the length of the particular month is
    // left to input_event_date.
    default: return d[2] != '3' || c <= '1';
    }
}

// ---- the list -----------------------------------------------------------------

void draw_list(EVENTSFILE& file, int first)
{
    clear_screen();
    set_color(COLOR_EDITOR_DATA);
    for (int i = first; i < file.count && i < first + LIST_ROWS; i++) {
        EVENTREC e{};
        // Stops at the first record that can't be read; the events after it are not listed.
        if (!read_event(file, i, e)) break;
        out_printf("%s\n", e.name);
    }
    show_key_help(LIST_KEYS);
}

bool open_or_create(EVENTSFILE& file)
{
    if (open_events_file(file, "r+b")) return true;
    char path[DOS_PATH_SIZE];
    make_events_path(path, sizeof path);
    file.stream = shared_open(path, "w+b");
    if (!file.stream) {
        log_file_error(path, errno);
        return false;
    }
    // A newly created file starts with one default event, so the list has a row to work on.
    EVENTREC e{};
    init_event(e);
    if (!write_event_count(file, 1) || !write_event(file, 0, e)) {
        log_file_error(path, errno);
        close_events_file(file);
        return false;
    }
    return true;
}

void append_event(EVENTSFILE& file, const EVENTREC& e)
{
    if (file.count >= 0xFFFF) return;
    // The record is written before the count, so a failed write leaves the count covering only the
    // earlier records.
    if (write_event(file, file.count, e)) write_event_count(file, file.count + 1);
}

void delete_event(EVENTSFILE& file, int index)
{
    // Moves each later record down one place, in rising order so that none is overwritten before
    // it was copied. Deleting index 1 of 4 copies 2 to 1 and 3 to 2, and the count becomes 3.
    for (int i = index + 1; i < file.count; i++) {
        EVENTREC e{};
        if (!read_event(file, i, e) || !write_event(file, i - 1, e)) return;
    }
    write_event_count(file, file.count - 1);
    // The count is lowered first, and the file is then cut to the header plus that many records,
    // which drops the last record's old copy.
    if (host_stream_truncate(file.stream, off_t(EVENTS_HEADER_SIZE + EVENTREC_SIZE * size_t(file.count))) != 0)
        log_error("EVENTS.DAT could not be cut to its %d events", file.count);
}

}  // namespace

void init_event(EVENTREC& event)
{
    // Fields not set below keep zero, including on and the time of day.
    std::memset(&event, 0, sizeof event);
    set_text_field(event.name, "An event");
    // An every-x-days event counts its interval from last_run, so a new one is first due x days
    // after its creation and not at once.
    event.last_run = uint32_t(host_now());
    event.type = EVENT_PROGRAM;
}

bool input_event_time(uint16_t* hour, uint16_t* minute)
{
    char d[5] = {};
    // The results are written only after a complete entry; otherwise the caller's time is
    // unchanged. Digits 0, 7, 0, 5 give 7 and 5.
    if (!input_masked(':', time_digit, d)) return false;
    *hour = uint16_t((d[0] - '0') * 10 + (d[1] - '0'));
    *minute = uint16_t((d[2] - '0') * 10 + (d[3] - '0'));
    return true;
}

bool input_event_date(uint16_t* month, uint16_t* day)
{
    char d[5] = {};
    if (!input_masked('/', date_digit, d)) return false;
    struct tm tm {};
    // Counts from 1900, so this is 1990, which is no leap year: 02/29 becomes 03/01 and 02/31
    // becomes 03/03.
    tm.tm_year = 90;
    tm.tm_mon = (d[0] - '0') * 10 + (d[1] - '0') - 1;
    tm.tm_mday = (d[2] - '0') * 10 + (d[3] - '0');
    // Noon with daylight saving left to mktime keeps a clock change from moving the result to a
    // neighbouring day.
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    mktime(&tm);
    *month = uint16_t(tm.tm_mon + 1);
    *day = uint16_t(tm.tm_mday);
    return true;
}

int edit_event(EVENTREC& event)
{
    draw_form(event);
    int row = 1;
    for (;;) {
        if (call_over()) return 0;
        if (take_redraw()) {
            draw_form(event);
            continue;
        }
        goto_xy(VALUE_COLUMN, unsigned(row));
        // The highlight is toggled on before the wait and off after it, from the same position
        // both times. The two calls must stay paired, or the row stays marked when the cursor
        // moves on.
        toggle_field_highlight(FORM_WIDTH);
        uint16_t key = wait_key();
        goto_xy(VALUE_COLUMN, unsigned(row));
        toggle_field_highlight(FORM_WIDTH);
        // Returning 0 makes the list drop its copy without asking anything.
        if (call_over()) return 0;
        switch (key) {
        case KEY_UP: row = row == 1 ? FORM_ROWS : row - 1; continue;
        case KEY_DOWN: row = row == FORM_ROWS ? 1 : row + 1; continue;
        // The changes are already in the caller's record here; the answer only tells the caller
        // whether to write it.
        case KEY_ESC: return ask_save();
        default: break;
        }
        // The key that chose a row is its first input: it steps or toggles
        // the rows of choices, and is the first character typed into the
        // others (Enter there only opens the row).
        if (takes_input(event, row) && key != '\r') unget_key(key);
        goto_xy(VALUE_COLUMN, unsigned(row));
        edit_row(event, row);
    }
}

void edit_events()
{
    // The activity and output flags are kept here and put back on leaving. The early return
    // restores just the flags, as begin_editor has not run yet.
    int16_t activity = get_activity();
    uint16_t out_flags = out_state.flags;
    out_state.flags |= OUTF_CODES_AS_TEXT;
    set_page_length(0, 0);
    EVENTSFILE file;
    if (!open_or_create(file)) {
        out_state.flags = out_flags;
        return;
    }
    begin_editor("event", ACT_EVENT_EDIT);
    int first = 0;
    int row = 0;
    draw_list(file, first);
    for (;;) {
        if (call_over()) break;
        if (take_redraw()) draw_list(file, first);
        goto_xy(1, unsigned(row + 1));
        toggle_field_highlight(LIST_WIDTH);
        uint16_t key = wait_key();
        goto_xy(1, unsigned(row + 1));
        toggle_field_highlight(LIST_WIDTH);
        if (call_over()) break;
        // The position in the file: first is the event in the top row, row the highlighted line
        // below it.
        int current = first + row;
        if (key < 256) key = uint16_t(std::toupper(int(key)));
        if (key == KEY_ESC) break;
        if (key == '\r') {
            EVENTREC e{};
            if (current < file.count && read_event(file, current, e) && edit_event(e)) write_event(file, current, e);
            if (call_over()) break;
        } else if (key == 'C') {
            EVENTREC e{};
            init_event(e);
            append_event(file, e);
            // The new event goes to the end of the file, while the highlight returns to the top of
            // the page being shown.
            row = 0;
        } else if (key == 'D') {
            EVENTREC e{};
            if (current < file.count && read_event(file, current, e)) append_event(file, e);
        } else if (key == BIOS_KEY_DEL || key == KEY_DELETE_CHAR) {
            bool yes = confirm_at_bottom("Are you sure?");
            if (yes && current < file.count) {
                delete_event(file, current);
                row = 0;
            } else {
                // The question was written over the screen, so a refusal still needs the list
                // drawn again.
                draw_list(file, first);
                continue;
            }
        } else if (key == KEY_UP) {
            if (row > 0) {
                // Within the page only the highlight moves and no redraw is needed; at the top row
                // the page scrolls by one event instead.
                row--;
                continue;
            }
            if (first == 0) continue;
            first--;
        } else if (key == KEY_DOWN) {
            // Stops at the last event. With 25 events and the highlight on the twentieth row of
            // the first page, Down moves first to 1 and leaves row at 19.
            if (current + 1 >= file.count) continue;
            if (row < LIST_ROWS - 1) {
                row++;
                continue;
            }
            first++;
        } else {
            continue;
        }
        // Deleting can leave the page starting past the end: with first at 5 and the count down to
        // 5, first becomes 4, the last event.
        if (first >= file.count && first > 0) first = file.count > 0 ? file.count - 1 : 0;
        draw_list(file, first);
    }
    close_events_file(file);
    clear_screen();
    out_state.flags = out_flags;
    set_activity(activity);
    // Runs after the file is closed and the former activity is back, since the edits may have
    // changed which events are due.
    run_due_events(activity > CALLER_ACTIVITY_ABOVE ? 1 : 0);
}

int event_editor_command(MENUCMD*)
{
    edit_events();
    return FEATURE_DONE;
}
