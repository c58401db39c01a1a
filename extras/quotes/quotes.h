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
