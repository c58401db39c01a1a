/*
 * Walks the message areas by number to find mail for the caller, to list new-message counts and to
 * switch areas in and out of the combined scan. The mail check views each area in turn, has
 * count_mail_in go through its headers, and turns the resulting list into a filter bitmap for the
 * reader. The combined-scan branches share the skip bit in the caller's last-read record, and the
 * list and the set-all branches work from a map of usable areas. An area that view_msg_area opened
 * is released before the function moves on or returns.
 */
#include "messages/mailcheck/mail_check.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "messages/areaidx/area_choice.h"
#include "messages/reader/msg_header.h"
#include "messages/reader/msg_reader.h"
#include "messages/reader/msg_slots.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "store/areaidx/area_index.h"
#include "store/msgbase/lastread.h"
#include "store/msgbase/msgbase.h"
#include "store/records/runstate.h"

namespace {

// Headers read at once: one read per 256 headers (75,776 bytes).
constexpr size_t BLOCK_HEADERS = 256;
constexpr const char* MAIL_CHECK_OPTIONS = "/AREA=ALL/TOUSER/NORECVD/RDPRV/NOUPDATE";

bool in_group(const MSGAREA& a, uint8_t group)
{
    for (uint8_t g : a.groups) {
        if (g == group) return true;
    }
    return false;
}

// The headers are read straight into block, so it must already hold BLOCK_HEADERS elements;
// find_personal_mail allocates it once and lends it to each area.
uint32_t count_mail_in(const MSGAREAHOLD& files, const CALLERNAMES& names, std::vector<MSGHDR>& block)
{
    bool sponsor = sacs_test(files.record.sponsor_sacs, 0) != 0;
    uint32_t count = 0;
    for (uint32_t at = 0; at < files.header_count; at += BLOCK_HEADERS) {
        // The last block takes the remainder: 600 headers are read as 256, 256 and 88.
        uint32_t n = files.header_count - at < BLOCK_HEADERS ? files.header_count - at : BLOCK_HEADERS;
        size_t bytes = n * sizeof(MSGHDR);
        // Both factors are widened before the multiplication, so the product is formed in off_t
        // rather than in 32 bits.
        off_t offset = MSGHDR_FIRST_OFFSET + static_cast<off_t>(at) * static_cast<off_t>(sizeof(MSGHDR));
        // A failed or short read ends the count for this area; what the earlier blocks gave is
        // still returned.
        if (pread(files.idx_fd, block.data(), bytes, offset) != static_cast<ssize_t>(bytes)) break;
        for (uint32_t i = 0; i < n; ++i) {
            const MSGHDR& h = block[i];
            if (h.status & MSGSTATUS_DELETED) continue;
            if (h.attr & MSGATTR_RECEIVED) continue;
            if ((h.status & MSGSTATUS_UNVALIDATED) && !sponsor) continue;
            if (relation_with(&h, &files.record, RELATE_RECIPIENT, names) != 0) ++count;
        }
    }
    return count;
}

// Bit n lies in byte n / 8, lowest bit first: area 10 is bit 2 of byte 1, mask 4. n must lie
// inside the array.
void set_bit(uint8_t* bits, int n, bool on)
{
    if (on)
        bits[n / 8] = static_cast<uint8_t>(bits[n / 8] | 1u << (n % 8));
    else
        bits[n / 8] = static_cast<uint8_t>(bits[n / 8] & ~(1u << (n % 8)));
}

// The range is tested before the cast to int16_t, so a large number cannot wrap round to a valid
// area.
bool area_exists(int n)
{
    MSGAREA a;
    return n >= 0 && n <= MSG_AREA_MAX && read_msg_area(&a, static_cast<int16_t>(n)) == 0;
}

// The record is read first because the write replaces the number and the flags together: lr and
// the other flag bits must go back unchanged. Nothing is written when the bit already has the
// wanted state.
void set_skip(int area, bool skip)
{
    uint16_t lr = 0;
    uint8_t flags = 0;
    get_my_lastread(static_cast<int16_t>(area), &lr, &flags);
    uint8_t want = skip ? (flags | LASTREAD_SKIP_COMBINED) : (flags & ~LASTREAD_SKIP_COMBINED);
    if (want != flags) set_my_lastread(static_cast<int16_t>(area), lr, want);
}

bool is_skipped(int area)
{
    uint16_t lr = 0;
    uint8_t flags = 0;
    get_my_lastread(static_cast<int16_t>(area), &lr, &flags);
    return (flags & LASTREAD_SKIP_COMBINED) != 0;
}

void map_of_usable_areas(const char* options, AREAMAP* map)
{
    int kind = AREA_KIND_MSG | (wants_all_groups(options) ? AREA_MAP_ALL_GROUPS : 0);
    build_area_access_map(kind, map);
}

// Areas closed in the map keep their setting. The prompt appears once, after the whole walk.
void set_all(const char* options, bool skip, uint16_t prompt)
{
    AREAMAP map;
    map_of_usable_areas(options, &map);
    for (int n = 0; n <= MSG_AREA_MAX; ++n) {
        if (map.open(n)) set_skip(n, skip);
    }
    print_prompt(prompt);
}

// "CLEAR 5 7" / "SET 5 7": the numbers from the fourth character on; a
// word that is not a number (the rest of "CLEAR") is passed over.
void set_listed(const char* options, bool skip)
{
    // "CLEAR 5 7" leaves "AR 5 7", where "AR" is dropped as no number; "SET 5 7" leaves " 5 7",
    // whose first word is empty.
    std::string rest = std::strlen(options) > 3 ? options + 3 : "";
    size_t at = 0;
    while (at < rest.size()) {
        size_t end = rest.find(' ', at);
        if (end == std::string::npos) end = rest.size();
        std::string word = rest.substr(at, end - at);
        at = end + 1;
        // At most four digits reach atoi, so the value stays at 9999 or below and area_exists
        // decides the rest.
        if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos || word.size() > 4) continue;
        int n = std::atoi(word.c_str());
        if (area_exists(n)) set_skip(n, skip);
    }
}

