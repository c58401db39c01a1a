// Paging the sysop: the limits, the page screen with the caller's reason on
// the console, the page sound into a WAV file, the sysop's answer at the
// console and the message offered when there is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "extras/chat/chat.h"
#include "extras/chat/page_sound.h"
#include "platform/input/wait_event.h"
#include "platform/screen/window.h"
#include "platform/sound/audio_sink.h"
#include "platform/sound/tone_queue.h"
#include "session/logon/logon.h"
#include "session/providers/message_base.h"
#include "tests/extras/chat/chat_support.h"

namespace {

// The rate expected of a tune's WAV file. With one byte a sample, data_bytes / SPEAKER_HZ is the
// length in seconds, which is how the tests below measure what was played.
constexpr uint32_t SPEAKER_HZ = 22050;
// The node's tone queue.
constexpr int TONE_ENTRIES = 512;

// Two fields of a WAV header; both stay 0 when there is no usable file.
struct WAVINFO {
    uint32_t rate;
    uint32_t data_bytes;
};

std::string posted_options;
// Stands in for posting a message. It keeps the options, which name the area and the addressee, so
// a test can tell whether a message was started and where; an empty string means none was.
int record_post(const char* options, int)
{
    posted_options = options;
    return 0;
}

class PageSysop : public ChatCall {
protected:
    void SetUp() override
    {
        ChatCall::SetUp();
        std::filesystem::create_directory(root + "/SND");
        set_text_field(state.config.page_sound_dir, "C:\\SND");
        // With -1 there is no limit on pages; the limit test sets its own.
        state.session.page_limit = -1;
        state.sysstat.chat_avail = CHAT_FORCED_ON;
        wav = root + "/page.wav";
        set_audio_sink(wav.c_str());
        posted_options.clear();
        // The current table is copied and one entry replaced, so the other message functions stay
        // as they were.
        MESSAGEBASE t = message_base();
        t.post_message = record_post;
        install_message_base(t);
        // The SOUND variable and desqview_present belong to the whole process and decide which
        // sound is played, so they are reset here and again in TearDown.
        unsetenv("SOUND");
        desqview_present = 0;
        ASSERT_EQ(tone_queue_alloc(TONE_ENTRIES), 1);
    }
    void TearDown() override
    {
        close_page_window();
        set_audio_sink("none");
        unsetenv("SOUND");
        desqview_present = 0;
        // The hook set by after_ms() uses this object through clock.user, so it must not outlive
        // the test.
        clock.on_sleep = nullptr;
        tone_queue_free();
        ChatCall::TearDown();
    }

    // Closes the sink before reading its file, so this belongs after the page, once the sound is
    // over. In the plain 44-byte WAV header the sample rate is at offset 24 and the size of the
    // data at 40, both little-endian, and the copy relies on the host being so too.
    WAVINFO wav_info()
    {
        audio_sink_close();
        std::string w = file("page.wav");
        WAVINFO info{0, 0};
        if (w.size() < 44 || w.compare(0, 4, "RIFF") != 0) return info;
        std::memcpy(&info.rate, w.data() + 24, 4);
        std::memcpy(&info.data_bytes, w.data() + 40, 4);
        return info;
    }

    // Something that happens once the sound has played ms: the sysop's
    // key at the console, or the caller's hang-up.
    void after_ms(int64_t ms, void (*happen)(PageSysop*))
    {
        // Arms one event, checked whenever the manual clock sleeps. It has to be armed before
        // page_sysop(), which does not return until the sound is over. A second call replaces the
        // first.
        at_ms = clock.monotonic + ms;
        then = happen;
        clock.user = this;
        clock.on_sleep = [](MANUALCLOCK* c, void* user) {
            auto* t = static_cast<PageSysop*>(user);
            if (t->at_ms >= 0 && c->monotonic >= t->at_ms) {
                // Disarmed before the event runs, so it happens once even if it makes the clock
                // sleep again.
                t->at_ms = -1;
                t->then(t);
            }
        };
    }
    void sysop_key_after_ms(int64_t ms)
    {
        after_ms(ms, [](PageSysop*) { bios_stuff_key(' '); });
    }
    void carrier_drop_after_ms(int64_t ms)
    {
        after_ms(ms, [](PageSysop* t) { t->drop_carrier(); });
    }

