// A real telnet caller reads prepared message areas through vlnr: the
// personal mail check at logon, reading forward and backward, the reply
// chains, messages to the caller, a boolean search with its hits
// highlighted (or marked for a plain terminal), the combined scan of the
// chosen areas, and the last-read records moving as the caller reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "layouts/msgbase.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/msgbase/lastread.h"
#include "store/msgbase/msgbase.h"
#include "store/records/runstate.h"
#include "tests/session/e2e/board.h"

namespace {

constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* MESSAGES = R"(Messages [^(]*\(R,P,E,A,N,\?,Q or an area number\))";
constexpr const char* READ_KEY = R"(Read \(Enter next, R reply, S stop, \? help\): )";
constexpr const char* READ_NOW = R"(Read them now[^(]*\(Y/n\)\? )";
constexpr const char* SEARCH_FOR = R"(Search for [^:]*\(words, AND, OR, NOT, parentheses, "quotes"\)[^:]*: )";
constexpr const char* NAME = "Ann Reader";

class ReaderCallRun : public BoardTest {
protected:
    RUNSTATE state;
    RUNSTATE* before = nullptr;
    uint16_t ann = 0;  // the caller's user number

    void with_board()
    {
        ASSERT_EQ(set_drive_root('C', root.c_str()), 0);
        init_run_state(state);
        before = set_run_state(&state);
        set_text_field(state.config.msgbase_dir, "C:\\BBS\\MSGBASE");
        set_text_field(state.config.system_dir, "C:\\BBS\\SYSFILES");
    }
    void done() { set_run_state(before); }

    uint16_t post(int16_t area, const char* from, const char* to, const char* subject, const char* body,
                  uint16_t answered = 0, uint16_t attr = 0)
    {
        MSGHDR h = {};
        set_text_field(h.subject, subject);
        set_text_field(h.from, from);
        set_text_field(h.from_real, from);
        set_text_field(h.to, to);
        set_text_field(h.to_real, to);
        h.attr = attr;
        h.date = 1790000000;
        std::string text = std::string(body) + "\n";
        uint16_t n = 0;
        EXPECT_EQ(post_msg(area, &h, text.data(), text.size(), answered, &n), MSG_OK);
        return n;
    }

    // Local Messages (area 0): a thread of three and a private message to
    // the caller; Echomail (area 2) one message; Netmail (area 1), which the
    // caller has left out of the combined scan, one more.
    void prepare()
    {
        lay_tree();
        add_user(NAME, "secret", 20);
        std::vector<USERREC> u = users();
        ASSERT_EQ(u.size(), 1u);
        ann = u[0].user_number;
        with_board();
        uint16_t first = post(0, "Bob Baker", "All", "Fruit", "Apples are red and sweet.");
        post(0, "Cy Cole", "Bob Baker", "Re: Fruit", "Pears are green.", first);
        post(0, "Bob Baker", NAME, "Just for you", "A secret apple pie recipe.", 0, MSGATTR_PRIVATE);
        post(0, "Di Dunn", "All", "Re: Fruit", "Plums beat apples.", first);
        post(2, "Eve Echo", "All", "Echo news", "News from the echo.");
        post(1, "Net Nick", "All", "Net news", "News from the net.");
        ASSERT_EQ(set_lastread(1, 0, LASTREAD_SKIP_COMBINED, ann), 0);
        done();
    }

    std::string call(const char* colour, const std::vector<std::pair<std::string, std::string>>& pairs, int* step)
    {
        NODERUN node;
        *step = -1;
        EXPECT_TRUE(start_node(node, 0)) << read(node.err_path);
        if (node.pid < 0) return "";
        std::vector<std::string> args{colour, NAME};
        for (const auto& [keys, then] : pairs) {
            args.push_back(keys);
            args.push_back(then);
        }
        std::string transcript = root + "/reader.log";
        *step = run_caller("../../messages/reader_e2e/reader_call.exp", node.port, transcript, args);
        EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
        EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
        stop_node(node);
        return read(transcript);
    }

    MSGHDR header(int16_t area, uint16_t number)
    {
        with_board();
        MSGAREAHOLD v;
        MSGHDR h = {};
        EXPECT_EQ(view_msg_area(&v, area), MSG_OK);
        EXPECT_NE(find_msg_header(&v, number, &h), 0);
        release_msg_area(&v);
        done();
        return h;
    }

    uint16_t lastread(int16_t area)
    {
        with_board();
        uint16_t lr = 0;
        uint8_t flags = 0;
        get_lastread(area, &lr, &flags, ann);
        done();
        return lr;
    }

