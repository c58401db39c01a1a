/*
 * Works out which areas the caller may enter and moves the caller between them. The area index is
 * read and filtered by group and Access SACS into a bit map, which "next", "prev" and the logon
 * start area search. The printed list keeps its own map of what it listed and accepts only a
 * number in it. The list and its page hook share typed_choice and page_question_asked, which
 * list_areas resets before a list that takes a choice. Current areas and groups live in the
 * session and are changed through references.
 */
#include "messages/areaidx/area_choice.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/config.h"
#include "layouts/prompt_numbers.h"
#include "messages/areas/msg_area_access.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "store/areaidx/area_index.h"
#include "store/records/runstate.h"

namespace {

// The number the caller typed at the area list's page-full question; -1
// while none.
int typed_choice = -1;
// The page-full question of the area list is asked on the first full page
// only; the output engine puts the handler back after each page, so the
// later pages get the ordinary more prompt from here.
bool page_question_asked = false;

constexpr int ASK_TRIES = 10;

std::string name_of(const AREAIDX& e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }

// A decimal number at the start of text (after blanks), or -1.
int read_number(const char* text)
{
    while (*text == ' ') ++text;
    if (*text < '0' || *text > '9') return -1;
    // Reading stops at the first character that is not a digit, so "12abc" gives 12. Huge input is
    // capped at 99999, which fits an int and is still above every area number, so the range checks
    // refuse it.
    long n = std::strtol(text, nullptr, 10);
    return n > 99999 ? 99999 : static_cast<int>(n);
}

// Reads a line of at most length characters and its number, or -1.
int input_number(int16_t length)
{
    char line[16] = "";
    input_line(line, length);
    return read_number(line);
}

// The text after `key"` in the options (case-insensitive), to be cut at the
// next double quote by the printer; null when it is not there.
const char* find_template(const char* options, const char* key)
{
    size_t n = std::strlen(key);
    for (const char* p = options; *p; ++p)
        if (strncasecmp(p, key, n) == 0) return p + n;
    return nullptr;
}

bool has_word(const char* options, const char* word)
{
    size_t n = std::strlen(word);
    for (const char* p = options; *p; ++p)
        if (strncasecmp(p, word, n) == 0) return true;
    return false;
}

std::string up_to_quote(const char* text)
{
    // With the options /HDR="TOP" /FMT="ROW", find_template points at TOP" /FMT="ROW" and the cut
    // here yields TOP. Without a closing quote the rest of the text is taken.
    const char* end = std::strchr(text, '"');
    return end ? std::string(text, static_cast<size_t>(end - text)) : std::string(text);
}

int area_list_page_hook(int16_t)
{
    if (page_question_asked) {
        int more = pause_prompt(1);
        return more == 0 ? 1 : more == 2 ? 2 : 0;
    }
    page_question_asked = true;
    reset_paging();
    // Starts at -1 so that a key of 0 with no number filled in is not taken for area 0. A typed 12
    // is kept in typed_choice, and list_areas picks it up once the output is done.
    int32_t number = -1;
    int key = prompt_key_or_number(PROMPT_CHANGE_AREA_PROMPT, "YN=", "%d", &number);
    if (key == 'Y') return 0;
    if (key == '=') return 2;
    if (key == 0 && number >= 0 && number <= AREA_NUMBER_MAX) typed_choice = number;
    return 1;
}

void print_row(int kind, const std::string* left, const std::string* right, const char* format)
{
    // Each number is passed twice: name, number, name, number for the two columns, then the left
    // and right number again. Templates depend on this order.
    const char* args[6] = {left[0].c_str(),  left[1].c_str(), right[0].c_str(),
                           right[1].c_str(), left[2].c_str(), right[2].c_str()};
    if (format)
        print_named_prompt_data(up_to_quote(format).c_str(), 6, args);
    else
        print_prompt_data(kind == AREA_KIND_MSG ? PROMPT_CHG_MSG_AREA_FORMAT : PROMPT_CHG_XFER_FORMAT, 6, args);
}

// The first open area of the map in [from, to] going up (step 1) or down
// (step -1); -1 when none.
int find_open(const AREAMAP& map, int from, int to, int step)
{
    for (int n = from; step > 0 ? n <= to : n >= to; n += step)
        if (map.open(n)) return n;
    return -1;
}

// Tells the caller a chosen area was refused.
void refuse() { print_prompt(PROMPT_ACCESS_DENIED); }

}  // namespace

