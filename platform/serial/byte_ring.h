#pragma once
// A fixed-capacity byte ring used by the FOSSIL service's receive and
// transmit buffers.  Internal to this module.

#include <cstdint>
#include <vector>

struct BYTERING {
    std::vector<uint8_t> data;
    uint32_t head = 0;   // index of the oldest byte
    uint32_t count = 0;  // bytes held
};

void reset_ring(BYTERING* r, uint32_t capacity);
inline uint32_t ring_capacity(const BYTERING* r) { return static_cast<uint32_t>(r->data.size()); }
inline uint32_t ring_free(const BYTERING* r) { return ring_capacity(r) - r->count; }
// Contiguous run of held bytes starting at the oldest one.
uint32_t ring_read_span(const BYTERING* r, const uint8_t** span);
// Contiguous free space after the newest byte.
uint32_t ring_write_span(BYTERING* r, uint8_t** span);
inline void ring_consume(BYTERING* r, uint32_t n)
{
    r->head = (r->head + n) % ring_capacity(r);
    r->count -= n;
}
inline void ring_commit(BYTERING* r, uint32_t n) { r->count += n; }
uint32_t ring_put(BYTERING* r, const uint8_t* src, uint32_t n);
uint32_t ring_get(BYTERING* r, uint8_t* dst, uint32_t n);
