/*
 * Tests the user file and its index when several nodes use them at once. The first two tests fork
 * real processes that add users against the same files, then the parent collects their exit codes
 * and compares records with index entries. The later fixture stays in one process: it holds the
 * user file open for reading through a second handle and counts how often an open has to wait,
 * which separates work that can share the file from work that cannot.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/fileio/shared_open.h"
#include "tests/session/users/users_fixture.h"

namespace {

constexpr int NODES = 16;

// Every node retries a held file after 5 ms instead of a second.
SHAREDOPENSTYLE quick_retry()
{
    SHAREDOPENSTYLE s = vlnr_shared_open_style();
    s.retry_ms = 5;
    s.message_rule = 2;
    return s;
}

}  // namespace

TEST_F(UserBase, SixteenNodesRegisteringAtOnceGetSixteenUsers)
{
    ASSERT_EQ(add("Sysop", "Sy Sop"), 0);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> kids;
    for (int i = 0; i < NODES; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child drops its inherited write end. The read below ends only when no process
            // holds one, so a single copy left open would keep all of them blocked.
            close(go[1]);
            char b;
            if (read(go[0], &b, 1) < 0) _exit(3);
            SHAREDOPENSTYLE s = quick_retry();
            set_shared_open_style(&s);
            state.node_number = static_cast<int16_t>(i + 1);
            char alias[32];
            snprintf(alias, sizeof alias, "Caller %d", i);
            USERREC u = make_user(alias, alias);
            if (set_user_password(&u, "pw") != 0) _exit(2);
            // _exit ends the child here, so it never runs the rest of the test or the parent's
            // cleanup; the code is its only report.
            _exit(add_user(&u) >= 0 ? 0 : 1);
        }
        kids.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // everyone starts at once
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<USERREC> r = records();
    std::vector<USERIDX> e = index_entries();
    ASSERT_EQ(r.size(), static_cast<size_t>(NODES + 1));
    ASSERT_EQ(e.size(), r.size());
    std::set<uint16_t> numbers;
    std::set<std::string> names;
    for (size_t i = 0; i < r.size(); ++i) {
        numbers.insert(r[i].user_number);
        names.insert(r[i].alias);
        // Entry i of the index must describe record i of the user file, whatever order the nodes
        // got in.
        EXPECT_EQ(e[i].user_number, r[i].user_number);
        EXPECT_EQ(e[i].alias_crc, user_name_key(r[i].alias));
    }
    EXPECT_EQ(numbers.size(), r.size());
    EXPECT_EQ(names.size(), r.size());
    // Seventeen distinct unsigned numbers whose largest is 16 must be exactly 0 to 16, so no
    // number was skipped or given twice.
    EXPECT_EQ(*numbers.rbegin(), NODES);
    EXPECT_EQ(check_user_index(), 1);
    USERREC u;
    for (int i = 0; i < NODES; ++i) {
        char alias[32];
        snprintf(alias, sizeof alias, "caller %d", i);
        // Record 0 is the sysop, so a caller is found at 1 or above. The lower-case alias and
        // upper-case password also check that case is ignored.
        EXPECT_GE(find_user_by_name(alias, &u, USERKEY_ALIAS), 1) << alias;
        EXPECT_EQ(check_user_password(&u, "PW"), 1);
    }
}

TEST_F(UserBase, TwoNodesRegisteringOneNameGetOneAccount)
{
    std::vector<pid_t> kids;
    for (int i = 0; i < 4; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SHAREDOPENSTYLE s = quick_retry();
            set_shared_open_style(&s);
            state.node_number = static_cast<int16_t>(i + 1);
            USERREC u = make_user("Same Name", "Same Real");
            long r = add_user(&u);
            // 0 is added, 1 is name taken, 2 is any other failure. A 2 enters neither count below,
            // so the totals of 1 and 3 would not be met.
            _exit(r >= 0 ? 0 : (r == ADD_USER_NAME_TAKEN ? 1 : 2));
        }
        kids.push_back(pid);
    }
    int added = 0, refused = 0;
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        added += WEXITSTATUS(status) == 0;
        refused += WEXITSTATUS(status) == 1;
    }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(check_user_index(), 1);
}

namespace {

int tries_waited = 0;

// Counts the waits of a held open and gives it up, so a wait shows at once.
int count_and_give_up()
{
    ++tries_waited;
    return 1;
}

}  // namespace

// Two users on node 2, whose opens of a held file give up at the first
// wait; another node's start-up check or lookup has the user file open to
// read.
class UserFileReadElsewhere : public UserBase {
protected:
    void SetUp() override
    {
        UserBase::SetUp();
        ASSERT_EQ(add("Sysop", "Sy Sop"), 0);
        ASSERT_EQ(add("Second", "Sec Ond"), 1);
        // The users are added before the file is held and the give-up style set, so the setup
        // itself meets no wait.
        forget_user_index();
        state.node_number = 2;
        SHAREDOPENSTYLE s = quick_retry();
        s.between_tries = count_and_give_up;
        set_shared_open_style(&s);
        tries_waited = 0;
        ASSERT_EQ(open_user_file(&other, "rb"), REC_OK);
    }
    void TearDown() override
    {
        // A test may already have closed the handle itself, as the repair test does.
        if (other.stream) close_user_file(&other);
        SHAREDOPENSTYLE plain = vlnr_shared_open_style();
        set_shared_open_style(&plain);
        UserBase::TearDown();
    }
    RECFILE other{};
};

TEST_F(UserFileReadElsewhere, IndexCheckReadsBesideIt)
{
    EXPECT_EQ(check_user_index(), 1);
    EXPECT_EQ(tries_waited, 0);
    USERREC u;
    EXPECT_EQ(find_user_by_name("second", &u, USERKEY_ALIAS), 1);
}

TEST_F(UserFileReadElsewhere, IndexRepairWaitsForIt)
{
    std::filesystem::remove(host("SYS/userrec.idx"));
    // The index is missing, but the repair waits for the other reader: here
    // it gives up and writes nothing.
    check_user_index();
    EXPECT_GE(tries_waited, 1);
    EXPECT_FALSE(std::filesystem::exists(host("SYS/userrec.idx")));
    // With the reader gone, the same check can now rebuild the index without a single wait.
    close_user_file(&other);
    tries_waited = 0;
    EXPECT_EQ(check_user_index(), 0);  // rebuilt
    EXPECT_EQ(tries_waited, 0);
    EXPECT_EQ(index_entries().size(), 2u);
}
