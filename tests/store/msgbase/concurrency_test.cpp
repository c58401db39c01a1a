// Several real processes on one area: two post while a third packs it again
// and again. Nothing posted may be lost or doubled, and every text must stay
// whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/host/host_clock.h"
#include "store/msgbase/lastread.h"
#include "store/msgbase/msgbase_lock.h"
#include "store/msgbase/packing.h"
#include "tests/store/msgbase/msgbase_board.h"
#include "tests/support/holder_process.h"
#include "tests/support/real_wait.h"

namespace {

constexpr int16_t AREA = 1;
constexpr int POSTS_EACH = 1000;
constexpr int DELETED_EVERY = 7;  // these go at the next pack
constexpr std::chrono::seconds CHILD_DEADLINE{180};

std::string tag_of(int poster, int i) { return "P" + std::to_string(poster) + "-" + std::to_string(i); }

class Concurrency : public MsgBaseBoard {
protected:
    // The area as one reader sees it: numbers 1..n without gaps after a
    // pack, rising always, each text "Message <tag>\n".
    bool area_whole(std::vector<std::string>* tags, bool packed)
    {
        MSGAREAHOLD view;
        if (view_msg_area(&view, AREA) != MSG_OK) return false;
        bool ok = view.record.msg_count == view.header_count;
        uint16_t last = 0;
        for (uint32_t i = 0; ok && i < view.header_count; i++) {
            MSGHDR h;
            std::string text;
            ok = read_msg_header(&view, i, &h) == MSG_OK && h.number > last && (!packed || h.number == i + 1) &&
                 read_msg_text(&view, &h, &text) == MSG_OK && text == "Message " + std::string(h.subject) + "\n";
            last = h.number;
            if (ok && tags && !(h.status & MSGSTATUS_DELETED)) tags->push_back(h.subject);
        }
        release_msg_area(&view);
        return ok;
    }

    pid_t start_child(const std::function<int()>& body)
    {
        pid_t pid = fork();
        // _exit ends the child without running the test program's exit handlers or flushing output
        // buffers inherited from the parent. Failed expectations in a child stay unseen by the
        // parent, so the body has to report through its result.
        if (pid == 0) _exit(body());
        return pid;
    }

    // The child's exit status, or -1 when it did not end in time.
    int wait_child(pid_t pid)
    {
        int status = -1;
        // WNOHANG keeps the wait from blocking, so a child stuck on a lock runs into the deadline.
        // It is then killed and waited for once more, so that no dead process is left over.
        bool ended =
            poll_real_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::milliseconds(5),
                            std::chrono::duration_cast<std::chrono::milliseconds>(CHILD_DEADLINE));
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        // A child ended by a signal has no exit status and also gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(Concurrency, TwoPostersAndAPackerLoseNothing)
{
    // The limit of 5000 leaves room for all 2 x 1000 posts.
    make_area(AREA, 5000);
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);

    std::vector<pid_t> posters;
    for (int poster = 1; poster <= 2; poster++) {
        posters.push_back(start_child([this, poster] {
            for (int i = 1; i <= POSTS_EACH; i++)
                if (post(AREA, tag_of(poster, i), 0, i % DELETED_EVERY == 0 ? MSGSTATUS_DELETED : 0) == 0) return 1;
            return 0;
        }));
    }
    pid_t packer = start_child([this, &stop] {
        // The packer only reads from the pipe, so it gives up its copy of the writing end.
        close(stop[1]);
        int packs = 0;
        for (;;) {
            if (pack_msg_area(AREA, 1) != MSG_OK || !area_whole(nullptr, false)) return 1;
            packs++;
            char c;
            // A zero timeout makes select a mere look at the pipe, so the packer goes straight on
            // to the next pack until the byte arrives.
            struct timeval none = {0, 0};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(stop[0], &set);
            if (select(stop[0] + 1, &set, nullptr, nullptr, &none) > 0 && read(stop[0], &c, 1) >= 0) break;
        }
        // Exit status 1 means a failed pack or a broken area, 2 that fewer than two packs were
        // made and the test proved little.
        return packs >= 2 ? 0 : 2;
    });
    close(stop[0]);

    // The stop byte is sent only after both posters have ended, so packing goes on for as long as
    // they post.
    for (pid_t p : posters) EXPECT_EQ(wait_child(p), 0);
    ASSERT_EQ(write(stop[1], "x", 1), 1);
    close(stop[1]);
    EXPECT_EQ(wait_child(packer), 0) << "the packer found the area broken or packed too seldom";

