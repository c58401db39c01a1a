// Buffered streams over host descriptors, binary or DOS text mode.
//
// Text mode writes "\n" as CR LF; reads drop a CR that stands before LF and
// end at the first ^Z (1Ah). ftell and fseek work in raw byte offsets in
// both modes, as DOS gives them. A text append drops a ^Z that ends the
// file, so the new text is not hidden behind it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <sys/types.h>

// Attaches a stream to fd with a standard mode ("rb", "r+", "a+b", ...; the
// b or t in it is ignored, text picks the mode). The stream owns fd (fclose
// closes it) and gets a full buffer of buffer_size bytes (0: 1024). Returns
// null (fd left open) when the stream cannot be made.
FILE* host_open_stream(int fd, const char* mode, int text, size_t buffer_size);

// The descriptor under a stream (fileno() for streams not made here).
int host_stream_fd(FILE* f);
// Flushes the stream and sets the file's size (DOS chsize: shorter cuts,
// longer pads with zero bytes). The stream's position is left as it was.
// Returns 0 or -1 with errno.
int host_stream_truncate(FILE* f, off_t size);
