// Music strings against the tones they queue.
#include "platform/host/host_clock.h"
#include "platform/sound/music.h"
#include "platform/sound/tone_queue.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct T {
    int freq, duration, pause;
};
bool operator==(const T& a, const T& b) { return a.freq == b.freq && a.duration == b.duration && a.pause == b.pause; }
std::ostream& operator<<(std::ostream& o, const T& t)
{
    return o << "{" << t.freq << "," << t.duration << "," << t.pause << "}";
}

// Queues the string with the clock standing still, so nothing plays yet,
// and reads the queue back.
std::vector<T> tones_of(const char* music)
{
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    reset_music_state();
    EXPECT_EQ(tone_queue_alloc(512), 1);
    play_music(music, nullptr);
    std::vector<T> out;
    const TONEQUEUE& q = tone_queue();
    for (int i = q.play_index; i != q.write_index; i = (i + 1) % q.size)
        out.push_back(T{q.queue[i].freq, q.queue[i].duration, q.queue[i].pause});
    tone_queue_free();
    set_host_clock(nullptr);
    return out;
}

// Octave 4 of the table: the table value shifted right by 2.
constexpr int C4 = 1046, D4 = 1174, E4 = 1318, F4 = 1397, G4 = 1568;
// A quarter note at tempo 120 with articulation 7: 437 sound, 62 silence.
constexpr T QUARTER_C4{C4, 437, 62};

struct CASE {
    const char* music;
    std::vector<T> tones;
};

const CASE CASES[] = {
    {"T240L8cdefg", {{C4, 109, 15}, {D4, 109, 15}, {E4, 109, 15}, {F4, 109, 15}, {G4, 109, 15}}},
    {"c", {QUARTER_C4}},
    {"C", {QUARTER_C4}},
    {"c.", {{C4, 656, 93}}},    // 750 ms
    {"c..", {{C4, 875, 125}}},  // 1000 ms
    {"c8", {{C4, 218, 31}}},
    {"O7c", {QUARTER_C4}},        // octave out of range: stays 4
    {"O6>c", {{4186, 437, 62}}},  // > at octave 6 stays 6
    {"O0<c", {{65, 437, 62}}},    // < at octave 0 stays 0
    {"O0c", {{65, 437, 62}}},
    {"O6b", {{7902, 437, 62}}},
    {"c#", {{4435 >> 2, 437, 62}}},
    {"c+", {{4435 >> 2, 437, 62}}},
    {"d-", {{4435 >> 2, 437, 62}}},
    {"O3b#", {QUARTER_C4}},            // sharp B climbs into the next octave
    {"O4c-", {{7902 >> 3, 437, 62}}},  // flat C falls into the octave below
    {"O0c-", {{65, 437, 62}}},         // below the table: the lowest note
    {"O6b#", {{7902, 437, 62}}},       // above the table: the highest note
    {"O6b+.", {{7902, 656, 93}}},
    {"N1", {{65, 437, 62}}},
    {"N49", {QUARTER_C4}},
    {"N84", {{7902, 437, 62}}},
    {"N85", {{7902, 437, 62}}},
    {"N200", {{7902, 437, 62}}},
    {"N99999999999", {{7902, 437, 62}}},
    {"N0", {{0, 500, 0}}},
    {"N", {{0, 500, 0}}},
    {"P4", {{0, 500, 0}}},
    {"P", {{0, 500, 0}}},  // no length: the default length
    {"P2.", {{0, 1500, 0}}},
    {"L2c", {{C4, 875, 125}}},
    {"L0c", {QUARTER_C4}},  // length 0 is out of range
    {"L65c", {QUARTER_C4}},
    {"Lc", {}},  // a missing number swallows the c
    {"Oc", {}},  // ... and O reads as octave 0
    {"O d", {{4699 >> 6, 437, 62}}},
    {"c0", {QUARTER_C4}},    // a note's length 0: the default
    {"c65", {{C4, 27, 3}}},  // over 64 counts as 64 (31 ms)
    {"c64", {{C4, 27, 3}}},
    {"T32L1c", {{C4, 6562, 937}}},           // 7500 ms
    {"T32L1c.......", {{C4, 28671, 4095}}},  // 33750 ms would not fit: 32767
    {"T300c", {QUARTER_C4}},
    {"T31c", {QUARTER_C4}},
    {"T255L64c", {{C4, 12, 1}}},  // 14 ms
    {"MLc", {{C4, 500, 0}}},
    {"MSc", {{C4, 375, 125}}},
    {"MNc", {QUARTER_C4}},
    {"MXc", {QUARTER_C4}},  // M X changes nothing, both consumed
    {"Mc", {}},             // M swallows the c
    {"M", {}},
    {"T", {}},
    {"L", {}},
    {"x y;z!c", {QUARTER_C4}},
    {"", {}},
};

}  // namespace

