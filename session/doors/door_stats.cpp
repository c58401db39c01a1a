/*
 * Keeps the run count, total seconds and last end time of each door in doorstat.dat, and lists,
 * sorts and deletes those records. Each operation opens the file, reads all of it into a vector
 * and keeps it open until its work is over. Recording a run writes a single record in place, while
 * sorting and deleting build the whole file anew through replace_all. The sort works on raw bytes,
 * with the key given by offset, length and an optional compare function.
 */
#include "session/doors/door_stats.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "layouts/doorstat.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/paths/session_util.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int BAR_WIDTH = 55;
constexpr size_t NAME_ANSWER_MAX = 31;

int stats_path(char (&path)[DOS_PATH_SIZE]) { return make_path(path, "doorstat.dat", DIR_SYSTEM); }

// Names match without case over the length a record can hold, so a longer name cut on storing
// still finds its record.
bool same_door(const char* a, const char* b) { return strncasecmp(a, b, DOOR_NAME_MAX) == 0; }

std::vector<DOORSTAT> read_all(FILE* f)
{
    std::vector<DOORSTAT> out;
    // Reading leaves the position at the end of the file, so a caller that writes through the same
    // stream must seek first.
    std::rewind(f);
    DOORSTAT r;
    // The file is nothing but whole records; a torn tail is not one.
    while (std::fread(&r, sizeof r, 1, f) == 1) {
        force_text_terminator(r.name);
        out.push_back(r);
    }
    return out;
}

// The records as the new doorstat.dat: written beside it, flushed and
// renamed over it, so a failure leaves the old file whole. The caller holds
// the file open, which keeps the other nodes out meanwhile.
bool replace_all(const char* path, const std::vector<DOORSTAT>& records)
{
    char fresh[DOS_PATH_SIZE];
    if (make_path(fresh, "doorstat.new", DIR_SYSTEM) != 0) return false;
    int fd = host_open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log_file_error(fresh, errno);
        return false;
    }
    const char* p = reinterpret_cast<const char*>(records.data());
    size_t left = records.size() * sizeof(DOORSTAT);
    bool ok = true;
    // A write may take only part of the data, so p and left move on by what was taken; an
    // interrupted write is tried again, and a write of nothing counts as failure.
    while (ok && left > 0) {
        ssize_t put = ::write(fd, p, left);
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        if (ok) {
            p += put;
            left -= size_t(put);
        }
    }
    ok = ok && fsync(fd) == 0;
    // close stands first so that the descriptor is closed even after a failed write, and its own
    // error still stops the rename.
    ok = ::close(fd) == 0 && ok;
    if (ok && host_rename(fresh, path) != 0) ok = false;
    if (!ok) {
        log_file_error(path, errno ? errno : EIO);
        host_unlink(fresh);
    }
    return ok;
}

// Non-zero means the candidate belongs before the chosen record in ascending order. The keys are
// copied out because a byte buffer promises no alignment for an int32_t.
int compare_signed_key(const uint8_t* candidate, const uint8_t* chosen, size_t key_offset)
{
    int32_t a, b;
    std::memcpy(&a, candidate + key_offset, sizeof a);
    std::memcpy(&b, chosen + key_offset, sizeof b);
    return a < b;
}

// A compare function overrides key_length. Without one, a positive length compares raw bytes, and
// a negative length compares that many characters without case, stopping at a zero byte both
// share: -8 means up to eight characters.
bool sorts_before(const uint8_t* candidate, const uint8_t* chosen, size_t key_offset, int key_length,
                  RECORDCOMPARE compare)
{
    if (compare) return compare(candidate, chosen, key_offset) != 0;
    if (key_length > 0) return std::memcmp(candidate + key_offset, chosen + key_offset, size_t(key_length)) < 0;
    size_t n = size_t(-key_length);
    for (size_t i = 0; i < n; ++i) {
        int a = std::tolower(candidate[key_offset + i]), b = std::tolower(chosen[key_offset + i]);
        if (a != b) return a < b;
        if (a == 0) break;
    }
    return false;
}

