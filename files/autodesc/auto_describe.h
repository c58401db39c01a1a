// Descriptions completed from the file's own bytes, as autodesc.txt in the
// system directory says: sections chosen by the extension ("EXT:"), tested
// by identifying bytes ("ID:") and built from templates ("DESC:") of
// literals, characters, strings and integer expressions read at offsets.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int AUTODESC_MAX = 79;  // characters a template puts out

// Appends what autodesc.txt builds for the file at path (a DOS path) to the
// description (81 bytes), when the two together stay within it. 1 when
// something was appended, else 0 (no extension, no autodesc.txt, the file
// cannot be opened, nothing fits).
int16_t auto_describe(const char* path, char* description);

// One step of a template expression on signed 32-bit values; every result
// saturates at the ends of the range: + - * (no wrap), / and % (a when b is
// 0; the quotient of the smallest value by -1 is the largest), < and >
// (shifts by the low byte of b: 32 or more gives 0, or the sign for >), &
// | ^, # (a to the power b by squaring; 1 when b is 0 or negative). Any
// other operator gives a.
int32_t apply_operator(int32_t a, int32_t b, char op);

// The output of one template (after "DESC:") on the open file of length
// bytes, into out (AUTODESC_MAX + 1 bytes).
void run_desc_template(const char* text, FILE* file, long length, char* out);
// 1 when the file holds the bytes of an "ID:" test (after "ID:").
int id_test_passes(const char* text, FILE* file, long length);
