// Voice files made by sox played into the WAV sink.
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/sound/audio_sink.h"
#include "platform/sound/voc_stream.h"
#include "platform/sound/voice.h"
#include "sound_test_util.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Gives each test a pretend card in its own scratch directory, a hand-driven clock and a WAV sink
// at wav. Tests that expect samples call audio_sink_close before they read wav back.
struct VoiceTest : ::testing::Test {
    MANUALCLOCK clock;
    TEMPDIR dir;
    std::string wav;
    void SetUp() override
    {
        install_manual_clock(&clock, 1000000);
        set_default_drive_root("/");
        // The card: SOUND names a directory holding drv\CT-VOICE.DRV.
        ASSERT_EQ(mkdir(dir.file("SB16").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("SB16/drv").c_str(), 0755), 0);
        write_file(dir.file("SB16/drv/CT-VOICE.DRV"), "driver");
        setenv("SOUND", dir.file("SB16").c_str(), 1);
        // A BLASTER value inherited from the shell or left by an earlier test would change the
        // port and IRQ.
        unsetenv("BLASTER");
        wav = dir.file("out.wav");
        set_audio_sink(wav.c_str());
    }
    // Sink, driver, environment and host clock outlive the fixture, so they are reset here. The
    // clock pointer in particular must go before the clock member it points to is destroyed.
    void TearDown() override
    {
        set_audio_sink("none");
        set_voice_driver(nullptr);
        unsetenv("SOUND");
        set_host_clock(nullptr);
    }
    // The samples sox itself reads from a file.
    std::string sox_raw(const std::string& file)
    {
        // The raw file has one fixed name, so a second call in the same test overwrites it;
        // callers therefore get the bytes rather than the path.
        std::string raw = dir.file("sox.raw");
        EXPECT_EQ(run("sox '" + file + "' -t raw '" + raw + "'"), 0);
        return read_file(raw);
    }
};

}  // namespace

TEST_F(VoiceTest, SoxVoiceFilePlaysSampleForSample)
{
    std::string voc = dir.file("t.voc");
    ASSERT_EQ(run("sox -n -r 8000 -b 8 -c 1 '" + voc + "' synth 0.2 sine 440"), 0);
    EXPECT_EQ(play_voice_file(voc.c_str(), nullptr), 0);
    audio_sink_close();
    std::string played = wav_data(read_file(wav));
    std::string source = sox_raw(voc);
    // 0.2 s at 8000 Hz, one byte per sample.
    EXPECT_EQ(source.size(), 1600u);
    // Comparing inside EXPECT_TRUE keeps a failure message to the two sizes instead of dumping
    // binary samples.
    EXPECT_TRUE(played == source) << played.size() << " vs " << source.size();
    // And sox agrees on the format of what we wrote.
    std::string info = dir.file("info");
    ASSERT_EQ(run("soxi -r '" + wav + "' > '" + info + "'"), 0);
    EXPECT_EQ(read_file(info), "8000\n");
    // The playing took the sound's time on the host clock.
    EXPECT_GE(clock.slept_ms, 200);
    // The wait may overshoot the 200 ms of sound by up to one poll interval.
    EXPECT_LE(clock.slept_ms, 200 + VOICE_POLL_MS);
}

TEST_F(VoiceTest, SoxVoiceFileFromAWavAndSixteenBitStereo)
{
    std::string src = dir.file("src.wav"), voc = dir.file("s.voc");
    ASSERT_EQ(run("sox -n -r 11025 -b 16 -c 2 '" + src + "' synth 0.1 sine 300 sine 600"), 0);
    ASSERT_EQ(run("sox '" + src + "' '" + voc + "'"), 0);
    EXPECT_EQ(play_voice_file(voc.c_str(), nullptr), 0);
    audio_sink_close();
    std::string played = wav_data(read_file(wav));
    EXPECT_TRUE(played == sox_raw(voc));
    // sox's own writer keeps all but the last few frames of the source in
    // the voice file; what it kept is the source, sample for sample.
    std::string source = sox_raw(src);
    // A 16-bit stereo frame takes 4 bytes, so the strict bound of 16 lets at most three whole
    // frames go missing.
    EXPECT_GT(played.size(), source.size() - 16);
    EXPECT_TRUE(played == source.substr(0, played.size()));
}

