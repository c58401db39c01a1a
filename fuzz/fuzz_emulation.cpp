// The terminal emulation (ANSI, Avatar, control bytes) on bytes from a
// caller, a display file or a message: one window, byte by byte and in
// runs, with the cursor and the held sequence always inside their bounds.
#include <cstdlib>

#include "platform/context/console_link.h"
#include "platform/context/session_link.h"
#include "platform/screen/render.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"

namespace {

void check(const WINDOW* w)
{
    if (w->cur_x < 0 || w->cur_x >= w->buf_cols || w->cur_y < 0 || w->cur_y >= w->buf_rows) std::abort();
    if (w->esc_len < 0 || w->esc_len > WIN_ESC_BUF_SIZE) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        render_set_headless(1);
        video_set_mode(3);
        install_console_link(CONSOLELINK_ABSENT);
        install_session_link(SESSIONLINK_ABSENT);
        win_init_screen(0);
        return true;
    }();
    (void)ready;
    win_close_all();
    WINDOW* w = win_find(win_open(0, 0, 80, 25, 25, 0, 80));
    if (!w) return 0;
    w->flags |= WINF_EMULATE;
    // The first half byte by byte, the rest as runs up to the last column.
    size_t half = size / 2;
    for (size_t i = 0; i < half; ++i) {
        win_put_char(w, data[i]);
        check(w);
    }
    size_t at = half;
    while (at < size) {
        size_t n = win_put_text(w, data + at, size - at, w->buf_cols);
        if (n == 0) win_put_char(w, data[at++]);
        at += n;
        check(w);
    }
    if (win_last_repeat_work() > 253440 + 132 * 60) std::abort();
    win_close_all();
    return 0;
}
