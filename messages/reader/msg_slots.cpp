/*
 * Turns message numbers into 0-based slots and counts, reading headers from the area as it goes.
 */
#include "messages/reader/msg_slots.h"

long slot_at_or_below(const MSGAREAHOLD* view, uint16_t number)
{
    // With numbers 3, 7, 9 and number 8: slot 1 (7) fits and is kept, slot 2 (9) is above, so the
    // result is 1.
    long lo = 0, hi = static_cast<long>(view->header_count) - 1, found = -1;
    while (lo <= hi) {
        long mid = lo + (hi - lo) / 2;
        MSGHDR h;
        if (read_msg_header(view, static_cast<uint32_t>(mid), &h) != MSG_OK) return -1;
        if (h.number <= number) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

long slot_of_number(const MSGAREAHOLD* view, uint16_t number)
{
    if (number == 0) return -1;
    MSGHDR h;
    long pos = find_msg_header(view, number, &h);
    if (pos < MSGHDR_FIRST_OFFSET) return -1;
    return (pos - MSGHDR_FIRST_OFFSET) / static_cast<long>(sizeof(MSGHDR));
}

uint32_t count_above(const MSGAREAHOLD* view, uint16_t number)
{
    long at = slot_at_or_below(view, number);
    // A result of -1 makes at + 1 zero, which counts the whole area.
    return view->header_count - static_cast<uint32_t>(at + 1);
}