// out needs BAR_WIDTH + 1 bytes, and the bar is padded with blanks to full width. A value of 3
// against a largest of 10 gives 3 * 55 / 10 = 16 characters. The product is taken in long long
// because 55 times a large count of seconds overflows 32 bits.
void make_bar(char* out, char c, int32_t value, int32_t largest)
{
    long long len = largest > 0 && value > 0 ? (long long)value * BAR_WIDTH / largest : 0;
    if (len > BAR_WIDTH) len = BAR_WIDTH;
    int i = 0;
    for (; i < len; ++i) out[i] = c;
    for (; i < BAR_WIDTH; ++i) out[i] = ' ';
    out[BAR_WIDTH] = '\0';
}

}  // namespace

// A selection sort in place: each pass picks the record for position p from those left and swaps
// it in through held. Bytes after the last whole record stay where they are.
void sort_records(std::vector<uint8_t>* data, size_t length, size_t key_offset, int key_length, int descending,
                  RECORDCOMPARE compare)
{
    if (length == 0) return;
    size_t count = data->size() / length;
    std::vector<uint8_t> held(length);
    for (size_t p = 0; p < count; ++p) {
        size_t chosen = p;
        for (size_t c = p + 1; c < count; ++c) {
            bool before = sorts_before(data->data() + c * length, data->data() + chosen * length, key_offset,
                                       key_length, compare);
            // Descending takes any candidate that doesn't sort before the chosen one, so among
            // equal keys the last is picked; ascending keeps the first.
            if (descending ? !before : before) chosen = c;
        }
        if (chosen == p) continue;
        std::memcpy(held.data(), data->data() + p * length, length);
        std::memcpy(data->data() + p * length, data->data() + chosen * length, length);
        std::memcpy(data->data() + chosen * length, held.data(), length);
    }
}

void add_door_stat(const char* name_text, int32_t elapsed, int32_t end_time)
{
    // The zero fill and the spare byte keep the name terminated after the copy, which ends at a
    // quote or at DOOR_NAME_MAX characters.
    char name[DOOR_NAME_MAX + 1] = {};
    const char* quote = std::strchr(name_text, '"');
    size_t len = quote ? size_t(quote - name_text) : std::strlen(name_text);
    std::memcpy(name, name_text, len < DOOR_NAME_MAX ? len : DOOR_NAME_MAX);
    char path[DOS_PATH_SIZE];
    if (stats_path(path) != 0) return;
    FILE* f = shared_open(path, "r+b");
    if (!f) f = shared_open(path, "w+b");
    if (!f) {
        log_file_error(path, errno);
        return;
    }
    std::vector<DOORSTAT> records = read_all(f);
    // If no record matches, at ends up as the record count, and the write below then appends; a
    // torn tail is overwritten from its start.
    size_t at = 0;
    while (at < records.size() && !same_door(records[at].name, name)) ++at;
    DOORSTAT r{};
    if (at < records.size()) {
        r = records[at];
        r.runs += 1;
        r.seconds += elapsed;
    } else {
        set_text_field(r.name, name);
        r.runs = 1;
        r.seconds = elapsed;
    }
    r.last_end = end_time;
    // The seek is also what lets the stream turn from reading to writing.
    bool ok = std::fseek(f, long(at * sizeof r), SEEK_SET) == 0 && std::fwrite(&r, sizeof r, 1, f) == 1;
    ok = std::fflush(f) == 0 && ok;
    if (!ok) log_file_error(path, errno ? errno : EIO);
    std::fclose(f);
}

