// The music string language.
#include "platform/sound/music.h"

#include "platform/sound/tone_queue.h"

#include <cctype>

const int16_t NOTE_TABLE[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

namespace {

MUSICSTATE state{120, 4, 4, 7};

constexpr int LOWEST_NOTE = 1;    // C of octave 0
constexpr int HIGHEST_NOTE = 84;  // B of octave 6
constexpr int MAX_LENGTH = 64;
// Numbers stop growing here; every range is far below it.
constexpr int NUMBER_CEILING = 99999;

// Semitone of each letter a..g within the octave.
constexpr int LETTER_SEMITONE[7] = {9, 11, 0, 2, 4, 5, 7};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number; -1 when none is there.
int read_number(const char*& p)
{
    if (!is_digit(*p)) return -1;
    int n = 0;
    while (is_digit(*p)) {
        n = n * 10 + (*p++ - '0');
        if (n > NUMBER_CEILING) n = NUMBER_CEILING;
    }
    return n;
}

int read_dots(const char*& p)
{
    int dots = 0;
    while (*p == '.') {
        ++p;
        if (dots < 1000) ++dots;
    }
    return dots;
}

// A length written after a note or P: none (or 0) is the default length,
// more than 64 counts as 64.
int note_length(int written)
{
    if (written <= 0) return state.length;
    return written > MAX_LENGTH ? MAX_LENGTH : written;
}

void queue_note(int n, int length, int dots)
{
    int time = note_time_ms(state.tempo, length, dots);
    if (n == 0) {
        tone_add(0, time, 0);
        return;
    }
    tone_add(note_frequency(n), time * state.articulation / 8, time * (8 - state.articulation) / 8);
}

// L, O and T: a value in range changes the setting. A missing number reads
// as 0 and swallows the character after the letter.
int read_setting_value(const char*& p)
{
    int n = read_number(p);
    if (n >= 0) return n;
    if (*p) ++p;
    return 0;
}

void play_letter(char letter, const char*& p)
{
    int n = LETTER_SEMITONE[letter - 'A'] + 1 + 12 * state.octave;
    if (*p == '#' || *p == '+')
        ++n, ++p;
    else if (*p == '-')
        --n, ++p;
    // A flat C of octave 0 or a sharp B of octave 6 lies outside the table.
    if (n < LOWEST_NOTE) n = LOWEST_NOTE;
    if (n > HIGHEST_NOTE) n = HIGHEST_NOTE;
    int length = note_length(read_number(p));
    queue_note(n, length, read_dots(p));
}

void play_command(char c, const char*& p)
{
    switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G': play_letter(c, p); break;
    case 'N': {
        int n = read_number(p);
        if (n < 0) n = 0;
        if (n > HIGHEST_NOTE) n = HIGHEST_NOTE;
        queue_note(n, state.length, read_dots(p));
        break;
    }
    case 'P': {
        int length = note_length(read_number(p));
        queue_note(0, length, read_dots(p));
        break;
    }
    case 'L': {
        int v = read_setting_value(p);
        if (v >= 1 && v <= MAX_LENGTH) state.length = v;
        break;
    }
    case 'O': {
        int v = read_setting_value(p);
        if (v >= 0 && v <= 6) state.octave = v;
        break;
    }
    case 'T': {
        int v = read_setting_value(p);
        if (v >= 32 && v <= 255) state.tempo = v;
        break;
    }
    case '<':
        if (state.octave > 0) --state.octave;
        break;
    case '>':
        if (state.octave < 6) ++state.octave;
        break;
    case 'M': {
        char m = char(toupper(static_cast<unsigned char>(*p)));
        if (*p) ++p;
        if (m == 'N')
            state.articulation = 7;
        else if (m == 'L')
            state.articulation = 8;
        else if (m == 'S')
            state.articulation = 6;
        break;
    }
    default: break;
    }
}

}  // namespace

MUSICSTATE& music_state() { return state; }

void reset_music_state() { state = MUSICSTATE{120, 4, 4, 7}; }

int note_frequency(int n)
{
    if (n < LOWEST_NOTE) n = LOWEST_NOTE;
    if (n > HIGHEST_NOTE) n = HIGHEST_NOTE;
    return NOTE_TABLE[(n - 1) % 12] >> (6 - (n - 1) / 12);
}

int note_time_ms(int tempo, int length, int dots)
{
    if (tempo < 1) tempo = 1;
    if (length < 1) length = 1;
    if (dots < 0) dots = 0;
    long long t = (long long)(dots + 2) * 120000 / tempo / length;
    return t > 32767 ? 32767 : int(t);
}

int play_music(const char* music, int (*abort)())
{
    if (!music) return 0;
    const char* p = music;
    while (*p) {
        if (abort) {
            int r = abort();
            if (r) return r;
        }
        char c = char(toupper(static_cast<unsigned char>(*p++)));
        play_command(c, p);
    }
    return 0;
}

void play_ansi_music(const char* text) { play_music(text, nullptr); }
