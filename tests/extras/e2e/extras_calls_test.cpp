// The caller extras as callers meet them: real telnet callers on the real
// node program (the shipped menus, whose extras menu is behind X), the
// screens read back as libvterm cells.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/session/e2e/board.h"
#include "tests/support/real_wait.h"

namespace {

constexpr const char* SCRIPT = "../../extras/e2e/steps_caller.exp";
constexpr const char* SYSOP = "Sam Sysop";
constexpr const char* SYSOP_PW = "secret1";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The row of the screen that holds the text, -1 when none does.
int row_with(const std::vector<std::string>& rows, const std::string& text)
{
    for (size_t r = 0; r < rows.size(); ++r)
        if (has(rows[r], text)) return static_cast<int>(r);
    return -1;
}

std::string shown(const std::vector<std::string>& rows)
{
    std::string s;
    for (const std::string& r : rows) s += r + "\n";
    return s;
}

class ExtrasCalls : public BoardTest {
protected:
    NODERUN node1;
    NODERUN node2;
    int calls = 0;

    void SetUp() override
    {
        BoardTest::SetUp();
        lay_tree();
        add_user(SYSOP, SYSOP_PW, 200);
        add_user("Ann Caller", "annpw", 20);
        add_user("Bob Caller", "bobpw", 20);
    }
    void TearDown() override
    {
        if (node2.pid > 0) stop_node(node2);
        if (node1.pid > 0) stop_node(node1);
        BoardTest::TearDown();
    }

    // Every node that runs waits for its next call: each has written its
    // "waiting for calls" line once more than the calls it took, and the
    // calls add up to those made.
    bool all_waiting()
    {
        return poll_real_until([&] {
            int lines = 0;
            int nodes = 0;
            for (const NODERUN* n : {&node1, &node2}) {
                if (n->pid <= 0) continue;
                ++nodes;
                std::string err = read(n->err_path);
                for (size_t at = err.find("waiting for calls"); at != std::string::npos;
                     at = err.find("waiting for calls", at + 1))
                    ++lines;
            }
            return lines == calls + nodes;
        });
    }

