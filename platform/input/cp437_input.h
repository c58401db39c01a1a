// Characters typed at the host terminal arrive as UTF-8; the system works in
// CP437. This maps one Unicode code point to its CP437 byte.
#pragma once

#include <cstdint>

// The CP437 byte for code point cp, or -1 when CP437 has no such character.
// Code points below 128 map to themselves.
int cp437_from_unicode(uint32_t cp);
