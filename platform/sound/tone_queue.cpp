// Ring queue of tones and the 1 kHz handler that plays it.
#include "platform/sound/tone_queue.h"

#include "platform/host/host_clock.h"
#include "platform/sound/speaker.h"

#include <cstdlib>

namespace {

TONEQUEUE q{nullptr, 0, 0, 0, 0, 0, STANDARD_TIMER_DIVISOR, 0, 0};

// A handler that has been away this long (a suspended host) does not try to
// catch up with more; the tones it skips are still played, only later.
constexpr int64_t MAX_CATCH_UP_TICKS = 600000;

int next_index(int i) { return i + 1 >= q.size ? 0 : i + 1; }

// A tone without sounding time leaves the speaker off, so it cannot sound on
// through the silence that follows it.
void start_entry()
{
    const TONE& t = q.queue[q.play_index];
    if (t.duration > 0)
        speaker_on(t.freq);
    else
        speaker_off();
}

void install_handler()
{
    start_entry();
    q.installed = 1;
    q.tick_counter = 0;
    q.timer_divisor = TONE_TIMER_DIVISOR;
    q.last_tick_ms = host_monotonic_ms();
}

void play_at_once(int frequency, int duration, int pause)
{
    if (frequency > 0 && duration > 0) {
        speaker_on(frequency);
        speaker_render_ms(duration);
        host_sleep_ms(duration);
        speaker_off();
    } else if (duration > 0) {
        speaker_render_ms(duration);
        host_sleep_ms(duration);
    }
    if (pause > 0) {
        speaker_render_ms(pause);
        host_sleep_ms(pause);
    }
}

int16_t to_ticks(int v) { return int16_t(v < 0 ? 0 : v > 32767 ? 32767 : v); }

}  // namespace

int tone_queue_alloc(int entries)
{
    tone_queue_free();
    if (entries < 2 || entries > 65535) return 0;
    TONE* t = static_cast<TONE*>(calloc(size_t(entries), sizeof(TONE)));
    if (!t) return 0;
    q.queue = t;
    q.size = entries;
    q.play_index = q.write_index = 0;
    return 1;
}

void tone_queue_free()
{
    tone_queue_stop();
    free(q.queue);
    q.queue = nullptr;
    q.size = 0;
    q.play_index = q.write_index = 0;
}

void tone_add(int frequency, int duration, int pause)
{
    if (q.size == 0) {
        play_at_once(frequency, duration, pause);
        return;
    }
    while (next_index(q.write_index) == q.play_index) {
        if (tone_run_due() >= 0 && next_index(q.write_index) == q.play_index) host_sleep_ms(1);
    }
    q.queue[q.write_index] = TONE{int16_t(frequency < 0       ? 0
                                          : frequency > 32767 ? 32767
                                                              : frequency),
                                  to_ticks(duration), to_ticks(pause)};
    q.write_index = next_index(q.write_index);
    if (!q.installed) install_handler();
}

int tone_queue_empty() { return q.play_index == q.write_index; }

void tone_queue_stop()
{
    speaker_off();
    if (!q.installed) return;
    q.installed = 0;
    q.timer_divisor = STANDARD_TIMER_DIVISOR;
    q.play_index = q.write_index = 0;
}

void tone_timer_tick()
{
    if (!q.installed) return;
    // The millisecond that ends now sounded as the speaker was set.
    speaker_render_ms(1);
    TONE& t = q.queue[q.play_index];
    if (t.duration != 0) {
        if (--t.duration == 0) speaker_off();
    } else if (t.pause != 0) {
        --t.pause;
    } else {
        q.play_index = next_index(q.play_index);
        if (q.play_index == q.write_index)
            tone_queue_stop();
        else
            start_entry();
    }
    if (++q.tick_counter >= TONE_CHAIN_TICKS) {
        q.tick_counter = 0;
        ++q.chained_ticks;
    }
}

int64_t tone_run_due()
{
    if (!q.installed) return -1;
    int64_t now = host_monotonic_ms();
    int64_t due = now - q.last_tick_ms;
    if (due > MAX_CATCH_UP_TICKS) due = MAX_CATCH_UP_TICKS;
    for (int64_t i = 0; i < due && q.installed; ++i) tone_timer_tick();
    q.last_tick_ms = now;
    return q.installed ? now + 1 : -1;
}

const TONEQUEUE& tone_queue() { return q; }