    // A Creative Voice File of one block of 8-bit samples at 1000000 / (256
    // - time constant) Hz.
    void put_voice(const std::string& rel, size_t samples, uint8_t time_constant)
    {
        std::string v = "Creative Voice File\x1a";
        // The length is given because the second byte is a NUL, which would end the string there.
        v += std::string("\x1a\x00\x0a\x01\x29\x11", 6);
        // The block's length counts the time constant and the byte after it as well as the
        // samples, and is stored in three bytes, lowest first: 11111 samples give 11113, or 69 2B
        // 00 in hex.
        size_t len = samples + 2;
        v += '\x01';
        v += static_cast<char>(len & 0xFF);
        v += static_cast<char>((len >> 8) & 0xFF);
        v += static_cast<char>((len >> 16) & 0xFF);
        v += static_cast<char>(time_constant);
        v += '\0';
        // 0x80 is the midpoint of unsigned 8-bit samples, so the voice is silence; the tests look
        // at its rate and length alone.
        v += std::string(samples, '\x80');
        v += '\0';
        put(rel, v);
    }
    // The variable and a driver file below the directory it names are together enough for the
    // voice file to be chosen; the driver's content is a dummy.
    void use_sound_card()
    {
        std::filesystem::create_directories(root + "/SB/drv");
        put("SB/drv/CT-VOICE.DRV", "driver");
        setenv("SOUND", "C:\\SB", 1);
    }

