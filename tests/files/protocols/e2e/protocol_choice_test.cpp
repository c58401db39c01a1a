// The caller chooses a default protocol from a menu key of the real node
// program over telnet: the shipped list as the caller's terminal shows it,
// and the key kept in the user record.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/platform/terminal/vterm_screen.h"
#include "tests/session/e2e/board.h"

namespace {

class ProtocolChoiceCall : public BoardTest {
protected:
    // The shipped menus with the default-protocol setting on key P of the
    // main menu.
    void add_protocol_key() { add_menu_lines("00-top.txt", "349 | P | | | (P) Protocol\n"); }
};

// The row of the screen that holds text, -1 when none does.
int row_holding(const VtermScreen& screen, const std::string& text)
{
    for (int r = 0; r < 25; ++r)
        if (screen.row_text(r).find(text) != std::string::npos) return r;
    return -1;
}

TEST_F(ProtocolChoiceCall, TheCallerChoosesFromTheShippedListAndTheKeyIsKept)
{
    lay_tree();
    add_protocol_key();
    add_user("Pat Protocol", "secret", 20);
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    std::string transcript = root + "/choice.log";
    int step = run_caller("../../files/protocols/e2e/protocol_choice.exp", node.port, transcript,
                          {"Pat Protocol", "secret", "p", "g"});
    EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);
    std::string seen = read(transcript);
    ASSERT_EQ(step, 0) << seen;

    // The screen as it stood when the key was pressed: the list, one row a
    // protocol, key then name, under the header.
    size_t at = seen.find("Protocol (Enter to quit): ");
    ASSERT_NE(at, std::string::npos);
    VtermScreen screen;
    screen.feed(seen.substr(0, at + 26));
    int header = row_holding(screen, "Key  Protocol");
    ASSERT_GE(header, 0);
    const char* const LISTED[] = {"Xmodem",       "Xmodem-CRC", "Xmodem-1K", "Ymodem",
                                  "Ymodem batch", "Ymodem-G",   "Zmodem",    "Zmodem (lrzsz)"};
    const char KEYS[] = "XCKYBGZL";
    for (int i = 0; i < 8; ++i) {
        int row = header + 2 + i;
        std::string text = screen.row_text(row);
        EXPECT_EQ(text.find(std::string(1, KEYS[i]) + ")  " + LISTED[i]), 2u) << row << ": " << text;
    }
    int prompt = row_holding(screen, "Protocol (Enter to quit):");
    EXPECT_EQ(prompt, header + 2 + 8);

    bool found = false;
    for (const USERREC& u : users()) {
        if (std::string(u.alias) != "Pat Protocol") continue;
        found = true;
        EXPECT_EQ(u.protocol, 'G');
    }
    EXPECT_TRUE(found);
}

}  // namespace
