// The swappable region as one run of bytes: the registered blocks laid end
// to end and padded with zeros to a whole paragraph.
#pragma once

#include <cstddef>
#include <cstdint>

// Size of the region in paragraphs of 16 bytes.
uint32_t region_paragraphs();
// Copies len bytes from or to the region at a byte offset. Bytes of the
// padding read as 0 and are dropped when written. Returns 0, or -1 when the
// range lies outside the region.
int read_region(uint32_t offset, void* dst, uint32_t len);
int write_region(uint32_t offset, const void* src, uint32_t len);
// Fills every registered block with zeros.
void clear_region();