    std::string wav;
    int64_t at_ms = -1;
    void (*then)(PageSysop*) = nullptr;
};

TEST_F(PageSysop, TheLimitOfPagesPerCall)
{
    // Two pages use up the limit. The third gets prompt 318 alone and is not counted, so pages
    // stays at 2.
    state.session.page_limit = 2;
    page_sysop("");
    page_sysop("");
    EXPECT_EQ(state.session.pages, 2);
    forget_shown();
    page_sysop("");
    EXPECT_EQ(shown_prompts(), (std::vector<int>{318}));
    EXPECT_EQ(state.session.pages, 2);
}

TEST_F(PageSysop, NoLimitNeverRefuses)
{
    state.session.pages = 500;
    page_sysop("");
    EXPECT_EQ(state.session.pages, 501);
    EXPECT_EQ(received().find("[P318]"), std::string::npos);
}

TEST_F(PageSysop, UnavailableOffersAMessageInTheAreaOfTheData)
{
    state.sysstat.chat_avail = CHAT_FORCED_OFF;
    answers({{"[Q317]", "Y"}});
    // The 3 behind "/P:" becomes the area in "/A3". Nobody was paged, so neither the count nor the
    // paged mark changes.
    page_sysop("/P:3");
    EXPECT_EQ(shown_prompts(), (std::vector<int>{238, 317}));
    EXPECT_EQ(posted_options, "/A3/T\"Ann Sysop\"");
    EXPECT_EQ(state.session.pages, 0);
    EXPECT_EQ(state.session.mode & MODE_PAGED_SYSOP, 0);
}

TEST_F(PageSysop, UnavailableWithoutTheOptionOffersNothing)
{
    state.sysstat.chat_avail = CHAT_FORCED_OFF;
    page_sysop("");
    EXPECT_EQ(shown_prompts(), (std::vector<int>{238}));
    EXPECT_EQ(posted_options, "");
}

TEST_F(PageSysop, TheOptionAtTheEndOfTheDataMeansAreaZero)
{
    state.sysstat.chat_avail = CHAT_FORCED_OFF;
    answers({{"[Q317]", "Y"}});
    page_sysop("/P");
    EXPECT_EQ(posted_options, "/A0/T\"Ann Sysop\"");
}

TEST_F(PageSysop, PagesOutsideTheHoursWithTheOption)
{
    state.sysstat.chat_avail = CHAT_FORCED_OFF;
    // With "/I" the page goes ahead although chat is forced off: it shows the same prompts as an
    // unanswered page, is counted and sets the mark.
    page_sysop("/I");
    EXPECT_EQ(shown_prompts(), (std::vector<int>{237, 296}));
    EXPECT_EQ(state.session.pages, 1);
    EXPECT_NE(state.session.mode & MODE_PAGED_SYSOP, 0);
}

TEST_F(PageSysop, NoAnswerOffersTheMessage)
{
    answers({{"[Q317]", "Y"}});
    // The sysop was available here, so the page comes first (237), then the notice that it went
    // unanswered (296), and only then the offer.
    page_sysop("/P:7");
    EXPECT_EQ(shown_prompts(), (std::vector<int>{237, 296, 317}));
    EXPECT_EQ(posted_options, "/A7/T\"Ann Sysop\"");
}

TEST_F(PageSysop, ThePageScreenShowsTheReasonOnTheConsole)
{
    put("chatscrn.avt", "\x0c\x16\x01\x1fPAGE FROM A CALLER\r\n");
    // The digit 1 is written \x31 because a plain 1 after \x1c would be read as part of that
    // escape.
    answers({{"[P239]", "need help \x1c\x31 now\r"}});
    page_sysop("");
    EXPECT_EQ(shown_prompts(), (std::vector<int>{239, 237, 296}));
    WINDOW* top = win_stack_top();
    ASSERT_NE(top, nullptr);
    // The page screen is a window of its own above the caller's terminal.
    ASSERT_NE(top, term());
    EXPECT_EQ(row_text(top, 0), "PAGE FROM A CALLER");
    EXPECT_EQ(cell_attr(top, 0, 0), 0x1F);
    // The reason is text: its display code is shown, not run.
    std::string reason = row_text(top, 24);
    EXPECT_EQ(reason.substr(0, 10), "need help ") << reason;
    EXPECT_NE(reason.find("1 now"), std::string::npos) << reason;
    for (char c : reason) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << reason;
    // The first call closes the window and says so with 1; the second finds none and returns 0, so
    // closing twice does no harm.
    EXPECT_EQ(close_page_window(), 1);
    EXPECT_EQ(close_page_window(), 0);
    EXPECT_EQ(win_stack_top(), term());
}

TEST_F(PageSysop, WithoutThePageScreenNoReasonIsAsked)
{
    page_sysop("");
    EXPECT_EQ(shown_prompts(), (std::vector<int>{237, 296}));
    EXPECT_EQ(close_page_window(), 0);
}

TEST_F(PageSysop, ATuneIsPlayedAndAConsoleKeyAnswers)
{
    put("SND/bell.tun", "\"T120 L4 CDEFGAB\" a tune\r\n");
    sysop_key_after_ms(600);
    page_sysop("/P:1");
    // Neither 296 nor 317 appears although "/P:1" allows the offer: a key at the console counts as
    // the sysop's answer.
    EXPECT_EQ(shown_prompts(), (std::vector<int>{237}));
    EXPECT_EQ(posted_options, "");
    WAVINFO w = wav_info();
    EXPECT_EQ(w.rate, SPEAKER_HZ);
    // Stopped by the key after about 0.6 s of the 3.5 s tune.
    EXPECT_GT(w.data_bytes, SPEAKER_HZ / 2);
    EXPECT_LT(w.data_bytes, SPEAKER_HZ);
}

TEST_F(PageSysop, ARemarkBehindTheQuotedStringIsNotPlayed)
{
    put("SND/bell.tun", "\"T120 L4 CDE\" a remark with notes\r\n");
    page_sysop("");
    WAVINFO w = wav_info();
    // Three quarter notes at 120 a minute: 1.5 s.
    EXPECT_NEAR(double(w.data_bytes), 1.5 * SPEAKER_HZ, SPEAKER_HZ * 0.02);
}

TEST_F(PageSysop, ALineWithoutQuotesIsPlayedWhole)
{
    // Three quarter notes of 0.5 s and a half note of 1 s make 2.5 s, so the second line is played
    // as well.
    put("SND/bell.tun", "T120 L4 CDE\r\nL2 C\r\n");
    play_tune_file("C:\\SND\\bell.tun");
    EXPECT_NEAR(double(wav_info().data_bytes), 2.5 * SPEAKER_HZ, SPEAKER_HZ * 0.02);
}

TEST_F(PageSysop, ACallersKeyStopsTheSoundButDoesNotAnswer)
{
    put("SND/bell.tun", "T120 L1 CDEFGAB\r\n");
    caller("x");
    steps.clear();
    // The byte is on the line before the page begins. The tune would last 14 s (seven whole notes
    // of 2 s) but stops within the first second, and prompt 296 still follows because the caller
    // cannot answer the page.
    type("x");
    page_sysop("");
    EXPECT_EQ(shown_prompts(), (std::vector<int>{237, 296}));
    EXPECT_LT(wav_info().data_bytes, SPEAKER_HZ);
}

TEST_F(PageSysop, AHangUpStopsTheSound)
{
    // At tempo 32 a whole note lasts 7.5 s, so the first note is still sounding when the carrier
    // drops after one second.
    put("SND/long.tun", "T32 L1 CDEFGAB CDEFGAB CDEFGAB\r\n");
    carrier_drop_after_ms(1000);
    page_sysop("");
    EXPECT_LT(wav_info().data_bytes, 2 * SPEAKER_HZ);
    EXPECT_EQ(state.session.logged_off, 1);
}

TEST_F(PageSysop, ASoundNoOneStopsEndsAfterAMinute)
{
    std::string tune;
    for (int i = 0; i < 3; ++i) tune += "T32 L1 CDEFGAB\r\n";  // 7.5 s a note
    // 21 notes of 7.5 s come to 157.5 s, well past the limit, so it is the limit that ends the
    // sound.
    put("SND/long.tun", tune);
    page_sysop("");
    double seconds = double(wav_info().data_bytes) / SPEAKER_HZ;
    EXPECT_NEAR(seconds, PAGE_SOUND_LIMIT_MS / 1000.0, 1.0);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{237, 296}));
}

