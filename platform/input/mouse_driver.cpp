/*
 * Turns terminal mouse reports, given in character cells, into the pixel position, held buttons
 * and press counts that callers read back. Reports enter through mouse_driver_queue and are
 * applied one at a time, oldest first, by mouse_driver_step, which passes each to
 * mouse_driver_feed. All state sits in the MOUSEDRIVER handed in; while it is not marked
 * installed, reset, queue and feed leave it untouched.
 */
#include "platform/input/mouse_driver.h"

MOUSEDRIVER console_mouse;

namespace {

int16_t clamp16(int v, int lo, int hi)
{
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return int16_t(v);
}

// One axis of the pointer's range: the bounds in either order, the
// position pulled inside them.
void set_axis_range(int min, int max, int16_t* lo, int16_t* hi, int16_t* pos)
{
    if (max < min) {
        int t = min;
        min = max;
        max = t;
    }
    *lo = clamp16(min, -32768, 32767);
    *hi = clamp16(max, -32768, 32767);
    *pos = clamp16(*pos, *lo, *hi);
}

int button_index(uint8_t report_button)
{
    switch (report_button) {
    case MOUSEBTN_LEFT: return MOUSEDRV_BUTTON_LEFT;
    case MOUSEBTN_RIGHT: return MOUSEDRV_BUTTON_RIGHT;
    case MOUSEBTN_MIDDLE: return MOUSEDRV_BUTTON_MIDDLE;
    default: return -1;
    }
}

constexpr uint16_t BUTTON_BIT[3] = {MOUSEDRV_LEFT, MOUSEDRV_RIGHT, MOUSEDRV_MIDDLE};

}  // namespace

void mouse_driver_install(MOUSEDRIVER* drv, int installed)
{
    *drv = MOUSEDRIVER{};
    drv->installed = installed ? 1 : 0;
    // The pointer starts hidden, and one show brings the level to 0.
    drv->cursor_level = -1;
    drv->cell_width = 8;
    drv->max_x = 639;
    drv->max_y = 199;
}

uint16_t mouse_driver_reset(MOUSEDRIVER* drv, int screen_columns, int screen_rows)
{
    if (!drv->installed) return 0;
    mouse_driver_install(drv, 1);  // also forgets queued reports
    // For 80 columns and 25 rows the ranges end at 639 and 199 and the pointer starts at 320, 100;
    // 40 columns of 16 pixels also end at 639.
    drv->cell_width = int16_t(screen_columns <= 40 ? 16 : 8);
    drv->max_x = int16_t(drv->cell_width * screen_columns - 1);
    drv->max_y = int16_t(8 * screen_rows - 1);
    drv->x = int16_t((drv->max_x + 1) / 2);
    drv->y = int16_t((drv->max_y + 1) / 2);
    return 0xFFFF;
}

void mouse_driver_show(MOUSEDRIVER* drv)
{
    // Shows beyond level 0 are not counted, but each hide is, so two hides need two shows.
    if (drv->cursor_level < 0) drv->cursor_level++;
}

void mouse_driver_hide(MOUSEDRIVER* drv)
{
    if (drv->cursor_level > -32000) drv->cursor_level--;
}

uint16_t mouse_driver_state(const MOUSEDRIVER* drv, int16_t* x, int16_t* y)
{
    *x = drv->x;
    *y = drv->y;
    return drv->buttons;
}

uint16_t mouse_driver_presses(MOUSEDRIVER* drv, int button, uint16_t* count, int16_t* x, int16_t* y)
{
    if (button < 0 || button > 2) {
        *count = 0;
        *x = drv->x;
        *y = drv->y;
        return drv->buttons;
    }
    *count = drv->press_count[button];
    *x = drv->press_x[button];
    *y = drv->press_y[button];
    // Only the count is cleared, so a later call without new presses still gets the last press
    // position.
    drv->press_count[button] = 0;
    return drv->buttons;
}

void mouse_driver_set_x_range(MOUSEDRIVER* drv, int min, int max)
{
    set_axis_range(min, max, &drv->min_x, &drv->max_x, &drv->x);
}

void mouse_driver_set_y_range(MOUSEDRIVER* drv, int min, int max)
{
    set_axis_range(min, max, &drv->min_y, &drv->max_y, &drv->y);
}

void mouse_driver_feed(MOUSEDRIVER* drv, const MOUSEREPORT& report)
{
    if (!drv->installed) return;
    if (report.action == MOUSE_WHEEL_UP || report.action == MOUSE_WHEEL_DOWN)
        return;  // the console's driver has no wheel
    drv->x = clamp16(report.column * drv->cell_width, drv->min_x, drv->max_x);
    drv->y = clamp16(report.row * 8, drv->min_y, drv->max_y);
    int b = button_index(report.button);
    if (report.action == MOUSE_PRESS && b >= 0) {
        drv->buttons |= BUTTON_BIT[b];
        // The count stops at 0xFFFF instead of wrapping to 0, which would read as no presses.
        if (drv->press_count[b] < 0xFFFF) drv->press_count[b]++;
        drv->press_x[b] = drv->x;
        drv->press_y[b] = drv->y;
    } else if (report.action == MOUSE_RELEASE) {
        // SGR names the button released; X10 does not, so it releases all.
        if (b >= 0)
            drv->buttons &= uint16_t(~BUTTON_BIT[b]);
        else
            drv->buttons = 0;
    }
}

void mouse_driver_queue(MOUSEDRIVER* drv, const MOUSEREPORT& report)
{
    if (!drv->installed) return;
    // Applying the oldest report makes room without losing a press or release, but the driver's
    // state then changes inside this call.
    if (drv->queued >= MOUSEDRV_QUEUE) mouse_driver_step(drv);
    drv->queue[drv->queued++] = report;
}

int mouse_driver_step(MOUSEDRIVER* drv)
{
    if (drv->queued <= 0) return 0;
    // The copy must come before the shift, which overwrites slot 0.
    MOUSEREPORT r = drv->queue[0];
    drv->queued--;
    for (int i = 0; i < drv->queued; i++) drv->queue[i] = drv->queue[i + 1];
    mouse_driver_feed(drv, r);
    return 1;
}

int mouse_driver_queued(const MOUSEDRIVER* drv) { return drv->queued; }
