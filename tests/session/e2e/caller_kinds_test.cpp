// Terminals and clients as callers bring them, through the real node: what
// each answers to the terminal probe, which screens it then gets, the
// terminal question complete and answered as given, and every form of the
// Enter key taken once.

#include <string>

#include "tests/session/e2e/board.h"
#include "tests/session/e2e/raw_caller.h"

namespace {

using std::chrono::milliseconds;
using namespace std::string_literals;

// What the node waits for an answer to each terminal probe, and what a
// loaded test machine may add to it.
constexpr milliseconds PROBE_WAIT{10000};
constexpr milliseconds SLACK{3000};

// The telnet answers of a client that agrees to what the node offers.
const std::string NEGOTIATION_REPLY = "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00"s;

const std::string USE_ANSI = "Your terminal shows ANSI: use it (Y/n)? ";
const std::string USE_AVATAR = "Your terminal shows Avatar: use it (Y/n)? ";
const std::string ASK_ANSI = "Does your terminal show ANSI colour (y/N, or A for Avatar)? ";
const std::string NAME_PROMPT = "Your name or alias: ";
const std::string REGISTER = "Register as a new user";
const std::string REGISTER_KEYS = "n)? ";

enum SCREENS { PLAIN_SCREENS, ANSI_SCREENS, AVATAR_SCREENS };

struct QUESTION {
    std::string text;
    std::string key;
    std::string echo;
};

struct KIND {
    std::string negotiation;    // sent at once, before any probe
    std::string cursor_report;  // answer to the first ESC[6n (empty: none)
    std::string avatar_report;  // answer to the Avatar probe (empty: none)
    bool probe_waits;           // the probe runs out of time before the question
    std::vector<QUESTION> questions;
    SCREENS screens;
    bool rip;
    std::string enter;
};

class CallerKinds : public BoardTest {
protected:
    void call_as(const KIND& k);
};

void CallerKinds::call_as(const KIND& k)
{
    lay_tree();
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    RAWCALLER c;
    ASSERT_TRUE(c.dial(node.port));
    if (!k.negotiation.empty()) c.send(k.negotiation);
    ASSERT_TRUE(c.expect("\x1b[6n")) << c.bytes();
    ASSERT_TRUE(c.expect("Detecting ANSI/Avatar/RIP\r\n")) << c.bytes();
    if (!k.cursor_report.empty()) c.send(k.cursor_report);
    if (!k.avatar_report.empty()) {
        ASSERT_TRUE(c.expect("\x16\x08\x02\x09\x1b[6n\x1b[u\x1b[K")) << c.bytes();
        c.send(k.avatar_report);
    }
    for (size_t i = 0; i < k.questions.size(); i++) {
        const QUESTION& q = k.questions[i];
        ASSERT_TRUE(c.expect(q.text, PROBE_WAIT + SLACK)) << c.bytes();
        if (i == 0) {
            auto asked = c.arrival(c.last_match() + q.text.size() - 1) - c.dialled_at();
            EXPECT_LE(asked, (k.probe_waits ? PROBE_WAIT : milliseconds(0)) + SLACK);
        }
        size_t answer_at = c.last_match() + q.text.size();
        c.send(q.key);
        ASSERT_TRUE(c.expect(q.echo + "\r\n")) << c.bytes();
        EXPECT_EQ(c.last_match(), answer_at) << "the answer is echoed as given, right after the question";
    }
    size_t screens_from = c.last_match();
    ASSERT_TRUE(c.expect(NAME_PROMPT)) << c.bytes();
    std::string screens = c.bytes().substr(screens_from, c.last_match() - screens_from);
    EXPECT_NE(screens.find("Welcome to Velnor BBS"), std::string::npos) << screens;
    switch (k.screens) {
    case PLAIN_SCREENS:
        EXPECT_EQ(screens.find('\x1b'), std::string::npos) << screens;
        EXPECT_EQ(screens.find('\x16'), std::string::npos) << screens;
        break;
    case ANSI_SCREENS:
        EXPECT_NE(screens.find("\x1b[2J"), std::string::npos) << screens;
        EXPECT_EQ(screens.find('\x16'), std::string::npos) << screens;
        break;
    case AVATAR_SCREENS:
        // The shipped screens are ANSI; the prompts' colours come in Avatar.
        EXPECT_NE(screens.find("\x1b[2J"), std::string::npos) << screens;
        EXPECT_NE(screens.find("\x16\x01"), std::string::npos) << screens;
        break;
    }
    EXPECT_EQ(screens.find("!|*") != std::string::npos, k.rip) << screens;
    EXPECT_EQ(c.bytes().find("\x16\x08\x02\x09") != std::string::npos, !k.avatar_report.empty())
        << "only a terminal that answered as ANSI without RIP gets the Avatar probe";

    // A name not on file, Enter as this client sends it: one question, and
    // after its answer one name prompt again; so twice over.
    for (int round = 0; round < 2; round++) {
        c.send("Zed Kind" + k.enter);
        ASSERT_TRUE(c.expect(REGISTER)) << c.bytes();
        ASSERT_TRUE(c.expect(REGISTER_KEYS)) << c.bytes();
        c.send("n");
        ASSERT_TRUE(c.expect("No\r\n")) << c.bytes();
        ASSERT_TRUE(c.expect(NAME_PROMPT)) << c.bytes();
    }
    c.hang_up();
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);
    std::string all = c.text();
    size_t prompts = 0;
    for (size_t at = all.find(NAME_PROMPT); at != std::string::npos; at = all.find(NAME_PROMPT, at + 1)) prompts++;
    EXPECT_EQ(prompts, 3u) << all;
    EXPECT_EQ(all.find("\r\r\n"), std::string::npos);
}