TEST_F(PageSysop, TheCardPlaysTheVoice)
{
    use_sound_card();
    put_voice("SND/page.voc", 11111, 166);  // 11111 Hz, one second
    // A tune is there too, so the test also shows that the voice is preferred. The rate tells
    // which was played, and the equal byte count shows that the samples went out one for one.
    put("SND/bell.tun", "T120 L4 CDE\r\n");
    page_sysop("");
    WAVINFO w = wav_info();
    EXPECT_EQ(w.rate, 11111u);
    EXPECT_EQ(w.data_bytes, 11111u);
}

TEST_F(PageSysop, WithoutACardTheTuneIsPlayed)
{
    // SetUp has cleared SOUND, so the voice file is passed over and the rate is the tune's.
    put_voice("SND/page.voc", 11111, 166);
    put("SND/bell.tun", "T120 L4 CDE\r\n");
    page_sysop("");
    EXPECT_EQ(wav_info().rate, SPEAKER_HZ);
}

TEST_F(PageSysop, UnderDesqviewOnlyTunesArePlayed)
{
    use_sound_card();
    // Card and voice file are both in place, so this flag alone makes the difference from the test
    // where the voice is played.
    desqview_present = 1;
    put_voice("SND/page.voc", 11111, 166);
    put("SND/bell.tun", "T120 L4 CDE\r\n");
    page_sysop("");
    EXPECT_EQ(wav_info().rate, SPEAKER_HZ);
}

TEST_F(PageSysop, TheChatClosesThePageWindowAndClearsThePagedMark)
{
    put("chatscrn.avt", "PAGE\r\n");
    answers({{"[P239]", "hello\r"}});
    page_sysop("");
    ASSERT_NE(state.session.mode & MODE_PAGED_SYSOP, 0);
    // The Esc is queued before the chat starts, since sysop_chat_key() does not return until the
    // chat is over.
    sysop(27);
    set_caller(TERM_ASCII);
    state.runopts.activity = ACT_MENU;
    sysop_chat_key(1);
    EXPECT_EQ(state.session.mode & MODE_PAGED_SYSOP, 0);
    EXPECT_EQ(close_page_window(), 0);
}

TEST_F(PageSysop, ACallThatEndsWithThePageOpenLogsTheTry)
{
    put("chatscrn.avt", "PAGE\r\n");
    answers({{"[P239]", "hello\r"}});
    page_sysop("");
    // Logging off closes the page window the sysop never answered, and the caller log gets its
    // "tried to chat" entry.
    logoff("Logged off");
    EXPECT_EQ(close_page_window(), 0);
    std::vector<std::string> log = caller_log();
    EXPECT_NE(std::find(log.begin(), log.end(), "tried to chat"), log.end());
}

TEST_F(PageSysop, TenThousandCharactersOfReason)
{
    put("chatscrn.avt", "PAGE\r\n");
    answers({{"[P239]", std::string(10000, 'r') + "\r"}});
    page_sysop("");
    WINDOW* top = win_stack_top();
    ASSERT_NE(top, term());
    // Of the 10000 characters, 79 reach the window's row; the rest are cut and do not wrap, and
    // the page still counts once.
    EXPECT_EQ(row_text(top, 24), std::string(79, 'r'));
    EXPECT_EQ(state.session.pages, 1);
}

}  // namespace