TEST(MusicString, QueuesTheExpectedTones)
{
    for (const CASE& c : CASES) EXPECT_EQ(tones_of(c.music), c.tones) << "\"" << c.music << "\"";
}

TEST(MusicString, SettingsPersistBetweenStrings)
{
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    reset_music_state();
    ASSERT_EQ(tone_queue_alloc(64), 1);
    play_music("O2T60MS", nullptr);
    EXPECT_EQ(music_state().octave, 2);
    EXPECT_EQ(music_state().tempo, 60);
    EXPECT_EQ(music_state().articulation, 6);
    play_music("c", nullptr);
    const TONE& t = tone_queue().queue[0];
    EXPECT_EQ(t.freq, 4186 >> 4);
    EXPECT_EQ(t.duration, 750);
    EXPECT_EQ(t.pause, 250);
    tone_queue_free();
    set_host_clock(nullptr);
}

namespace {
int abort_calls = 0;
int abort_after_two() { return ++abort_calls > 2 ? 42 : 0; }
}  // namespace

TEST(MusicString, AbortCallbackStopsBeforeTheNextCommand)
{
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    reset_music_state();
    ASSERT_EQ(tone_queue_alloc(64), 1);
    abort_calls = 0;
    EXPECT_EQ(play_music("cdefg", abort_after_two), 42);
    EXPECT_EQ(tone_queue().write_index, 2);
    tone_queue_free();
    set_host_clock(nullptr);
}

TEST(MusicString, EveryNoteNumberStaysInsideTheTable)
{
    for (int n = -5; n < 200; ++n) {
        int f = note_frequency(n);
        EXPECT_GE(f, 65) << n;
        EXPECT_LE(f, 7902) << n;
    }
    EXPECT_EQ(note_time_ms(120, 4, 0), 500);
    EXPECT_EQ(note_time_ms(120, 4, 1), 750);
    EXPECT_EQ(note_time_ms(120, 4, 2), 1000);
    EXPECT_EQ(note_time_ms(32, 1, 1000), 32767);
}

TEST(MusicString, ArbitraryBytesNeverLeaveTheTable)
{
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const char alphabet[] = "abcdefgABCDEFGnNpPlLoOtTmM<>#+-.0123456789 ";
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        int len = int(next() % 40);
        for (int i = 0; i < len; ++i)
            s += (next() % 4 == 0) ? char(next() & 0xFF) : alphabet[next() % (sizeof alphabet - 1)];
        reset_music_state();
        ASSERT_EQ(tone_queue_alloc(512), 1);
        play_music(s.c_str(), nullptr);
        const TONEQUEUE& q = tone_queue();
        for (int i = q.play_index; i != q.write_index; i = (i + 1) % q.size) {
            EXPECT_GE(q.queue[i].freq, 0) << s;
            EXPECT_LE(q.queue[i].freq, 7902) << s;
            EXPECT_GE(q.queue[i].duration, 0) << s;
            EXPECT_GE(q.queue[i].pause, 0) << s;
        }
        const MUSICSTATE& m = music_state();
        EXPECT_TRUE(m.octave >= 0 && m.octave <= 6 && m.length >= 1 && m.length <= 64 && m.tempo >= 32 &&
                    m.tempo <= 255);
        tone_queue_free();
    }
    set_host_clock(nullptr);
}

TEST(MusicString, AnsiMusicFromTheOutputEngine)
{
    EXPECT_EQ(tones_of("MFT120O3CDE").size(), 3u);
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    reset_music_state();
    ASSERT_EQ(tone_queue_alloc(16), 1);
    play_ansi_music("MFT120O3CDE");
    EXPECT_EQ(tone_queue().write_index, 3);
    EXPECT_EQ(tone_queue().queue[0].freq, 4186 >> 3);
    tone_queue_free();
    set_host_clock(nullptr);
}
