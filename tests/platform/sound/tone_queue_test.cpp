// The tone queue played by the 1 kHz tick.
#include "platform/host/host_clock.h"
#include "platform/sound/audio_sink.h"
#include "platform/sound/music.h"
#include "platform/sound/speaker.h"
#include "platform/sound/tone_queue.h"
#include "sound_test_util.h"
#include "tests/support/real_wait.h"

#include <gtest/gtest.h>

namespace {

struct ToneQueueTest : ::testing::Test {
    MANUALCLOCK clock;
    TEMPDIR dir;
    void SetUp() override
    {
        install_manual_clock(&clock, 1000000);
        set_audio_sink("none");
        reset_music_state();
        ASSERT_EQ(tone_queue_alloc(512), 1);
    }
    void TearDown() override
    {
        tone_queue_free();
        set_audio_sink("none");
        set_host_clock(nullptr);
    }
    // Moves the clock on ms and lets the main loop run what is due.
    void run_ms(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            advance_manual_clock(&clock, 1);
            tone_run_due();
        }
    }
};

}  // namespace

TEST_F(ToneQueueTest, FiveEighthsAtTempo240TakeOneHundredTwentyFiveTicksEach)
{
    // The count of the system's ticks runs on for the life of the program,
    // over every queue and every install of the handler: only what this
    // tune adds to it is the tune's.
    uint32_t chained_before = tone_queue().chained_ticks;
    play_music("T240L8cdefg", nullptr);
    EXPECT_EQ(tone_queue().installed, 1);
    EXPECT_EQ(tone_queue().timer_divisor, TONE_TIMER_DIVISOR);
    for (int note = 0; note < 5; ++note) {
        EXPECT_EQ(tone_queue().play_index, note);
        EXPECT_TRUE(speaker_sounding());
        run_ms(109);
        EXPECT_FALSE(speaker_sounding()) << note;  // the 15 ms of silence
        run_ms(15);
        EXPECT_FALSE(speaker_sounding());
        run_ms(1);
    }
    EXPECT_TRUE(tone_queue_empty());
    EXPECT_EQ(tone_queue().installed, 0);
    EXPECT_EQ(tone_queue().timer_divisor, STANDARD_TIMER_DIVISOR);
    EXPECT_EQ(tone_queue().chained_ticks - chained_before, 625u / TONE_CHAIN_TICKS);
    EXPECT_EQ(tone_run_due(), -1);
}

TEST_F(ToneQueueTest, SpeakerGetsTheTimerDivisorOfTheTone)
{
    tone_add(1000, 10, 0);
    EXPECT_EQ(speaker_state().channel2_divisor, 1193);
    EXPECT_EQ(speaker_state().port61 & 3, 3);
    tone_queue_stop();
    EXPECT_EQ(speaker_state().port61 & 3, 0);
    EXPECT_TRUE(tone_queue_empty());
    speaker_on(0);
    EXPECT_FALSE(speaker_sounding());
    speaker_on(1);
    EXPECT_EQ(speaker_state().channel2_divisor, 0xFFFF);
    speaker_off();
}

TEST_F(ToneQueueTest, FullQueueWaitsUntilTheOldestHasPlayed)
{
    for (int i = 0; i < 511; ++i) tone_add(440, 2, 0);
    EXPECT_EQ(tone_queue().play_index, 0);
    EXPECT_EQ(clock.sleep_calls, 0);
    tone_add(880, 2, 0);  // the 512th: one entry always stays free
    EXPECT_GT(clock.sleep_calls, 0);
    EXPECT_EQ(tone_queue().play_index, 1);
    EXPECT_EQ(clock.slept_ms, 3);  // 2 ticks sounding, 1 to move on
    EXPECT_EQ(tone_queue().write_index, 0);
}

TEST_F(ToneQueueTest, MainLoopIsToldWhenTheNextTickIsDue)
{
    EXPECT_EQ(tone_run_due(), -1);
    tone_add(440, 5, 5);
    int64_t next = tone_run_due();
    EXPECT_EQ(next, host_monotonic_ms() + 1);
    advance_manual_clock(&clock, 100);  // the loop was away: it catches up
    EXPECT_EQ(tone_run_due(), -1);
    EXPECT_TRUE(tone_queue_empty());
}

TEST_F(ToneQueueTest, WithoutQueueATonePlaysAtOnce)
{
    tone_queue_free();
    tone_add(440, 100, 50);
    EXPECT_EQ(clock.slept_ms, 150);
    EXPECT_FALSE(speaker_sounding());
    EXPECT_TRUE(tone_queue_empty());
}

TEST_F(ToneQueueTest, ZeroLengthToneDoesNotSoundThroughTheRest)
{
    tone_add(440, 0, 0);
    tone_add(0, 10, 0);
    EXPECT_FALSE(speaker_sounding());
    run_ms(2);
    EXPECT_FALSE(speaker_sounding());
}

TEST_F(ToneQueueTest, TonesReachTheWavSinkAtTheirPitch)
{
    std::string wav = dir.file("tones.wav");
    set_audio_sink(wav.c_str());
    tone_add(1000, 500, 0);
    run_ms(501);
    audio_sink_close();
    std::string data = wav_data(read_file(wav));
    EXPECT_EQ(data.size(), 501u * SPEAKER_RATE / 1000);
    // sox reads the file and finds the pitch of its fundamental (a square
    // wave's harmonics would fool its rough estimate, so they are filtered).
    std::string report = dir.file("stat.txt");
    ASSERT_EQ(run("sox '" + wav + "' -n trim 0 0.5 sinc -1500 stat 2> '" + report + "'"), 0);
    std::string text = read_file(report);
    size_t at = text.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << text;
    int hz = atoi(text.c_str() + at + 18);
    EXPECT_NEAR(hz, 1000, 30) << text;
}

TEST_F(ToneQueueTest, PlayerCommandReceivesAWavStream)
{
    std::string out = dir.file("player.wav");
    // The words after '|' are the player's argv; no shell reads them.
    set_audio_sink(("|dd status=none of=" + out).c_str());
    EXPECT_EQ(audio_sink_kind(), AUDIOSINK_PLAYER);
    tone_add(500, 20, 0);
    run_ms(21);
    audio_sink_close();
    // The player writes on by itself after the sink has let it go.
    poll_real_until([&] { return read_file(out).size() >= 44 + 21 * SPEAKER_RATE / 1000; });
    std::string wav = read_file(out);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(wav.size() - 44, 21u * SPEAKER_RATE / 1000);
}
