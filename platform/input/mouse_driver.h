// The mouse driver of the console: the int 33h functions the console uses
// (0 reset, 1 show, 2 hide, 3 state, 5 press data, 7 and 8 ranges), fed by
// the host terminal's mouse reports. Positions are in the driver's virtual
// pixels: 8 per text column (16 on screens of 40 columns or fewer), 8 per
// row.
#pragma once

#include <cstdint>

#include "platform/input/key_decoder.h"

// Button bits of mouse_driver_state, as int 33h function 3 gives them.
constexpr uint16_t MOUSEDRV_LEFT = 0x0001;
constexpr uint16_t MOUSEDRV_RIGHT = 0x0002;
constexpr uint16_t MOUSEDRV_MIDDLE = 0x0004;

// Button numbers of mouse_driver_presses (function 5).
constexpr int MOUSEDRV_BUTTON_LEFT = 0;
constexpr int MOUSEDRV_BUTTON_RIGHT = 1;
constexpr int MOUSEDRV_BUTTON_MIDDLE = 2;

// Reports read from the terminal but not yet applied: the terminal may send
// a press, motion and release in one read, and the drag logic must see each
// state, as it would from an interrupt-driven driver.
constexpr int MOUSEDRV_QUEUE = 32;

struct MOUSEDRIVER {
    uint8_t installed;     // the host terminal reports the mouse
    int16_t cursor_level;  // 0 = pointer shown; below 0 hidden (function 1/2)
    uint16_t buttons;      // MOUSEDRV_* held now
    int16_t x, y;          // pixels
    uint16_t press_count[3];
    int16_t press_x[3], press_y[3];
    int16_t min_x, max_x, min_y, max_y;
    int16_t cell_width;  // pixels per text column
    MOUSEREPORT queue[MOUSEDRV_QUEUE];
    int16_t queued;
};

// The console's one driver.
extern MOUSEDRIVER console_mouse;

// Whether the host terminal offers mouse reports (set by the host console
// when it turns reporting on).
void mouse_driver_install(MOUSEDRIVER* drv, int installed);

// Function 0: resets to the screen's geometry; returns 0xFFFF when a mouse
// is there, 0 when not.
uint16_t mouse_driver_reset(MOUSEDRIVER* drv, int screen_columns, int screen_rows);
void mouse_driver_show(MOUSEDRIVER* drv);  // function 1
void mouse_driver_hide(MOUSEDRIVER* drv);  // function 2
// Function 3: buttons held and the position.
uint16_t mouse_driver_state(const MOUSEDRIVER* drv, int16_t* x, int16_t* y);
// Function 5: presses of the button since the last call and where the last
// one was; clears the count. Returns the buttons held now.
uint16_t mouse_driver_presses(MOUSEDRIVER* drv, int button, uint16_t* count, int16_t* x, int16_t* y);
void mouse_driver_set_x_range(MOUSEDRIVER* drv, int min, int max);  // function 7
void mouse_driver_set_y_range(MOUSEDRIVER* drv, int min, int max);  // function 8

// One report of the host terminal (cells) applied to the driver at once.
void mouse_driver_feed(MOUSEDRIVER* drv, const MOUSEREPORT& report);
// Queues a report to be applied by mouse_driver_step; a full queue applies
// its oldest report first.
void mouse_driver_queue(MOUSEDRIVER* drv, const MOUSEREPORT& report);
// Applies the oldest queued report; 0 when none was queued.
int mouse_driver_step(MOUSEDRIVER* drv);
int mouse_driver_queued(const MOUSEDRIVER* drv);
