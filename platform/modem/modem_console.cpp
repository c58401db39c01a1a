// Where the modem layer shows what it does on the local console: the
// terminal window (console slot 0), standard error while it is not open.
#include <cstdio>

#include "platform/input/bios_keyboard.h"
#include "platform/modem/modem_internal.h"
#include "platform/screen/window.h"

void write_modem_console(const char* text)
{
    if (console_windows[0] >= 0 && win_find(console_windows[0]))
        win_puts(console_windows[0], text);
    else
        std::fputs(text, stderr);
}

void echo_modem_byte(uint8_t byte, uint8_t attribute)
{
    int id = console_windows[0];
    WINDOW* w = id >= 0 ? win_find(id) : nullptr;
    if (!w) return;
    int before = win_get_attr(id);
    win_set_attr(id, attribute);
    win_put_char(w, byte);
    win_set_attr(id, before);
}

bool take_modem_quit_key() { return bios_take_key('Q') != 0; }
