#include "platform/input/timers.h"

#include <cstdlib>
#include <vector>

#include "platform/host/host_clock.h"

namespace {

constexpr WINTIMER FREE_SLOT = {.callback = nullptr, .last_run = 0, .interval = -1};

bool grow_timers(WINDOW* w, int slots)
{
    void* grown = realloc(w->timers, sizeof(WINTIMER) * size_t(slots));
    if (!grown) return false;
    w->timers = static_cast<WINTIMER*>(grown);
    for (int i = w->timer_count; i < slots; i++) w->timers[i] = FREE_SLOT;
    w->timer_count = int16_t(slots);
    return true;
}

// win_find hands out the topmost window for ids of 256 and more; the timer
// walk needs the window of exactly this id.
WINDOW* window_with_id(int id)
{
    WINDOW* w = win_find(id);
    return (w && w->id == id) ? w : nullptr;
}

std::vector<int16_t> window_ids_top_down()
{
    std::vector<int16_t> ids;
    for (WINDOW* w = win_stack_top(); w; w = w->next) ids.push_back(w->id);
    return ids;
}

// Runs the due slots of one window; the window may vanish or its table be
// reallocated by a callback, so both are looked up again after every call.
int run_slots(int id, int32_t now)
{
    for (int i = 0;; i++) {
        WINDOW* w = window_with_id(id);
        if (!w || i >= w->timer_count) return EVT_NONE;
        WINTIMER& t = w->timers[i];
        if (!wintimer_due(t, now)) continue;
        t.last_run = now;
        int r = t.callback();
        if (r != EVT_NONE) return r;
    }
}

}  // namespace

bool wintimer_due(const WINTIMER& t, int32_t now)
{
    if (!t.callback) return false;
    int32_t elapsed = int32_t(uint32_t(now) - uint32_t(t.last_run));
    return elapsed >= t.interval;
}

int win_set_timer(int id, int slot, int32_t interval, int start, int (*callback)())
{
    WINDOW* w = win_find(id);
    if (!w) return -1;
    if (slot == 0) return 0;  // slots count from 1: no such slot
    int index = (slot < 0 ? -slot : slot) - 1;
    if (index >= w->timer_count) {
        if (slot < 0) return 0;
        if (!grow_timers(w, index + 1)) return -1;
    }
    WINTIMER& t = w->timers[index];
    if (!callback) {
        t.callback = nullptr;
        return 0;
    }
    t.callback = callback;
    if (interval != -1) t.interval = interval;
    if (start > 0)
        t.last_run = int32_t(host_now());
    else if (start < 0)
        t.last_run = 0;
    return 0;
}

void win_clear_timers(int id)
{
    WINDOW* w = win_find(id);
    if (!w) return;
    free(w->timers);
    w->timers = nullptr;
    w->timer_count = 0;
}

int run_window_timers(int32_t now)
{
    for (int16_t id : window_ids_top_down()) {
        int r = run_slots(id, now);
        if (r != EVT_NONE) return r;
    }
    return EVT_NONE;
}

int64_t next_timer_second()
{
    int64_t next = -1;
    for (WINDOW* w = win_stack_top(); w; w = w->next) {
        for (int i = 0; i < w->timer_count; i++) {
            const WINTIMER& t = w->timers[i];
            if (!t.callback || t.interval <= 0) continue;
            int64_t due = int64_t(t.last_run) + t.interval;
            if (next < 0 || due < next) next = due;
        }
    }
    return next;
}
