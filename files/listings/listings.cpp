/*
 * Lists the entries of file areas by name spec, by date or with prompts named in the menu options.
 * scan_file_lists and list_file_area work out the area and ask the caller for a spec or date; the
 * list file is then opened and handed to list_entries, the one reading loop. That loop runs inside
 * the frame of list_frame, whose page pause may move the stream back under it, so positions are
 * kept together with the pause count. The frame is ended before the stream is closed, because it
 * holds a pointer to it.
 */
#include "files/listings/listings.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/areas/area_records.h"
#include "files/entries/file_entry_display.h"
#include "files/listcmds/file_list_cmds.h"
#include "files/listings/list_frame.h"
#include "files/lists/file_lists.h"
#include "layouts/command_numbers.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "store/records/runstate.h"

namespace {

constexpr const char* SPEC_FORMAT = ":170";
constexpr const char* SPEC_HEADER = ":171";
constexpr const char* SPEC_FOOTER = ":172";
constexpr int16_t FILESPEC_CHARS = 14;
// Room for a four-digit year, as in "12/31/1999".
constexpr int16_t DATE_CHARS = 10;
constexpr int16_t PROMPT_SPEC_CHARS = 50;

bool stopped() { return (out_state.flags & OUTF_ABORTED) != 0 || run_state().session.logged_off != 0; }

void begin_stoppable()
{
    reset_paging();
    begin_list_output();
}

void show_searching(const FILEAREA* area, int16_t number)
{
    char n[8];
    snprintf(n, sizeof n, "%d", number);
    const char* items[2] = {area->name, n};
    print_prompt_data(PROMPT_SEARCHING_FILES, 2, items);
}

// A listing reads the list from start to end: in blocks of 32 KiB.
constexpr const char* LIST_READ_MODE = "rb/32768";

// The multinode rule: another node may append while we list, so the
// length is asked again after every entry (a read at the position does
// that by itself: where the block read ends, the next read finds what was
// appended since).
bool read_next(FILE* list, FILEENTRY* e)
{
    // An incomplete entry at the end of the file does not count as read and ends the listing.
    if (fread(e, FILEENTRY_SIZE, 1, list) != 1) return false;
    seal_file_entry(e);
    return true;
}

// Where the listing stands in the list, kept without asking the stream at
// every entry; a list pause may move the list, so after one it is asked.
struct LISTPOSITION {
    // The offset just after the entry last read, valid while the pause count still equals pauses.
    long at;
    uint32_t pauses;
};

void sync_position(FILE* list, LISTPOSITION* p)
{
    p->at = ftell(list);
    p->pauses = file_list_pause_count();
}

// The number of the entry just read.
int32_t entry_number(FILE* list, LISTPOSITION* p)
{
    // Has to be called once after every successful read, also for entries that are then skipped,
    // or the offset falls behind. After a pause the stream's own position already includes the
    // entry just read, so nothing is added. Numbers start at 1: after the third read the offset is
    // three entries long, which gives 3.
    if (p->pauses != file_list_pause_count()) {
        sync_position(list, p);
    } else {
        p->at += static_cast<long>(FILEENTRY_SIZE);
    }
    return static_cast<int32_t>(p->at / static_cast<long>(FILEENTRY_SIZE));
}

// The listing loop both 401/402/404 and 403 run: entries chosen by spec and
// visibility, shown with the format spec. Returns whether any was shown.
bool list_entries(FILE* list, const FILEAREA* area, int16_t number, int32_t date, const char* spec, const char* header,
                  const char* format, bool start_at_once)
{
    bool started = start_at_once;
    bool shown = false;
    int16_t skip_offline = (area->flags & FILEAREA_HIDE_OFFLINE) ? 1 : 0;
    // The entries leave in blocks, as a display file does: a block goes
    // when it fills, and before any wait (a page's pause, the call's end).
    OUTPUTHOLD blocks;
    LISTPOSITION position;
    sync_position(list, &position);
    FILEENTRY e;
    while (!stopped() && read_next(list, &e)) {
        int32_t n = entry_number(list, &position);
        // An empty spec matches every entry.
        if (spec[0] != '\0' && !match_file_spec(spec, e.path)) continue;
        if (!entry_visible(e, *area)) continue;
        if (!started) {
            // Until the header is out, each entry is first tried with the date negated and passed
            // over on a negative answer. The header thus appears only with the first entry that
            // qualifies, which the call below then shows.
            if (display_file_entry(format, &e, n, number, skip_offline, -date) < 0) continue;
            begin_file_list(list, number, area->name, header);
            started = true;
        }
        int32_t size = display_file_entry(format, &e, n, number, skip_offline, date);
        // A negative size means the entry is not to be counted; 0 is a valid size.
        if (size < 0) continue;
        add_to_file_list_totals(size);
        shown = true;
    }
    return shown;
}

}  // namespace

