// The bytes callers get from the real node, call after call, and what the
// calls leave in the data tree.

#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "layouts/userrec.h"
#include "tests/session/e2e/board.h"
#include "tests/session/e2e/raw_caller.h"

namespace {

using std::chrono::milliseconds;
using namespace std::string_literals;

// What the node may take from the caller's confirmed goodbye to the closed
// connection: no settling pauses of a modem (a telnet line has none), only
// the goodbye screen, on a test machine that may be loaded.
constexpr milliseconds LOGOFF_TO_CLOSE{200};
constexpr milliseconds LOAD_SLACK{800};

class CallBytes : public BoardTest {};

// The text as the caller's terminal takes it: until the caller's consent
// to binary reaches the node, a CR not followed by LF goes out as CR NUL
// (telnet's plain form, RFC 854), and how much of the greeting the node
// sends before that consent arrives is a matter of timing only.
std::string as_received(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        out += text[i];
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\0') i++;
    }
    return out;
}

// What a call sent, up to and including the name prompt.
std::string up_to_name_prompt(const std::string& sent)
{
    std::string text = as_received(sent);
    size_t at = text.find("Your name or alias: ");
    return at == std::string::npos ? text : text.substr(0, at + 20);
}

// What a call sent from the goodbye question to the end.
std::string from_goodbye(const std::string& sent)
{
    std::string text = as_received(sent);
    size_t at = text.find("Log off now ");
    return at == std::string::npos ? std::string() : text.substr(at);
}

TEST_F(CallBytes, ThreeCallsInARowBeginAndEndAlike)
{
    lay_tree();
    // A caller who pauses at every full screen: none of it may be left for
    // the next call.
    add_user("Rita Returning", "secret", 20, USERF_PAUSE);
    NODERUN node;
    ASSERT_TRUE(start_node(node, 1)) << read(node.err_path);
    std::vector<std::string> calls;
    for (int i = 0; i < 3; i++) {
        RAWCALLER c;
        ASSERT_TRUE(c.dial(node.port));
        ASSERT_TRUE(answer_as_ansi(c)) << c.text();
        ASSERT_TRUE(log_on(c, "Rita Returning", "secret")) << c.text();
        ASSERT_TRUE(log_off(c)) << "call " << i + 1 << ":\n" << c.text();
        calls.push_back(c.text());
        ASSERT_TRUE(wait_waiting(node, i + 2)) << read(node.err_path);
    }
    stop_node(node);
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(up_to_name_prompt(calls[i]), up_to_name_prompt(calls[0])) << "call " << i + 1;
        EXPECT_EQ(from_goodbye(calls[i]), from_goodbye(calls[0])) << "call " << i + 1;
    }
    EXPECT_EQ(up_to_name_prompt(calls[1]).find("Press [Enter]"), std::string::npos);
    EXPECT_EQ(from_goodbye(calls[1]).find("Press [Enter]"), std::string::npos);
}

TEST_F(CallBytes, NoLineEndsInCrCrLfAndNoModemTextReachTheCaller)
{
    lay_tree();
    add_user("Rita Returning", "secret", 20);
    NODERUN node;
    ASSERT_TRUE(start_node(node, 1)) << read(node.err_path);
    RAWCALLER c;
    ASSERT_TRUE(c.dial(node.port));
    ASSERT_TRUE(answer_as_ansi(c)) << c.text();
    ASSERT_TRUE(log_on(c, "Rita Returning", "secret")) << c.text();
    // Screens of the menus: the message areas and back.
    c.send("m\r");
    ASSERT_TRUE(c.expect("Messages ")) << c.text();
    c.send("q\r");
    ASSERT_TRUE(c.expect("Main menu ")) << c.text();
    ASSERT_TRUE(c.expect(")")) << c.text();
    c.send("g\r");
    ASSERT_TRUE(c.expect("Log off now ")) << c.text();
    ASSERT_TRUE(c.expect("? ")) << c.text();
    auto confirmed = RAWCALLER::CLOCK::now();
    c.send("y");
    ASSERT_TRUE(c.expect("Thanks for calling")) << c.text();
    ASSERT_TRUE(c.wait_closed()) << c.text();
    EXPECT_LT(c.closed_at() - confirmed, LOGOFF_TO_CLOSE + LOAD_SLACK);
    ASSERT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);

    std::string all = c.text();
    EXPECT_EQ(all.find("\r\r\n"), std::string::npos);
    EXPECT_EQ(all.find("\r\0\r\n"s), std::string::npos);
    for (const char* modem : {"+++", "ATH", "ATZ", "ATS0", "AT&", "OK\r", "NO CARRIER"})
        EXPECT_EQ(all.find(modem), std::string::npos) << modem;
}

