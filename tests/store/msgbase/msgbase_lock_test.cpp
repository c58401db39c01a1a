/*
 * Checks the lock file that tells other programs a message base is in use. The file has one flag
 * byte per node, and a flag counts only while some process really holds it; otherwise it is stale
 * and gets cleared with a log entry. Most tests lock and unlock within this process and read the
 * flags back as digits. Those about waiting and crashing fork a second process, steer it through
 * pipes and use a manual clock, so that pauses take no real time.
 */
#include "store/msgbase/msgbase_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "platform/context/session_link.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "store/records/runstate.h"
#include "tests/support/temp_drive.h"

namespace {

// The exit hook is a plain function pointer without user data, so what it records lives in
// globals. SetUp sets them back, and -1 means the hook was not called.
int exit_level = -1;
std::string exit_text;

// The door's exit path, recorded instead of ending the test.
void record_exit(int level, const char* text)
{
    exit_level = level;
    exit_text = text;
}

class MsgbaseLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = map_temp_drive('M', "msglock");
        ASSERT_FALSE(dir_.empty());
        host_ = dir_ + "/msgbase.lok";
        // The error log goes to errorlog.asc of the system directory.
        init_run_state(state_);
        // The log of the code under test lands in the temporary directory, where logged() reads
        // it.
        set_text_field(state_.config.system_dir, "M:\\");
        previous_ = set_run_state(&state_);
        exit_level = -1;
        exit_text.clear();
        // The exit hook is the one part of the link that is set; the rest stays absent.
        SESSIONLINK link = SESSIONLINK_ABSENT;
        link.exit_program = record_exit;
        install_session_link(link);
    }
    void TearDown() override
    {
        // The link, clock and run state are global to the process, so they are put back before the
        // drive goes away and do not reach into the next test.
        install_session_link(SESSIONLINK_ABSENT);
        set_host_clock(nullptr);
        set_run_state(previous_);
        unmap_temp_drive('M', dir_);
    }
    // The texts of the error-log entries ("Error:" lines), in order.
    std::vector<std::string> logged() const
    {
        std::vector<std::string> out;
        FILE* f = fopen((dir_ + "/errorlog.asc").c_str(), "rb");
        // No log file means that nothing was logged, so this is not a failure.
        if (f == nullptr) return out;
        char line[256];
        while (fgets(line, sizeof line, f)) {
            std::string l = line;
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            // The match must be at the start of the line; the six characters of "Error:" are cut
            // off.
            if (l.rfind("Error:", 0) == 0) out.push_back(l.substr(6));
        }
        fclose(f);
        return out;
    }
    std::string bytes()
    {
        // Each byte becomes one digit, the first for node 1: the bytes 0, 0, 1 read as "001", with
        // node 3 set.
        FILE* f = fopen(host_.c_str(), "rb");
        if (f == nullptr) return "missing";
        std::string out;
        int c;
        while ((c = fgetc(f)) != EOF) out += static_cast<char>('0' + c);
        fclose(f);
        return out;
    }
    void write_bytes(const std::string& digits)
    {
        // Writes the flags without taking any lock, which is just what a door that died leaves
        // behind.
        FILE* f = fopen(host_.c_str(), "wb");
        for (char c : digits) fputc(c - '0', f);
        fclose(f);
    }
    std::string dir_;
    std::string host_;
    const char* lok_ = "M:\\msgbase.lok";
    RUNSTATE state_;
    RUNSTATE* previous_ = nullptr;
};

TEST_F(MsgbaseLock, NodeThreeAloneMakesAndRemovesTheFile)
{
    ASSERT_EQ(lock_message_base(lok_, 3), 0);
    // The flags of nodes 1 and 2 are filled with zeros so that node 3 gets the third byte.
    EXPECT_EQ(bytes(), "001");
    EXPECT_EQ(probe_message_base_lock(lok_), MSGLOCK_HELD);
    unlock_message_base(lok_, 3);
    EXPECT_EQ(bytes(), "missing");
    EXPECT_EQ(probe_message_base_lock(lok_), MSGLOCK_FREE);
}