TEST_F(VoiceTest, CheckedInSampleMatchesItsRawSamples)
{
    std::string voc = std::string(VL_TESTDATA_DIR) + "/page.voc";
    EXPECT_EQ(play_voice_file(voc.c_str(), nullptr), 0);
    audio_sink_close();
    EXPECT_TRUE(wav_data(read_file(wav)) == read_file(std::string(VL_TESTDATA_DIR) + "/page.raw"));
}

// Loads the same blocks behind a 26-byte and a 34-byte header and expects equal data, which fails
// if the loader assumes a fixed header length.
TEST_F(VoiceTest, HeaderSizeIsReadFromOffset14h)
{
    std::string voc = dir.file("t.voc");
    ASSERT_EQ(run("sox -n -r 8000 -b 8 -c 1 '" + voc + "' synth 0.05 sine 440"), 0);
    std::string bytes = read_file(voc);
    // The same file with eight bytes of padding after a 34-byte header.
    std::string longer = bytes.substr(0, 26) + std::string(8, '\0') + bytes.substr(26);
    // 34 is the usual 26 plus the 8 inserted bytes. The size is a little-endian word, and its high
    // byte at 0x15 is already zero, so changing the low byte is enough.
    longer[0x14] = 34;
    std::string moved = dir.file("moved.voc");
    write_file(moved, longer);
    VOICEDATA* a = load_voice_file(voc.c_str());
    VOICEDATA* b = load_voice_file(moved.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->size, bytes.size() - 26);
    // The explicit sizes matter: the data may hold zero bytes, which would end a plain C string
    // early.
    EXPECT_EQ(std::string((char*)a->bytes, a->size), std::string((char*)b->bytes, b->size));
    free_voice_data(a);
    free_voice_data(b);
}

TEST_F(VoiceTest, BadFilesGiveResultOneAndNoSound)
{
    std::string junk = dir.file("junk.voc");
    write_file(junk, "Not a voice file at all, just text.");
    EXPECT_EQ(load_voice_file(junk.c_str()), nullptr);
    EXPECT_EQ(play_voice_file(junk.c_str(), nullptr), 1);
    EXPECT_EQ(play_voice_file(dir.file("missing.voc").c_str(), nullptr), 1);
    std::string voc = dir.file("t.voc");
    ASSERT_EQ(run("sox -n -r 8000 -b 8 -c 1 '" + voc + "' synth 0.05 sine 440"), 0);
    std::string bytes = read_file(voc);
    std::string bad_header = bytes;
    bad_header[0x14] = char(0xFF);
    // Together the two bytes read as 0x7FFF, or 32767, while the file holds only about 400
    // samples.
    bad_header[0x15] = char(0x7F);  // header larger than the file
    write_file(junk, bad_header);
    EXPECT_EQ(play_voice_file(junk.c_str(), nullptr), 1);
    EXPECT_FALSE(voice_driver_loaded());
}

// A sample block cut short is dropped whole, not played up to the cut, yet the call still reports
// 0 because the header itself is valid.
TEST_F(VoiceTest, TruncatedBlockPlaysNothingPastTheEnd)
{
    std::string voc = dir.file("t.voc");
    ASSERT_EQ(run("sox -n -r 8000 -b 8 -c 1 '" + voc + "' synth 0.05 sine 440"), 0);
    std::string bytes = read_file(voc);
    std::string cut = dir.file("cut.voc");
    write_file(cut, bytes.substr(0, bytes.size() - 100));  // the block claims more than is there
    EXPECT_EQ(play_voice_file(cut.c_str(), nullptr), 0);
    audio_sink_close();
    EXPECT_EQ(wav_data(read_file(wav)).size(), 0u);
}

