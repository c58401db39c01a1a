/*
 * Holds the state of the one listing that can run at a time: begin_file_list fills it, each shown
 * entry adds to its totals, the footer prints them and end_file_list clears it. The list stream is
 * borrowed from the listing. file_list_pause, run at a full page and after an area, remembers the
 * stream offset and the totals at which each page began. After an action key it puts both back,
 * and the listing's own reads then produce the page again.
 */
#include "files/listings/list_frame.h"

#include <cstring>

#include "layouts/filearea.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "layouts/userrec.h"
#include "platform/screen/window.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/fileareas/file_areas.h"
#include "store/records/runstate.h"

namespace {

// The order matters: file_list_pause blanks positions 1 and 2 at the end of an area, and
// PAUSE_KEY_COUNT must match the length.
constexpr char PAUSE_KEYS[] = "CSNTVED?";
constexpr uint16_t PAUSE_KEY_COUNT = 8;
constexpr uint16_t PAUSE_DEFAULT = 1;  // Enter continues

struct FILELISTCTX {
    FILE* list;
    long page_start;  // where the page on screen began in the list
    uint32_t bytes;
    uint32_t count;
    // The totals as they stood where the page on screen began.
    uint32_t page_bytes;
    uint32_t page_count;
    char header_prompt[52];
    char header_text[32];
    int16_t area;
};

FILELISTCTX ctx;
bool running = false;
// Not reset between listings; readers only compare it with an earlier value to learn that a pause
// came in between.
uint32_t pauses = 0;
bool no_area_action(int16_t) { return false; }
bool no_action() { return false; }

}  // namespace

const LISTPAUSEKEYS LISTPAUSEKEYS_NONE = {
    .tag_files = no_area_action,
    .view_file = no_area_action,
    .edit_queue = no_action,
    .download = no_action,
};

namespace {

LISTPAUSEKEYS pause_keys = LISTPAUSEKEYS_NONE;

// Runs the action of T, V, E or D; false when it has none (the key is then
// taken as C).
bool run_pause_key(int key, int16_t area)
{
    switch (key) {
    case 'T': return pause_keys.tag_files(area);
    case 'V':
        if (!pause_keys.view_file(area)) return false;
        pause_prompt(0);
        return true;
    case 'E': return pause_keys.edit_queue();
    case 'D': return pause_keys.download();
    default: return false;
    }
}

// A prompt spec: ":" and an internal number, or a prompt name.
void print_spec_data(const char* spec, uint16_t count, const char* const* items)
{
    if (spec == nullptr || spec[0] == '\0') return;
    print_named_prompt_data(spec, count, items);
}

void print_header()
{
    char number[8];
    snprintf(number, sizeof number, "%d", ctx.area);
    const char* items[2] = {ctx.header_text, number};
    print_spec_data(ctx.header_prompt, 2, items);
}

}  // namespace

void begin_file_list(FILE* list, int16_t area, const char* text, const char* prompt)
{
    // Only a fresh frame is cleared whole; the list, area, header and totals are replaced below in
    // either case.
    if (!running) {
        memset(&ctx, 0, sizeof ctx);
        running = true;
    }
    if (run_state().session.user.flags & USERF_FULL_VIEWER) clear_screen();
    ctx.list = list;
    ctx.area = area;
    set_text_field(ctx.header_prompt, prompt != nullptr ? prompt : "");
    set_text_field(ctx.header_text, text != nullptr ? text : "");
    print_header();
    restart_page(1);
    long at = list != nullptr ? ftell(list) : 0;
    // The caller has already read the first entry to show, so the page began one entry back: after
    // the third entry is read, it starts at the offset of the third. A list not yet read, or none,
    // gives 0.
    ctx.page_start = at >= static_cast<long>(FILEENTRY_SIZE) ? at - static_cast<long>(FILEENTRY_SIZE) : 0;
    ctx.bytes = ctx.count = ctx.page_bytes = ctx.page_count = 0;
    restart_page(1);
}

void add_to_file_list_totals(int32_t size)
{
    if (!running) return;
    // An entry of size 0 or less adds no bytes but is still counted.
    if (size > 0) ctx.bytes += static_cast<uint32_t>(size);
    ++ctx.count;
}

