/*
 * Reads, writes and finds the fixed-size message headers of an area index, and links messages into
 * reply chains or takes them out. Slots are turned into file offsets behind the area record, and
 * the search by number relies on numbers rising with the slots. The reply-chain code works through
 * a small adapter that fetches headers by number and writes them back. A separate helper counts
 * set bits in a bitmap of kept message numbers.
 */
#include <cstring>

#include "store/logs/logs.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/msgbase_internal.h"
#include "store/msgbase/reply_chain.h"

namespace {

int64_t slot_offset(uint32_t slot) { return MSGHDR_FIRST_OFFSET + static_cast<int64_t>(slot) * sizeof(MSGHDR); }

// The headers of a held area's index, one at a time.
struct FILESTORE {
    MSGAREAHOLD* hold;
    MSGHDR header;
    long position;

    // The result points to the one shared header buffer, so the next find overwrites it. put
    // writes at the position of the last find, so a changed header must be written back before
    // another is looked up.
    MSGHDR* find(uint16_t number)
    {
        position = find_msg_header(hold, number, &header);
        return position != 0 ? &header : nullptr;
    }
    void put(MSGHDR* h)
    {
        if (!write_at(hold->idx_fd, h, sizeof *h, position)) log_host_failure("reply chain");
    }
    uint32_t count() const { return hold->header_count; }
};

}  // namespace

int read_msg_header(const MSGAREAHOLD* hold, uint32_t slot, MSGHDR* header)
{
    if (slot >= hold->header_count) return MSG_NOT_FOUND;
    if (read_at(hold->idx_fd, header, sizeof *header, slot_offset(slot))) return MSG_OK;
    log_host_failure("read_msg_header");
    return MSG_IO_ERROR;
}

int write_msg_header(MSGAREAHOLD* hold, uint32_t slot, const MSGHDR* header)
{
    if (slot >= hold->header_count) return MSG_NOT_FOUND;
    if (write_at(hold->idx_fd, header, sizeof *header, slot_offset(slot))) return MSG_OK;
    log_host_failure("write_msg_header");
    return MSG_IO_ERROR;
}

long find_msg_header(const MSGAREAHOLD* hold, uint16_t number, MSGHDR* header)
{
    if (number == 0 || hold->header_count == 0) return 0;
    uint32_t direct = static_cast<uint32_t>(number - 1);
    uint32_t lo = 0, hi = hold->header_count;  // the slot lies in [lo, hi)
    if (direct < hold->header_count) {
        if (read_msg_header(hold, direct, header) != MSG_OK) return 0;
        if (header->number == number) return static_cast<long>(slot_offset(direct));
        // Numbers rise along the file and start at 1 or more, so a slot's
        // number is never below its own slot number + 1.
        if (header->number > number)
            hi = direct;
        else
            lo = direct + 1;
    }
    // With numbers 1, 2, 4, 7 and 4 sought, direct slot 3 holds 7, so hi is 3; slot 1 holds 2, so
    // lo becomes 2; slot 2 matches.
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (read_msg_header(hold, mid, header) != MSG_OK) return 0;
        if (header->number == number) return static_cast<long>(slot_offset(mid));
        if (header->number < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

void link_reply(MSGAREAHOLD* hold, uint16_t answered, MSGHDR* fresh)
{
    FILESTORE store{hold, {}, 0};
    link_reply_in(store, answered, fresh);
}

void unlink_reply(MSGAREAHOLD* hold, const MSGHDR* header)
{
    FILESTORE store{hold, {}, 0};
    MSGHDR copy = *header;
    unlink_reply_in(store, &copy);
}

uint16_t count_kept_messages(uint16_t number, const uint8_t* bitmap, int mode)
{
    if (mode == 1 && (number == 0 || (bitmap[number / 8] & (1u << (number % 8))) == 0)) return 0;
    uint32_t count = 0;
    // For number 10, whole is 1: byte 0 is counted at once and bits 8 to 10 singly. For number 15,
    // whole is 2 and the bit loop has nothing left.
    uint32_t whole = (static_cast<uint32_t>(number) + 1) / 8;  // bytes whose 8 bits are all at most number
    for (uint32_t i = 0; i < whole; i++) count += static_cast<uint32_t>(__builtin_popcount(bitmap[i]));
    for (uint32_t bit = whole * 8; bit <= number; bit++)
        if (bitmap[bit / 8] & (1u << (bit % 8))) count++;
    if (bitmap[0] & 1u) count--;  // bit 0 is no message number
    return static_cast<uint16_t>(count);
}
