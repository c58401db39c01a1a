// The sysop's console of a real node on a tmux pane and a real telnet
// caller at once: the caller pages with a reason, the console shows the
// page screen and plays the page tune into a WAV file, the sysop answers
// and starts the chat with the chat key, both type, the split screen shows
// each side in its half with the caller's long line wrapped at the edge,
// the sysop's Esc ends the chat, and the caller is back at the menu with
// the chat's time not charged.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/session/e2e/board.h"
#include "tests/support/console_pane.h"
#include "tests/support/host_files.h"
#include "tests/support/real_wait.h"

namespace {

constexpr const char* REASON = "I need the sysop";
constexpr const char* CALLER_FIRST = "hello sysop";
constexpr const char* CALLER_LONG =
    "the quick brown fox jumps over the lazy dog and then it jumps over the lazy dog again and again";
constexpr const char* SYSOP_FIRST = "hello caller";
constexpr const char* SYSOP_LAST = "bye now";
// The split screen's wrap looks for a blank from this column on.
constexpr size_t WRAP_FROM = 51;
constexpr size_t LAST_COLUMN = 78;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ChatConsole : public BoardTest {
protected:
    ConsolePane console{"vlchat"};
    std::string err_path;

    // The pane closes and the node, hung up on, ends in order; the tree is
    // removed once it has gone.
    void TearDown() override
    {
        pid_t node = static_cast<pid_t>(std::atol(read(root + "/node.pid").c_str()));
        console.close();
        if (node > 0) {
            EXPECT_TRUE(poll_real_until([&] { return kill(node, 0) != 0; }));
        }
        BoardTest::TearDown();
    }

    std::string pane() { return console.text(); }
    bool pane_shows(const std::vector<std::string>& texts)
    {
        return poll_real_until(
            [&] {
                std::string p = pane();
                for (const std::string& t : texts)
                    if (!has(p, t)) return false;
                return true;
            },
            std::chrono::milliseconds(50));
    }
    void type(const std::string& text) { console.type(text); }
    void press(const std::string& key_name) { console.press(key_name); }
    bool file_appears(const std::string& path)
    {
        return poll_real_until([&] { return access(path.c_str(), F_OK) == 0; }, std::chrono::milliseconds(20),
                               std::chrono::seconds(60));
    }

    // The caller back at the menu, logged off and gone: what it was sent.
    void finish_call(int caller, const std::string& transcript, std::string& seen)
    {
        ASSERT_TRUE(file_appears(transcript + ".back")) << read(transcript);
        int step = wait_caller(caller);
        seen = read(transcript);
        ASSERT_EQ(step, 0) << "the caller stopped at step " << step << "\n" << seen;
        ASSERT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    }

    // The node on the pane, its console drawn there; its standard error
    // goes to a file, where it says which port it listens on, and its
    // process id to another.
    unsigned start_console_node()
    {
        err_path = root + "/node.err";
        std::string cmd = "cd '" + root + "' && echo \\$\\$ > node.pid && exec env VLNR_ROOT='" + root +
                          "' VLNR_LINE='telnet 127.0.0.1:0' VLNR_AUDIO='" + root +
                          "/page.wav' TERM=xterm '" VL_BINARY_DIR "/bin/vlnr' 2>'" + err_path + "'";
        console.open(cmd);
        unsigned port = 0;
        const std::string notice = "waiting for calls on telnet port ";
        poll_real_until([&] {
            std::string err = read(err_path);
            size_t at = err.find(notice);
            if (at == std::string::npos) return false;
            port = static_cast<unsigned>(std::strtoul(err.c_str() + at + notice.size(), nullptr, 10));
            return port != 0;
        });
        return port;
    }
};

// Where the split screen wraps the long line: at its last blank from
// column 51 to 78.
std::pair<std::string, std::string> wrapped(const std::string& line)
{
    size_t blank = line.rfind(' ', LAST_COLUMN);
    EXPECT_GE(blank, WRAP_FROM);
    return {line.substr(0, blank), line.substr(blank + 1)};
}

size_t row_of(const std::vector<std::string>& rows, const std::string& text)
{
    for (size_t r = 0; r < rows.size(); ++r)
        if (has(rows[r], text)) return r;
    return std::string::npos;
}

TEST_F(ChatConsole, PageAnswerSplitScreenChatAndBackToTheMenu)
{
    lay_tree();
    add_user("Carl Caller", "secret", 50);
    ASSERT_TRUE(write_host_file(sysfiles + "/chathour.ctl", "all 00:00-23:59\r\n"));
    ASSERT_TRUE(write_host_file(root + "/BBS/SCREENS/chatscrn.avt", "\x0c\x16\x01\x1f*** A CALLER IS PAGING ***\r\n"));
    // Fourteen notes of four seconds: the sysop answers well within them.
    ASSERT_TRUE(write_host_file(sysfiles + "/page.tun", "\"T60 L1 CDEFGABCDEFGAB\" the page tune\r\n"));

    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane();
    std::string transcript = root + "/caller.log";
    auto call_start = std::chrono::steady_clock::now();
    int caller = start_caller("../../extras/chat_console/chat_caller.exp", port, transcript,
                              {"Carl Caller", "secret", REASON, CALLER_FIRST, CALLER_LONG, SYSOP_FIRST, SYSOP_LAST});
    ASSERT_GT(caller, 0);

    // The page on the console, with the reason; a key answers it.
    ASSERT_TRUE(pane_shows({"A CALLER IS PAGING", REASON})) << pane();
    press("Space");
    ASSERT_TRUE(file_appears(transcript + ".answered")) << read(transcript);

    // The chat key starts the split-screen chat.
    press("F10");
    ASSERT_TRUE(file_appears(transcript + ".chat")) << read(transcript);
    auto chat_start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pane_shows({"Ann Sysop", "Carl Caller", CALLER_FIRST})) << pane();
    type(SYSOP_FIRST);
    press("Enter");
    auto [first_part, second_part] = wrapped(CALLER_LONG);
    ASSERT_TRUE(pane_shows({first_part, second_part})) << pane();
    type(SYSOP_LAST);
    ASSERT_TRUE(pane_shows({SYSOP_LAST})) << pane();
    std::string console_chat = pane();
    auto chat_end = std::chrono::steady_clock::now();
    press("Escape");
    std::string seen;
    ASSERT_NO_FATAL_FAILURE(finish_call(caller, transcript, seen));
    auto call_end = std::chrono::steady_clock::now();

