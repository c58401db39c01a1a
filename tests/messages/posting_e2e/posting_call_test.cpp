// Callers writing messages through the real vlnr and a real telnet client
// on the shipped defaults: the line editor's commands, an abort, a private
// and an anonymous message and one where the area refuses the anonymous
// name; two nodes posting into one area at once. What the caller saw is
// checked as terminal cells (libvterm), the messages as the records of
// "%d.idx" and the texts of "%d.dta".
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "layouts/msgbase.h"
#include "layouts/userrec.h"
#include "tests/session/e2e/board.h"

namespace {

// These are patterns that the caller script waits for, not plain texts, hence the escaped brackets
// and question marks.
constexpr const char* MESSAGES = R"(Messages [^(]*\(R,P,E,A,N,\?,Q or an area number\))";
constexpr const char* COMMAND = R"(Editor command \(\? for help\): )";
constexpr const char* CHANGE = R"(Change anything before posting.*\(y/N\)\? )";

using POSTED = STOREDMSG;

class PostingCall : public BoardTest {
protected:
    std::string msgbase() const { return root + "/BBS/MSGBASE"; }

    std::vector<POSTED> messages(int area) const { return stored_messages(area); }

    // Changes the record of a shipped area before the node starts.
    void change_area(int area, uint16_t anon_type, const char* anon_sacs)
    {
        // The area's record lies at the start of its .idx file. It is copied out, changed and
        // copied back, so the bytes behind it stay as shipped. The tree must be laid first, or
        // there is no file to read.
        std::string path = msgbase() + "/" + std::to_string(area) + ".idx";
        std::string bytes = read(path);
        ASSERT_GE(bytes.size(), sizeof(MSGAREA));
        MSGAREA a;
        memcpy(&a, bytes.data(), sizeof a);
        a.flags = static_cast<uint16_t>((a.flags & ~MSGAREA_ANON_TYPE_MASK) | anon_type);
        // Clearing the whole field first removes what a longer old value would leave behind, and
        // copying one byte less than its size keeps the closing NUL.
        memset(a.anon_sacs, 0, sizeof a.anon_sacs);
        strncpy(a.anon_sacs, anon_sacs, sizeof a.anon_sacs - 1);
        memcpy(bytes.data(), &a, sizeof a);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    void expect_all_steps(int step, const std::string& seen)
    {
        // Step 0 means that the script ran to its end. Otherwise the last 4000 bytes seen are
        // shown; the size is checked first so that a shorter output is shown whole.
        ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n"
                           << seen.substr(seen.size() > 4000 ? seen.size() - 4000 : 0);
    }
};

TEST_F(PostingCall, TheLineEditorListsEditsInsertsDeletesAbortsAndSaves)
{
    lay_tree();
    add_user("Lee Level", "secret", 20);
    add_user("Bob Other", "secret", 20);
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"m\r", MESSAGES},
        {"p\r", "Subject: "},
        {"Hello board\r", "To: "},
        {"All\r", CHANGE},
        {"n", "    1:"},
        {"First line\r", "    2:"},
        {"Second line\r", "    3:"},
        {"Third line\r", "    4:"},
        {"\r", COMMAND},
        {"e", "Edit which line\\? "},
        {"2\r", "Second line"},
        {"\b\b\b\bLINE\r", COMMAND},
        {"i", "Insert before which line\\? "},
        {"1\r", "    1:"},
        {"Zero line\r\r", COMMAND},
        {"d", "Enter starting line #:"},
        {"4\r", "Enter ending line #:"},
        {"4\r", COMMAND},
        {"l", COMMAND},  // 19: the list
        {"s", MESSAGES},
        {"p\r", "Subject: "},
        {"Dropped\r", "To: "},
        {"\r", CHANGE},
        {"n", "    1:"},
        {"never sent\r\r", COMMAND},
        {"q", MESSAGES},
        {"p\r", "Subject: "},
        {"Private note\r", "To: "},
        {"bob other\r", R"(Private message.*\(y/n\)\? )"},
        {"y", CHANGE},
        {"n", "    1:"},
        {"Only for you\r\r", COMMAND},
        {"s", MESSAGES},
        {"q\r", "Main menu"},
    };
    int step = -1;
    std::string seen = call_with_keys("Lee Level", "secret", pairs, &step);
    expect_all_steps(step, seen);

    std::vector<std::string> list = screen_rows(key_answer(seen, 19));
    EXPECT_TRUE(has_row(list, "    1:Zero line")) << joined(list);
    EXPECT_TRUE(has_row(list, "    2:First line")) << joined(list);
    EXPECT_TRUE(has_row(list, "    3:Second LINE")) << joined(list);
    EXPECT_FALSE(has_row(list, "Third line")) << joined(list);
    EXPECT_TRUE(has_row(screens_rows(key_answer(seen, 20)), "Message posted.")) << key_answer(seen, 20);

