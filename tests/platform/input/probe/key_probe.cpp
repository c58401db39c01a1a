// A console program for the terminal tests: takes the host terminal as its
// keyboard, draws a framed window through the window library and the
// renderer, and shows there every key wait_event returns as a line
// "KEY #<n> <code>", until it gets the key q. After the terminal is put back
// it prints "DONE" on the normal screen. The key X ends it through exit(3)
// at once, leaving the terminal to the exit handler.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/context/console_link.h"
#include "platform/input/host_console.h"
#include "platform/input/mouse.h"
#include "platform/input/wait_event.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"

namespace {

void write_text(const char* text, WINDOW* w)
{
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && w->esc_len == 0) win_put_char(w, '\r');
        win_put_char(w, static_cast<uint8_t>(*p));
    }
    win_place_cursor(w);
}

}  // namespace

int main()
{
    // The window library's local writer, and the pointer hidden around its
    // painting; nothing else of the console is linked.
    CONSOLELINK console = CONSOLELINK_ABSENT;
    console.write_local_text = write_text;
    console.hide_mouse = mouse_hide;
    console.show_mouse = mouse_show;
    install_console_link(console);
    win_init_screen(0);
    if (host_console_open(STDIN_FILENO, STDOUT_FILENO, 1) != 1) {
        render_end();
        fprintf(stderr, "key_probe: standard input is not a terminal\n");
        return 1;
    }
    host_console_set_restore_text(render_restore_text());
    mouse_init();
    int w = win_open(2, 1, 62, 21, 20, 0x1F, 60);
    win_set_title(w, " Key probe ", 0x1E);
    win_select(w);
    win_printf(w, "READY %d\n", int(getpid()));
    for (int n = 1;; n++) {
        int key = wait_event();
        win_printf(w, "KEY #%d %d\n", n, key);
        if (key == 'q') break;
        if (key == 'X') exit(3);
    }
    render_screen();
    win_close_all();
    render_end();
    host_console_restore();
    printf("DONE\n");
    fflush(stdout);
    return 0;
}
