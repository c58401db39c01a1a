#include "platform/input/wait_event.h"

#include <cerrno>

#include "platform/context/console_link.h"
#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_shutdown.h"
#include "platform/host/poll_memo.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/mouse_driver.h"
#include "platform/input/timers.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"

int desqview_present = 0;

namespace {

// A sleep that ends before the wall second it waited for has begun (the
// second's edge was guessed early) naps this long before looking again.
constexpr int64_t EARLY_WAKE_NAP_MS = 10;

struct SOURCE {
    int fd;
    short events;
};

SOURCE sources[WAIT_MAX_SOURCES];
int source_count = 0;
int idle_present = 0;

int no_idle_service() { return 0; }
void no_idle_call() {}

constexpr WAITHOST SYSTEM_HOST = {.poll = ::poll, .idle_probe = no_idle_service, .idle_call = no_idle_call};
WAITHOST host = SYSTEM_HOST;

// The host clock gives whole wall seconds and monotonic ms. Timers come due
// on wall seconds, so the loop learns at which monotonic time the wall
// second changes: an edge is known once two looks at most EDGE_CONFIRM_MS
// apart saw the second change. Until then sleeps are kept short, so the
// first edge is found within that error; afterwards sleeps end on the edge.
constexpr int64_t EDGE_CONFIRM_MS = 100;

struct SECONDEDGE {
    int64_t second;   // wall second of the last look; -1 before the first
    int64_t edge_ms;  // monotonic time at which that second began (or later)
    int64_t last_look_ms;
    bool known;
};
SECONDEDGE edge = {-1, 0, 0, false};

void note_second(int64_t s, int64_t m)
{
    if (m < edge.last_look_ms) edge = SECONDEDGE{-1, 0, 0, false};  // another clock was installed
    if (s != edge.second) {
        if (edge.second >= 0 && s == edge.second + 1 && m - edge.last_look_ms <= EDGE_CONFIRM_MS) {
            edge.edge_ms = m;
            edge.known = true;
        } else if (edge.known && s > edge.second && edge.edge_ms + (s - edge.second) * 1000 <= m) {
            edge.edge_ms += (s - edge.second) * 1000;  // slept across edges
        } else {
            edge.edge_ms = m;
            edge.known = false;
        }
        edge.second = s;
    }
    edge.last_look_ms = m;
}

int32_t read_now()
{
    int64_t s = int64_t(host_now());
    note_second(s, host_monotonic_ms());
    return int32_t(s);
}

int64_t ms_until_second(int64_t second, int64_t now_ms)
{
    if (second <= edge.second) return 0;
    int64_t ms = edge.edge_ms + (second - edge.second) * 1000 - now_ms;
    if (!edge.known && ms > EDGE_CONFIRM_MS) ms = EDGE_CONFIRM_MS;
    return ms < EARLY_WAKE_NAP_MS ? EARLY_WAKE_NAP_MS : ms;
}

int screen_blank_seconds() { return run_config().screen_blank; }

bool blanker_open() { return console_windows[CONSOLE_SLOT_BLANKER] >= 0; }

// State of the blanker for one wait: the blanker is offered once per idle
// spell, and again after it has been seen open (so a blanker that closed
// without a key comes back, as it does on the original loop).
struct IDLESTATE {
    int32_t last_activity;
    bool blank_offered;
};

void note_activity(IDLESTATE* idle, int32_t now)
{
    idle->last_activity = now;
    idle->blank_offered = false;
}

void offer_blanker(int32_t now, IDLESTATE* idle)
{
    if (blanker_open()) {
        idle->blank_offered = false;
        return;
    }
    int blank = screen_blank_seconds();
    if (blank == 0 || idle->blank_offered) return;
    if (int64_t(now) - idle->last_activity > blank) {
        idle->blank_offered = true;
        session_link().blanker_msg(EVT_INIT);
    }
}

void keep_earliest(int64_t* best, int64_t candidate)
{
    if (candidate < 0) return;
    if (*best < 0 || candidate < *best) *best = candidate;
}

int sleep_ms_until_due(const IDLESTATE& idle, int64_t work_due)
{
    if (mouse_driver_queued(&console_mouse) > 0) return 0;  // the mouse has reports to look at
    int64_t now_ms = host_monotonic_ms();
    int64_t best = -1;
    int64_t key_deadline = bios_keyboard_deadline();
    if (key_deadline >= 0) keep_earliest(&best, key_deadline > now_ms ? key_deadline - now_ms : 0);
    int64_t timer_second = next_timer_second();
    if (timer_second >= 0) keep_earliest(&best, ms_until_second(timer_second, now_ms));
    int blank = screen_blank_seconds();
    if (blank != 0 && !blanker_open() && !idle.blank_offered)
        keep_earliest(&best, ms_until_second(int64_t(idle.last_activity) + blank + 1, now_ms));
    if (work_due >= 0) keep_earliest(&best, work_due > now_ms ? work_due - now_ms : 0);
    if (best < 0 || best > WAIT_MAX_SLEEP_MS) best = WAIT_MAX_SLEEP_MS;
    return int(best);
}

void drop_closed_sources(const pollfd* fds, int count)
{
    for (int i = 0; i < count; i++)
        if (fds[i].revents & POLLNVAL) wait_remove_fd(fds[i].fd);
}

void sleep_until_something(const IDLESTATE& idle, int64_t work_due)
{
    pollfd fds[WAIT_MAX_SOURCES + 2];
    int n = 0;
    int keyboard = bios_keyboard_fd();
    if (keyboard >= 0) fds[n++] = pollfd{keyboard, POLLIN, 0};
    // An orderly end asked for by a signal wakes the loop at once; its
    // timers then end the call or the wait.
    int shutdown = shutdown_requested() ? -1 : shutdown_wake_fd();
    int shutdown_slot = n;
    if (shutdown >= 0) fds[n++] = pollfd{shutdown, POLLIN, 0};
    int first_source = n;
    for (int i = 0; i < source_count; i++) fds[n++] = pollfd{sources[i].fd, sources[i].events, 0};
    int timeout = sleep_ms_until_due(idle, work_due);
    render_screen();  // what the windows changed, before sleeping
    int r = host.poll(fds, nfds_t(n), timeout);
    // Only the system's poll tells the truth about the descriptors.
    if (host.poll == SYSTEM_HOST.poll) note_sleep_poll(fds, nfds_t(n), r);
    if (r > 0) drop_closed_sources(fds + first_source, n - first_source);
    if (shutdown >= 0 && (r < 0 || fds[shutdown_slot].revents != 0)) drain_shutdown_wake();
}

}  // namespace