    static std::string tail(const std::string& s) { return s.substr(s.size() > 3000 ? s.size() - 3000 : 0); }
};

TEST_F(ReaderCallRun, AnAnsiCallerReadsThePreparedAreas)
{
    prepare();
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"secret\r", READ_NOW},             // 1: the mail check at logon lists area 0
        {"y", READ_KEY},                    // 2: reads the private message to the caller
        {"\r", TOP},                        // 3: the end of the mail; the main menu
        {"m\r", MESSAGES},                  // 4
        {"r\r", READ_KEY},                  // 5: message 1
        {"v", READ_KEY},                    // 6: its first reply, 2
        {"\r", READ_KEY},                   // 7: Enter follows the chain: 4
        {"t", READ_KEY},                    // 8: the start of the thread: 1
        {"n", READ_KEY},                    // 9: 2
        {"s", MESSAGES},                    // 10
        {"b\r", READ_KEY},                  // 11: backwards from the last: 4
        {"n", READ_KEY},                    // 12: 3
        {"s", MESSAGES},                    // 13
        {"y\r", READ_KEY},                  // 14: to the caller: 3
        {"\r", MESSAGES},                   // 15: the end
        {"s\r", SEARCH_FOR},                // 16
        {"apple and not pie\r", READ_KEY},  // 17: 1 matches
        {"\r", READ_KEY},                   // 18: 4 matches
        {"\r", MESSAGES},                   // 19: the end
        {"c\r", READ_KEY},                  // 20: the combined scan: area 2's message
        {"\r", MESSAGES},                   // 21: the end: area 1 was left out
        {"q\r", TOP},                       // 22
    };
    int step = -1;
    std::string seen = call("y", pairs, &step);
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << ":\n" << tail(seen);

    auto rows = [&](size_t n) { return screen_rows(key_answer(seen, n)); };
    auto shows = [&](size_t n, const std::string& text) {
        std::vector<std::string> r = rows(n);
        EXPECT_TRUE(has_row(r, text)) << "step " << n << " shows no \"" << text << "\":\n" << joined(r);
    };
    auto hides = [&](size_t n, const std::string& text) {
        std::vector<std::string> r = rows(n);
        EXPECT_FALSE(has_row(r, text)) << "step " << n << " shows \"" << text << "\":\n" << joined(r);
    };
    shows(1, "Checking for your mail");
    shows(1, "Local Messages  1 message(s)");
    shows(2, "A secret apple pie recipe.");
    shows(2, "To:   Ann Reader");
    shows(5, "Local Messages  Message 1 of 4");
    shows(5, "From: Bob Baker");
    shows(5, "Apples are red and sweet.");
    shows(5, "First reply #2");
    shows(6, "Pears are green.");
    shows(6, "Reply to #1");
    shows(7, "Plums beat apples.");
    shows(8, "Apples are red and sweet.");
    shows(9, "Pears are green.");
    shows(11, "Plums beat apples.");
    shows(12, "A secret apple pie recipe.");
    shows(14, "A secret apple pie recipe.");
    hides(14, "Apples are red");
    shows(17, "APPLEs are red and sweet.");
    shows(18, "Plums beat APPLEs.");
    hides(18, "Pears");
    shows(20, "News from the echo.");
    hides(21, "News from the net.");
    // The hits stand in colour 12 of the table: a colour sequence comes
    // right before each.
    std::string raw = key_answer(seen, 17);
    size_t hit = raw.find("APPLE");
    ASSERT_NE(hit, std::string::npos);
    EXPECT_EQ(raw[hit - 1], 'm') << raw.substr(hit - 12, 20);

    EXPECT_TRUE(header(0, 3).attr & MSGATTR_RECEIVED) << "the recipient read it";
    EXPECT_EQ(lastread(0), 4);
    EXPECT_EQ(lastread(2), 1);
    EXPECT_EQ(lastread(1), 0) << "left out of the combined scan";
}

TEST_F(ReaderCallRun, APlainCallerSeesTheHitsMarked)
{
    prepare();
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"secret\r", READ_NOW},         {"n", TOP},       {"m\r", MESSAGES}, {"s\r", SEARCH_FOR},
        {"plums or pears\r", READ_KEY}, {"\r", READ_KEY}, {"\r", MESSAGES},  {"s\r", SEARCH_FOR},
        {"(apple\r", MESSAGES},         {"q\r", TOP},
    };
    int step = -1;
    std::string seen = call("n", pairs, &step);
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << ":\n" << tail(seen);
    std::vector<std::string> r5 = screen_rows(key_answer(seen, 5));
    EXPECT_TRUE(has_row(r5, "*PEARS* are green.")) << joined(r5);
    std::vector<std::string> r6 = screen_rows(key_answer(seen, 6));
    EXPECT_TRUE(has_row(r6, "*PLUMS* beat apples.")) << joined(r6);
    EXPECT_EQ(key_answer(seen, 5).find('\033'), std::string::npos) << "no colour for a plain terminal";
    std::vector<std::string> r9 = screen_rows(key_answer(seen, 9));
    EXPECT_TRUE(has_row(r9, "The parentheses of the search do not match.")) << joined(r9);
    EXPECT_EQ(lastread(0), 4) << "the highest message shown";
}

}  // namespace
