// Every key of every shipped menu, pressed by a real telnet caller with the
// sysop's level on the default tree: what the caller is shown for each.

#include <iterator>
#include <string>
#include <vector>

#include "tests/session/e2e/board.h"

namespace {

// The prompts, as expect's regular expressions: the menu a key leads to.
constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* MESSAGES = R"(Messages [^(]*\(R,P,E,A,N,\?,Q or an area number\))";
constexpr const char* FILES = R"(Files [^(]*\(L,N,S,T,V,D,U,A,\?,Q or an area number\))";
constexpr const char* SYSOP = R"(Sysop [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* GOODBYE = R"(Log off now [^(]*\(Y/n\))";

struct MENUKEY {
    const char* menu;
    const char* keys;   // as typed: a line, or one key in a one-key menu
    const char* then;   // the prompt that follows (expect)
    const char* shows;  // a row the caller's screen shows in between
};

constexpr const char* TOP_SHOWN = "Main menu (?,B,C,F,G,M,S,U,V,W)";  // S: the level allows it

// In the order pressed: each menu's keys (the area and group numbers too),
// then its way back. The last key, G then Y, is the logoff.
const MENUKEY KEYS[] = {
    {"top", "b\r", TOP, "Bulletins is not available yet."},
    {"top", "c\r", TOP, "The sysop is not available now."},
    {"top", "w\r", TOP, "Who is on is not available yet."},
    {"top", "u\r", TOP, "The user list is not available yet."},
    {"top", "v\r", TOP, "Written by the Velnor BBS developers. Free software."},
    {"top", "?\r", TOP, "M  Message areas        F  File areas"},
    {"top", "m\r", MESSAGES, "Messages (R,P,E,A,N,?,Q or an area number)"},
    {"messages", "r\r", MESSAGES, "Reading messages is not available yet."},
    {"messages", "p\r", MESSAGES, "Posting messages is not available yet."},
    {"messages", "e\r", MESSAGES, "Checking for mail is not available yet."},
    {"messages", "a\r", MESSAGES, "Choosing a message area is not available yet."},
    {"messages", "n\r", MESSAGES, "New message counts is not available yet."},
    {"messages", "1\r", MESSAGES, "Choosing a message area is not available yet."},
    {"messages", "/1\r", MESSAGES, "Choosing a message group is not available yet."},
    {"messages", "?\r", MESSAGES, "(R) Read messages"},
    {"messages", "q\r", TOP, TOP_SHOWN},
    {"top", "f\r", FILES, "Files (L,N,S,T,V,D,U,A,?,Q or an area number)"},
    {"files", "l\r", FILES, "Listing files is not available yet."},
    {"files", "n\r", FILES, "New files is not available yet."},
    {"files", "s\r", FILES, "Searching the file lists is not available yet."},
    {"files", "t\r", FILES, "Tagging files is not available yet."},
    {"files", "v\r", FILES, "The download queue is not available yet."},
    {"files", "d\r", FILES, "Downloading files is not available yet."},
    {"files", "u\r", FILES, "Uploading files is not available yet."},
    {"files", "a\r", FILES, "Choosing a file area is not available yet."},
    {"files", "1\r", FILES, "Choosing a file area is not available yet."},
    {"files", "/1\r", FILES, "Choosing a file group is not available yet."},
    {"files", "?\r", FILES, "(L) List the files"},
    {"files", "q\r", TOP, TOP_SHOWN},
    {"top", "s\r", SYSOP, "Sysop (?,C,E,M,P,Q)"},
    {"sysop", "c\r", SYSOP, "The configuration editor is not available yet."},
    {"sysop", "m\r", SYSOP, "The menu editor is not available yet."},
    {"sysop", "e\r", SYSOP, "The event editor is not available yet."},
    {"sysop", "p\r\x1b", SYSOP, "Xmodem-CRC"},
    {"sysop", "?\r", SYSOP, "(C) Configuration"},
    {"sysop", "q\r", TOP, TOP_SHOWN},
    {"top", "g\r", GOODBYE, "Log off now (Y/n)"},
    {"goodbye", "n", TOP, TOP_SHOWN},
};

constexpr char NOT_AVAILABLE[] = " is not available yet.";

class MenuKeysTest : public BoardTest {};

bool has_row(const std::vector<std::string>& rows, const std::string& text)
{
    for (const std::string& r : rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

// The screens the caller saw one after the other: a clear starts a new one.
std::vector<std::string> screens_rows(const std::string& bytes)
{
    std::vector<std::string> rows;
    for (size_t from = 0; from < bytes.size();) {
        size_t to = bytes.find("\x1b[2J", from + 1);
        if (to == std::string::npos) to = bytes.size();
        for (std::string& r : screen_rows(bytes.substr(from, to - from)))
            if (!r.empty()) rows.push_back(r);
        from = to;
    }
    return rows;
}

std::string joined(const std::vector<std::string>& rows)
{
    std::string out;
    for (const std::string& r : rows) out += r + "\n";
    return out;
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST_F(MenuKeysTest, EveryShippedMenuKeyShowsItsFeatureOrSaysItIsNotAvailable)
{
    lay_tree();
    add_user("Sam Sysop", "secret", 255);
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    std::vector<std::string> args{"Sam Sysop", "secret"};
    for (const MENUKEY& k : KEYS) {
        args.push_back(k.keys);
        args.push_back(k.then);
    }
    std::string transcript = root + "/keys.log";
    int step = run_caller("menu_keys.exp", node.port, transcript, args);
    EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);
    std::string seen = read(transcript);
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n"
                       << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);

    std::string log = read(sysfiles + "/log.asc");
    for (size_t i = 0; i < std::size(KEYS); i++) {
        const MENUKEY& k = KEYS[i];
        std::string mark = "@@key " + std::to_string(i + 1) + "@@\n";
        size_t from = seen.find(mark);
        ASSERT_NE(from, std::string::npos) << k.menu << " " << k.keys;
        from += mark.size();
        size_t to = seen.find("\n@@", from);
        std::vector<std::string> rows = screens_rows(seen.substr(from, to - from));
        EXPECT_TRUE(has_row(rows, k.shows)) << k.menu << " " << k.keys << ":\n" << joined(rows);
        // What is not there yet also writes one caller-log line per press.
        std::string shows = k.shows;
        if (!shows.ends_with(NOT_AVAILABLE)) continue;
        std::string line = "Sam Sysop " + shows.substr(0, shows.size() - 1);
        size_t presses = 0;
        for (const MENUKEY& other : KEYS) presses += other.shows == shows ? 1 : 0;
        EXPECT_EQ(count_of(log, line + "\r\n"), presses) << line << "\n" << log;
    }

    size_t logoff = seen.find("@@logoff@@");
    ASSERT_NE(logoff, std::string::npos);
    EXPECT_TRUE(has_row(screens_rows(seen.substr(logoff)), "Thanks for calling"));
    EXPECT_NE(log.find("Sam Sysop Logged off"), std::string::npos) << log;
    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].calls, 1u);
}

}  // namespace
