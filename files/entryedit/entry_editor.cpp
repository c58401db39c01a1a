/*
 * Changes one chosen field in the entries of a file area's list that match a typed file spec.
 * edit_file_entry takes the area and the field from its option string, loads the list into memory
 * and runs apply_keyword on each match. Changed entries stay in memory until the loop ends and are
 * then written back in one replacement; only extended description text goes to its own file at
 * once. A keyword's position in ENTRY_KEYWORDS is the number that selects the action.
 */
#include "files/entryedit/entry_editor.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "files/autodesc/auto_describe.h"
#include "files/entries/file_entry_display.h"
#include "files/lists/file_lists.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

// The order is fixed by the case numbers in apply_keyword: DESC is 0, STATUS is 10 and LIST is 11.
// A keyword added or moved here needs the same change there.
const char* const ENTRY_KEYWORDS[ENTRY_KEYWORD_COUNT] = {"DESC",     "WHO",     "COST",   "CLR#DL", "UPTIME", "VALID",
                                                         "PASSWORD", "EXTDESC", "UFDATE", "FREE",   "STATUS", "LIST"};

namespace {

// These lengths leave out the terminating NUL, which the buffers add.
constexpr int16_t KEYWORD_CHARS = 16;
constexpr int16_t FILESPEC_CHARS = 15;
constexpr int16_t DESC_CHARS = 80;
constexpr int16_t NAME_CHARS = 35;
constexpr int16_t PASSWORD_CHARS = 17;
constexpr int16_t NUMBER_CHARS = 6;
constexpr uint16_t ENTER_IS_NO = 2;
constexpr uint8_t STATUS_MAX = 5;

// Tested before each entry, so an abort or a lost caller ends the loop without asking about the
// remaining matches.
bool stopped() { return (out_state.flags & OUTF_ABORTED) != 0 || run_state().session.logged_off != 0; }

// The whole word must match, without regard to case; -1 makes edit_file_entry leave before it
// touches the list.
int keyword_index(const char* word)
{
    for (int i = 0; i < ENTRY_KEYWORD_COUNT; ++i)
        if (strcasecmp(word, ENTRY_KEYWORDS[i]) == 0) return i;
    return -1;
}

void list_keywords()
{
    int column = 0;
    for (const char* k : ENTRY_KEYWORDS) {
        int n = static_cast<int>(strlen(k)) + 1;
        // n includes the blank after the word, so a word that would take the line past 79 columns
        // starts a new one.
        if (column + n > 79) {
            out_printf("\n");
            column = 0;
        }
        out_printf("%s ", k);
        column += n;
    }
    out_printf("\n");
}

int ask_keyword()
{
    for (;;) {
        out_printf("\nEnter field to modify:");
        char word[KEYWORD_CHARS + 1] = "";
        input_line(word, KEYWORD_CHARS);
        // Must come before the empty test: a caller who is gone types nothing, and the loop would
        // list the keywords forever.
        if (run_state().session.logged_off) return -1;
        if (word[0] != '\0') return keyword_index(word);
        list_keywords();
    }
}

// The sysop edits the extended description in the message editor; a saved
// text is appended to "%d.inf" as a new block (the old one stays as dead
// space until the pack) and the entry points to it.
void edit_entry_ext_desc(FILEENTRY* e, int16_t area)
{
    char path[AREA_PATH_MAX];
    make_file_area_path(path, area, FAPATH_INF);
    // Any result but 1 leaves the entry pointing at its present description.
    if (caller_extras().edit_stored_text(e->ext_desc_offset, path) != 1) return;
    e->ext_desc_offset = append_ext_desc_block(area);
}

// A number typed after the question; false for Enter or no number.
bool read_number(long* value)
{
    char text[NUMBER_CHARS + 1] = "";
    input_line(text, NUMBER_CHARS);
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    // end == text means strtol found no digits. "12abc" is accepted as 12, and *value is written
    // only on success.
    if (text[0] == '\0' || end == text) return false;
    *value = v;
    return true;
}

bool ask_yes(const char* question)
{
    out_printf("%s", question);
    return get_yes_no(ENTER_IS_NO) == 1;
}

// One keyword's action on one entry: true when the entry changed.
bool apply_keyword(int k, FILEENTRY* e, int32_t number, int16_t area)
{
    const char* word = ENTRY_KEYWORDS[k];
    // These four act at once or open an editor, so the entry is not displayed first; the other
    // keywords show it before asking.
    bool shown = strcmp(word, "VALID") != 0 && strcmp(word, "EXTDESC") != 0 && strcmp(word, "UFDATE") != 0 &&
                 strcmp(word, "FREE") != 0;
    if (shown) display_file_entry(":149", e, number, area, 0, 0);
    // The copy is compared with the entry at the end, so typing the cost it already has does not
    // count as a change.
    FILEENTRY before = *e;
    char text[DESC_CHARS + 1] = "";
    long v = 0;
    switch (k) {
    case 0:
        out_printf("Enter Description:");
        input_line(text, DESC_CHARS);
        // Enter keeps the old description, and auto_describe runs only on a newly typed one.
        if (text[0] != '\0') {
            set_text_field(e->description, text);
            auto_describe(e->path, e->description);
        }
        break;
    case 1:
        out_printf("Enter username(ENT for %s):", e->uploader);
        input_line(text, NAME_CHARS);
        if (text[0] != '\0') set_text_field(e->uploader, text);
        break;
    case 2:
        out_printf("Enter cost(ENT for %u):", static_cast<unsigned>(e->cost));
        // The range is tested on the long value, since the cast to 16 bits would turn 70000 into
        // 4464.
        if (read_number(&v) && v >= 0 && v <= 65535) e->cost = static_cast<uint16_t>(v);
        break;
    case 3:
        if (ask_yes("Clear number of downloads?")) e->downloads = 0;
        break;
    case 4:
        if (ask_yes("Change upload time to now?")) e->upload_date = static_cast<int32_t>(time(nullptr));
        break;
    case 5: e->flags ^= FILEENTRY_VALID; break;
    case 6:
        out_printf("Enter Password:");
        input_line(text, PASSWORD_CHARS);
        // There is no empty test as in the other text fields: Enter stores an empty password and
        // so removes the old one.
        set_text_field(e->password, text);
        break;
    case 7: edit_entry_ext_desc(e, area); break;
    case 8: e->flags ^= FILEENTRY_USE_FILE_DATE; break;
    case 9: e->flags ^= FILEENTRY_FREE; break;
    case 10: {
        int status = (e->flags & FILEENTRY_STATUS_MASK) >> FILEENTRY_STATUS_SHIFT;
        out_printf("Enter status(ENT for %d):", status);
        // Only the status bits are cleared and refilled, so the other flags sharing the byte keep
        // their values.
        if (read_number(&v) && v >= 0 && v <= STATUS_MAX)
            e->flags = static_cast<uint8_t>((e->flags & ~FILEENTRY_STATUS_MASK) | v << FILEENTRY_STATUS_SHIFT);
        break;
    }
    // LIST ends up here: the entry was shown above, the pause lets it be read, and nothing
    // changes.
    default: pause_prompt(0); break;
    }
    return memcmp(&before, e, sizeof before) != 0;
}

}  // namespace

