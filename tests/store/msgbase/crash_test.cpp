// A pack killed with SIGKILL at every point where it changes the files, one
// point further each run: after the next hold the area is whole, either as
// it was or as packed, with every kept message readable and the counts and
// last-read records right.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/msgbase/lastread.h"
#include "store/msgbase/packing.h"
#include "tests/store/msgbase/msgbase_board.h"
#include "tests/support/real_wait.h"

namespace {

// make_original and expect_whole spell this number out in their file names, such as "4.idx", so
// they must change together with it.
constexpr int16_t AREA = 4;
constexpr int MESSAGES = 120;
constexpr int MAX_STEPS = 200;
constexpr uint16_t READER = 6;
// Message 90 is itself deleted, so a pack has to move the pointer back to 89, the last kept
// message before it. 29 deletions precede that one, which makes its new number 60.
constexpr uint16_t READ_UP_TO = 90;

int report_fd = -1;

// In the child: at the chosen step, say so and wait to be killed.
int kill_step = 0;
void stop_at_step(int step)
{
    if (step != kill_step) return;
    (void)!write(report_fd, "s", 1);
    // pause returns once a signal handler has run, so the loop holds the child here until SIGKILL,
    // with the files just as this step left them.
    for (;;) pause();
}

bool deleted(int i) { return i % 3 == 0; }
// Messages with attached files: some that go, some that are renumbered.
bool attached(int i) { return i % 10 == 0 || i % 10 == 1; }
// The letter repeats every 26 messages, so the number at the end is what tells the text of message
// 1 from that of message 27.
std::string body_of(int i) { return std::string(1500, char('a' + i % 26)) + " " + std::to_string(i) + "\n"; }

std::string attach_dir_name(int number)
{
    // Area 4 and message 10 give "0004000a".
    char name[16];
    snprintf(name, sizeof name, "%04x%04x", static_cast<unsigned>(AREA), static_cast<unsigned>(number));
    return name;
}

class PackCrash : public MsgBaseBoard {
protected:
    void make_original()
    {
        // Each run starts afresh, whatever the one before left behind. A file that is not there is
        // no error, so the result is ignored.
        for (const char* f : {"4.idx", "4.dta", "4.lr", "4.idn", "4.dtn", "4.lrn", "4.atn"})
            unlink(host("MSGBASE/" + std::string(f)).c_str());
        ASSERT_TRUE(remove_host_tree(host("ATTACH")));
        ASSERT_EQ(::mkdir(host("ATTACH").c_str(), 0755), 0);
        // The limit is far above 120 messages, so the count purge stays out of it and a pack
        // removes just the deleted ones.
        make_area(AREA, 5000);
        for (int i = 1; i <= MESSAGES; i++) {
            MSGHDR h = {};
            set_text_field(h.subject, std::to_string(i).c_str());
            h.status = deleted(i) ? MSGSTATUS_DELETED : 0;
            std::string body = body_of(i);
            ASSERT_EQ(post_msg(AREA, &h, body.data(), body.size(), 0, nullptr), MSG_OK);
            if (!attached(i)) continue;
            std::string dir = host("ATTACH/" + attach_dir_name(i));
            ::mkdir(dir.c_str(), 0755);
            ASSERT_TRUE(write_host_file(dir + "/file.txt", std::to_string(i)));
        }
        ASSERT_EQ(set_lastread(AREA, READ_UP_TO, 1, READER), 0);
    }

    // 'k' killed at the step, 'd' the pack ended before it, 0 anything else.
    char run_pack_until(int step)
    {
        int fds[2];
        if (pipe(fds) != 0) return 0;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            report_fd = fds[1];
            kill_step = step;
            set_pack_step_hook(stop_at_step);
            int r = pack_msg_area(AREA, 0);
            // _exit keeps the forked copy from running the test program's own exit handlers and
            // flushing its buffers a second time.
            _exit(r == MSG_OK ? 0 : 1);
        }
        // While the parent held this end open, the read below would not see end of file when the
        // child exits without reporting, and the test would hang.
        close(fds[1]);
        char c = 0;
        bool stopped = read(fds[0], &c, 1) == 1;
        close(fds[0]);
        int status = 0;
        if (stopped) {
            kill(pid, SIGKILL);
            // Waiting here makes sure the child is gone before the files are looked at.
            waitpid(pid, &status, 0);
            return 'k';
        }
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 'd' : 0;
    }

