// The caller's views of the download queue: its summary, its list, editing
// it, and adding files to it by name from every area the caller may use.
#include <cstdio>
#include <cstring>

#include "files/areas/area_records.h"
#include "files/downloadcmds/download_commands.h"
#include "files/entries/file_entry_display.h"
#include "files/lists/file_lists.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/fileareas/file_areas.h"
#include "store/records/runstate.h"

namespace {

// An 8.3 name with its dot.
constexpr int16_t NAME_CHARS = 12;

// Every entry of the area's list that matches the spec and that the caller
// may download goes to the queue; the number of matches.
int32_t add_matches(const char* spec, int16_t number, const FILEAREA& area, QUEUETOTALS* totals, float efficiency)
{
    char list_path[AREA_PATH_MAX];
    make_file_area_path(list_path, number, FAPATH_LST);
    FILE* list = shared_open(list_path, "rb");
    // An area whose list cannot be opened simply adds no matches, and the search moves on to the
    // next area.
    if (list == nullptr) return 0;
    int32_t matches = 0;
    int32_t count = count_list_entries(list);
    for (int32_t n = 1; n <= count; ++n) {
        FILEENTRY entry;
        if (!read_list_entry(list, n, &entry)) break;
        // Entries the caller may not download are passed over before counting, so they look the
        // same as names that do not exist.
        if (!match_file_spec(spec, entry.path) || !may_download_entry(area, entry)) continue;
        // Counted before queue_file decides, so a match it turns down still keeps add_by_name from
        // reporting that nothing was found.
        ++matches;
        const char* items[1] = {get_base_name(entry.path)};
        print_prompt_data(PROMPT_ADDING_BY_NAME, 1, items);
        if (queue_file(&entry, &area, totals, efficiency, number)) display_file_entry(":163", &entry, n, number, 0, 0);
    }
    fclose(list);
    return matches;
}

}  // namespace

void show_queue_summary(uint16_t prompt, const QUEUETOTALS& totals, float efficiency)
{
    // Added in 64 bits so that the two byte totals cannot wrap. KB are rounded down once, on the
    // sum: 1,600 + 1,600 bytes show as 3 KB, not 1 + 1.
    uint64_t all = static_cast<uint64_t>(totals.bytes) + totals.free_bytes;
    char t[4][24];
    snprintf(t[0], sizeof t[0], "%lu", static_cast<unsigned long>(totals.count + totals.free_count));
    snprintf(t[1], sizeof t[1], "%lu", static_cast<unsigned long>(all / 1024));
    snprintf(t[2], sizeof t[2], "%lu", static_cast<unsigned long>(totals.cost));
    snprintf(t[3], sizeof t[3], "%.1f", queue_transfer_seconds(all, efficiency) / 60.0);
    const char* items[4] = {t[0], t[1], t[2], t[3]};
    print_prompt_data(prompt, 4, items);
}

void list_queue(const QUEUETOTALS& totals, float efficiency)
{
    print_prompt(PROMPT_LIST_QUEUE_HDR);
    int32_t position = 0;
    for (BATCHENTRY* e = batch_queue_head(); e != nullptr; e = e->next) {
        // Sent entries are counted though not shown, which keeps the numbers equal to places in
        // the queue. If the second of three is sent, the list shows 1 and 3.
        ++position;
        if (e->state & BATCH_SENT) continue;
        display_file_entry(":311", &e->entry, position, e->area, 0, 0);
    }
    show_queue_summary(PROMPT_LIST_QUEUE_FTR, totals, efficiency);
}

bool show_batch_queue()
{
    if (batch_queue_head() == nullptr) {
        print_prompt(PROMPT_QUEUE_EMPTY);
        return false;
    }
    list_queue(queue_totals(), download_efficiency());
    return true;
}

void edit_batch_queue()
{
    if (!show_batch_queue()) return;
    float efficiency = download_efficiency();
    while (batch_queue_head() != nullptr && !run_state().session.logged_off) {
        long n = 0;
        // Key 0 means that a number was typed and is in n; V and C come back as themselves, and
        // anything else leaves the editor.
        int key = prompt_key_or_number(PROMPT_EDIT_QUEUE, "VC", "%ld", &n);
        if (key == 'C') {
            clear_batch_queue();
        } else if (key == 'V') {
            list_queue(queue_totals(), efficiency);
        } else if (key == 0) {
            // The test for 1 or more comes before the unsigned cast, which would turn a negative
            // number into a huge position.
            BATCHENTRY* e = n >= 1 ? batch_entry_at(static_cast<uint32_t>(n)) : nullptr;
            if (e != nullptr)
                drop_batch_entry(e);
            else
                print_prompt(PROMPT_FILENUM_NOT_FOUND);
        } else {
            return;
        }
    }
}

void add_by_name(const PROTOCOL* protocol, QUEUETOTALS* totals)
{
    int16_t all = prompt_yes_no(PROMPT_SEARCH_ALL_GROUPS, 1) == 1 ? 1 : 0;
    print_prompt(PROMPT_ADD_BY_NAME_HDR);
    for (;;) {
        char count[16];
        // Shows the place the next file would take: 1 for an empty queue.
        snprintf(count, sizeof count, "%lu", static_cast<unsigned long>(batch_queue_length() + 1));
        const char* items[1] = {count};
        print_prompt_data(PROMPT_ADD_BY_NAME, 1, items);
        char name[NAME_CHARS + 1] = "";
        input_line(name, NAME_CHARS);
        if (name[0] == '\0' || run_state().session.logged_off) {
            out_char('\n');
            reset_paging();
            return;
        }
        // A fresh walk for each name makes every search start from the first area again.
        AREAWALK walk{};
        FILEAREA area;
        int16_t number;
        int32_t matches = 0;
        while (next_search_area(&area, &walk, &number, all))
            matches += add_matches(name, number, area, totals, protocol->efficiency);
        // Closes this name's walk before the next name begins another.
        end_search_areas(&walk);
        // Judged over all areas searched, so one match anywhere suppresses the message.
        if (matches == 0) print_prompt(PROMPT_FILE_NOT_FOUND);
    }
}
