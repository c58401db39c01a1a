/*
 * Runs the boolean search over the file lists: an expression, typed or handed in, is compiled once
 * into a SEARCH and tried on the entries of each area the walk accepts. Marks for the terms gather
 * in that SEARCH while an entry's texts are read, and evaluating it settles the entry. Hits are
 * printed with the same SEARCH as highlighter. search_lists_for owns the walk and the SEARCH and
 * releases both after the last area or a stop.
 */
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "files/areas/area_records.h"
#include "files/entries/file_entry_display.h"
#include "files/listcmds/file_list_cmds.h"
#include "files/listings/list_frame.h"
#include "files/listings/listings.h"
#include "files/lists/file_lists.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/search/text_search.h"
#include "store/fileareas/file_areas.h"
#include "store/records/runstate.h"

namespace {

constexpr int16_t EXPRESSION_CHARS = 81;

bool stopped() { return (out_state.flags & OUTF_ABORTED) != 0 || run_state().session.logged_off != 0; }

// Marks the terms in the entry's extended description, read from its
// block in "%d.inf" up to the block's NUL or the end of the file.
void search_ext_desc(FILE* inf, const FILEENTRY& e, SEARCH* search)
{
    // The .inf begins with the area's own record, so an offset below FILEAREA_SIZE, such as -1,
    // points at no text block.
    if (inf == nullptr || e.ext_desc_offset < static_cast<int32_t>(FILEAREA_SIZE)) return;
    if (fseek(inf, e.ext_desc_offset, SEEK_SET) != 0) return;
    search_file(inf, search);
}

// One area's part of the search: the number of entries shown.
uint32_t search_area(const FILEAREA& area, int16_t number, SEARCH* search)
{
    char inf_path[AREA_PATH_MAX] = "";
    char lst_path[AREA_PATH_MAX] = "";
    make_file_area_path(inf_path, number, FAPATH_INF);
    make_file_area_path(lst_path, number, FAPATH_LST);
    FILE* inf = shared_open(inf_path, "rb");
    if (inf == nullptr) return 0;
    char n[8];
    snprintf(n, sizeof n, "%d", number);
    const char* items[2] = {area.name, n};
    print_prompt_data(PROMPT_SEARCHING_FILES, 2, items);
    FILE* list = shared_open(lst_path, "rb");
    uint32_t shown = 0;
    if (list != nullptr) {
        int16_t skip_offline = (area.flags & FILEAREA_HIDE_OFFLINE) ? 1 : 0;
        FILEENTRY e;
        while (!stopped() && fread(&e, FILEENTRY_SIZE, 1, list) == 1) {
            seal_file_entry(&e);
            search_text(get_base_name(e.path), search);
            // A leading backslash marks a sysop-only description; it is stepped over so that it
            // doesn't count as text.
            search_text(e.description[0] == '\\' ? e.description + 1 : e.description, search);
            if (!entry_visible(e, area)) {
                // Its marks must not count for the next entry.
                eval_search(search);
                continue;
            }
            // Read only for a visible entry. The marks add to those from name and description, so
            // the terms of one expression may be spread over all three.
            search_ext_desc(inf, e, search);
            if (!eval_search(search)) continue;
            // Begun at the first hit, so an area without hits starts no list.
            if (shown == 0) begin_file_list(list, number, area.name, ":171");
            ++shown;
            set_highlight_search(search);
            // The read has moved past the entry, so position divided by record size counts from 1:
            // after the third record it gives 3.
            int32_t size = display_file_entry(":170", &e, static_cast<int32_t>(ftell(list) / FILEENTRY_SIZE), number,
                                              skip_offline, 0);
            // Taken off at once, so that later output is plain and no pointer to the SEARCH
            // outlives free_search.
            set_highlight_search(nullptr);
            add_to_file_list_totals(size > 0 ? size : 0);
        }
        if (shown != 0 && !stopped()) pause_after_area();
        end_file_list();
        fclose(list);
    }
    fclose(inf);
    return shown;
}

}  // namespace

int16_t search_file_lists(const char* options)
{
    print_input_prompt(PROMPT_SEARCH_KEYWORD);
    char expression[EXPRESSION_CHARS + 1] = "";
    input_line(expression, EXPRESSION_CHARS);
    if (expression[0] == '\0' || run_state().session.logged_off) return 0;
    return search_lists_for(expression, options);
}

int16_t search_lists_for(const char* expression, const char* options)
{
    int error = SEARCH_OK;
    // A null result leaves the reason in error and nothing to free.
    SEARCH* search = compile_search(expression, &error);
    if (search == nullptr) {
        // A refused expression says why; one of operators only finds nothing.
        if (error == SEARCH_NO_TERMS)
            print_prompt(PROMPT_NO_FILES_FOUND);
        else if (error == SEARCH_NO_MEMORY)
            print_prompt(PROMPT_NO_MEMORY);
        else
            out_printf("%s\n", search_error_text(error));
        return 0;
    }
    AREAWALK walk{};
    int16_t all = strcasecmp(options, "sall") == 0 ? 1 : 0;
    walk.use_map = ask_all_groups(options) == 1;
    reset_paging();
    begin_list_output();
    use_file_list_pause(true);
    uint32_t found = 0;
    FILEAREA area;
    int16_t number = 0;
    while (!stopped() && next_search_area(&area, &walk, &number, all)) {
        found += search_area(area, number, search);
        use_file_list_pause(true);
    }
    use_file_list_pause(false);
    // Needed after an early stop too, since the walk keeps its area numbers on the heap until
    // then.
    end_search_areas(&walk);
    free_search(search);
    if (found == 0 && !run_state().session.logged_off) print_prompt(PROMPT_NO_FILES_FOUND);
    return found != 0 ? 1 : 0;
}