    // The area after recovery: as it was, or as packed.
    void expect_whole(int step)
    {
        MSGAREAHOLD hold;
        // The hold is what brings the area back to a whole state, so it comes before every other
        // check. It is released at once because the helpers below open the area themselves.
        ASSERT_EQ(hold_msg_area(&hold, AREA), MSG_OK) << "step " << step;
        release_msg_area(&hold);
        for (const char* left : {"MSGBASE/4.idn", "MSGBASE/4.dtn", "MSGBASE/4.lrn", "MSGBASE/4.atn"})
            EXPECT_EQ(file(left), "<missing>") << left << " step " << step;
        std::vector<MSGHDR> all = headers(AREA);
        MSGAREA rec = record(AREA);
        ASSERT_EQ(rec.msg_count, all.size()) << "step " << step;
        // The count alone tells the two outcomes apart: 120 as it was, 80 as packed. Any other
        // count is taken as packed and then fails the size check below.
        bool packed = all.size() != MESSAGES;
        std::vector<int> expected;
        for (int i = 1; i <= MESSAGES; i++)
            if (!packed || !deleted(i)) expected.push_back(i);
        ASSERT_EQ(all.size(), expected.size()) << "step " << step;
        for (size_t k = 0; k < all.size(); k++) {
            EXPECT_EQ(all[k].number, k + 1) << "step " << step;
            EXPECT_EQ(std::string(all[k].subject), std::to_string(expected[k]));
            EXPECT_EQ(text_of(AREA, all[k]), body_of(expected[k])) << "step " << step << " message " << k + 1;
            // Directories carry message numbers, so they have to move with the messages: after a
            // pack old message 10 is number 7, and directory 00040007 must hold the text "10".
            std::string files = file("ATTACH/" + attach_dir_name(static_cast<int>(k + 1)) + "/file.txt");
            EXPECT_EQ(files, attached(expected[k]) ? std::to_string(expected[k]) : "<missing>")
                << "step " << step << " attachments of message " << k + 1;
        }
        for (size_t n = all.size() + 1; n <= MESSAGES; n++)
            EXPECT_EQ(file("ATTACH/" + attach_dir_name(static_cast<int>(n)) + "/file.txt"), "<missing>")
                << "step " << step << " a directory left at " << n;
        EXPECT_EQ(rec.last_number, all.size());
        uint16_t last = 0;
        uint8_t flags = 0;
        get_lastread(AREA, &last, &flags, READER);
        EXPECT_EQ(last, packed ? READ_UP_TO - READ_UP_TO / 3 : READ_UP_TO) << "step " << step;
        EXPECT_EQ(flags, 1);
    }
};

TEST_F(PackCrash, KilledAtEveryStepTheAreaStaysWhole)
{
    int step = 1;
    int packed_after_kill = 0;
    for (; step <= MAX_STEPS; step++) {
        make_original();
        // An ASSERT inside a helper leaves just that helper, so the test has to ask whether it
        // failed.
        if (HasFatalFailure()) return;
        char outcome = run_pack_until(step);
        ASSERT_NE(outcome, 0) << "the pack failed at step " << step;
        expect_whole(step);
        if (HasFatalFailure()) return;
        if (outcome == 'd') break;
        // A killed pack that still ends up packed was carried forward by the recovery; at least
        // one such run is required below.
        if (headers(AREA).size() != MESSAGES) packed_after_kill++;
    }
    EXPECT_LT(step, MAX_STEPS) << "the pack never ran to its end";
    EXPECT_GE(step, 8) << "too few points to stop at";
    EXPECT_GT(packed_after_kill, 0) << "no kill came after the pack's commit";
}

}  // namespace
