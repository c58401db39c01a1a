/*
 * Writes a text at a fixed place of one console window, which is looked up by its slot on each
 * call.
 */
#include "session/stats/wfc_status.h"

#include <cstring>

#include "platform/screen/window.h"

namespace {

constexpr int STATUS_WIDTH = 45;

int wfc_window() { return console_windows[CONSOLE_SLOT_WFC]; }

}  // namespace

void write_wfc_status(const char* text)
{
    int id = wfc_window();
    if (id <= 0 || win_find(id) == nullptr) return;
    int len = int(std::strlen(text));
    // "Packing userbase" has 16 characters and gets 29 blanks. From 45 on, pad stays 1.
    int pad = len >= STATUS_WIDTH ? 1 : STATUS_WIDTH - len;
    win_goto_xy(id, 15, 18);
    win_printf(id, "%s%*c", text, pad, ' ');
}

void show_wfc_status(const char* text)
{
    int id = wfc_window();
    if (id <= 0 || win_find(id) == nullptr) return;
    win_raise(id);
    write_wfc_status(text);
}

void park_disk_heads() {}