// Flips the area's present state; a selection outside the area range changes nothing.
void choose_one(const char* rest)
{
    int area = select_area(AREA_KIND_MSG, rest, 1);
    if (area < 0 || area > MSG_AREA_MAX) return;
    bool now_skipped = !is_skipped(area);
    set_skip(area, now_skipped);
    // One byte longer than the record's field and ended by hand below, so a name filling the whole
    // field is still terminated.
    char name[sizeof MSGAREA{}.name + 1] = "";
    get_msg_area_name(name, static_cast<int16_t>(area));
    name[sizeof name - 1] = '\0';
    // The wording follows the new state: an area now skipped is reported as cleared from the scan,
    // the other way round as set.
    print_prompt_fmt(now_skipped ? PROMPT_COMB_BASE_CLEAR : PROMPT_COMB_BASE_SET, "%s", name);
}

void list_counts(const char* options)
{
    AREAMAP map;
    map_of_usable_areas(options, &map);
    begin_list_output();
    print_prompt(PROMPT_MSG_BASE_STATS_HEADER);
    for (int n = 0; n <= MSG_AREA_MAX; ++n) {
        // Tested before each area, so a hang-up or an aborted listing stops the walk without
        // opening the remaining areas.
        if (run_state().session.logged_off || (out_state.flags & OUTF_ABORTED)) break;
        if (!map.open(n)) continue;
        uint16_t lr = 0;
        uint8_t flags = 0;
        get_my_lastread(static_cast<int16_t>(n), &lr, &flags);
        if (flags & LASTREAD_SKIP_COMBINED) continue;
        NEWCOUNTS c{};
        if (!count_new_messages(static_cast<int16_t>(n), lr, &c)) continue;
        char name[sizeof MSGAREA{}.name + 1] = "";
        get_msg_area_name(name, static_cast<int16_t>(n));
        name[sizeof name - 1] = '\0';
        char first[8] = "  N/A", last[8] = "  N/A", total[8], fresh[8];
        // Without readable headers the row keeps "N/A" for both numbers and shows zeros, even if
        // the area record has a nonzero msg_count.
        if (c.any) {
            std::snprintf(first, sizeof first, "%5u", unsigned(c.first));
            std::snprintf(last, sizeof last, "%5u", unsigned(c.last));
        }
        std::snprintf(total, sizeof total, "%5u", c.any ? unsigned(c.msg_count) : 0u);
        std::snprintf(fresh, sizeof fresh, "%5u", c.any ? unsigned(c.fresh) : 0u);
        const char* items[5] = {name, first, last, total, fresh};
        print_prompt_data(PROMPT_MSG_BASE_STATS_FORMAT, 5, items);
    }
}