    std::vector<POSTED> posted = messages(0);
    // Three messages were begun and two are expected. The aborted one leaves no record and uses up
    // no number, so the private note is number 2.
    ASSERT_EQ(posted.size(), 2u);
    const MSGHDR& h = posted[0].header;
    EXPECT_STREQ(h.subject, "Hello board");
    EXPECT_STREQ(h.from, "Lee Level");
    EXPECT_STREQ(h.from_real, "Lee Level");
    EXPECT_STREQ(h.to, "All");
    EXPECT_STREQ(h.to_real, "All");
    EXPECT_EQ(h.number, 1);
    EXPECT_EQ(h.attr, MSGATTR_LOCAL);
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.next_reply | h.reply_to | h.first_reply | h.cost | h.net_flags, 0);
    EXPECT_GT(h.date, 0);
    char msgid[64];
    // The address comes from the shipped defaults, so the line is built from the stored header.
    // The test checks that text and header agree, not which address it is.
    snprintf(msgid, sizeof msgid, "\x01MSGID: %d:%d/%d.%d %08x\n", h.orig_addr.zone, h.orig_addr.net, h.orig_addr.node,
             h.orig_addr.point, static_cast<unsigned>(h.date));
    EXPECT_EQ(posted[0].text.substr(0, strlen(msgid)), msgid);
    EXPECT_NE(posted[0].text.find("Zero line\n"), std::string::npos) << posted[0].text;
    EXPECT_NE(posted[0].text.find("First line\nSecond LINE\n"), std::string::npos) << posted[0].text;
    EXPECT_EQ(posted[0].text.find("Third"), std::string::npos);

    const MSGHDR& p = posted[1].header;
    EXPECT_STREQ(p.subject, "Private note");
    EXPECT_STREQ(p.to, "Bob Other");
    EXPECT_EQ(p.number, 2);
    EXPECT_EQ(p.attr, MSGATTR_LOCAL | MSGATTR_PRIVATE);
    EXPECT_NE(posted[1].text.find("Only for you\n"), std::string::npos);
}

TEST_F(PostingCall, AnAnonymousNameWhereTheAreaAllowsItAndNotWhereItDoesNot)
{
    lay_tree();
    add_user("Lee Level", "secret", 20);
    // Both areas get the same anonymous type and differ only in their sacs. The caller's level is
    // 20, which falls short of the 255 asked for in area 2.
    change_area(0, ANON_1, "");
    change_area(2, ANON_1, "s255");
    // In area 0 the script has to stop at the name: pair 4 switches it with a blank and pair 5
    // accepts it. In area 2 the subject leads straight to "To: ", so a name field that waited for
    // a key would upset the steps after it.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"m\r", MESSAGES},
        {"p\r", "Subject: "},
        {"Guess who\r", "From: .*Lee Level"},
        {" ", "From: .*Anonymous"},
        {"\r", "To: "},
        {"\r", CHANGE},
        {"n", "    1:"},
        {"A secret admirer\r\r", COMMAND},
        {"s", MESSAGES},
        {"2\r", MESSAGES},  // 10: the echomail area, whose anonymous name the caller may not use
        {"p\r", "Subject: "},
        {"Named\r", "To: "},
        {"All\r", CHANGE},
        {"n", "    1:"},
        {"Signed with my name\r\r", COMMAND},
        {"s", MESSAGES},
        {"q\r", "Main menu"},
    };
    int step = -1;
    std::string seen = call_with_keys("Lee Level", "secret", pairs, &step);
    expect_all_steps(step, seen);
    std::vector<POSTED> posted = messages(0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_STREQ(posted[0].header.from, "Anonymous");
    EXPECT_STREQ(posted[0].header.from_real, "Lee Level");
    std::vector<std::string> rows = screen_rows(key_answer(seen, 4));
    EXPECT_TRUE(has_row(rows, "From: Anonymous")) << joined(rows);
    // Answer 12 is what followed the subject in area 2. The sender's name is shown there too, but
    // without a choice.
    std::vector<std::string> named = screen_rows(key_answer(seen, 12));
    EXPECT_TRUE(has_row(named, "From: Lee Level")) << joined(named);
    EXPECT_FALSE(has_row(named, "Anonymous")) << joined(named);
    std::vector<POSTED> echo = messages(2);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_STREQ(echo[0].header.from, "Lee Level");
    EXPECT_NE(echo[0].text.find(" * Origin: "), std::string::npos) << echo[0].text;
}