void show_file_list_footer(const char* prompt, int16_t totals)
{
    if (out_state.flags & OUTF_ABORTED) return;
    if (totals && running) {
        char t[6][16];
        snprintf(t[0], sizeof t[0], "%lu", static_cast<unsigned long>(ctx.count));
        snprintf(t[1], sizeof t[1], "%lu", static_cast<unsigned long>(ctx.bytes));
        // The units round down: 1500000 bytes show as 1464 KB, 1 MB and 0 GB.
        snprintf(t[2], sizeof t[2], "%lu", static_cast<unsigned long>(ctx.bytes / 1024));
        snprintf(t[3], sizeof t[3], "%lu", static_cast<unsigned long>(ctx.bytes / 1048576));
        snprintf(t[4], sizeof t[4], "%lu", static_cast<unsigned long>(ctx.bytes / 1073741824));
        snprintf(t[5], sizeof t[5], "%d", get_size_class(static_cast<int32_t>(ctx.bytes)));
        const char* items[6] = {t[0], t[1], t[2], t[3], t[4], t[5]};
        print_spec_data(prompt, 6, items);
    }
    // Does not depend on totals, so a listing without a totals line still pauses, while an area
    // with no shown entries passes without one.
    if (running && ctx.count != 0) pause_after_area();
}

void end_file_list()
{
    running = false;
    // Also drops the list pointer, so this has to run before the listing closes its stream.
    memset(&ctx, 0, sizeof ctx);
    restart_page(0);
}

uint32_t file_list_pause_count() { return pauses; }

int file_list_pause(int16_t at_end)
{
    ++pauses;
    // Kept before the current position takes their place: going on makes that position the start
    // of the next page, while listing again needs the old one.
    long saved_start = ctx.page_start;
    uint32_t saved_bytes = ctx.page_bytes;
    uint32_t saved_count = ctx.page_count;
    if (running && ctx.list != nullptr) {
        ctx.page_start = ftell(ctx.list);
        ctx.page_bytes = ctx.bytes;
        ctx.page_count = ctx.count;
    }
    // With no handler set, the prompt's own output cannot lead back into this pause.
    out_state.page_handler = nullptr;
    reset_paging();
    char keys[PAUSE_KEY_COUNT + 1];
    memcpy(keys, PAUSE_KEYS, sizeof keys);
    // Blanks S and N in place, giving "C  TVED?", so the other keys keep their positions and the
    // count stays 8.
    if (at_end) keys[1] = keys[2] = ' ';
    int answer;
    for (;;) {
        out_state.flags |= OUTF_LISTING;
        answer =
            prompt_choice(PROMPT_FILE_LIST_MORE, PAUSE_KEY_COUNT, keys, PAUSE_DEFAULT, static_cast<uint16_t>(ctx.area));
        out_state.flags &= static_cast<uint16_t>(~OUTF_LISTING);
        if (answer != '?') break;
        print_choice_prompt(PROMPT_FILE_LIST_MORE, PAUSE_KEY_COUNT, keys, static_cast<uint16_t>(ctx.area));
    }
    switch (answer) {
    case 'S': return 1;
    case 'N': return 2;
    case 'T':
    case 'V':
    case 'E':
    case 'D':
        // An action that ran leaves the switch to have the page listed again; a key without one
        // goes on as C does.
        if (running && run_pause_key(answer, ctx.area)) break;
        if (!at_end) clear_page_below();
        return 0;
    case 'C':
        if (!at_end) clear_page_below();
        return 0;
    case ' ': break;
    default:
        // The call ended, or the prompt has no definition: nothing to ask.
        return 0;
    }
    // After an action, or an empty choice: the page is listed again from
    // its start.
    if (running && ctx.list != nullptr) {
        // The totals go back together with the stream, or the page would be counted twice: if it
        // began at 10 entries and ended at 25, the count returns to 10 and the 15 are added again
        // as they are shown.
        fseek(ctx.list, saved_start, SEEK_SET);
        ctx.page_start = saved_start;
        ctx.bytes = ctx.page_bytes = saved_bytes;
        ctx.count = ctx.page_count = saved_count;
    }
    // A window that keeps the header rows gets a whole new page under a
    // header printed again.
    WINDOW* w = term_window();
    if (w != nullptr && w->keep_rows != 0) {
        w->keep_rows = 0;
        clear_screen();
        print_header();
        restart_page(1);
    }
    return 0;
}

int16_t pause_after_area()
{
    int answer = file_list_pause(1);
    if (answer == 1) out_state.flags |= OUTF_ABORTED;
    if (answer == 2) out_state.flags |= OUTF_NON_STOP;
    reset_paging();
    restart_page(0);
    return static_cast<int16_t>(answer);
}

// Passes 0, so stop and non-stop are offered here, unlike at the end of an area.
int file_list_page_full(int16_t) { return file_list_pause(0); }

void use_file_list_pause(bool on) { out_state.page_handler = on ? file_list_page_full : nullptr; }

// The table is copied. Its members must not be null, since run_pause_key calls them without a
// test; a key with no action needs a function that returns false.
void install_list_pause_keys(const LISTPAUSEKEYS& keys) { pause_keys = keys; }
