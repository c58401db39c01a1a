// Draws the video cell buffer on the host terminal: only the cells that
// changed since the last frame, CP437 turned into UTF-8 and PC attributes
// into 16-colour SGR, bit 7 as blink or bright background as the blink
// toggle says, then the hardware cursor. Headless (nothing drawn) when
// standard output is not a terminal or the setting asks for it; the cells
// are the same either way.
#pragma once

#include <cstddef>
#include <cstdint>

// The setting: 1 = never draw (also the environment VELNOR_HEADLESS set to
// anything but "0" or empty), 0 = draw when standard output is a terminal.
void render_set_headless(int headless);

// Starts drawing on standard output when it is a terminal and the setting
// allows: switches to the alternate screen and clears it. Returns 1 when
// drawing, 0 when headless.
int render_begin();
// Draws on an already open descriptor without touching the terminal's
// modes (for tests and measurements).
void render_attach(int fd);
// Leaves the alternate screen and restores colours and the cursor. Only
// write() is used, so it may run from a signal handler.
void render_end();
int render_active();
// What render_end writes to put the terminal back, for a restore path that
// runs without the renderer (the console's signal handler).
const char* render_restore_text();

// Draws what changed. Called by the window library after every screen
// update it completes; the idle loop calls it before it blocks.
void render_screen();
// Draws what changed unless the last frame went out less than
// RENDER_PACE_MS ago: text that arrives faster than a console can show it
// (a display file to a fast caller) is drawn at most once per interval, and
// what it leaves undrawn goes out with the next frame, at the latest the
// one the idle loop draws before it blocks.
void render_screen_paced();
// Draws the frame render_screen_paced left out, if it left one: before a
// wait that may last.
void render_pending_frame();
// Once per refresh of a 60 Hz display.
constexpr int64_t RENDER_PACE_MS = 16;
// The clock that paces frames, in milliseconds; nullptr gives back the
// host's monotonic clock.
void render_set_clock(int64_t (*now_ms)());
// Called before each frame is drawn, to bring the cells up to date (the
// window library settles the cells it deferred); nullptr for none.
void render_set_frame_hook(void (*before_frame)());
// Forgets what the terminal shows, so the next frame draws every cell.
void render_invalidate();
// Bytes written to the terminal by the last render_screen.
size_t render_last_frame_bytes();
