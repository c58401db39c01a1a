// Quote files: plain text in the system directory, one quote per line
// ("<name>.txt", default name "quotes"), shown in turn per node or at
// random. Each node keeps its place in "<name>.qix": u16 slots, node n at
// offset 2 (n - 1), node 0 sharing node 1's slot, holding the 0-based line
// the node shows next.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int QUOTE_LINE_SIZE = 81;  // 80 characters; longer lines count as two

// Fills dest (QUOTE_LINE_SIZE bytes) with the next quote of the file the
// spec names ("*" in front: a random one); empty when the quote file cannot
// be opened or holds no line.
void get_quote_line(const char* spec, char* dest);

// Positions the index stream at the slot offset, first writing zero bytes
// at its end up to the offset when it is not longer than that. 0, or -1
// when the stream cannot be written or positioned.
int16_t seek_quote_slot(FILE* index, long offset);

// The quote file "<name>.txt" (empty name: "quotes") of the system
// directory and its index "<name>.qix" into DOS_PATH_SIZE bytes each;
// false for a name that is not one plain file name.
bool quote_paths(const char* name, char* txt, char* qix);

// Menu command 19: the caller's line (80 characters) is appended to the
// quote file the data names (empty: "quotes").
struct MENUCMD;
int add_quote_command(MENUCMD* command);