TEST_F(MsgbaseLock, OtherNodesFlagKeepsTheFile)
{
    ASSERT_EQ(lock_message_base(lok_, 1), 0);
    ASSERT_EQ(lock_message_base(lok_, 3), 0);
    EXPECT_EQ(bytes(), "101");
    unlock_message_base(lok_, 3);
    EXPECT_EQ(bytes(), "100");
    EXPECT_EQ(probe_message_base_lock(lok_), MSGLOCK_HELD);
    unlock_message_base(lok_, 1);
    EXPECT_EQ(bytes(), "missing");
}

TEST_F(MsgbaseLock, NodeZeroNeverTouchesTheFile)
{
    EXPECT_EQ(lock_message_base(lok_, 0), 0);
    EXPECT_EQ(bytes(), "missing");
    write_bytes("1");
    unlock_message_base(lok_, 0);
    // Node 0 has no flag, so its unlock must not remove a file that others made.
    EXPECT_EQ(bytes(), "1");
}

TEST_F(MsgbaseLock, UnlockWithoutFileDoesNothing)
{
    unlock_message_base(lok_, 2);
    EXPECT_EQ(bytes(), "missing");
    EXPECT_TRUE(logged().empty());
}

TEST_F(MsgbaseLock, LockFailureCallsTheDoorsExit)
{
    const char* bad = "M:\\NO_SUCH_DIR\\MSGBASE.LOK";
    // The real exit hook would end the program. The recorded one returns, so the call goes on to
    // give -1.
    EXPECT_EQ(lock_message_base(bad, 2), -1);
    EXPECT_EQ(exit_level, 1);
    EXPECT_EQ(exit_text, "Unable to lock message base\n");
    EXPECT_EQ(logged(), (std::vector<std::string>{"Unable to lock message base M:\\NO_SUCH_DIR\\MSGBASE.LOK"}));
}

TEST_F(MsgbaseLock, StaleFlagsOfACrashedDoorDoNotBlock)
{
    write_bytes("01");  // node 2 set, nobody holds it
    EXPECT_EQ(probe_message_base_lock(lok_), MSGLOCK_STALE);
    ASSERT_EQ(lock_message_base(lok_, 3), 0);
    EXPECT_EQ(bytes(), "011");
    unlock_message_base(lok_, 3);
    // Node 2's flag is still set at this point, but since nobody holds it, it does not keep the
    // file alive as a live node's would.
    EXPECT_EQ(bytes(), "missing");
    EXPECT_EQ(logged(), (std::vector<std::string>{"Stale message base lock flags removed from M:\\msgbase.lok"}));
}

TEST_F(MsgbaseLock, WaitReturnsAtOnceWithoutFile)
{
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    EXPECT_EQ(wait_message_base_free(lok_), 0);
    // The manual clock counts the pauses, so a zero shows that the wait did not sleep even once.
    EXPECT_EQ(clock.sleep_calls, 0);
}

TEST_F(MsgbaseLock, WaitTakesOverAStaleFile)
{
    write_bytes("0001");
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    EXPECT_EQ(wait_message_base_free(lok_), 0);
    EXPECT_EQ(bytes(), "missing");
    EXPECT_EQ(logged(), (std::vector<std::string>{"Stale message base lock M:\\msgbase.lok removed"}));
}

// A door in another process holds node 2 until the waiter has paused three
// times; then it unlocks and the wait ends.
struct Door {
    pid_t pid;
    // The test writes a command byte to to_child and reads the door's answers from from_child.
    int to_child;
    int from_child;
};

