// Finding where plain text ends in a run of bytes, sixteen at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// How many bytes from p (at most n) come before the first one below 20h.
inline size_t text_run_length(const uint8_t* p, size_t n)
{
    size_t i = 0;
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // A byte is text when it is its own maximum with 20h (unsigned).
        unsigned text = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, space), v)));
        if (text != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~text));
    }
#endif
    while (i < n && p[i] >= 0x20) ++i;
    return i;
}
