// The PC speaker: timer channel 2 as a square-wave generator, gated by
// bits 0 and 1 of port 61h. What it sounds goes to the audio sink as 8-bit
// samples at SPEAKER_RATE.
#pragma once

#include <cstdint>

constexpr uint32_t PIT_CLOCK_HZ = 1193182;
constexpr uint32_t SPEAKER_RATE = 22050;

struct SPEAKERSTATE {
    uint16_t channel2_divisor;  // 0 stands for 65536
    uint8_t port61;             // bits 0 (gate) and 1 (data) set: sounding
};

// Frequency 0 (or less) does nothing; else channel 2 gets divisor
// 1193182 / frequency (at most 65535) and the speaker goes on.
void speaker_on(int frequency);
// Port 61h bits 0 and 1 cleared.
void speaker_off();
const SPEAKERSTATE& speaker_state();
int speaker_sounding();
// Sends ms milliseconds of what the speaker does now to the audio sink.
void speaker_render_ms(int32_t ms);
