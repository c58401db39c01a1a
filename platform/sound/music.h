// Music strings (the page tune, ANSI music in a caller's output) turned into
// queued tones.
//
//   a-g   note of the current octave, then '#'/'+' sharp or '-' flat, a
//         length and dots
//   N n   note number n (1 = C of octave 0, 84 = B of octave 6; 0 = rest)
//   P n   rest of length n        L n  default length 1-64
//   O n   octave 0-6              < >  octave down / up
//   T n   tempo 32-255 quarter notes a minute
//   MN ML MS  7, 8 or 6 eighths of each note sound
// Letters in either case; anything else is skipped.
#pragma once

#include <cstdint>

// Settings kept from one string to the next.
struct MUSICSTATE {
    int tempo;         // quarter notes per minute, 32-255
    int octave;        // 0-6
    int length;        // default length, 1-64
    int articulation;  // eighths of the note's time that sound: 6, 7 or 8
};

// The 12 notes of octave 8, Hz (A = 7040).
extern const int16_t NOTE_TABLE[12];

MUSICSTATE& music_state();
// Tempo 120, octave 4, length 4, articulation 7.
void reset_music_state();

// Hz of note number n (1-84).
int note_frequency(int n);
// Milliseconds of a note or rest of length l with dots at tempo t (at most
// 32767, the longest tone the queue holds).
int note_time_ms(int tempo, int length, int dots);

// Plays the string through tone_add. Before each command abort (when given)
// is called; a non-zero result stops the string and is returned. Else 0.
int play_music(const char* music, int (*abort)());
// ANSI music collected by the output engine: play_music without an abort
// routine (the shape of the terminal layer's play_music hook).
void play_ansi_music(const char* text);
