// The speaker's tone queue. Tones are queued by the program and played by
// the timer handler, which on this host runs on the main thread from the
// main loop's 1 kHz tick: tone_run_due runs one handler pass for every
// millisecond that has gone by (host clock) and says when it is next due.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// TONE: one queued tone.
// offset size field
//   0     2   freq       Hz; 0 = silence
//   2     2   duration   ticks (1 ms) the tone sounds; counted down in place
//   4     2   pause      ticks of silence after it; counted down in place
struct TONE {
    int16_t freq;
    int16_t duration;
    int16_t pause;
};
#pragma pack(pop)
static_assert(sizeof(TONE) == 6);
static_assert(offsetof(TONE, freq) == 0);
static_assert(offsetof(TONE, duration) == 2);
static_assert(offsetof(TONE, pause) == 4);

// Timer channel 0 divisors: the 1 kHz rate while the handler is installed
// (04A9h) and the standard rate (0 = 65536, 18.2 Hz).
constexpr uint16_t TONE_TIMER_DIVISOR = 0x04A9;
constexpr uint16_t STANDARD_TIMER_DIVISOR = 0;
// The system's own timer handler is called every 55th tick.
constexpr int TONE_CHAIN_TICKS = 55;

struct TONEQUEUE {
    TONE* queue;  // size entries; null: no queue (tones play at once)
    int size;
    int play_index;          // entry now playing
    int write_index;         // next free entry; play == write: empty
    int installed;           // the timer handler is hooked
    int tick_counter;        // handler runs since the last chaining
    uint16_t timer_divisor;  // what timer channel 0 is programmed to
    uint32_t chained_ticks;  // calls of the system's handler (its 18.2 Hz ticks)
    int64_t last_tick_ms;    // host monotonic time of the last handler run
};

// Allocates a zeroed queue of entries tones (a full queue holds entries - 1);
// a queue already there is stopped and freed first. Returns 1, or 0.
int tone_queue_alloc(int entries);
// Frees the queue (tones then play at once).
void tone_queue_free();
// Queues one tone, waiting (and running the handler) while the queue is
// full. Without a queue the tone sounds for duration ms, then pause ms of
// silence, before it returns.
void tone_add(int frequency, int duration, int pause);
// 1 when everything queued has played.
int tone_queue_empty();
// Speaker off; when the handler is installed: unhook it, standard timer
// rate, queue emptied.
void tone_queue_stop();
// One run of the timer handler (one tick).
void tone_timer_tick();
// Runs the ticks due by the host clock. Returns the monotonic ms at which
// the next tick is due, or -1 when nothing plays (the main loop's
// run_due_work).
int64_t tone_run_due();
const TONEQUEUE& tone_queue();