// The reference goes straight to the session field, so assigning to it moves the caller. Any kind
// but AREA_KIND_MSG means the file field, so flag bits have to be taken off the kind first.
uint16_t& current_area_of(int kind)
{
    SESSION& s = run_state().session;
    return kind == AREA_KIND_MSG ? s.msg_area : s.file_area;
}

uint8_t& current_group_of(int kind)
{
    SESSION& s = run_state().session;
    return kind == AREA_KIND_MSG ? s.msg_group : s.file_group;
}

int passes_area_access(const AREAIDX* entry, int allow_input)
{
    // The 77 bytes of the field need not end in a NUL.
    char sacs[sizeof entry->access_sacs + 1];
    std::memcpy(sacs, entry->access_sacs, sizeof entry->access_sacs);
    sacs[sizeof entry->access_sacs] = '\0';
    return sacs_test(sacs, allow_input) != 0 ? 1 : 0;
}

// A set bit means closed, so a zero-filled AREAMAP{} has every area open. Call this before opening
// single areas.
void AREAMAP::close_all() { std::memset(bits, 0xFF, sizeof bits); }

void AREAMAP::open_area(int n)
{
    // Area 10 is bit 2 of byte 1, so that byte is masked with 0xFB. Numbers outside the map are
    // ignored and write nothing.
    if (n >= 0 && n < AREA_COUNT) bits[n / 8] = static_cast<uint8_t>(bits[n / 8] & ~(1u << (n % 8)));
}

int is_area_in_current_group(const AREAIDX* head, int kind)
{
    uint8_t g = current_group_of(kind);
    for (uint8_t x : head->groups)
        if (x == g) return 1;
    return 0;
}

int is_in_allowed_group(const uint8_t groups[4], const GROUPMAP* map)
{
    for (int i = 0; i < 4; ++i)
        if (map->has(groups[i])) return 1;
    return 0;
}

int build_area_access_map(int kind, AREAMAP* map)
{
    bool widen = (kind & AREA_MAP_ALL_GROUPS) != 0;
    kind &= ~AREA_MAP_ALL_GROUPS;
    GROUPMAP groups{};
    if (widen) build_group_access_map(kind, &groups);
    // Closed before the index is loaded, so a caller that ignores a result of -1 still holds a map
    // with nothing open.
    map->close_all();
    std::vector<AREAIDX> entries;
    if (load_area_index(kind, &entries) != AREAIDX_OK) return -1;
    int last = -1;
    for (const AREAIDX& e : entries) {
        bool in_group = widen ? is_in_allowed_group(e.groups, &groups) != 0 : is_area_in_current_group(&e, kind) != 0;
        if (!in_group || !passes_area_access(&e, 0)) continue;
        map->open_area(e.area);
        last = e.area;
    }
    return last;
}

int set_current_area(int kind, int area)
{
    AREAIDX head{};
    if (read_area_head(&head, kind, area) != 0) return -1;
    // Unlike the map, this check lets the condition ask the caller a question. Nothing is stored
    // until both tests pass.
    if (!is_area_in_current_group(&head, kind) || !passes_area_access(&head, 1)) return -1;
    current_area_of(kind) = static_cast<uint16_t>(area);
    return area;
}