TEST_F(PostingCall, AnAnsiCallerWritesInTheFullScreenEditor)
{
    lay_tree();
    add_user("Lee Level", "secret", 20);
    // The caller has chosen the full-screen editor (the user record's
    // editor byte).
    {
        std::string path = sysfiles + "/USERREC";
        std::string bytes = read(path);
        ASSERT_GE(bytes.size(), sizeof(USERREC));
        // Sets the byte in the first record of the user file, before the node starts and reads it.
        // The rest of the file is written back unchanged.
        bytes[offsetof(USERREC, editor)] = 1;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The X goes in two columns before the end of "Hello there" and pushes "re" to the right,
    // giving "Hello theXre". In pair 9 the second step up has no line to go to, so one step down
    // reaches the second line again. From its start, one step right puts the mark after the S.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"m\r", MESSAGES},
        {"p\r", "Subject: "},
        {"Full screen\r", "To: "},
        {"\r", CHANGE},
        {"n", "Insert"},                                    // 5: the editor's screen
        {"Hello there", "Hello there"},                     // 6
        {"\x1b[D\x1b[DX", "Hello theXre"},                  // 7: two to the left, then a letter
        {"\x14\rSecond line", "Second line"},               // 8: end of the line, Enter
        {"\x1b[A\x1b[A\x1b[B\x17\x1b[C!", "S!econd line"},  // 9: up past the top, down, start of line, right
        {"\x1a", MESSAGES},                                 // 10: Ctrl-Z saves
        {"q\r", "Main menu"},
    };
    int step = -1;
    std::string seen = call_with_keys("Lee Level", "secret", pairs, &step);
    expect_all_steps(step, seen);
    std::string screen;
    // Each answer holds only what was sent after its keys. The pieces from the first drawing of
    // the screen to the last change must be played in order to get the final cells.
    for (size_t n = 5; n <= 9; ++n) screen += key_answer(seen, n);
    std::vector<std::string> rows = screen_rows(screen);
    ASSERT_GE(rows.size(), 5u);
    // The comparison starts at the second column, and the twelve characters cover the whole edited
    // line.
    EXPECT_EQ(rows[3].substr(1, 12), "Hello theXre") << joined(rows);
    EXPECT_EQ(rows[4].substr(1, 12), "S!econd line") << joined(rows);
    EXPECT_NE(rows[2].find("Insert"), std::string::npos) << joined(rows);
    std::vector<POSTED> posted = messages(0);
    ASSERT_EQ(posted.size(), 1u);
    // The screen shows what the caller saw; this checks that the saved text has the same two lines
    // without a break added or lost.
    EXPECT_NE(posted[0].text.find("Hello theXre\nS!econd line\n"), std::string::npos) << posted[0].text;
}

TEST_F(PostingCall, TwoNodesPostingIntoOneAreaAtOnceGetDistinctNumbersAndWholeTexts)
{
    lay_tree();
    add_user("Ann Able", "secret", 20);
    add_user("Bob Baker", "secret", 20);
    NODERUN one, two;
    ASSERT_TRUE(start_node(one, 1)) << read(one.err_path);
    // The second node is given the port of the first, and both callers dial that one port.
    ASSERT_TRUE(start_node(two, 2, one.port)) << read(two.err_path);
    std::string long_line(60, 'a');
    // Flattens the script into the argument list: name and password first, then keys and pattern
    // in turn. The name goes into subject and text alike, so that each stored message can be
    // matched with its writer.
    auto keys_of = [&](const std::string& who) {
        std::vector<std::string> args{who, "secret"};
        const std::vector<std::pair<std::string, std::string>> pairs = {
            {"m\r", MESSAGES},
            {"p\r", "Subject: "},
            {"From " + who + "\r", "To: "},
            {"\r", CHANGE},
            {"n", "    1:"},
            {"The text of " + who + "\r" + long_line + "\r" + long_line + "\r\r", COMMAND},
            {"s", MESSAGES},
            {"q\r", "Main menu"},
        };
        for (const auto& [k, then] : pairs) {
            args.push_back(k);
            args.push_back(then);
        }
        return args;
    };
    int a = start_caller("menu_keys.exp", one.port, root + "/ann.log", keys_of("Ann Able"));
    // Both callers are started before either is waited for, so that their sessions can overlap.
    // Waiting for the first before starting the second would make the posts follow one another.
    int b = start_caller("menu_keys.exp", one.port, root + "/bob.log", keys_of("Bob Baker"));
    EXPECT_EQ(wait_caller(a), 0) << read(root + "/ann.log");
    EXPECT_EQ(wait_caller(b), 0) << read(root + "/bob.log");
    // Both calls must be logged off and both nodes waiting again before they are stopped and the
    // area is read.
    EXPECT_TRUE(wait_logged_off(2)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(one, 2));
    EXPECT_TRUE(wait_waiting(two, 2));
    stop_node(one);
    stop_node(two);
    std::vector<POSTED> posted = messages(0);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].header.number, 1);
    EXPECT_EQ(posted[1].header.number, 2);
    for (const POSTED& p : posted) {
        // Either caller may get number 1, so the writer is read from the subject: "From Ann Able"
        // without its first five characters is "Ann Able". The sender must agree, and the three
        // lines must follow one another without a piece of the other text between them.
        std::string who = std::string(p.header.subject).substr(5);
        EXPECT_STREQ(p.header.from, who.c_str());
        EXPECT_NE(p.text.find("The text of " + who + "\n" + long_line + "\n" + long_line + "\n"), std::string::npos)
            << p.text;
    }
}

}  // namespace