// Forks a door that locks the node and answers 'L', or 'F' on failure, then blocks until one
// command byte comes. With crash set it exits with its flag still in the file; otherwise it
// unlocks and answers 'U'. The caller must read the first answer before it looks at the lock, or
// it may be too early.
Door start_door(const char* lok, int16_t node, bool crash)
{
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) abort();
    pid_t pid = fork();
    if (pid == 0) {
        // Each side closes the pipe ends it does not use, so that a read ends when the other side
        // is gone.
        close(down[1]);
        close(up[0]);
        char ok = lock_message_base(lok, node) == 0 ? 'L' : 'F';
        if (write(up[1], &ok, 1) != 1) _exit(3);
        char cmd;
        if (read(down[0], &cmd, 1) != 1) _exit(4);
        if (crash) _exit(9);
        unlock_message_base(lok, node);
        char done = 'U';
        if (write(up[1], &done, 1) != 1) _exit(5);
        _exit(0);
    }
    close(down[0]);
    close(up[1]);
    return Door{pid, down[1], up[0]};
}

char read_ack(const Door& d)
{
    char c = 0;
    // 0 means the door ended without an answer.
    if (read(d.from_child, &c, 1) != 1) return 0;
    return c;
}

void finish_door(Door& d)
{
    int status = 0;
    // This waits for the child to exit, and the child is waiting for its command, so the command
    // must be sent first or both hang.
    waitpid(d.pid, &status, 0);
    close(d.to_child);
    close(d.from_child);
}

struct ReleaseAfter {
    Door* door;
    int after;
};

void release_on_sleep(MANUALCLOCK* clock, void* user)
{
    ReleaseAfter* r = static_cast<ReleaseAfter*>(user);
    // Runs within each pause of the waiter. Comparing for equality sends the command once, at the
    // chosen pause.
    if (clock->sleep_calls == r->after) {
        char go = 'G';
        if (write(r->door->to_child, &go, 1) != 1) abort();
        // The door must have unlocked before the pause ends. Without this the next look at the
        // lock could still find it held, and the count of pauses would vary.
        read_ack(*r->door);
    }
}

TEST_F(MsgbaseLock, WaitPausesTwoSecondsAtATimeWhileAnotherProcessHoldsIt)
{
    Door door = start_door(lok_, 2, false);
    ASSERT_EQ(read_ack(door), 'L');
    EXPECT_EQ(probe_message_base_lock(lok_), MSGLOCK_HELD);
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    ReleaseAfter r{&door, 3};
    clock.on_sleep = release_on_sleep;
    clock.user = &r;
    // The third pause releases the door, and the look after it finds the base free, so the result
    // is 3.
    EXPECT_EQ(wait_message_base_free(lok_), 3);
    EXPECT_EQ(clock.slept_ms, 3 * MSGLOCK_POLL_MS);
    EXPECT_EQ(bytes(), "missing");
    finish_door(door);
}

TEST_F(MsgbaseLock, ADoorThatDiesLeavesNothingThatBlocks)
{
    Door door = start_door(lok_, 2, true);
    ASSERT_EQ(read_ack(door), 'L');
    EXPECT_EQ(probe_message_base_lock(lok_), MSGLOCK_HELD);
    char go = 'G';
    ASSERT_EQ(write(door.to_child, &go, 1), 1);
    finish_door(door);
    // The flag outlives the process, but the hold does not: the same file that read as held above
    // is now stale.
    EXPECT_EQ(bytes(), "01");
    EXPECT_EQ(probe_message_base_lock(lok_), MSGLOCK_STALE);
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    EXPECT_EQ(wait_message_base_free(lok_), 0);
    EXPECT_EQ(bytes(), "missing");
}

TEST_F(MsgbaseLock, LiveDoorInAnotherProcessKeepsTheFileOnUnlock)
{
    Door door = start_door(lok_, 1, false);
    ASSERT_EQ(read_ack(door), 'L');
    ASSERT_EQ(lock_message_base(lok_, 4), 0);
    EXPECT_EQ(bytes(), "1001");
    unlock_message_base(lok_, 4);
    // The flag of node 4 is cleared but the file keeps its four bytes. It stays because node 1 is
    // held by a live process, unlike the dead flag in the stale test above.
    EXPECT_EQ(bytes(), "1000");
    char go = 'G';
    ASSERT_EQ(write(door.to_child, &go, 1), 1);
    EXPECT_EQ(read_ack(door), 'U');
    finish_door(door);
    EXPECT_EQ(bytes(), "missing");
}

}  // namespace
