#pragma once
// OUTSTATE: the one record that steers the output engine. Callers that change
// it save a copy and put it back afterwards (restore_output_state). It lives
// in memory only.

#include <cstdint>
#include <cstdio>

// A listing's page-full routine: gets handler_data, answers 1 (stop),
// 2 (non-stop) or anything else (go on).
using PAGEHANDLER = int (*)(int16_t handler_data);

struct OUTSTATE {
    PAGEHANDLER page_handler;  // null = the standard more prompt
    const void* highlight;     // compiled search whose terms are highlighted; null = none
    uint8_t wrap_col;          // 1-based column words are wrapped at; 0 = no wrap
    uint8_t page_lines;        // lines per page; 0 = no paging
    uint8_t margin;            // new lines are filled with blanks up to this 1-based column
    uint8_t port;              // FOSSIL port of caller output; OUT_PORT_LOCAL = local only
    int16_t handler_data;      // argument of page_handler
    uint16_t flags;            // OUTF_* below
};

constexpr uint8_t OUT_PORT_LOCAL = 255;

constexpr uint16_t OUTF_STOP_AT_EOL = 0x0001;     // a line feed or a wrap ends the output
constexpr uint16_t OUTF_ABORTED = 0x0002;         // every further byte is dropped
constexpr uint16_t OUTF_CARRIER_LOST = 0x0004;    // the carrier dropped during output
constexpr uint16_t OUTF_MORE_PROMPT = 0x0010;     // the page pause offers stop and non-stop
constexpr uint16_t OUTF_CODES_AS_TEXT = 0x0020;   // FS is written as a byte, not run
constexpr uint16_t OUTF_KEY_ABORTS = 0x0040;      // a byte from the caller aborts output
constexpr uint16_t OUTF_CAPTURE_NO_ESC = 0x0080;  // escape sequences stay out of the capture
constexpr uint16_t OUTF_NON_STOP = 0x0100;        // page-full handling does not pause
constexpr uint16_t OUTF_NON_STOP_KEEP = 0x0200;   // non-stop holds across page breaks
constexpr uint16_t OUTF_CAPTURE_ONLY = 0x0400;    // nothing to the window or the caller
constexpr uint16_t OUTF_CLS_AS_LF = 0x0800;       // clear_screen writes a line feed
constexpr uint16_t OUTF_COLOR_AS_TEXT = 0x1000;   // Ctrl-P colour codes written as bytes
constexpr uint16_t OUTF_NO_LINE_COUNT = 0x2000;   // lines are not counted for paging
constexpr uint16_t OUTF_LISTING = 0x4000;         // kept for the file and area listings

// The engine's state; zero at program start.
extern OUTSTATE out_state;
extern FILE* capture_file;        // copy of all output, or null
extern uint16_t line_count;       // lines written since the last page break
extern int16_t ansi_music_state;  // ANSI-music collector: -2 idle, -1 after ESC, >= 0 collecting
extern char music_text[256];
