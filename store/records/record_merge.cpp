/*
 * Merges three copies of a record: the difference between base and edited selects what moves, and
 * fresh receives it in place. The spans go first and mark the bits they name; a final pass over
 * the bytes then handles differences outside those bits.
 */
#include "store/records/record_merge.h"

#include <cstring>
#include <vector>

namespace {

uint32_t read_bits(const uint8_t* p, uint16_t size)
{
    uint32_t v = 0;
    for (uint16_t i = 0; i < size && i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void write_bits(uint8_t* p, uint16_t size, uint32_t v)
{
    for (uint16_t i = 0; i < size && i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

int merge_record_changes(void* fresh, const void* base, const void* edited, size_t size, const RECSPAN* spans,
                         size_t count)
{
    auto* out = static_cast<uint8_t*>(fresh);
    const auto* was = static_cast<const uint8_t*>(base);
    const auto* now = static_cast<const uint8_t*>(edited);
    std::vector<uint8_t> covered(size, 0);  // the bits of each byte some span names
    int carried = 0;
    for (size_t s = 0; s < count; ++s) {
        const RECSPAN& f = spans[s];
        if (size_t(f.offset) + f.size > size || f.size == 0) continue;
        // Marked before any comparison, so an unchanged span also keeps its bits out of the final
        // pass.
        for (uint16_t i = 0; i < f.size; ++i)
            covered[f.offset + i] |= f.bits == 0 ? uint8_t(0xFF) : uint8_t(i < 4 ? f.bits >> (8 * i) : 0);
        if (f.bits == 0) {
            // One differing byte moves the whole field, so a number never ends up with bytes from
            // two saves.
            if (std::memcmp(was + f.offset, now + f.offset, f.size) == 0) continue;
            std::memcpy(out + f.offset, now + f.offset, f.size);
            ++carried;
            continue;
        }
        // With bits 0x01, base 0x05, edited 0x04 and fresh 0x07, changed is 0x01 and fresh becomes
        // 0x06: the flag is cleared and the other node's 0x02 stays.
        uint32_t changed = (read_bits(was + f.offset, f.size) ^ read_bits(now + f.offset, f.size)) & f.bits;
        if (!changed) continue;
        uint32_t v = read_bits(out + f.offset, f.size);
        v = (v & ~changed) | (read_bits(now + f.offset, f.size) & changed);
        write_bits(out + f.offset, f.size, v);
        ++carried;
    }
    // What no span names is carried over bit by bit, never as a whole byte
    // over another node's change.
    for (size_t i = 0; i < size; ++i) {
        uint8_t changed = uint8_t((was[i] ^ now[i]) & ~covered[i]);
        if (!changed) continue;
        out[i] = uint8_t((out[i] & ~changed) | (now[i] & changed));
        ++carried;
    }
    return carried;
}