void list_door_stats(const char* data)
{
    char path[DOS_PATH_SIZE];
    FILE* f = stats_path(path) == 0 ? shared_open(path, "r+b") : nullptr;
    if (!f) {
        print_prompt(PROMPT_READ_ERROR);
        return;
    }
    size_t data_len = std::strlen(data);
    std::vector<DOORSTAT> records = read_all(f);
    // From five characters on, the data asks for a sort, and what follows the fifth is read for
    // "/T" (by seconds instead of runs) and for a leading number, the count of doors to show.
    // "ABCDS10 /T" sorts by time and shows ten.
    if (data_len >= 5) {
        print_prompt(PROMPT_FSORT2);
        bool by_time = std::strstr(data + 5, "/T") != nullptr;
        std::vector<uint8_t> bytes(records.size() * sizeof(DOORSTAT));
        // The sort runs on a byte copy of the records; the key length 4 plays no part, since
        // compare_signed_key is given.
        if (!bytes.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
        sort_records(&bytes, sizeof(DOORSTAT), by_time ? offsetof(DOORSTAT, seconds) : offsetof(DOORSTAT, runs), 4, 1,
                     compare_signed_key);
        if (!bytes.empty()) std::memcpy(records.data(), bytes.data(), bytes.size());
        // The new order is stored, so a later listing without a sort shows it as well. The listing
        // below uses the vector, not the file.
        replace_all(path, records);
    }
    // Starting at 1 keeps the divisor of the bars above zero when there are no runs or seconds.
    int32_t most_runs = 1, most_seconds = 1;
    for (const DOORSTAT& r : records) {
        if (r.runs > most_runs) most_runs = r.runs;
        if (r.seconds > most_seconds) most_seconds = r.seconds;
    }
    long count = data_len > 5 ? std::strtol(data + 5, nullptr, 10) : 0;
    if (count < 0) count = 0;  // a count below zero means all, as 0 does
    // Characters one and three of the data draw the runs and time bars under ANSI, two and four
    // without it: "ABCD" gives A and C, or B and D.
    bool ansi = (run_state().session.mode & MODE_EMULATION) != 0;
    // Fewer than four characters: a bar of the characters there are, then
    // of "#" (ANSI) or "*" (plain).
    char runs_char = ansi ? (data_len > 0 ? data[0] : '#') : (data_len > 1 ? data[1] : '*');
    char time_char = ansi ? (data_len > 2 ? data[2] : '#') : (data_len > 3 ? data[3] : '*');
    begin_list_output();
    print_prompt(PROMPT_DOOR_GRAPH_HEADER);
    for (const DOORSTAT& r : records) {
        if (count < 0 || (out_state.flags & OUTF_ABORTED)) break;
        char runs[12], minutes[12], end[12], runs_bar[BAR_WIDTH + 1], time_bar[BAR_WIDTH + 1];
        std::snprintf(runs, sizeof runs, "%ld", long(r.runs));
        // Seconds are rounded to the nearest minute: 89 gives 1, 90 gives 2.
        std::snprintf(minutes, sizeof minutes, "%ld", (long(r.seconds) + 30) / 60);
        std::snprintf(end, sizeof end, "%ld", long(r.last_end));
        make_bar(runs_bar, runs_char, r.runs, most_runs);
        make_bar(time_bar, time_char, r.seconds, most_seconds);
        const char* args[] = {r.name, runs, minutes, end, runs_bar, time_bar};
        print_prompt_data(PROMPT_DOOR_GRAPH_FORMAT, 6, args);
        // The count that means all never runs out; a count used up stops.
        if (count > 0 && --count == 0) count = -1;
    }
    std::fclose(f);
}

void delete_door_stat()
{
    char path[DOS_PATH_SIZE];
    FILE* f = stats_path(path) == 0 ? shared_open(path, "r+b") : nullptr;
    if (!f) {
        print_prompt(PROMPT_WRITE_ERROR);
        return;
    }
    std::vector<DOORSTAT> records = read_all(f);
    begin_list_output();
    for (const DOORSTAT& r : records) {
        // An abort ends only the list of names; the question below is still asked.
        if (out_state.flags & OUTF_ABORTED) break;
        out_printf("%s\n", r.name);
    }
    print_input_text("Enter name to delete:");
    char answer[NAME_ANSWER_MAX + 1] = {};
    input_line(answer, int16_t(NAME_ANSWER_MAX));
    std::vector<DOORSTAT> kept;
    for (const DOORSTAT& r : records)
        if (strcasecmp(r.name, answer) != 0) kept.push_back(r);
    // The file is rewritten only if a name matched, so an unknown name leaves it untouched.
    if (kept.size() != records.size()) replace_all(path, kept);
    std::fclose(f);
}
