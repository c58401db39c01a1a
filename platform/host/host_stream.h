// Buffered streams over host descriptors, binary or DOS text mode.
//
// Text mode writes "\n" as CR LF; reads drop a CR that stands before LF and
// end at the first ^Z (1Ah). ftell and fseek work in raw byte offsets in
// both modes, as DOS gives them.
#pragma once

#include <cstddef>
#include <cstdio>

// Attaches a stream to fd with a standard mode ("rb", "r+", "a+b", ...; the
// b or t in it is ignored, text picks the mode). The stream owns fd (fclose
// closes it) and gets a full buffer of buffer_size bytes (0: 1024). Returns
// null (fd left open) when the stream cannot be made.
FILE* host_open_stream(int fd, const char* mode, int text, size_t buffer_size);
