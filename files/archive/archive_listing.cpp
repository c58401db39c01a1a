// The listing of an archive by a built-in directory reader, through the
// sysop's prompts 242 (header), 243 (one line per entry) and 244 (footer).
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "files/archive/archives.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/outstate.h"
#include "session/prompts/prompt_output.h"
#include "store/arcread/arc_readers.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

using READER = int16_t (*)(ARCREADER*, ARCENTRY*);

// A number without a reader gives null, which list_archive turns into -1.
READER reader_of(int number)
{
    switch (number) {
    case ARCREAD_ZIP: return read_zip_entry;
    case ARCREAD_ARC: return read_arc_entry;
    case ARCREAD_ARJ: return read_arj_entry;
    default: return nullptr;
    }
}

// The name starts after the last backslash. A colon is considered only when there is none, so
// "C:GAME.ZIP" gives "GAME.ZIP".
const char* archive_base_name(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\') base = p + 1;
    if (base == path)
        for (const char* p = path; *p; ++p)
            if (*p == ':') base = p + 1;
    return base;
}

// True when the caller broke off the output or the session has ended; both also suppress the
// footer.
bool listing_stopped() { return (out_state.flags & OUTF_ABORTED) != 0 || run_state().session.logged_off != 0; }

}  // namespace

// Reads one entry at a time and prints it at once, adding up totals for the footer. An archive
// that opens gives 0, even if it has no entries or the listing is stopped.
int16_t list_archive(int number, const char* path)
{
    // Handled ahead of reader_of so that this format leaves a log entry instead of failing
    // silently.
    if (number == ARCREAD_LZH) {
        log_error("Velnor's internal LZH viewer doesn't work in this version");
        return -1;
    }
    READER read = reader_of(number);
    if (read == nullptr) return -1;
    FILE* f = shared_open(path, "rb");
    if (f == nullptr) {
        print_prompt(PROMPT_READ_ERROR);
        return -1;
    }
    ARCREADER reader;
    // ZIP needs a second test of its directory besides opening. Failing either one is reported as
    // a damaged archive.
    if (!open_arc_reader(&reader, f) || (number == ARCREAD_ZIP && !zip_directory_fits(&reader))) {
        fclose(f);
        log_error("Damaged archive %s", path);
        print_prompt(PROMPT_ARCHIVE_BAD);
        return -1;
    }
    out_state.flags |= OUTF_MORE_PROMPT;
    char text[10][16];
    const char* args[10];
    uint32_t shown = 0, total_size = 0, total_packed = 0;
    bool had_dir = false;
    ARCENTRY e{};
    char last_crc[16] = "";
    int16_t r;
    // A negative result ends the list. Otherwise the value carries flags about the entry just
    // read.
    while ((r = read(&reader, &e)) >= 0) {
        if (r & ARCREAD_HAD_DIR) had_dir = true;
        // The header waits for the first entry, so an archive without entries prints neither
        // header nor footer.
        if (shown == 0) {
            const char* base = archive_base_name(path);
            print_prompt_data(PROMPT_VIEW_ARCHIVE_HEADER, 1, &base);
        }
        snprintf(text[0], sizeof text[0], "%s", e.name);
        // DOS dates pack the day in the low 5 bits, the month in the next 4 and the years since
        // 1980 above. 0x586F prints as month 03, day 15, year 24.
        snprintf(text[1], sizeof text[1], "%02u", (e.date >> 5) & 0x0F);
        snprintf(text[2], sizeof text[2], "%02u", e.date & 0x1F);
        snprintf(text[3], sizeof text[3], "%02u", (1980 + (e.date >> 9)) % 100);
        // DOS times pack the hour, minute and half the seconds, so seconds are always even. 0x6DAF
        // prints as 13, 45 and 30.
        snprintf(text[4], sizeof text[4], "%02u", e.time >> 11);
        snprintf(text[5], sizeof text[5], "%02u", (e.time >> 5) & 0x3F);
        snprintf(text[6], sizeof text[6], "%02u", (e.time & 0x1F) * 2);
        snprintf(text[7], sizeof text[7], "%lu", static_cast<unsigned long>(e.size));
        snprintf(text[8], sizeof text[8], "%lu", static_cast<unsigned long>(e.packed_size));
        // A 32-bit checksum takes eight hex digits; other formats show the low 16 bits in four.
        if (r & ARCREAD_CRC32)
            snprintf(text[9], sizeof text[9], "%08lX", static_cast<unsigned long>(e.crc));
        else
            snprintf(text[9], sizeof text[9], "%04X", static_cast<unsigned>(e.crc & 0xFFFF));
        // Kept as finished text because the footer may need it after its buffer has been reused.
        snprintf(last_crc, sizeof last_crc, "%s", text[9]);
        for (int i = 0; i < 10; ++i) args[i] = text[i];
        print_prompt_data(PROMPT_VIEW_ARCHIVE_FORMAT, 10, args);
        ++shown;
        total_size += e.size;
        total_packed += e.packed_size;
        if (listing_stopped()) break;
    }
    // A break out of the loop leaves r at 0 or above, so the totals are printed only for a list
    // read to its end.
    if (r < 0 && shown > 0 && !listing_stopped()) {
        struct stat st;
        struct tm tm {};
        // The footer shows the archive file's own time in local time. If fstat fails, the zeroed
        // structure is formatted instead.
        if (fstat(fileno(f), &st) == 0) localtime_r(&st.st_mtime, &tm);
        snprintf(text[0], sizeof text[0], "%lu", static_cast<unsigned long>(shown));
        snprintf(text[1], sizeof text[1], "%02u", static_cast<unsigned>(tm.tm_mon + 1));
        snprintf(text[2], sizeof text[2], "%02u", static_cast<unsigned>(tm.tm_mday));
        // tm_year counts from 1900, so 124 prints as 24.
        snprintf(text[3], sizeof text[3], "%02u", static_cast<unsigned>(tm.tm_year % 100));
        snprintf(text[4], sizeof text[4], "%02u", static_cast<unsigned>(tm.tm_hour));
        snprintf(text[5], sizeof text[5], "%02u", static_cast<unsigned>(tm.tm_min));
        snprintf(text[6], sizeof text[6], "%02u", static_cast<unsigned>(tm.tm_sec));
        snprintf(text[7], sizeof text[7], "%lu", static_cast<unsigned long>(total_size));
        snprintf(text[8], sizeof text[8], "%lu", static_cast<unsigned long>(total_packed));
        for (int i = 0; i < 9; ++i) args[i] = text[i];
        // The last entry's checksum is passed only if some entry reported a directory; otherwise
        // the prompt gets null in that place.
        args[9] = had_dir ? last_crc : nullptr;
        print_prompt_data(PROMPT_VIEW_ARCHIVE_FOOTER, 10, args);
    }
    fclose(f);
    return 0;
}
