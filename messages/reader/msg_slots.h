// Finding headers of an area by number. Numbers rise strictly along the
// index, so every search is a binary search of about log2(count) reads.
#pragma once

#include <cstdint>

#include "store/msgbase/msgbase.h"

// The slot (0-based) of the last header whose number is at most number;
// -1 when every header is above it or none can be read.
long slot_at_or_below(const MSGAREAHOLD* view, uint16_t number);

// The slot of the header with that number, or -1.
long slot_of_number(const MSGAREAHOLD* view, uint16_t number);

// The headers whose number is above number.
uint32_t count_above(const MSGAREAHOLD* view, uint16_t number);