TEST_F(CallerKinds, AnsiTerminalAnsweringTheCursorProbe)
{
    call_as({.negotiation = NEGOTIATION_REPLY,
             .cursor_report = "\x1b[24;80R",
             .avatar_report = "\x1b[24;80R",
             .probe_waits = false,
             .questions = {{USE_ANSI, "y", "Yes"}},
             .screens = ANSI_SCREENS,
             .rip = false,
             .enter = "\r\0"s});
}

TEST_F(CallerKinds, AvatarTerminalFoundByTheCursorPosition)
{
    call_as({.negotiation = NEGOTIATION_REPLY,
             .cursor_report = "\x1b[24;80R",
             .avatar_report = "\x1b[2;9R",
             .probe_waits = false,
             .questions = {{USE_AVATAR, "Y", "Yes"}},
             .screens = AVATAR_SCREENS,
             .rip = false,
             .enter = "\r\0"s});
}

TEST_F(CallerKinds, AvatarDeclinedThenChosenAtTheQuestion)
{
    call_as({.negotiation = NEGOTIATION_REPLY,
             .cursor_report = "\x1b[24;80R",
             .avatar_report = "\x1b[2;9R",
             .probe_waits = false,
             .questions = {{USE_AVATAR, "n", "No"}, {ASK_ANSI, "a", "Avatar"}},
             .screens = AVATAR_SCREENS,
             .rip = false,
             .enter = "\r\n"});
}

TEST_F(CallerKinds, RipTerminalGetsNoAvatarProbe)
{
    call_as({.negotiation = NEGOTIATION_REPLY,
             .cursor_report = "RIPSCRIP015400\x1b[24;80R",
             .avatar_report = "",
             .probe_waits = false,
             .questions = {{USE_ANSI, "\r", "Yes"}},
             .screens = ANSI_SCREENS,
             .rip = true,
             .enter = "\r"});
}

TEST_F(CallerKinds, PlainTerminalAnsweringNothingIsAskedAndSaysNo)
{
    call_as({.negotiation = NEGOTIATION_REPLY,
             .cursor_report = "",
             .avatar_report = "",
             .probe_waits = true,
             .questions = {{ASK_ANSI, "n", "No"}},
             .screens = PLAIN_SCREENS,
             .rip = false,
             .enter = "\r"});
}

TEST_F(CallerKinds, ClientSendingNothingAtAllTakesTheDefaultWithALoneLf)
{
    call_as({.negotiation = "",
             .cursor_report = "",
             .avatar_report = "",
             .probe_waits = true,
             .questions = {{ASK_ANSI, "\n", "No"}},
             .screens = PLAIN_SCREENS,
             .rip = false,
             .enter = "\n"});
}

TEST_F(CallerKinds, AnsiChosenAtTheQuestionByAPlainlyAskedCaller)
{
    call_as({.negotiation = "",
             .cursor_report = "",
             .avatar_report = "",
             .probe_waits = true,
             .questions = {{ASK_ANSI, "y", "Yes"}},
             .screens = ANSI_SCREENS,
             .rip = false,
             .enter = "\r\n"});
}

}  // namespace