int list_areas(int kind, const AREAMAP* exclude, unsigned flags, const char* format, const char* header)
{
    std::vector<AREAIDX> entries;
    if (load_area_index(kind, &entries) != AREAIDX_OK) {
        print_prompt(PROMPT_READ_ERROR);
        return -1;
    }
    AREAMAP listed{};
    listed.close_all();
    begin_list_output();
    if (!(flags & AREA_LIST_ONLY)) {
        out_state.page_handler = area_list_page_hook;
        typed_choice = -1;
        page_question_asked = false;
    }
    bool quiet = (flags & AREA_LIST_QUIET) != 0;
    if (!quiet) {
        if (header)
            print_named_prompt(up_to_quote(header).c_str());
        else
            print_prompt(kind == AREA_KIND_MSG ? PROMPT_CHG_MSG_AREA_HEADER : PROMPT_CHG_XFER_HEADER);
    }
    std::string left[3];
    int count = 0;
    for (const AREAIDX& e : entries) {
        if (exclude && !exclude->open(e.area)) continue;
        if (!(flags & AREA_LIST_ALL) && (!is_area_in_current_group(&e, kind) || !passes_area_access(&e, 0))) continue;
        // Marked before the quiet and abort checks, so areas that were not printed can still be
        // chosen.
        listed.open_area(e.area);
        if (quiet || (out_state.flags & OUTF_ABORTED)) continue;
        char number[8];
        std::snprintf(number, sizeof number, "%3u", static_cast<unsigned>(e.area));
        std::string column[3] = {name_of(e), number, number};
        // Two areas share a row: the first waits in left until the second arrives. Five areas give
        // two full rows here, and the fifth is printed after the loop with an empty right side.
        if (count++ % 2 == 0) {
            for (int i = 0; i < 3; ++i) left[i] = column[i];
        } else {
            print_row(kind, left, column, format);
        }
    }
    if (count % 2 == 1 && !quiet && !(out_state.flags & OUTF_ABORTED)) {
        const std::string empty[3];
        print_row(kind, left, empty, format);
    }
    // A stop during the list must not carry over to the output that follows, and the hook must not
    // stay on for later pages.
    out_state.flags &= static_cast<uint16_t>(~OUTF_ABORTED);
    if (out_state.page_handler == area_list_page_hook) out_state.page_handler = nullptr;
    if (flags & AREA_LIST_ONLY) return -1;
    // A number typed at the page question is used without asking again. If none is typed at the
    // prompt either, choice is -1, which listed.open refuses.
    int choice = typed_choice;
    typed_choice = -1;
    if (choice < 0) {
        print_prompt(kind == AREA_KIND_MSG ? PROMPT_CHG_MSG_AREA_CHOICE : PROMPT_CHG_XFER_CHOICE);
        choice = input_number(4);
    }
    if (!listed.open(choice)) return -1;
    AREAIDX head{};
    if (read_area_head(&head, kind, choice) != 0) return -1;
    if ((flags & AREA_LIST_CHECK) && (!is_area_in_current_group(&head, kind) || !passes_area_access(&head, 1))) {
        refuse();
        return -1;
    }
    return choice;
}

