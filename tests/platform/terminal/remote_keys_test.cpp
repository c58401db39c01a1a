/*
 * Feeds scripted caller bytes to decode_remote_key and compares the keys that come out, with no
 * real line or clock involved. The callbacks share one ScriptLine, passed as the context pointer
 * of a REMOTELINE. Bytes in now can be read at once, while those in after_pause turn up only when
 * pause is called, as from a slow caller. decode_all runs a whole script through the decoder and
 * collects its keys.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/terminal/remote_keys.h"

namespace {

// A caller's bytes; some arrive only after the decoder has paused.
struct ScriptLine {
    std::deque<uint8_t> now;
    std::deque<uint8_t> after_pause;
    int pauses = 0;
    int paused_ms = 0;
};

int waiting(void* ctx) { return !static_cast<ScriptLine*>(ctx)->now.empty(); }

// Needs a byte in now, since front() on an empty deque is undefined.
uint8_t recv(void* ctx)
{
    auto* s = static_cast<ScriptLine*>(ctx);
    uint8_t b = s->now.front();
    s->now.pop_front();
    return b;
}

// An empty line gives -1, so a waiting NUL, which is 0, can be told from nothing.
int peek(void* ctx)
{
    auto* s = static_cast<ScriptLine*>(ctx);
    return s->now.empty() ? -1 : s->now.front();
}

// Doesn't sleep: it adds ms to a total and releases all late bytes in order, however short the
// wait.
void pause(void* ctx, int ms)
{
    auto* s = static_cast<ScriptLine*>(ctx);
    ++s->pauses;
    s->paused_ms += ms;
    while (!s->after_pause.empty()) {
        s->now.push_back(s->after_pause.front());
        s->after_pause.pop_front();
    }
}

std::vector<int> decode_all(ScriptLine& s)
{
    REMOTELINE line = {waiting, recv, peek, pause, &s};
    REMOTEKEYSTATE state = {};
    std::vector<int> keys;
    while (!s.now.empty() || !s.after_pause.empty()) {
        // Late bytes the decoder did not wait for are released here, or recv would read an empty
        // deque. The 0 leaves paused_ms alone, though pauses still goes up.
        if (s.now.empty()) pause(&s, 0);
        int k = decode_remote_key(recv(&s), line, state);
        // Negative results are no key and are dropped; 0 is kept, because a lone NUL decodes to 0.
        if (k >= 0) keys.push_back(k);
    }
    return keys;
}

struct KeyCase {
    std::vector<uint8_t> bytes;
    std::vector<int> keys;
};

TEST(RemoteKeys, AnsiCursorSequencesGiveTheLocalKeyCodes)
{
    const KeyCase cases[] = {
        {{0x1B, '[', 'A'}, {KEY_UP}},
        {{0x1B, '[', 'B'}, {KEY_DOWN}},
        {{0x1B, '[', 'C'}, {KEY_RIGHT}},
        {{0x1B, '[', 'D'}, {KEY_LEFT}},
        {{0x1B, '[', 'H'}, {KEY_HOME}},
        {{0x1B, '[', 'K'}, {KEY_END}},
        {{0x1B, '[', 'M'}, {KEY_PGUP}},
        {{0x1B, '[', 'L'}, {KEY_ANSI_L}},
        {{0x1B, '[', 'H', 0x1B, '[', '2', 'J'}, {KEY_PGDN}},
        {{0x1B, '[', 'Z', 'x'}, {KEY_ESC, 'x'}},  // the Z is taken
        {{0x1B, 'x'}, {KEY_ESC, 'x'}},            // the x is not taken
        {{0x1B, '[', 'H', 0x1B, '[', 'x'}, {KEY_HOME, 'x'}},
        {{0x00, 'H'}, {KEY_UP}},  // NUL + scan code
        {{'a', 'b'}, {'a', 'b'}},
    };
    for (const KeyCase& c : cases) {
        ScriptLine s;
        s.now.assign(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(decode_all(s), c.keys);
    }
}

TEST(RemoteKeys, VtSequencesAreTakenWhole)
{
    const KeyCase cases[] = {
        {{0x1B, '[', '6', '~'}, {KEY_PGDN}},
        {{0x1B, '[', '5', '~'}, {KEY_PGUP}},
        {{0x1B, '[', '1', '~'}, {KEY_HOME}},
        {{0x1B, '[', '4', '~'}, {KEY_END}},
        {{0x1B, '[', '2', '~'}, {256 + 0x52}},  // Ins
        {{0x1B, '[', '3', '~'}, {256 + 0x53}},  // Del
        {{0x1B, '[', 'F'}, {KEY_END}},
        {{0x1B, 'O', 'A'}, {KEY_UP}},
        {{0x1B, 'O', 'B'}, {KEY_DOWN}},
        {{0x1B, '[', '6', '~', 'x'}, {KEY_PGDN, 'x'}},
        {{0x1B, '[', '1', '5', '~', 'x'}, {KEY_ESC, 'x'}},  // F5: taken, no key of its own
    };
    for (const KeyCase& c : cases) {
        ScriptLine s;
        s.now.assign(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(decode_all(s), c.keys);
    }
    ScriptLine slow;
    slow.now = {0x1B, '['};
    slow.after_pause = {'6', '~'};
    EXPECT_EQ(decode_all(slow), std::vector<int>{KEY_PGDN});
}

TEST(RemoteKeys, LoneEscapeWaitsFiftyMilliseconds)
{
    ScriptLine s;
    s.now = {0x1B};
    EXPECT_EQ(decode_all(s), std::vector<int>{KEY_ESC});
    // Only the sum of the waits counts; decode_all adds none, as both queues are empty after the
    // ESC.
    EXPECT_EQ(s.paused_ms, 50);
}

TEST(RemoteKeys, SlowSequencesAreStillDecoded)
{
    ScriptLine s;
    s.now = {0x1B};
    s.after_pause = {'[', 'A'};
    EXPECT_EQ(decode_all(s), std::vector<int>{KEY_UP});
    ScriptLine n;
    n.now = {0x00};
    n.after_pause = {'H'};
    EXPECT_EQ(decode_all(n), std::vector<int>{KEY_UP});
    ScriptLine alone;
    alone.now = {0x00};
    EXPECT_EQ(decode_all(alone), std::vector<int>{0});
}

TEST(RemoteKeys, TelnetCarriageReturnNulIsOneEnter)
{
    ScriptLine s;
    s.now = {'o', 'k', '\r', 0x00, 'n', 'e', 'x', 't', '\r', 0x00};
    EXPECT_EQ(decode_all(s), (std::vector<int>{'o', 'k', '\r', 'n', 'e', 'x', 't', '\r'}));
    // The NUL is already waiting behind each CR, so an Enter must cost no pause.
    EXPECT_EQ(s.pauses, 0);
}

}  // namespace
