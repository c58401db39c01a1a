/*
 * Looks up a template and writes it out; passing it through "%s" keeps percent signs from acting
 * as conversions.
 */
#include "platform/screen/window.h"
#include "platform/terminal/terminal.h"
#include "session/localscreens/local_screens.h"

void draw_screen_frame(int window_id, int n)
{
    const char* text = local_screen_template(n);
    if (!text) return;
    if (window_id == -1)
        out_printf("%s", text);
    else
        win_puts(window_id, text);
}
