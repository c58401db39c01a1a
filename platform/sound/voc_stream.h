// The blocks of a Creative Voice File after its header, as a stream of
// sample runs.
//
// Blocks: 0 end; 1 sound (time constant, packing, 8-bit samples); 2 more
// samples in the format before; 3 silence; 4 marker; 5 text; 6 and 7 a
// repeated stretch; 8 extended format for the next block 1; 9 sound with
// its rate, bits, channels and codec. 8-bit unsigned and 16-bit signed PCM
// are played; other packings are skipped. A block that runs past the end of
// the data ends the stream there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sound/audio_sink.h"

// The fixed part of the file header.
constexpr size_t VOC_SIGNATURE_LEN = 20;         // "Creative Voice File" 1Ah
constexpr size_t VOC_HEADER_SIZE_OFFSET = 0x14;  // u16: where the blocks start
constexpr size_t VOC_MIN_HEADER = 0x1A;

// A repeat of FFFFh ("for ever") plays this many times.
constexpr int VOC_ENDLESS_REPEATS = 256;

struct VOCSTREAM {
    const uint8_t* data;
    size_t size;
    size_t pos;  // next block
    // The run now playing.
    AUDIOFORMAT format;
    const uint8_t* run;  // null for a silence run
    size_t run_frames;
    size_t run_played;
    // Pending extended format (block 8) for the next block 1.
    int have_extended;
    AUDIOFORMAT extended;
    // The open repeat (block 6).
    size_t repeat_pos;
    int repeats_left;  // 0: no repeat open
    int ended;
};

void voc_stream_start(VOCSTREAM* s, const uint8_t* data, size_t size);
// Moves to the next run with frames to play. Returns 1, or 0 at the end.
int voc_next_run(VOCSTREAM* s);

// Checks the file header: 1 and the offset of the first block, or 0.
int voc_header_size(const uint8_t* file, size_t size, size_t* header_size);