namespace {

// Builds one block: a type byte, the body length as three bytes with the lowest first, then the
// body. block(2, "xy") gives 02 02 00 00 followed by x and y.
std::string block(uint8_t type, const std::string& body)
{
    std::string b(1, char(type));
    b += char(body.size() & 0xFF);
    b += char((body.size() >> 8) & 0xFF);
    b += char((body.size() >> 16) & 0xFF);
    return b + body;
}

std::string voc_file(const std::string& blocks)
{
    std::string h = "Creative Voice File\x1A";
    // The length 6 is spelled out because the second byte is zero and would otherwise end the
    // string. The first two bytes sit at offset 0x14 and give the header size, 26.
    h += std::string("\x1A\x00\x0A\x01\x29\x11", 6);
    // The closing zero byte is a block of type 0, which ends the file and carries no length.
    return h + blocks + std::string(1, '\0');
}

}  // namespace

TEST_F(VoiceTest, SilenceAndRepeatBlocks)
{
    // 1000000 / 8000 is 125, so the rate byte is 131.
    const char tc = char(256 - 1000000 / 8000);  // 8000 Hz
    std::string sound = block(1, std::string(1, tc) + '\0' + "ABCD");
    // The length word holds the sample count less one, so 3 means 4 samples. The explicit 2 keeps
    // the zero high byte in the string.
    std::string silence = block(3, std::string("\x03\x00", 2) + tc);  // 4 samples
    // The count is of extra passes: 2 repeats after the first playing make three.
    std::string repeat = block(6, std::string("\x02\x00", 2));        // 3 times
    std::string end_repeat = block(7, "");
    std::string path = dir.file("made.voc");
    write_file(path, voc_file(sound + repeat + block(2, "xy") + end_repeat + silence + block(5, "text") +
                              block(4, "\x01\x00")));
    EXPECT_EQ(play_voice_file(path.c_str(), nullptr), 0);
    audio_sink_close();
    // ABCD plays once, xy three times, and the silence becomes four bytes of 0x80, the midpoint of
    // unsigned 8-bit samples. The text and type 4 blocks add nothing.
    EXPECT_EQ(wav_data(read_file(wav)), std::string("ABCDxyxyxy") + std::string(4, char(0x80)));
}

// A repeat count of 0xFFFF asks for an endless loop, which would hang playback here as no callback
// stops it. The total is one byte for Z plus one q for each permitted pass.
TEST_F(VoiceTest, EndlessRepeatIsBounded)
{
    const char tc = char(256 - 1000000 / 8000);
    std::string path = dir.file("loop.voc");
    write_file(path, voc_file(block(1, std::string(1, tc) + '\0' + "Z") + block(6, "\xFF\xFF") + block(2, "q") +
                              block(7, "")));
    EXPECT_EQ(play_voice_file(path.c_str(), nullptr), 0);
    audio_sink_close();
    EXPECT_EQ(wav_data(read_file(wav)).size(), 1u + VOC_ENDLESS_REPEATS);
}

namespace {
// The callback takes no argument, so its count lives outside the test and must be zeroed before
// each use.
int calls = 0;
int stop_at_once() { return ++calls >= 1; }
}  // namespace

TEST_F(VoiceTest, CallbackStopsTheOutput)
{
    std::string voc = dir.file("t.voc");
    ASSERT_EQ(run("sox -n -r 8000 -b 8 -c 1 '" + voc + "' synth 1 sine 440"), 0);
    calls = 0;
    // Being stopped by the callback still counts as success, so the result is 0 and not 1.
    EXPECT_EQ(play_voice_file(voc.c_str(), stop_at_once), 0);
    audio_sink_close();
    // The full second would be 8000 samples; fewer shows that the output was cut off.
    EXPECT_LT(wav_data(read_file(wav)).size(), 8000u);
    EXPECT_LE(clock.slept_ms, VOICE_POLL_MS);
}

// The voice file is valid here, so the result 1 can come only from the driver missing under SOUND.
TEST_F(VoiceTest, NoDriverFileMeansNoCard)
{
    setenv("SOUND", dir.file("nowhere").c_str(), 1);
    std::string voc = dir.file("t.voc");
    ASSERT_EQ(run("sox -n -r 8000 -b 8 -c 1 '" + voc + "' synth 0.05 sine 440"), 0);
    EXPECT_EQ(play_voice_file(voc.c_str(), nullptr), 1);
    EXPECT_EQ(wav_data(read_file(wav)).size(), 0u);
}

