// Conversion of message texts for the networks that carry them, and the
// line reader shared by every module that reads stored texts.
//
// Texts are CP437 bytes. A colour code is the byte 10h followed by a PC
// attribute byte; the two always travel together.
#pragma once

#include <cstdint>
#include <cstdio>

// Bits of the conversion flags byte (`text_flags` of a message area).
constexpr uint8_t TEXTF_STRIP_HIBITS = 0x03;  // any bit set: strip 80h-FFh
constexpr uint8_t TEXTF_STRIP_LOBITS = 0x04;  // strip bytes below 20h
constexpr uint8_t TEXTF_CONVERT_ANSI = 0x08;  // ESC becomes '`'
constexpr uint8_t TEXTF_COLOR_MASK = 0x30;    // what happens to colour codes
constexpr int TEXTF_COLOR_SHIFT = 4;
constexpr uint8_t TEXTF_COLOR_KEEP = 0;
constexpr uint8_t TEXTF_COLOR_REMOVE = 1;
constexpr uint8_t TEXTF_COLOR_ANSI = 2;

constexpr uint8_t COLOR_CODE = 0x10;

// Converts the NUL-terminated heap text *text in place by *flags. The
// block may be replaced by a larger one (malloc/free); *text is updated.
// A null *text is left alone.
void convert_text_codes(char** text, const uint8_t* flags);

// Reads the next line of stream into the heap buffer *line (malloc/realloc,
// owned by the caller), NUL-terminated, without its line end. At the end
// of the text (or when memory runs out) the buffer is freed and *line set
// to null.
void read_text_line(char** line, FILE* stream);

// Free bytes on a DOS drive (letter in either case), at most 0xFFFFFFFF:
// the file system of the host directory the drive map gives the letter.
// 0 for a letter that is not a drive or a drive that cannot be asked.
uint32_t disk_free_bytes(char drive);
