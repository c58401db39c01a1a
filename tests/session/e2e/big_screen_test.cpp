// A large coloured screen from the real node to a caller on 127.0.0.1: the
// caller gets every byte of it as the file holds it, line ends and colour
// changes included, and the node goes on answering afterwards.

#include <fstream>
#include <string>

#include "tests/session/e2e/board.h"
#include "tests/session/e2e/raw_caller.h"

namespace {

class BigScreen : public BoardTest {};

// Coloured words in CR LF lines, some as long as the screen, a few other
// sequences among them, between two marks.
std::string big_screen_body()
{
    static const char* const WORDS[] = {"message", "area", "bulletin", "sysop", "node", "caller", "upload"};
    std::string text = "@@first@@\r\n";
    for (int line = 0; line < 3000; ++line) {
        int words = line % 12;
        for (int n = 0; n < words; ++n)
            text += "\x1b[1;" + std::to_string(31 + (line + n) % 7) + "m" + WORDS[(line * 3 + n) % 7] + ' ';
        if (line % 97 == 0) text += "\x1b[0;44m\x1b[Kboxed\x1b[0m";
        text += "line " + std::to_string(line) + "\r\n";
    }
    return text + "@@last@@";
}

TEST_F(BigScreen, ReachesTheCallerByteForByte)
{
    lay_tree();
    std::string body = big_screen_body();
    {
        std::ofstream f(root + "/BBS/SCREENS/WELCOME.ANS", std::ios::binary | std::ios::trunc);
        f << "\x1b[0m" << body << "\x1b[0m\r\n";
    }
    NODERUN node;
    ASSERT_TRUE(start_node(node, 1)) << read(node.err_path);
    RAWCALLER c;
    ASSERT_TRUE(c.dial(node.port));
    ASSERT_TRUE(answer_as_ansi(c)) << c.text().substr(0, 2000);
    std::string all = c.text();
    size_t first = all.find("@@first@@");
    ASSERT_NE(first, std::string::npos) << all.substr(0, 2000);
    size_t last = all.find("@@last@@", first);
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(all.substr(first, last + 8 - first), body);
    c.hang_up();
    ASSERT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);
}

}  // namespace
