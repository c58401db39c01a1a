// Cost of a full-screen redraw of 80x25 cells: the composition of a stack
// of framed windows (win_redraw) and the renderer drawing every cell again
// to a terminal stand-in (/dev/null), with the content changed each pass so
// that nothing is skipped. Prints the mean per redraw; exits 1 when it is
// not under a millisecond.
//
// Then the terminal window's emulation on its own: 1 MiB of coloured ANSI
// text (CR LF line ends, so every line scrolls the window) fed byte by byte
// through win_put_char into an 80x25 terminal window, uncovered and with a
// framed status window above it, and the same text in one win_put_text
// call. Prints bytes per second, the best of several runs.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/screen/render.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"

#include "bench/ansi_text.h"

namespace {

constexpr int PASSES = 5000;
constexpr double LIMIT_MS = 1.0;

void fill_window(int id, int seed)
{
    WINDOW* w = win_find(id);
    for (int i = 0; i < w->buf_rows * w->buf_cols; ++i) {
        w->cells[i * 2] = static_cast<uint8_t>(0x20 + (i * 7 + seed) % 0xDF);
        w->cells[i * 2 + 1] = static_cast<uint8_t>((i + seed) & 0xFF);
    }
}

double mean_ms(std::chrono::steady_clock::duration d, int passes)
{
    return std::chrono::duration<double, std::milli>(d).count() / passes;
}

constexpr std::size_t TEXT_BYTES = 1 << 20;
constexpr int EMULATION_RUNS = 7;

// The output benchmark's text: coloured words in lines of at most 70
// columns, each ended by CR LF.
std::string make_ansi_text() { return make_bench_ansi_text(TEXT_BYTES, "\r\n"); }

// Best rate in MiB/s of feeding the text to a fresh 80x25 terminal window,
// with a framed window above it when `covered`: byte by byte through
// win_put_char, or in one win_put_text call when `whole`.
double emulation_rate(const std::string& text, bool covered, bool whole)
{
    double best = 1e9;
    for (int run = 0; run < EMULATION_RUNS; ++run) {
        win_init_screen(0);
        int id = win_open(0, 0, 80, 25, 25, 0, 80);
        if (covered) win_open(50, 2, 78, 8, 6, 0x4F, 28);
        WINDOW* w = win_find(id);
        auto t0 = std::chrono::steady_clock::now();
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        if (whole)
            win_put_text(w, bytes, text.size(), INT16_MAX);
        else
            for (size_t i = 0; i < text.size(); ++i) win_put_char(w, bytes[i]);
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        win_close_all();
    }
    return static_cast<double>(text.size()) / (1 << 20) / best;
}

}  // namespace

int main()
{
    render_set_headless(1);
    win_init_screen(0);
    int back = win_open(0, 0, 80, 25, 25, 0, 80);
    int term = win_open(1, 1, 79, 23, 22, 0x1F, 78);
    int panel = win_open(40, 8, 70, 14, 6, 0x4F, 30);
    win_set_title(term, "Terminal", 0x1E);
    win_set_title(panel, "Status", 0x4E);
    win_select(term);

    int fd = open("/dev/null", O_WRONLY);
    if (fd < 0) {
        std::perror("screen_bench: /dev/null");
        return 2;
    }
    render_attach(fd);

    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < PASSES; ++i) {
        fill_window(back, i);
        fill_window(term, i + 1);
        fill_window(panel, i + 2);
        render_invalidate();
        win_redraw();
    }
    auto t1 = std::chrono::steady_clock::now();
    size_t frame_bytes = render_last_frame_bytes();

    render_end();
    auto t2 = std::chrono::steady_clock::now();
    for (int i = 0; i < PASSES; ++i) {
        fill_window(back, i);
        fill_window(term, i + 1);
        fill_window(panel, i + 2);
        win_redraw();
    }
    auto t3 = std::chrono::steady_clock::now();
    close(fd);

    double full = mean_ms(t1 - t0, PASSES);
    double compose = mean_ms(t3 - t2, PASSES);
    std::printf("full-screen redraw 80x25 (compose + render every cell, %zu bytes): %.4f ms\n", frame_bytes, full);
    std::printf("composition only (win_redraw, headless): %.4f ms\n", compose);
    std::printf("limit: under %.1f ms: %s\n", LIMIT_MS, full < LIMIT_MS ? "met" : "NOT met");
    win_close_all();

    std::string text = make_ansi_text();
    std::printf("terminal window emulation, ANSI text into 80x25, win_put_char: %.1f MiB/s "
                "uncovered, %.1f MiB/s under a status window\n",
                emulation_rate(text, false, false), emulation_rate(text, true, false));
    std::printf("terminal window emulation, ANSI text into 80x25, win_put_text: %.1f MiB/s "
                "uncovered, %.1f MiB/s under a status window\n",
                emulation_rate(text, false, true), emulation_rate(text, true, true));
    return full < LIMIT_MS ? 0 : 1;
}