TEST(VoiceCard, BlasterSettings)
{
    struct CASE {
        const char* value;
        uint16_t port, irq;
    };
    // The port is read as hexadecimal and the IRQ as decimal. A null or empty value, lower-case
    // letters, letters without digits and numbers too large for 16 bits leave the defaults 0x220
    // and 7. When a letter is repeated, its first setting wins.
    for (CASE c : {CASE{nullptr, 0x220, 7}, CASE{"", 0x220, 7}, CASE{"A240 I5 D1 T4", 0x240, 5},
                   CASE{"A220 I10", 0x220, 10}, CASE{"I5 A280", 0x280, 5}, CASE{"a240 i5", 0x220, 7},
                   CASE{"A I", 0x220, 7}, CASE{"A240 A260 I3 I9", 0x240, 3}, CASE{"A99999 I99999", 0x220, 7}}) {
        BLASTERSETTINGS s = read_blaster_settings(c.value);
        // Streaming a null char pointer is not allowed, so the null case prints a fixed text
        // instead.
        EXPECT_EQ(s.base_port, c.port) << (c.value ? c.value : "(none)");
        EXPECT_EQ(s.irq, c.irq) << (c.value ? c.value : "(none)");
    }
}

TEST(VoiceCard, DriverPathFromSound)
{
    char out[128];
    ASSERT_EQ(make_voice_driver_path("C:\\SB16", out, sizeof out), 0);
    EXPECT_STREQ(out, "C:\\SB16\\drv\\CT-VOICE.DRV");
    ASSERT_EQ(make_voice_driver_path("C:\\SB16\\", out, sizeof out), 0);
    EXPECT_STREQ(out, "C:\\SB16\\drv\\CT-VOICE.DRV");
    ASSERT_EQ(make_voice_driver_path(nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "drv\\CT-VOICE.DRV");
    // The full path has 24 characters and a terminator, so 10 bytes cannot hold it and the call
    // fails.
    EXPECT_EQ(make_voice_driver_path("C:\\SB16", out, 10), -1);
}

TEST_F(VoiceTest, DriverGetsTheCardSettings)
{
    // BLASTER has to be set before the driver is loaded for its values to show up in the card
    // settings.
    setenv("BLASTER", "A240 I5 D1", 1);
    ASSERT_EQ(load_voice_driver(), 1);
    EXPECT_EQ(voice_card_settings().base_port, 0x240);
    EXPECT_EQ(voice_card_settings().irq, 5);
    // The stored path keeps backslashes after the host directory, although SetUp created the file
    // with forward slashes.
    EXPECT_EQ(std::string(voice_driver_path()), dir.file("SB16") + "\\drv\\CT-VOICE.DRV");
    unload_voice_driver();
}

TEST_F(VoiceTest, DamagedVoiceFilesNeverCrash)
{
    std::string voc = dir.file("t.voc");
    ASSERT_EQ(run("sox -n -r 8000 -b 8 -c 1 '" + voc + "' synth 0.02 sine 440"), 0);
    std::string good = read_file(voc);
    std::string path = dir.file("damaged.voc");
    // The fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    uint32_t seed = 777;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 300; ++round) {
        std::string bad = good;
        int changes = 1 + int(next() % 6);
        // Offsets start at 26 to leave the header intact, so the damage reaches the block parser
        // instead of being turned away at the header. The modulus keeps each write inside the
        // file.
        for (int i = 0; i < changes; ++i) bad[26 + next() % (bad.size() - 26)] = char(next() & 0xFF);
        // About a third of the rounds also cut the file, to a length between the bare 26-byte
        // header and one byte short of the whole.
        if (next() % 3 == 0) bad.resize(26 + next() % (bad.size() - 26));
        write_file(path, bad);
        int r = play_voice_file(path.c_str(), nullptr);
        // Both results are acceptable, since a changed byte may be a mere sample value or may
        // break the block structure.
        EXPECT_TRUE(r == 0 || r == 1);
        EXPECT_FALSE(voice_driver_loaded());
    }
}
