// Little-endian readers over raw record images, independent of the structs,
// so the tests check the byte layout itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

inline uint16_t le16(const void* base, size_t off)
{
    const auto* p = static_cast<const uint8_t*>(base) + off;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t le32(const void* base, size_t off)
{
    const auto* p = static_cast<const uint8_t*>(base) + off;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint8_t byte_at(const void* base, size_t off) { return static_cast<const uint8_t*>(base)[off]; }

// The NUL-terminated text stored at off (at most width bytes).
inline std::string text_at(const void* base, size_t off, size_t width)
{
    const char* p = static_cast<const char*>(base) + off;
    return std::string(p, strnlen(p, width));
}
