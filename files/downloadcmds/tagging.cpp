// Tagging files of an area by their list numbers, and viewing one by number.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/archive/archive_runs.h"
#include "files/areas/area_records.h"
#include "files/downloadcmds/download_commands.h"
#include "files/lists/file_lists.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/display_files.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "store/fileareas/file_areas.h"
#include "store/records/runstate.h"

namespace {

// This counts typed characters only; the buffer in tag_files adds one more for the terminating
// NUL.
constexpr int16_t TAG_LINE_CHARS = 40;

// What stays the same for every range of one typed line. totals is a pointer, so each file
// accepted by queue_file counts against the limits when the next one is tried.
struct TAGRUN {
    FILE* list;
    const FILEAREA* area;
    int16_t number;
    QUEUETOTALS* totals;
    float efficiency;
};

void report_missing_number(int32_t n)
{
    char text[16];
    snprintf(text, sizeof text, "%ld", static_cast<long>(n));
    const char* items[1] = {text};
    print_prompt_data(PROMPT_FILENUM_NOT_FOUND, 1, items);
}

// Entries first..last (from 1) of the list; an entry that cannot be read
// ends the range, one the caller may not download is skipped.
void tag_range(TAGRUN& run, int32_t first, int32_t last)
{
    // A backward range such as 9-7 runs no pass and prints nothing.
    for (int32_t n = first; n <= last; ++n) {
        FILEENTRY entry;
        // A typed 0 is caught here before the list is read. Leaving the loop at the first
        // unreadable number keeps 1-999999 on a short list from printing a message for every
        // number past its end.
        if (n < 1 || !read_list_entry(run.list, n, &entry)) {
            report_missing_number(n);
            return;
        }
        if (!may_download_entry(*run.area, entry)) {
            // The caller sees the same message as for a number that is not in the list, but the
            // range goes on with the next entry.
            report_missing_number(n);
            continue;
        }
        // The result is not needed: a refused file has already had its prompt printed, and a
        // later, smaller file may still fit.
        queue_file(&entry, run.area, run.totals, run.efficiency, run.number);
    }
}

}  // namespace

bool may_download_entry(const FILEAREA& area, const FILEENTRY& entry)
{
    // The password check is reached only when the entry is validated or the caller passes the
    // area's SACS for unvalidated files.
    return ((entry.flags & FILEENTRY_VALID) || sacs_test(area.view_unval_sacs, 0)) && check_entry_password(&entry, 0);
}

void tag_numbers(const char* line, FILE* list, const FILEAREA* area, int16_t number, QUEUETOTALS* totals,
                 float efficiency)
{
    TAGRUN run{list, area, number, totals, efficiency};
    int32_t value = 0, first = 0;
    bool have = false, range = false;
    // The loop has no end test because the NUL must go through the body as a separator, or the
    // last number would be lost. For "3,7-9" the comma tags 3 to 3 and the NUL tags 7 to 9.
    for (const char* p = line;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isdigit(c)) {
            // Numbers beyond any list are cut, not wrapped.
            if (value < 1000000) value = value * 10 + (c - '0');
            have = true;
            continue;
        }
        // A dash counts only after a first number, which moves to first while value starts again
        // for the upper end. A range left open, as in "5-", has no second number at the separator
        // and tags nothing.
        if (c == '-' && have && !range) {
            first = value;
            range = true;
            value = 0;
            have = false;
            continue;
        }
        if (c == ',' || c == ' ' || c == '\0') {
            if (range && have)
                tag_range(run, first, value);
            else if (have)
                tag_range(run, value, value);
            value = first = 0;
            have = range = false;
            if (c == '\0') return;
        }
    }
}

void tag_files(int16_t number)
{
    float efficiency = download_efficiency();
    QUEUETOTALS totals = queue_totals();
    FILEAREA area;
    char list_path[AREA_PATH_MAX];
    make_file_area_path(list_path, number, FAPATH_LST);
    // The list is opened only when the area record loads, so a null list stands for either failure
    // and there is nothing to close on that path.
    FILE* list = load_file_area(&area, number) == 0 ? shared_open(list_path, "rb") : nullptr;
    if (list == nullptr) {
        print_prompt(PROMPT_READ_ERROR);
        return;
    }
    show_queue_summary(PROMPT_TAG_BY_NUM_QT, totals, efficiency);
    print_input_prompt(PROMPT_TAG_BY_NUM);
    char line[TAG_LINE_CHARS + 1] = "";
    input_line(line, TAG_LINE_CHARS);
    // The logged_off test comes after the input because the caller can be gone by the time
    // input_line returns.
    if (!run_state().session.logged_off && line[0] != '\0') tag_numbers(line, list, &area, number, &totals, efficiency);
    fclose(list);
}

void view_file_by_number(int16_t number)
{
    FILEAREA area;
    if (load_file_area(&area, number) != 0) {
        print_prompt(PROMPT_READ_ERROR);
        return;
    }
    print_input_prompt(PROMPT_VIEW_NUM);
    char line[8] = "";
    input_line(line, 7);
    // Enter or text without leading digits gives 0 and ends the command silently. Seven characters
    // allow at most 9999999, so the later cast to int32_t loses nothing.
    long n = strtol(line, nullptr, 10);
    if (n < 1) return;
    char list_path[AREA_PATH_MAX];
    make_file_area_path(list_path, number, FAPATH_LST);
    FILE* list = shared_open(list_path, "rb");
    if (list == nullptr) {
        print_prompt(PROMPT_READ_ERROR);
        return;
    }
    FILEENTRY entry;
    bool found = read_list_entry(list, static_cast<int32_t>(n), &entry) && may_download_entry(area, entry);
    // The entry is already a copy in memory, so the list need not stay open while the file is
    // viewed.
    fclose(list);
    if (!found) {
        print_prompt(PROMPT_FILE_NOT_FOUND);
        return;
    }
    if (!host_exists(entry.path)) {
        const char* items[1] = {get_base_name(entry.path)};
        print_prompt_data(PROMPT_FILE_OFFLINE, 1, items);
        return;
    }
    if (view_archive(entry.path) == 1) display_file(entry.path, 0);
}
