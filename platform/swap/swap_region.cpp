// Registered long-lived state, seen as one byte range.
#include "platform/swap/swap_region.h"
#include "platform/swap/swap_exec.h"

#include <cstring>

namespace {

struct REGION {
    // Only the address is kept, so the block must stay alive until it is unregistered.
    uint8_t* start;
    size_t bytes;
};

// Registration order fixes each block's offset in the region.
REGION regions[SWAP_MAX_REGIONS];
int region_count = 0;

// Matches the exact start address; overlapping blocks are not noticed.
int find_region(const void* start)
{
    for (int i = 0; i < region_count; ++i)
        if (regions[i].start == start) return i;
    return -1;
}

// Walks the blocks covering [offset, offset + len) and hands each piece to
// copy(block byte, piece offset in the caller's buffer, piece length).
template <typename COPY>
int walk_region(uint32_t offset, uint32_t len, COPY copy)
{
    uint64_t end = uint64_t(offset) + len;
    if (end > uint64_t(region_paragraphs()) * 16) return -1;
    uint64_t base = 0;
    for (int i = 0; i < region_count && offset < end; ++i) {
        uint64_t block_end = base + regions[i].bytes;
        if (offset < block_end) {
            uint64_t piece_end = end < block_end ? end : block_end;
            uint32_t piece = uint32_t(piece_end - offset);
            // end - len is the offset first asked for, as offset itself advances. With blocks of
            // 10 and 20 bytes, offset 4 and length 10 give 6 bytes at buffer position 0, then 4
            // bytes at position 6.
            copy(regions[i].start + (offset - base), uint32_t(offset - (end - len)), piece);
            offset += piece;
        }
        base = block_end;
    }
    // A range in the padding gets here with no copy made for it and still succeeds.
    return 0;
}

}  // namespace

int swap_register_region(void* start, size_t bytes)
{
    if (!start || bytes == 0 || region_count >= SWAP_MAX_REGIONS || find_region(start) >= 0) return -1;
    // The cap keeps the padded size within 32 bits.
    if (swap_region_bytes() + bytes > 0x7FFFFFF0u) return -1;
    regions[region_count++] = REGION{static_cast<uint8_t*>(start), bytes};
    return 0;
}

void swap_unregister_region(void* start)
{
    int i = find_region(start);
    if (i < 0) return;
    // Later blocks move down to lower offsets, so a copy of the region taken before this no longer
    // lines up.
    for (; i + 1 < region_count; ++i) regions[i] = regions[i + 1];
    --region_count;
}

void swap_clear_regions() { region_count = 0; }

size_t swap_region_bytes()
{
    size_t total = 0;
    for (int i = 0; i < region_count; ++i) total += regions[i].bytes;
    return total;
}

// Rounds up: 30 bytes make 2 paragraphs.
uint32_t region_paragraphs() { return uint32_t((swap_region_bytes() + 15) / 16); }

int read_region(uint32_t offset, void* dst, uint32_t len)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    // Checked before the memset, so a refused read leaves dst untouched.
    if (uint64_t(offset) + len > uint64_t(region_paragraphs()) * 16) return -1;
    // walk_region skips the padding, so its zeros come from here.
    memset(out, 0, len);
    return walk_region(offset, len, [out](uint8_t* block, uint32_t at, uint32_t n) { memcpy(out + at, block, n); });
}

int write_region(uint32_t offset, const void* src, uint32_t len)
{
    const uint8_t* in = static_cast<const uint8_t*>(src);
    // walk_region checks the range before its first copy, so a refused write changes nothing.
    return walk_region(offset, len, [in](uint8_t* block, uint32_t at, uint32_t n) { memcpy(block, in + at, n); });
}

void clear_region()
{
    for (int i = 0; i < region_count; ++i) memset(regions[i].start, 0, regions[i].bytes);
}