// Compares only the length of word, ignoring case, so arguments may follow the keyword.
bool keyword(const char* options, const char* word) { return strncasecmp(options, word, std::strlen(word)) == 0; }

}  // namespace

std::vector<MAILCOUNT> find_personal_mail(bool all_groups)
{
    std::vector<MAILCOUNT> out;
    CALLERNAMES names;
    get_caller_names(&names);
    uint8_t group = run_state().session.msg_group;
    std::vector<MSGHDR> block(BLOCK_HEADERS);
    for (int n = 0; n <= MSG_AREA_MAX; ++n) {
        MSGAREAHOLD files;
        if (view_msg_area(&files, static_cast<int16_t>(n)) != MSG_OK) continue;
        uint32_t count = 0;
        // The group test needs the area's record, which is why even areas of other groups are
        // viewed first.
        if (files.header_count > 0 && (all_groups || in_group(files.record, group)))
            count = count_mail_in(files, names, block);
        release_msg_area(&files);
        // MAILCOUNT holds 16 bits, so a higher count is shown as 65535 instead of wrapping to a
        // small number.
        if (count > 0) out.push_back({static_cast<int16_t>(n), static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count)});
    }
    return out;
}

bool count_new_messages(int16_t area, uint16_t last_read, NEWCOUNTS* out)
{
    *out = NEWCOUNTS{};
    MSGAREAHOLD files;
    if (view_msg_area(&files, area) != MSG_OK) return false;
    out->msg_count = files.record.msg_count;
    MSGHDR h;
    if (files.header_count > 0 && read_msg_header(&files, 0, &h) == MSG_OK) {
        out->first = h.number;
        // any is set only once both the first and the last header have been read; until then the
        // caller must not rely on first.
        if (read_msg_header(&files, files.header_count - 1, &h) == MSG_OK) {
            out->any = true;
            out->last = h.number;
            out->fresh = count_above(&files, last_read);
        }
    }
    release_msg_area(&files);
    return true;
}

// The filter starts with all bits set and loses the bit of each area found, so a cleared bit marks
// an area with mail. It is built while the list is printed and passed on only if the caller agrees
// to read.
void check_personal_mail(const char* options)
{
    bool all = wants_all_groups(options) != 0;
    uint8_t filter[READ_FILTER_SIZE];
    std::memset(filter, 0xFF, sizeof filter);
    print_prompt(PROMPT_CHECKING_FOR_MSGS);
    std::vector<MAILCOUNT> found = find_personal_mail(all);
    bool first = true;
    for (const MAILCOUNT& m : found) {
        if (first) print_prompt(PROMPT_MSGS_TO_YOU);
        first = false;
        char name[sizeof MSGAREA{}.name + 1] = "";
        get_msg_area_name(name, m.area);
        name[sizeof name - 1] = '\0';
        out_printf("%s  %u message(s)\n", name, unsigned(m.count));
        set_bit(filter, m.area, false);
    }
    if (found.empty()) {
        print_prompt(PROMPT_NO_MSGS_TO_YOU);
        return;
    }
    if (prompt_yes_no(PROMPT_READ_MSGS_NOW, 1) == 1) read_messages(MAIL_CHECK_OPTIONS, filter);
}

// Skip is the inverse of scanning: the CLR words take the skip bit off and so report the scan as
// set. "CLEAR " and "SET " need their trailing blank; a bare "CLEAR", an unknown word or null
// options end in the list.
void edit_combined_scan(const char* options)
{
    if (!options) options = "";
    if (keyword(options, "CLRALL"))
        set_all(options, false, PROMPT_COMBINED_SET);
    else if (keyword(options, "SETALL"))
        set_all(options, true, PROMPT_COMBINED_CLEAR);
    else if (keyword(options, "CHOOSE"))
        choose_one(options + 6);
    else if (keyword(options, "LIST"))
        list_counts(options);
    else if (keyword(options, "CLEAR "))
        set_listed(options, false);
    else if (keyword(options, "SET "))
        set_listed(options, true);
    else
        list_counts(options);
}
