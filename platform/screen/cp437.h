// CP437 as the PC text screen shows it, for the host renderer only: data
// and screens stay CP437 everywhere else.
#pragma once

#include <cstdint>

uint16_t cp437_to_unicode(uint8_t byte);
// Writes the UTF-8 form of the byte's glyph (1 to 3 bytes) to out and
// returns its length.
int cp437_to_utf8(uint8_t byte, char* out);
