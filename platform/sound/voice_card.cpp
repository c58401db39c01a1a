// The default voice driver: the card's DMA played into the audio sink at
// the pace of the host clock.
#include "platform/sound/voice.h"

#include "platform/host/host_clock.h"
#include "platform/sound/audio_sink.h"
#include "platform/sound/voc_stream.h"

#include <vector>

namespace {

// Plays voice data by working out from elapsed host time how many frames are due and writing those
// to the audio sink. Starting output picks the first run of the stream; after that nothing moves
// until the service function is called, which writes what is due and steps on to the next run. All
// driver functions share one card record, so one output plays at a time. The caller's status word
// reads FFFFh while a run is playing and 0 once output ends.
struct CARD {
    uint16_t base_port;
    uint16_t irq;
    volatile uint16_t* status;
    VOCSTREAM stream;
    int playing;
    int64_t run_start_us;  // host time at which the current run began
};
CARD card{0x220, 7, nullptr, {}, 0, 0};

void set_status(uint16_t v)
{
    if (card.status) *card.status = v;
}

void card_set_base_port(uint16_t port) { card.base_port = port; }
void card_set_irq(uint16_t irq) { card.irq = irq; }
int card_init() { return 0; }
void card_set_status_word(volatile uint16_t* status) { card.status = status; }

void finish()
{
    card.playing = 0;
    set_status(0);
}

void card_start_output(const uint8_t* data, size_t size)
{
    voc_stream_start(&card.stream, data, size);
    card.run_start_us = host_monotonic_ms() * 1000;
    card.playing = voc_next_run(&card.stream);
    set_status(card.playing ? 0xFFFF : 0);
}

void card_stop_output() { finish(); }

void card_terminate()
{
    finish();
    // Dropped after finish() has cleared the word; the other way round a waiting caller would
    // still read FFFFh.
    card.status = nullptr;
}

void write_frames(const VOCSTREAM& s, size_t from, size_t count)
{
    size_t frame = size_t(s.format.channels) * (s.format.bits / 8);
    if (s.run) {
        audio_sink_write(s.format, s.run + from * frame, count);
        return;
    }
    // A run without samples is a pause: unsigned 8-bit sound rests at 80h, other widths at 0.
    std::vector<uint8_t> quiet(count * frame, s.format.bits == 8 ? 0x80 : 0);
    audio_sink_write(s.format, quiet.data(), count);
}

// Plays what is due of the current run; true when the run is done.
bool play_due(int64_t now_us)
{
    VOCSTREAM& s = card.stream;
    int64_t elapsed = now_us > card.run_start_us ? now_us - card.run_start_us : 0;
    // Counted from the start of the run, not from the last pass, so rounding down loses no frames:
    // 10 ms at 8000 Hz gives 80.
    uint64_t due = uint64_t(elapsed) * s.format.rate / 1000000u;
    if (due > s.run_frames) due = s.run_frames;
    if (due > s.run_played) {
        write_frames(s, s.run_played, size_t(due - s.run_played));
        s.run_played = size_t(due);
    }
    if (s.run_played < s.run_frames) return false;
    // Moves on by the run's nominal length instead of to now_us, so a late pass carries its delay
    // into the next run and the pace holds.
    card.run_start_us += int64_t(uint64_t(s.run_frames) * 1000000u / s.format.rate);
    return true;
}

void card_service()
{
    if (!card.playing) return;
    int64_t now_us = host_monotonic_ms() * 1000;
    // One late pass may cover several short runs, hence the loop; finish() ends it by clearing
    // playing.
    while (card.playing && play_due(now_us))
        if (!voc_next_run(&card.stream)) finish();
}

const VOICEDRIVER SINK_DRIVER = {
    card_set_base_port, card_set_irq,     card_init,      card_set_status_word,
    card_start_output,  card_stop_output, card_terminate, card_service,
};

const VOICEDRIVER* installed = &SINK_DRIVER;

}  // namespace

// The pointer alone is kept, so the table must outlive its use.
void set_voice_driver(const VOICEDRIVER* driver) { installed = driver ? driver : &SINK_DRIVER; }

const VOICEDRIVER& voice_driver() { return *installed; }
