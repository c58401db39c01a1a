// Walking the blocks of voice data.
#include "platform/sound/voc_stream.h"

#include <cstring>

namespace {

uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get24(const uint8_t* p) { return get16(p) | uint32_t(p[2]) << 16; }
uint32_t get32(const uint8_t* p) { return get24(p) | uint32_t(p[3]) << 24; }

uint32_t rate_of_time_constant(uint8_t tc) { return 1000000u / (256u - tc); }

void begin_run(VOCSTREAM* s, const AUDIOFORMAT& f, const uint8_t* samples, size_t bytes)
{
    s->format = f;
    s->run = samples;
    size_t frame = size_t(f.channels) * (f.bits / 8);
    s->run_frames = frame ? bytes / frame : 0;
    s->run_played = 0;
}

void begin_silence(VOCSTREAM* s, uint32_t frames, uint8_t tc)
{
    // Silence is played in the format of the sound around it, so the sink
    // keeps one format; only its length comes from its own rate.
    uint32_t rate = rate_of_time_constant(tc);
    if (s->format.rate == 0) s->format = AUDIOFORMAT{rate, 8, 1};
    s->run = nullptr;
    s->run_frames = size_t(uint64_t(frames) * s->format.rate / rate);
    s->run_played = 0;
}

// Block 1: returns 1 when it gives samples to play.
int sound_block(VOCSTREAM* s, const uint8_t* b, uint32_t len)
{
    if (len < 2) return 0;
    AUDIOFORMAT f{rate_of_time_constant(b[0]), 8, 1};
    uint8_t packing = b[1];
    if (s->have_extended) {
        f = s->extended;
        packing = uint8_t(f.bits);
        f.bits = 8;
        s->have_extended = 0;
    }
    if (packing != 0) return 0;
    begin_run(s, f, b + 2, len - 2);
    return 1;
}

int extended_block(VOCSTREAM* s, const uint8_t* b, uint32_t len)
{
    if (len < 4) return 0;
    uint32_t tc = get16(b);
    uint16_t channels = b[3] ? 2 : 1;
    uint32_t rate = 256000000u / (65536u - tc) / channels;
    // bits carries the packing until the sound block uses it.
    s->extended = AUDIOFORMAT{rate ? rate : 1, b[2], channels};
    s->have_extended = 1;
    return 0;
}

int new_sound_block(VOCSTREAM* s, const uint8_t* b, uint32_t len)
{
    if (len < 12) return 0;
    uint32_t rate = get32(b);
    uint8_t bits = b[4], channels = b[5];
    uint32_t codec = get16(b + 6);
    bool pcm8 = codec == 0 && bits == 8, pcm16 = codec == 4 && bits == 16;
    if (!(pcm8 || pcm16) || (channels != 1 && channels != 2) || rate < 1000 || rate > 384000) return 0;
    begin_run(s, AUDIOFORMAT{rate, bits, channels}, b + 12, len - 12);
    return 1;
}

int continue_block(VOCSTREAM* s, const uint8_t* b, uint32_t len)
{
    if (s->format.rate == 0) return 0;
    begin_run(s, s->format, b, len);
    return 1;
}

// Handles one block; 1 when it starts a run.
int take_block(VOCSTREAM* s, uint8_t type, const uint8_t* b, uint32_t len)
{
    switch (type) {
    case 1: return sound_block(s, b, len);
    case 2: return continue_block(s, b, len);
    case 3:
        if (len < 3) return 0;
        begin_silence(s, get16(b) + 1, b[2]);
        return 1;
    case 6:
        if (len < 2) return 0;
        s->repeat_pos = s->pos;
        s->repeats_left = get16(b) == 0xFFFF ? VOC_ENDLESS_REPEATS : int(get16(b)) + 1;
        return 0;
    case 7:
        if (s->repeats_left > 1) {
            --s->repeats_left;
            s->pos = s->repeat_pos;
        } else {
            s->repeats_left = 0;
        }
        return 0;
    case 8: return extended_block(s, b, len);
    case 9: return new_sound_block(s, b, len);
    default: return 0;  // 4 marker, 5 text, unknown types
    }
}

}  // namespace

void voc_stream_start(VOCSTREAM* s, const uint8_t* data, size_t size)
{
    memset(s, 0, sizeof *s);
    s->data = data;
    s->size = size;
}

int voc_next_run(VOCSTREAM* s)
{
    // Every block moves pos forward except the end of a repeat, which can go
    // back at most repeats_left times; the guard bounds a file of nothing but
    // empty blocks.
    for (long guard = 0; !s->ended && guard < 10000000; ++guard) {
        if (s->pos >= s->size || s->data[s->pos] == 0) break;
        uint8_t type = s->data[s->pos];
        if (s->size - s->pos < 4) break;
        uint32_t len = get24(s->data + s->pos + 1);
        const uint8_t* body = s->data + s->pos + 4;
        if (len > s->size - s->pos - 4) break;
        s->pos += 4 + size_t(len);
        if (take_block(s, type, body, len) && s->run_frames > 0) return 1;
    }
    s->ended = 1;
    return 0;
}

int voc_header_size(const uint8_t* file, size_t size, size_t* header_size)
{
    static const char SIGNATURE[] = "Creative Voice File\x1A";
    if (size < VOC_MIN_HEADER || memcmp(file, SIGNATURE, VOC_SIGNATURE_LEN) != 0) return 0;
    size_t h = get16(file + VOC_HEADER_SIZE_OFFSET);
    if (h < VOC_MIN_HEADER || h > size) return 0;
    *header_size = h;
    return 1;
}