const WAITHOST WAITHOST_SYSTEM = SYSTEM_HOST;

void install_wait_host(const WAITHOST& given) { host = given; }

int wait_host_poll(pollfd* fds, nfds_t count, int timeout_ms)
{
    // The console is not left behind the caller while the node waits.
    if (timeout_ms != 0) render_pending_frame();
    return host.poll(fds, count, timeout_ms);
}

int wait_add_fd(int fd, short events)
{
    for (int i = 0; i < source_count; i++) {
        if (sources[i].fd == fd) {
            sources[i].events = events;
            return 0;
        }
    }
    if (fd < 0 || source_count >= WAIT_MAX_SOURCES) return -1;
    sources[source_count++] = SOURCE{fd, events};
    return 0;
}

void wait_remove_fd(int fd)
{
    forget_sleep_poll();
    for (int i = 0; i < source_count; i++) {
        if (sources[i].fd == fd) {
            sources[i] = sources[--source_count];
            return;
        }
    }
}

int wait_event()
{
    IDLESTATE idle{read_now(), false};
    for (;;) {
        if (idle_present) host.idle_call();
        int32_t now = read_now();
        // The terminal carries mouse reports and keys in one stream: read it
        // first, so the mouse driver is as current as an interrupt-driven one.
        bios_keyboard_pump();
        int r = mouse_poll();
        if (r != EVT_NONE) {
            if (r != EVT_CHANGED) note_activity(&idle, now);
            int answer = win_dispatch_key(r);
            if (answer != EVT_NONE) return answer;
            continue;
        }
        if (bios_key_waiting()) {
            int answer = win_dispatch_key(bios_read_key());
            note_activity(&idle, now);
            if (answer != EVT_NONE) return answer;
            continue;
        }
        r = run_window_timers(now);
        if (r != EVT_NONE) return r;
        offer_blanker(now, &idle);
        if (desqview_present) release_time_slice();
        int64_t work_due = console_link().run_due_work();
        sleep_until_something(idle, work_due);
    }
}

void detect_idle_service() { idle_present = host.idle_probe() ? 1 : 0; }

int idle_service_present() { return idle_present; }

void release_time_slice() {}
