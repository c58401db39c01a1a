// The console mouse: bringing windows to the front, moving, resizing and
// scrolling them by dragging, and right clicks reported to a window's
// handler. Works on the mouse driver (mouse_driver.h).
#pragma once

#include <cstdint>

// MOUSESTATE.flags
constexpr uint16_t MOUSEF_DRAG = 0x0001;      // left-button drag in progress
constexpr uint16_t MOUSEF_SHOWN = 0x0002;     // pointer shown
constexpr uint16_t MOUSEF_RESIZE = 0x0004;    // press was on the bottom frame line
constexpr uint16_t MOUSEF_SCROLL = 0x0008;    // press was on the right frame column
constexpr uint16_t MOUSEF_ABSENT = 0x0100;    // no mouse driver
constexpr uint16_t MOUSEF_DISABLED = 0x0200;  // switched off (screen blanker)

struct MOUSESTATE {
    uint16_t flags;
    int16_t last_column, last_row;  // cell of the last drag position; -1 none
    int16_t drag_window;            // id of the window dragged; -1 none
};

// Starts as "no mouse" until mouse_init finds the driver.
extern MOUSESTATE mouse_state;

void mouse_init();
void mouse_show();
void mouse_hide();
void mouse_disable();
void mouse_enable();
// One look at the mouse: EVT_NONE, EVT_CHANGED or EVT_CLICK.
int mouse_poll();
// One drag step to the pixel position.
void mouse_drag_to(int x, int y);
