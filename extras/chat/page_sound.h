// The sound of a page: a random .voc of the page sound directory on the
// card, else a random .tun on the speaker.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest a page sound plays.
constexpr int64_t PAGE_SOUND_LIMIT_MS = 60000;

// 1 when a key of the caller or of the console waits (the terminal's test,
// which sees the console through the local-key probe of the wiring).
int page_key_waiting();
// A random file of CONFIG.page_sound_dir with the extension (".voc",
// ".tun") as a full DOS path; empty when there is none.
void pick_page_sound(char* dest, size_t size, const char* extension);
// The lines of a tune file through the tone queue, then the wait until it
// has played out; a key, a hang-up or the time limit stops it.
void play_tune_file(const char* path);
// The page's sound: the voice when it plays, else the tune.
void play_page_sound();
