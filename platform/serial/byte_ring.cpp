/*
 * Keeps bytes in a circular buffer described by a head and a count, from which the write position
 * is derived. The span functions expose the contiguous stretch up to the wrap or the limit of data
 * or room. ring_put and ring_get copy through them in turn, so a transfer may take two passes and
 * returns fewer bytes when the ring fills or empties.
 */
#include "platform/serial/byte_ring.h"

#include <algorithm>
#include <cstring>

void reset_ring(BYTERING* r, uint32_t capacity)
{
    r->data.assign(capacity, 0);
    r->head = 0;
    r->count = 0;
}

uint32_t ring_read_span(const BYTERING* r, const uint8_t** span)
{
    *span = r->data.data() + r->head;
    return std::min(r->count, ring_capacity(r) - r->head);
}

uint32_t ring_write_span(BYTERING* r, uint8_t** span)
{
    uint32_t cap = ring_capacity(r);
    // The fallback to 1 avoids a division by zero before the ring has a capacity.
    uint32_t tail = (r->head + r->count) % (cap ? cap : 1);
    *span = r->data.data() + tail;
    if (r->count == cap) return 0;
    return tail >= r->head ? cap - tail : r->head - tail;
}

uint32_t ring_put(BYTERING* r, const uint8_t* src, uint32_t n)
{
    uint32_t done = 0;
    while (done < n) {
        uint8_t* span = nullptr;
        uint32_t room = std::min(ring_write_span(r, &span), n - done);
        if (room == 0) break;
        std::memcpy(span, src + done, room);
        ring_commit(r, room);
        done += room;
    }
    return done;
}

uint32_t ring_get(BYTERING* r, uint8_t* dst, uint32_t n)
{
    uint32_t done = 0;
    while (done < n) {
        const uint8_t* span = nullptr;
        uint32_t have = std::min(ring_read_span(r, &span), n - done);
        if (have == 0) break;
        std::memcpy(dst + done, span, have);
        ring_consume(r, have);
        done += have;
    }
    return done;
}
