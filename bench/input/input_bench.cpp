// What a waiting node costs: wait_event for 10 seconds with the timed
// callbacks a node has during a call (one run on every pass, one every
// second), the screen blanker armed and an idle caller's line registered.
// CPU time comes from getrusage. Prints the share of one core; exits 1 when
// it is not under 1%.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "layouts/config.h"
#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/timers.h"
#include "platform/input/wait_event.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"

namespace {

constexpr int WAIT_SECONDS = 10;
constexpr double LIMIT_PERCENT = 1.0;

int passes = 0;
int seconds_run = 0;
int64_t end_at_ms = 0;

int every_pass()
{
    passes++;
    return EVT_NONE;
}

int every_second()
{
    seconds_run++;
    return host_monotonic_ms() >= end_at_ms ? 'x' : EVT_NONE;
}

CONFIG config;
// A blanker that is offered its start and does not open.
int blanker(int) { return EVT_NONE; }

double cpu_seconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main()
{
    render_set_headless(1);
    win_init_screen(0);
    bios_keyboard_attach(-1);
    mouse_init();
    int terminal = win_open(0, 0, 80, 24, 24, 0, 80);
    console_windows[0] = int16_t(terminal);
    win_select(terminal);

    config.screen_blank = 90;
    install_run_records({&config, nullptr, nullptr, nullptr});
    SESSIONLINK session = SESSIONLINK_ABSENT;
    session.blanker_msg = blanker;
    install_session_link(session);
    int line[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) {
        std::perror("input_bench: socketpair");
        return 1;
    }
    wait_add_fd(line[0], POLLIN);

    end_at_ms = host_monotonic_ms() + WAIT_SECONDS * 1000;
    win_set_timer(terminal, 1, 0, 1, every_pass);
    win_set_timer(terminal, 3, 1, 1, every_second);

    double cpu_before = cpu_seconds();
    auto wall_before = std::chrono::steady_clock::now();
    int result = wait_event();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    double cpu = cpu_seconds() - cpu_before;
    double percent = 100.0 * cpu / wall;

    std::printf("input  wait_event idle for %.2f s: %.3f ms CPU = %.4f%% of one core "
                "(%d passes, %d one-second callbacks, result %d)\n",
                wall, cpu * 1000.0, percent, passes, seconds_run, result);
    wait_remove_fd(line[0]);
    close(line[0]);
    close(line[1]);
    win_close_all();
    return percent < LIMIT_PERCENT ? 0 : 1;
}