// Gives the start of the typed day in local time, or -1 for text that is not a valid
// month/day/year date.
int32_t parse_typed_date(const char* text)
{
    int m = 0, d = 0, y = 0;
    char s1 = 0, s2 = 0;
    char rest = 0;
    // The sixth conversion is there to catch trailing text: "12/31/99" converts 5 items,
    // "12/31/99x" converts 6 and is refused.
    if (sscanf(text, "%d%c%d%c%d%c", &m, &s1, &d, &s2, &y, &rest) != 5) return -1;
    if ((s1 != '/' && s1 != '-') || s2 != s1) return -1;
    // 25 becomes 2025 and 95 becomes 1995; 50 becomes 2050, which the range check below refuses.
    // The upper limit of 2037 keeps the result within 32 bits.
    if (y < 100) y += y < 70 ? 2000 : 1900;
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1970 || y > 2037) return -1;
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    // mktime carries a day the month lacks into the next one: 02/30/2023 turns into March 2, so
    // the changed day gives it away.
    if (t == static_cast<time_t>(-1) || tm.tm_mday != d) return -1;
    return static_cast<int32_t>(t);
}

// Date 0 lists everything: header at once, and a footer with totals even when nothing matched. Any
// other date first names the area being searched and prints header and footer only when an entry
// was shown, without totals. The result is 1 when at least one was.
int16_t list_area_entries(const FILEAREA* area, int32_t date, int16_t number, const char* spec)
{
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, number, FAPATH_LST);
    FILE* list = shared_open(path, LIST_READ_MODE);
    // An area whose list cannot be opened is handled as one without files, not as an error.
    if (list == nullptr) {
        if (date == 0)
            print_prompt(PROMPT_NO_FILES_FOUND);
        else
            show_searching(area, number);
        return 0;
    }
    if (date == 0) {
        begin_file_list(list, number, area->name, SPEC_HEADER);
    } else {
        show_searching(area, number);
    }
    use_file_list_pause(true);
    bool shown = list_entries(list, area, number, date, spec, SPEC_HEADER, SPEC_FORMAT, date == 0);
    if (date == 0 || shown) show_file_list_footer(SPEC_FOOTER, date == 0 ? 1 : 0);
    end_file_list();
    fclose(list);
    use_file_list_pause(false);
    return shown ? 1 : 0;
}