    // The console showed both sides, each on its own rows, the long line
    // wrapped where a blank allowed it.
    EXPECT_TRUE(has(console_chat, SYSOP_FIRST)) << console_chat;
    EXPECT_FALSE(has(console_chat, std::string(CALLER_LONG).substr(0, 60) + "\n")) << console_chat;

    // The caller's screen just before the chat cleared it at its end.
    size_t begin = seen.find("Chat away!");
    ASSERT_NE(begin, std::string::npos) << seen;
    size_t clear = seen.find("\x1b[2J", begin);
    size_t ended = seen.find("Chat ended. Back to the board.", begin);
    ASSERT_NE(clear, std::string::npos);
    ASSERT_NE(ended, std::string::npos);
    size_t last_clear = seen.rfind("\x1b[2J", ended);
    std::vector<std::string> rows = screen_rows(seen.substr(clear, last_clear - clear));
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    size_t sysop_bar = row_of(rows, "Ann Sysop");
    size_t caller_bar = row_of(rows, "Carl Caller");
    ASSERT_EQ(sysop_bar, 0u) << all;
    ASSERT_NE(caller_bar, std::string::npos) << all;
    ASSERT_LT(caller_bar + 3, rows.size()) << all;
    EXPECT_EQ(rows[1], SYSOP_FIRST) << all;
    EXPECT_EQ(rows[2], SYSOP_LAST) << all;
    EXPECT_EQ(rows[caller_bar + 1], CALLER_FIRST) << all;
    EXPECT_EQ(rows[caller_bar + 2], first_part) << all;
    EXPECT_EQ(rows[caller_bar + 3], second_part) << all;

    // Back at the menu after the chat.
    EXPECT_TRUE(has(seen.substr(ended), "Main menu")) << seen.substr(ended);

    // The page tune went into the WAV file.
    std::string wav = read(root + "/page.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(wav.compare(8, 4, "WAVE"), 0);

    // The chat's seconds are not in the caller's time used today: that is
    // at most the whole call less the chat.
    auto seconds = [](auto d) {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    };
    long chat_seconds = seconds(chat_end - chat_start);
    long call_seconds = seconds(call_end - call_start) + 1;
    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_LE(static_cast<long>(u[0].time_today), call_seconds - chat_seconds + 1)
        << "time today " << u[0].time_today << " s, call " << call_seconds << " s, chat " << chat_seconds << " s";
}

// A plain-terminal caller gets the line chat also with the split-screen
// key; the abbreviations of chatabv.ctl expand for their side.
TEST_F(ChatConsole, LineChatWithAPlainTerminalAndAbbreviations)
{
    lay_tree();
    add_user("Carl Caller", "secret", 50);
    ASSERT_TRUE(write_host_file(sysfiles + "/chatabv.ctl",
                                "hi\r\nHello there\r\n~brb\r\nbe right back\r\n`gtg\r\ngot to go\r\n"));
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane();
    std::string transcript = root + "/caller.log";
    const char* typed = "hi, brb! gtg ";
    // What the caller's terminal gets in a row: the words are typed, erased
    // and replaced one by one.
    int caller = start_caller("../../extras/chat_console/line_chat_caller.exp", port, transcript,
                              {"Carl Caller", "secret", typed, "be right back! gtg ", "got to go."});
    ASSERT_GT(caller, 0);
    ASSERT_TRUE(file_appears(transcript + ".menu")) << read(transcript);
    press("F10");
    ASSERT_TRUE(file_appears(transcript + ".chat")) << read(transcript);
    ASSERT_TRUE(pane_shows({"Hello there, be right back! gtg"})) << pane();
    type("gtg.");
    ASSERT_TRUE(pane_shows({"got to go."})) << pane();
    std::string console_chat = pane();
    press("Escape");
    std::string seen;
    ASSERT_NO_FATAL_FAILURE(finish_call(caller, transcript, seen));

    // No split screen: no bars, and the caller's terminal got no escape
    // sequence from the chat.
    EXPECT_FALSE(has(console_chat, "Ann Sysop")) << console_chat;
    size_t begin = seen.find("Chat away!");
    size_t ended = seen.find("Chat ended.", begin);
    ASSERT_NE(begin, std::string::npos) << seen;
    ASSERT_NE(ended, std::string::npos) << seen;
    std::string chat = seen.substr(begin, ended - begin);
    EXPECT_EQ(chat.find('\x1b'), std::string::npos) << chat;
    std::vector<std::string> rows = screen_rows(seen.substr(0, ended));
    size_t caller_row = row_of(rows, "Hello there, be right back! gtg");
    ASSERT_NE(caller_row, std::string::npos);
    ASSERT_LT(caller_row + 1, rows.size());
    EXPECT_EQ(rows[caller_row + 1], "got to go.");
}

}  // namespace
