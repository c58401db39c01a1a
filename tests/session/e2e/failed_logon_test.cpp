// Calls that never log on, as a real caller makes them on the shipped
// defaults: wrong passwords for somebody else's name, and the message to
// the sysop the board then offers. Such a call counts for nobody.

#include <cstring>
#include <string>
#include <vector>

#include "layouts/prevcall.h"
#include "layouts/sysstat.h"
#include "tests/session/e2e/board.h"
#include "tests/session/e2e/raw_caller.h"

namespace {

class FailedLogon : public BoardTest {
protected:
    // One call that types three wrong passwords for name and leaves the
    // offered message to the sysop; true when every step was seen.
    bool call_with_wrong_passwords(unsigned port, const std::string& name, std::string* seen)
    {
        RAWCALLER c;
        bool ok = c.dial(port) && answer_as_ansi(c);
        if (ok) c.send(name + "\r");
        for (int i = 0; ok && i < 3; ++i) {
            ok = c.expect("Password: ");
            if (ok) c.send("wrong" + std::to_string(i) + "\r");
        }
        ok = ok && c.expect("Logon refused.") && c.expect("Leave a message to the sysop") && c.expect("? ");
        if (ok) c.send("y");
        ok = ok && c.expect("Subject: ");
        if (ok) c.send("Locked out\r");
        ok = ok && c.expect("Private message") && c.expect("? ");
        if (ok) c.send("n");
        ok = ok && c.expect("1:");
        if (ok) c.send("I forgot my password.\r");
        ok = ok && c.expect("2:");
        if (ok) c.send("\r");
        ok = ok && c.expect("Editor command");
        if (ok) c.send("s");
        ok = ok && c.expect("Message posted") && c.wait_closed();
        *seen = c.text();
        // The sender's line is written once, not its head twice.
        size_t from = seen->find("From: ");
        EXPECT_NE(from, std::string::npos) << *seen;
        if (from != std::string::npos) {
            EXPECT_EQ(seen->find("From: ", from + 1), std::string::npos) << *seen;
        }
        return ok;
    }
};

TEST_F(FailedLogon, WrongPasswordsAndTheMessageToTheSysopCountForNobody)
{
    lay_tree();
    add_user("Ann Sysop", "sysop1", 255);
    add_user("Rita Returning", "secret", 20);
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    for (int call = 1; call <= 2; ++call) {
        std::string seen;
        bool ok = call_with_wrong_passwords(node.port, "Rita Returning", &seen);
        ASSERT_TRUE(ok) << "call " << call << ":\n" << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);
        ASSERT_TRUE(wait_waiting(node, call + 1)) << read(node.err_path);
    }

    // The account's owner logs on as before.
    {
        RAWCALLER c;
        ASSERT_TRUE(c.dial(node.port) && answer_as_ansi(c));
        ASSERT_TRUE(log_on(c, "Rita Returning", "secret")) << c.text();
        ASSERT_TRUE(log_off(c)) << c.text();
    }
    ASSERT_TRUE(wait_waiting(node, 4)) << read(node.err_path);
    stop_node(node);

    std::vector<USERREC> all = users();
    ASSERT_EQ(all.size(), 2u);
    const USERREC* u = &all[1];
    ASSERT_STREQ(u[0].alias, "Rita Returning");
    EXPECT_EQ(u[0].calls, 1u) << "only the call that logged on";
    EXPECT_EQ(u[0].calls_today, 1);
    EXPECT_EQ(u[0].posts, 0u) << "the messages of the failed calls are nobody's posts";
    std::string prev = read(sysfiles + "/prevcall.dat");
    EXPECT_EQ(prev.size(), sizeof(PREVCALL)) << "only the call that logged on is a previous call";
    std::string stat = read(sysfiles + "/sysstat.dat");
    ASSERT_EQ(stat.size(), sizeof(SYSSTAT));
    SYSSTAT st;
    std::memcpy(&st, stat.data(), sizeof st);
    EXPECT_EQ(st.calls_today, 1);

    // The caller log keeps the failed calls under their reason.
    std::string log = read(sysfiles + "/log.asc");
    size_t first = log.find("illegal logon");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("illegal logon", first + 1), std::string::npos) << log;

    // Each message says that its sender did not prove the name.
    std::vector<STOREDMSG> area = stored_messages(0);
    ASSERT_EQ(area.size(), 2u);
    for (const STOREDMSG& m : area) {
        EXPECT_STREQ(m.header.subject, "Locked out");
        EXPECT_NE(m.text.find("did not give the password for Rita Returning"), std::string::npos) << m.text;
        EXPECT_NE(m.text.find("I forgot my password."), std::string::npos) << m.text;
    }
}

}  // namespace
