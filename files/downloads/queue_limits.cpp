// What a caller may add to the download queue: time, KB per day, the two
// ratios and points, checked against everything queued so far.
#include <climits>
#include <cstdlib>

#include "files/downloads/downloads.h"
#include "layouts/prompt_numbers.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "store/fileareas/file_areas.h"
#include "store/records/runstate.h"

namespace {

// hint adds a second prompt. Callers set it when the file would pass the failed limit on its own,
// so that only what is already queued stands in its way.
void refuse(uint16_t prompt, const FILEENTRY& entry, bool hint)
{
    BASENAME name = entry_base_name(entry);
    const char* items[1] = {name.text};
    print_prompt_data(prompt, 1, items);
    if (hint) print_prompt(PROMPT_MAY_NEED_TO_DL_BQ);
}

}  // namespace

int32_t queue_transfer_seconds(uint64_t bytes, float efficiency)
{
    // The estimate takes a signed 32-bit size; a queue above 2 GiB counts
    // as 2 GiB, which no caller's time left holds anyway.
    int32_t size = bytes > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(bytes);
    return estimate_transfer_seconds(size, efficiency);
}

bool queue_fits_time(const QUEUETOTALS& totals, uint64_t more, float efficiency)
{
    // The first operand is widened before adding, so the sum of two 32-bit totals cannot wrap: 3
    // GiB plus 2 GiB stays 5 GiB.
    uint64_t all = static_cast<uint64_t>(totals.bytes) + totals.free_bytes + more;
    return queue_transfer_seconds(all, efficiency) <= get_time_left();
}

int16_t check_queue_limits(const BATCHENTRY* node, QUEUETOTALS* totals, float efficiency)
{
    const FILEENTRY& entry = node->entry;
    const SESSION& session = run_state().session;
    const USERREC& user = session.user;
    uint32_t size = entry_bytes(entry);
    // Time is checked before the free flag is looked at, since a free file takes as long to send
    // as any other.
    if (!queue_fits_time(*totals, size, efficiency)) {
        refuse(PROMPT_NOT_ENOUGH_TIME, entry, queue_transfer_seconds(size, efficiency) <= get_time_left());
        return 0;
    }
    if (entry.flags & FILEENTRY_FREE) {
        add_to_totals(totals, entry);
        return 1;
    }
    uint64_t bytes = static_cast<uint64_t>(totals->bytes) + size;
    // A negative kb_per_day turns this limit off. With a limit of 1000, nothing used today and 900
    // KB queued, a 200 KB file gives 1100 and is refused; alone it would be 200, so the hint is
    // shown.
    if (session.kb_per_day >= 0 &&
        static_cast<int64_t>(bytes / 1024) + user.kb_today > static_cast<int64_t>(session.kb_per_day)) {
        refuse(PROMPT_EXCEEDS_DOWNLOAD_LIMIT, entry,
               size / 1024 + static_cast<int64_t>(user.kb_today) <= session.kb_per_day);
        return 0;
    }
    // The + 1 counts this file as already downloaded. With 10 uploads, 4 downloads and 5 files
    // queued the ratio is 1000 / 10 = 100; without the queue it would be 1000 / 5 = 200, so a
    // required 150 refuses the file with the hint.
    if (calc_file_ratio(&user, static_cast<int32_t>(totals->count) + 1) < session.file_ratio) {
        refuse(PROMPT_BAD_UD_RATIO, entry, calc_file_ratio(&user, 1) >= session.file_ratio);
        return 0;
    }
    if (calc_kb_ratio(&user, static_cast<int32_t>(bytes / 1024)) < session.kb_ratio) {
        refuse(PROMPT_BAD_UD_RATIO, entry, calc_kb_ratio(&user, static_cast<int32_t>(size / 1024)) >= session.kb_ratio);
        return 0;
    }
    // The sum is made in 64 bits so that a large queued cost cannot wrap and slip under the
    // caller's points.
    if (!(session.mode & MODE_NO_RATIO_CHECK) && static_cast<uint64_t>(totals->cost) + entry.cost > user.money) {
        refuse(PROMPT_NOT_ENOUGH_PTS, entry, entry.cost <= user.money);
        return 0;
    }
    // The totals grow only here and in the free branch, after the last check that applies, so a
    // refusal leaves them as they were.
    add_to_totals(totals, entry);
    return 1;
}

int16_t queue_file(const FILEENTRY* entry, const FILEAREA* area, QUEUETOTALS* totals, float efficiency,
                   int16_t area_number)
{
    // Mode -1 compares base names, so a file of the same name from another area is refused too,
    // even when the queued one has already been sent.
    if (is_queued(entry, -1)) {
        refuse(PROMPT_ALREADY_IN_QUEUE, *entry, false);
        return 0;
    }
    if (!(entry->flags & FILEENTRY_VALID) && area != nullptr && !sacs_test(area->down_unval_sacs, 1)) {
        refuse(PROMPT_NOT_VALIDATED, *entry, false);
        return 0;
    }
    BATCHENTRY* node = new_batch_entry();
    if (node == nullptr) {
        print_prompt(PROMPT_NO_MEMORY);
        return 0;
    }
    node->entry = *entry;
    node->area = area_number;
    if (area != nullptr) {
        // The free flag goes on the node's copy, not the caller's entry, and must be set before
        // check_queue_limits, which reads it to decide which limits apply.
        if (sacs_test(area->free_file_sacs, 0)) node->entry.flags |= FILEENTRY_FREE;
        if (area->flags & FILEAREA_CD_ROM) node->state |= BATCH_FROM_CDROM;
    }
    if (!check_queue_limits(node, totals, efficiency)) {
        // The node is not linked yet, so a plain free is enough. After append_batch_entry it
        // belongs to the queue.
        free(node);
        return 0;
    }
    append_batch_entry(node);
    return 1;
}