int16_t list_new_in_area(const FILEAREA* area, int32_t* date, int16_t number)
{
    // Zero means the date has not been asked yet. The answer is stored through the pointer, so a
    // walk over several areas asks once. A chosen time of 0 is stored as 1, because 0 would ask
    // again and would make list_area_entries list everything.
    if (*date == 0) {
        time_t last = static_cast<time_t>(run_state().session.user.last_on);
        struct tm tm {};
        localtime_r(&last, &tm);
        char preset[40];
        snprintf(preset, sizeof preset, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
        // An empty answer keeps the last call to the second, although the preset shows only its
        // day; a typed date counts from midnight.
        int32_t chosen = static_cast<int32_t>(last);
        for (;;) {
            print_input_prompt_fmt(PROMPT_LIST_SINCE_LASTON, "%s", preset);
            char typed[DATE_CHARS + 1] = "";
            input_line(typed, DATE_CHARS);
            if (typed[0] == '\0' || run_state().session.logged_off) break;
            int32_t t = parse_typed_date(typed);
            // Text that is not a date brings the prompt back; only a valid date, an empty line or
            // the end of the call leaves the loop.
            if (t >= 0) {
                chosen = t;
                break;
            }
        }
        reset_paging();
        *date = chosen != 0 ? chosen : 1;
    }
    return list_area_entries(area, *date, number, "");
}

int16_t scan_file_lists(const char* options, int16_t mode)
{
    begin_stoppable();
    if (mode == SCAN_NEW_ALL) {
        AREAWALK walk{};
        int16_t all = strcasecmp(options, "sall") == 0 ? 1 : 0;
        walk.use_map = ask_all_groups(options) == 1;
        // Started afresh because ask_all_groups may have put a question on the screen.
        begin_stoppable();
        // Lives outside the loop so that the date given for the first area serves the others too.
        int32_t date = 0;
        bool shown = false;
        FILEAREA area;
        int16_t number = 0;
        while (!stopped() && next_search_area(&area, &walk, &number, all))
            if (list_new_in_area(&area, &date, number)) shown = true;
        // Runs after an early stop as well, so the walk is closed on every way out of the loop.
        end_search_areas(&walk);
        if (!shown && !run_state().session.logged_off) print_prompt(PROMPT_NO_FILES_FOUND);
        return shown ? 1 : 0;
    }
    FILEAREA area;
    int16_t number = 0;
    if (!get_area_from_options(options, &area, &number)) return 0;
    if (mode == SCAN_SPEC) {
        print_input_prompt(PROMPT_FILE_LIST_FILESPEC);
        char spec[FILESPEC_CHARS + 1] = "";
        input_line(spec, FILESPEC_CHARS);
        if (run_state().session.logged_off) return 0;
        begin_stoppable();
        return list_area_entries(&area, 0, number, spec);
    }
    int32_t date = 0;
    int16_t shown = list_new_in_area(&area, &date, number);
    if (!shown && !run_state().session.logged_off) print_prompt(PROMPT_NO_FILES_FOUND);
    return shown;
}

// The options are three prompt specs, for header, entry format and footer, then the area options,
// all split at commas. "a,b,c,rest" leaves p at "rest"; "a,b" gives an empty footer and no area
// options.
int16_t list_file_area(const char* options)
{
    char spec[3][PROMPT_SPEC_CHARS + 1] = {};
    const char* p = options;
    for (int i = 0; i < 3; ++i) {
        const char* comma = strchr(p, ',');
        size_t n = comma != nullptr ? static_cast<size_t>(comma - p) : strlen(p);
        // The copy is cut to 50 characters, but p moves on by the full length, so an overlong spec
        // does not shift those after it.
        snprintf(spec[i], sizeof spec[i], "%.*s", static_cast<int>(n < PROMPT_SPEC_CHARS ? n : PROMPT_SPEC_CHARS), p);
        p = comma != nullptr ? comma + 1 : p + n;
    }
    // Only the format spec is required; header and footer may be empty.
    if (spec[1][0] == '\0') return 0;
    FILEAREA area;
    int16_t number = 0;
    if (!get_area_from_options(p, &area, &number)) return 0;
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, number, FAPATH_LST);
    // Opened before the filespec is asked, so an unreadable list is reported without a needless
    // question. From here on every return has to close it.
    FILE* list = shared_open(path, LIST_READ_MODE);
    if (list == nullptr) {
        print_prompt(PROMPT_READ_ERROR);
        return 0;
    }
    print_input_prompt(PROMPT_FILE_LIST_FILESPEC);
    char filespec[FILESPEC_CHARS + 1] = "";
    input_line(filespec, FILESPEC_CHARS);
    if (run_state().session.logged_off) {
        fclose(list);
        return 0;
    }
    begin_stoppable();
    begin_file_list(list, number, area.name, spec[0]);
    use_file_list_pause(true);
    // The frame was started above, so the loop must not start it again; no entry has been read by
    // then, which puts the first page at offset 0.
    bool shown = list_entries(list, &area, number, 0, filespec, spec[0], spec[1], true);
    show_file_list_footer(spec[2], spec[2][0] != '\0' ? 1 : 0);
    end_file_list();
    fclose(list);
    use_file_list_pause(false);
    return shown ? 1 : 0;
}

int list_files_command(MENUCMD* command)
{
    // The mode is the command's distance from CMD_LIST_FILESPEC, so the SCAN_ values have to
    // follow the order of the command numbers.
    scan_file_lists(command->data, static_cast<int16_t>(command->command - CMD_LIST_FILESPEC));
    return FEATURE_DONE;
}

int list_area_command(MENUCMD* command)
{
    list_file_area(command->data);
    return FEATURE_DONE;
}

int search_files_command(MENUCMD* command)
{
    search_file_lists(command->data);
    return FEATURE_DONE;
}