// The first match decides, in this order: next or prev, a negative mode, A=, mode 2, ask, list,
// and last the plain list with a choice. Words are found anywhere in options, whatever their case.
int select_area(int kind, const char* options, int mode)
{
    if (!options) options = "";
    int now = current_area_of(kind);
    const char* header = find_template(options, "/HDR=\"");
    const char* format = find_template(options, "/FMT=\"");
    AREAMAP map{};
    if (mode >= 0 && has_word(options, "next")) {
        int last = build_area_access_map(kind, &map);
        // With areas 2, 5 and 9 open and the caller in 9, the search from 10 up finds nothing and
        // the one from 0 finds 2. If 9 is the only open area, the second search ends on 9 itself
        // and 0 is returned.
        int to = find_open(map, now + 1, last, 1);
        if (to < 0) to = find_open(map, 0, now, 1);
        if (to < 0 || to == now) return 0;
        return set_current_area(kind, to);
    }
    if (mode >= 0 && has_word(options, "prev")) {
        int last = build_area_access_map(kind, &map);
        int to = find_open(map, now - 1, 0, -1);
        if (to < 0) to = find_open(map, last, now, -1);
        if (to < 0 || to == now) return 0;
        return set_current_area(kind, to);
    }
    if (mode < 0) {
        // Mode 0 already means an ordinary choice, so area 0 needs its own code, -1000. Mode -5 is
        // area 5.
        int to = mode == -1000 ? 0 : -mode;
        if (to > AREA_NUMBER_MAX) return -1;
        if (to == now) return -1;
        int set = set_current_area(kind, to);
        if (set < 0) refuse();
        return set;
    }
    int choice = -1;
    bool listed_only = false;
    const char* given = nullptr;
    for (const char* p = options; *p; ++p)
        if (strncasecmp(p, "A=", 2) == 0) given = p + 2;
    if (given) {
        choice = read_number(given);
    } else if (mode == 2) {
        for (;;) {
            print_prompt_fmt(PROMPT_DESTINATION_AREA, "%d", now);
            char line[8] = "";
            input_line(line, 4);
            if (line[0] == '?' && check_carrier() == 0) {
                list_areas(kind, nullptr, AREA_LIST_ONLY, format, header);
                continue;
            }
            choice = line[0] ? read_number(line) : -1;
            break;
        }
    } else if (has_word(options, "ask")) {
        // Asked again until a number 0 to 999 comes, at most ASK_TRIES times.
        for (int tries = 0; tries < ASK_TRIES && !(choice >= 0 && choice <= AREA_NUMBER_MAX); ++tries) {
            print_prompt_fmt(PROMPT_CHANGE_MSG_REAL_AREA, "%d", now);
            char line[8] = "";
            input_line(line, 5);
            if (line[0] == '-')
                choice = list_areas(kind, nullptr, AREA_LIST_ALL, format, header);
            else
                choice = read_number(line);
            if (check_carrier() != 0) break;
        }
    } else if (has_word(options, "list")) {
        list_areas(kind, nullptr, AREA_LIST_ONLY, format, header);
        listed_only = true;
    } else {
        choice = list_areas(kind, nullptr, AREA_LIST_CHECK, format, header);
    }
    if (listed_only) return -1;
    if (choice < 0 || choice > AREA_NUMBER_MAX) return -1;
    if (kind == AREA_KIND_MSG && has_word(options, "/SHOWANN") && choice != now) show_area_announcement(choice);
    // Negative modes returned earlier, so only mode 0 stores the choice here. Modes above 0 leave
    // the current area as it was.
    if (mode <= 0) current_area_of(kind) = static_cast<uint16_t>(choice);
    reset_paging();
    return choice;
}

int set_start_areas(int which)
{
    int chosen = -1;
    const RUNSTATE& rs = run_state();
    bool saved = (rs.config.flags & CFGF_SAVE_DEFAULT_AREAS) != 0;
    for (int kind : {AREA_KIND_MSG, AREA_KIND_FILE}) {
        if (!(which & (kind == AREA_KIND_MSG ? 0x1 : 0x2))) continue;
        // The group comes first because the map below is filtered by the current group. A failure
        // returns at once, so when the message group fails the file area is not touched.
        if (set_start_group(kind) != 0) return -1;
        AREAMAP map{};
        build_area_access_map(kind, &map);
        current_area_of(kind) = 0;
        int last = kind == AREA_KIND_MSG ? rs.session.user.last_msg_area : rs.session.user.last_file_area;
        // The saved area is taken only if the config asks for it and it is open now; otherwise the
        // lowest open area is used. With none open the current area stays 0.
        int start = saved && map.open(last) ? last : find_open(map, 0, AREA_NUMBER_MAX, 1);
        if (start >= 0) current_area_of(kind) = static_cast<uint16_t>(start);
        chosen = current_area_of(kind);
    }
    return chosen;
}