int32_t edit_file_entry(const char* options)
{
    int16_t area_number = static_cast<int16_t>(run_state().session.file_area);
    const char* a = strstr(options, "/A=");
    if (a != nullptr) area_number = static_cast<int16_t>(strtol(a + 3, nullptr, 10));
    // Without /T= or /ASK the field is number 0, the description.
    int k = 0;
    const char* t = strstr(options, "/T=");
    // The rest of the string is taken as the keyword, so /T= has to come last: "/A=5/T=COST"
    // works, while "/T=COST/A=5" matches no keyword.
    if (t != nullptr)
        k = keyword_index(t + 3);
    else if (strstr(options, "/ASK") != nullptr)
        k = ask_keyword();
    if (k < 0 || area_number < 0 || area_number > FILE_AREA_MAX) return 0;
    FILEAREA area;
    load_file_area(&area, area_number);
    FILE* held = nullptr;
    std::vector<FILEENTRY> entries;
    int r = hold_file_list(area_number, &held, &entries);
    if (r != LIST_OK || held == nullptr) {
        char path[AREA_PATH_MAX] = "";
        make_file_area_path(path, area_number, FAPATH_LST);
        if (held != nullptr) fclose(held);
        log_file_error(path, 2);
        print_prompt(PROMPT_NO_MEMORY);
        return -1;
    }
    print_input_prompt(PROMPT_WC_MOD_FILESPEC);
    char spec[FILESPEC_CHARS + 1] = "";
    input_line(spec, FILESPEC_CHARS);
    for (char* p = spec; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    int32_t changed = 0;
    // An empty spec skips the loop entirely. Stopping early keeps the entries changed so far, and
    // they are still written below.
    for (size_t i = 0; i < entries.size() && !stopped() && spec[0] != '\0'; ++i) {
        if (!match_file_spec(spec, entries[i].path)) continue;
        // List numbers start at 1 while the vector starts at 0.
        if (apply_keyword(k, &entries[i], static_cast<int32_t>(i + 1), area_number)) ++changed;
    }
    // An unchanged list is not rewritten. A failed write turns the count into -1, the same result
    // as a list that could not be loaded.
    if (changed != 0 && replace_file_list(area_number, entries) != LIST_OK) changed = -1;
    // The handle from hold_file_list stays open across the replacement and is closed last.
    fclose(held);
    return changed;
}

int edit_file_entry_command(MENUCMD* command)
{
    // The count of changed entries is dropped, so the menu gets FEATURE_DONE even after a failure.
    edit_file_entry(command->data);
    return FEATURE_DONE;
}