TEST_F(CallBytes, WhatTheNodeCreatesIsClosedToOtherUsers)
{
    lay_tree();
    // Directories the node makes itself at start-up.
    for (const char* d : {"/BBS/MSGBASE", "/BBS/VLNREMP", "/BBS/NODEDIR"})
        ASSERT_EQ(std::system(("rm -rf '" + root + d + "'").c_str()), 0);
    add_user("Rita Returning", "secret", 20);
    // Only what the node creates is looked at: the tree laid by the test is
    // moved aside by its mode, which the node does not use.
    for (const std::string& p : tree_paths(root)) chmod(p.c_str(), 0711);
    NODERUN node;
    ASSERT_TRUE(start_node(node, 1)) << read(node.err_path);
    RAWCALLER c;
    ASSERT_TRUE(c.dial(node.port));
    ASSERT_TRUE(answer_as_ansi(c)) << c.text();
    c.send("Someone Typed This\r");
    ASSERT_TRUE(c.expect("n)? ")) << c.text();
    c.send("n");
    ASSERT_TRUE(c.expect("Your name or alias: ")) << c.text();
    ASSERT_TRUE(log_on(c, "Rita Returning", "secret")) << c.text();
    ASSERT_TRUE(log_off(c)) << c.text();
    ASSERT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);

    int created = 0;
    for (const std::string& p : tree_paths(root)) {
        struct stat st;
        ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
        mode_t mode = st.st_mode & 07777;
        if (mode == 0711) continue;
        created++;
        if (S_ISDIR(st.st_mode))
            EXPECT_TRUE(mode == 0700 || mode == 0750) << p << " " << std::oct << mode;
        else
            EXPECT_TRUE(mode == 0600 || mode == 0640) << p << " " << std::oct << mode;
    }
    for (const char* made : {"/BBS/MSGBASE", "/BBS/SYSFILES/log.asc", "/BBS/SYSFILES/prevcall.dat",
                             "/BBS/SYSFILES/sysstat.dat", "/BBS/SYSFILES/userrec.idx"}) {
        struct stat st;
        EXPECT_EQ(stat((root + made).c_str(), &st), 0) << made;
    }
    EXPECT_GE(created, 5);
}

}  // namespace

namespace {

int new_config(const std::string& root, const std::string& board)
{
    std::string cmd = "VLNR_ROOT='" + root +
                      "' '" VL_BINARY_DIR "/bin/vlnr-newconfig' 'C:\\CONFIG.DAT' 'C:\\BBS' 'Ann Sysop' '" + board +
                      "' 2>'" + root + "/newconfig.err'";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CallBytes, ANewConfigurationNamesTheBoardAndRefusesATooLongName)
{
    EXPECT_EQ(new_config(root, std::string(52, 'B')), 2);
    EXPECT_NE(read(root + "/newconfig.err").find("1 to 51 characters"), std::string::npos);
    EXPECT_FALSE(std::ifstream(root + "/CONFIG.DAT").good());
    ASSERT_EQ(new_config(root, "Harbour Lights"), 0);
    std::string config = read(root + "/CONFIG.DAT");
    EXPECT_NE(config.find("Harbour Lights"), std::string::npos);
    EXPECT_EQ(config.find("Enter your BBS name"), std::string::npos);
}

}  // namespace