    // A last pack with no other process at work removes the remaining deleted messages and closes
    // the gaps, which the strict check below relies on.
    ASSERT_EQ(pack_msg_area(AREA, 0), MSG_OK);
    std::vector<std::string> tags;
    ASSERT_TRUE(area_whole(&tags, true));
    std::map<std::string, int> seen;
    std::map<int, int> last_of_poster;
    for (const std::string& t : tags) {
        seen[t]++;
        int poster = 0, i = 0;
        ASSERT_EQ(sscanf(t.c_str(), "P%d-%d", &poster, &i), 2);
        // The two posters may mix in any order, but the messages of each must keep rising. A
        // poster not seen before starts at 0.
        EXPECT_GT(i, last_of_poster[poster]) << "a poster's messages out of order at " << t;
        last_of_poster[poster] = i;
    }
    size_t expected = 0;
    for (int poster = 1; poster <= 2; poster++) {
        for (int i = 1; i <= POSTS_EACH; i++) {
            // Every seventh post was marked deleted: 142 of each 1000. That leaves 858 for each
            // poster and 1716 in all.
            if (i % DELETED_EVERY == 0) {
                EXPECT_EQ(seen.count(tag_of(poster, i)), 0u) << tag_of(poster, i);
                continue;
            }
            expected++;
            EXPECT_EQ(seen[tag_of(poster, i)], 1) << tag_of(poster, i);
        }
    }
    EXPECT_EQ(tags.size(), expected);
    EXPECT_EQ(record(AREA).msg_count, expected);
}

// Last-read records written by another process while packs renumber the
// area: a pack rewrites the whole file, and no record written meanwhile may
// be lost.
TEST_F(Concurrency, LastReadsWrittenDuringPacksStay)
{
    constexpr uint16_t USERS = 400;
    make_area(AREA, 5000);
    // Odd messages are deleted, so the first pack already has 25 to remove and 25 to renumber.
    for (int i = 1; i <= 50; i++) post(AREA, tag_of(0, i), 0, i % 2 ? MSGSTATUS_DELETED : 0);
    pid_t writer = start_child([] {
        for (uint16_t u = 1; u <= USERS; u++)
            if (set_lastread(AREA, 0, LASTREAD_SKIP_COMBINED, u) != 0) return 1;
        return 0;
    });
    pid_t packer = start_child([this] {
        for (int i = 0; i < 40; i++) {
            if (pack_msg_area(AREA, 1) != MSG_OK) return 1;
            // Each round leaves one deleted message, so the next pack has something to remove
            // again.
            post(AREA, tag_of(1, i), 0, MSGSTATUS_DELETED);
        }
        return 0;
    });
    EXPECT_EQ(wait_child(writer), 0);
    EXPECT_EQ(wait_child(packer), 0);
    ASSERT_EQ(pack_msg_area(AREA, 1), MSG_OK);
    for (uint16_t u = 1; u <= USERS; u++) {
        // Set to 9 so that a call that stores nothing is not mistaken for the expected 0.
        uint16_t last = 9;
        uint8_t flags = 0;
        get_lastread(AREA, &last, &flags, u);
        EXPECT_EQ(flags, LASTREAD_SKIP_COMBINED) << "user " << u;
        EXPECT_EQ(last, 0) << "user " << u;
    }
}

// The door of another process builds a packet: the pack waits, testing the
// lock every 2,000 ms, until the door lets go.
TEST_F(Concurrency, APackWaitsForTheDoorsLock)
{
    make_area(AREA);
    post(AREA, "gone", 0, MSGSTATUS_DELETED);
    // The sleep hook is a lambda without captures; a static pointer is how it reaches the holder.
    static HolderProcess* door = nullptr;
    HolderProcess holder;
    door = &holder;
    ASSERT_TRUE(holder.start([] { return lock_message_base("M:\\MSGBASE\\msgbase.lok", 4) == 0; }));
    // The answer must come before the pack starts, or the pack could take the lock first and never
    // wait.
    ASSERT_EQ(holder.report(), 'y');
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    clock.on_sleep = [](MANUALCLOCK* c, void*) {
        // Letting go during the third sleep means the test after it succeeds: three sleeps of
        // 2,000 ms, 6,000 ms on the manual clock and no real waiting for them.
        if (c->sleep_calls == 3) door->release();
    };
    EXPECT_EQ(pack_msg_area(AREA, 0), MSG_OK);
    // The clock is a local variable, so the host clock is put back before it goes out of scope.
    set_host_clock(nullptr);
    EXPECT_EQ(clock.sleep_calls, 3);
    EXPECT_EQ(clock.slept_ms, 3 * MSGLOCK_POLL_MS);
    EXPECT_EQ(record(AREA).msg_count, 0);
}

}  // namespace
