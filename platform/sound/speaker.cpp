// Speaker emulation: the square wave of timer channel 2 sampled for the sink.
#include "platform/sound/speaker.h"

#include "platform/sound/audio_sink.h"

#include <vector>

namespace {

SPEAKERSTATE state{0, 0};
// Samples owed to the sink, in 1/1000 of a sample, so that 22.05 samples a
// millisecond add up exactly.
uint64_t sample_credit = 0;
// Position in the square wave's period, in units of 1/SPEAKER_RATE of a
// timer-clock tick.
uint64_t phase = 0;

constexpr uint8_t LEVEL_HIGH = 0xC0;
constexpr uint8_t LEVEL_LOW = 0x40;
constexpr uint8_t LEVEL_QUIET = 0x80;

uint32_t divisor() { return state.channel2_divisor ? state.channel2_divisor : 65536u; }

}  // namespace

void speaker_on(int frequency)
{
    if (frequency <= 0) return;
    uint32_t d = PIT_CLOCK_HZ / uint32_t(frequency);
    if (d > 0xFFFF) d = 0xFFFF;
    if (d == 0) d = 1;
    state.channel2_divisor = uint16_t(d);
    state.port61 |= 0x03;
}

void speaker_off() { state.port61 &= uint8_t(~0x03); }

const SPEAKERSTATE& speaker_state() { return state; }

int speaker_sounding() { return (state.port61 & 0x03) == 0x03; }

void speaker_render_ms(int32_t ms)
{
    if (ms <= 0 || audio_sink_kind() == AUDIOSINK_NONE) return;
    sample_credit += uint64_t(ms) * SPEAKER_RATE;
    size_t count = size_t(sample_credit / 1000);
    sample_credit %= 1000;
    std::vector<uint8_t> samples(count, LEVEL_QUIET);
    if (speaker_sounding()) {
        uint64_t period = uint64_t(divisor()) * SPEAKER_RATE;
        for (uint8_t& s : samples) {
            s = phase < period / 2 ? LEVEL_HIGH : LEVEL_LOW;
            phase = (phase + PIT_CLOCK_HZ) % period;
        }
    }
    audio_sink_write(AUDIOFORMAT{SPEAKER_RATE, 8, 1}, samples.data(), samples.size());
}