    // One call through the steps; the screen of its last extras menu prompt.
    std::vector<std::string> call(const char* name, const char* password, const std::vector<std::string>& steps)
    {
        std::string transcript = root + "/call" + std::to_string(++calls) + ".log";
        std::vector<std::string> args = {name, password};
        args.insert(args.end(), steps.begin(), steps.end());
        int rc = run_caller(SCRIPT, node1.port, transcript, args);
        EXPECT_EQ(rc, 0) << read(transcript);
        EXPECT_TRUE(wait_logged_off(calls)) << read(transcript);
        EXPECT_TRUE(all_waiting());
        // The screen as it stood at the last extras menu prompt, before
        // the caller went back and logged off (the prompt's name is followed
        // by the colour of its keys; the main menu's screen names it too).
        std::string bytes = read(transcript);
        size_t last = bytes.rfind("Extras \x1b[");
        return screen_rows(last == std::string::npos ? bytes : bytes.substr(0, last));
    }
};

TEST_F(ExtrasCalls, AddAndSearchABbsListEntry)
{
    ASSERT_TRUE(start_node(node1, 1));
    call("Ann Caller", "annpw",
         {"x\\r", "Extras", "a\\r", "BBS name: ", "Lighthouse Point\\r", "BBS software: ", "Velnor\\r",
          "Phone number: ", "5551234567\\r", "Top speed: ", "33600\\r", "(y/N)? ", "n", "Extras", ""});
    std::vector<std::string> rows =
        call("Bob Caller", "bobpw", {"x\\r", "Extras", "l\\r", "Search the BBS list for: ", "house\\r", "Extras", ""});
    int r = row_with(rows, "Lighthouse Point");
    ASSERT_GE(r, 0) << shown(rows);
    EXPECT_TRUE(has(rows[static_cast<size_t>(r)], "(555)123-4567")) << rows[static_cast<size_t>(r)];
    EXPECT_EQ(row_with(rows, "Harbour Lights"), -1) << shown(rows);
}

TEST_F(ExtrasCalls, AnswerTheShippedQuestionnaireAndViewTheAnswersAsTheSysop)
{
    ASSERT_TRUE(start_node(node1, 1));
    call("Ann Caller", "annpw",
         {"x\\r", "Extras", "n\\r", "Where do you call from? ", "sPRINGFIELD\\r", "How did you hear of this board? ",
          "a friend\\r", "(Y/N)? ", "y", "Extras", ""});
    std::vector<std::string> rows = call(SYSOP, SYSOP_PW, {"x\\r", "Extras", "w\\r", "Extras", ""});
    EXPECT_GE(row_with(rows, "*** Ann Caller answered questionaire on"), 0) << shown(rows);
    EXPECT_GE(row_with(rows, "City: Springfield"), 0) << shown(rows);
    EXPECT_GE(row_with(rows, "Heard of us: A Friend"), 0) << shown(rows);
    EXPECT_GE(row_with(rows, "Offers to help"), 0) << shown(rows);
}

TEST_F(ExtrasCalls, CreateAVoteVoteFromTwoNodesAtOnceAndSeeTheResults)
{
    ASSERT_TRUE(start_node(node1, 1));
    ASSERT_TRUE(start_node(node2, 2, node1.port));
    call(SYSOP, SYSOP_PW,
         {"x\\r", "Extras", "c\\r", "(RET for 0):", "EDITOR\\r", "vote on question:", "\\r", "add choices:", "\\r",
          "Enter the question:", "Best editor?\\r", "Enter choice 1:", "vi\\r", "Enter choice 2:", "emacs\\r",
          "Enter choice 3:", "\\r", "Question created.", ""});
    // Both callers at once, one on each node.
    std::string t1 = root + "/ann.log";
    std::string t2 = root + "/bob.log";
    int ann = start_caller(SCRIPT, node1.port, t1,
                           {"Ann Caller", "annpw", "x\\r", "Extras", "v\\r", "Question number: ", "1\\r",
                            "Your choice: ", "a", "Extras", ""});
    int bob = start_caller(SCRIPT, node1.port, t2,
                           {"Bob Caller", "bobpw", "x\\r", "Extras", "v\\r", "Question number: ", "1\\r",
                            "Your choice: ", "b", "Extras", ""});
    EXPECT_EQ(wait_caller(ann), 0) << read(t1);
    EXPECT_EQ(wait_caller(bob), 0) << read(t2);
    EXPECT_TRUE(wait_logged_off(3));
    calls = 3;
    EXPECT_TRUE(all_waiting());
    std::vector<std::string> rows =
        call(SYSOP, SYSOP_PW, {"x\\r", "Extras", "r\\r", "Question number: ", "1\\r", "Extras", ""});
    EXPECT_GE(row_with(rows, "Best editor?"), 0) << shown(rows);
    EXPECT_GE(row_with(rows, "Voters: 2"), 0) << shown(rows);
    int vi = row_with(rows, "vi ");
    int emacs = row_with(rows, "emacs ");
    ASSERT_GE(vi, 0) << shown(rows);
    ASSERT_GE(emacs, 0) << shown(rows);
    EXPECT_EQ(rows[static_cast<size_t>(vi)].substr(70), "50%") << shown(rows);
    EXPECT_EQ(rows[static_cast<size_t>(emacs)].substr(70), "50%") << shown(rows);
}

TEST_F(ExtrasCalls, AQuoteGreetsTheCallerInTheExtrasMenu)
{
    ASSERT_TRUE(start_node(node1, 1));
    std::vector<std::string> rows = call("Ann Caller", "annpw", {"x\\r", "Extras", ""});
    EXPECT_GE(row_with(rows, "A journey of a thousand miles begins with a single step."), 0) << shown(rows);
}

}  // namespace
