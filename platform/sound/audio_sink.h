// Where the speaker's tones and the card's voices are heard.
//
// The setting (VLNR_AUDIO in the environment, or set_audio_sink) is one of:
//   empty or "none"   nothing is heard (the default)
//   "|player args"    a player program, started without a shell from the
//                     words after '|', that reads a WAV stream on its
//                     standard input (for example "|aplay -q")
//   anything else     the host path of a WAV file that receives the sound
// A WAV file is valid after every write. One file or stream holds one sample
// format: when the format changes (the card's voice after the speaker's
// tones, say) the file is started again, and a player is started anew.
#pragma once

#include <cstddef>
#include <cstdint>

struct AUDIOFORMAT {
    uint32_t rate;      // frames per second
    uint16_t bits;      // 8 (unsigned) or 16 (signed, little-endian)
    uint16_t channels;  // 1 or 2
};

enum AUDIOSINKKIND { AUDIOSINK_NONE = 0, AUDIOSINK_WAV = 1, AUDIOSINK_PLAYER = 2 };

// Null reads VLNR_AUDIO again. Closes whatever was open.
void set_audio_sink(const char* setting);
int audio_sink_kind();

// Writes frames of interleaved samples in the given format. Returns 0, or -1
// when the sink failed (it is then closed and set to none, so a broken sink
// costs nothing later; a player that cannot keep up loses samples instead).
int audio_sink_write(const AUDIOFORMAT& format, const void* samples, size_t frames);
// Ends the current file or stream (a player gets end of file).
void audio_sink_close();
