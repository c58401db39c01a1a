/*
 * Checks that share modes on opened files and liveness locks on lock files keep two openers apart,
 * within one process and between two. The share tests go through share_open, which returns the
 * result code and the descriptor together, and the liveness tests take, probe and release a lock
 * by its path. A TempDrive comes first in the tests, because the C: paths used afterwards resolve
 * to files inside it. Where a second process holds something, pipes fix the order, so that the
 * parent tries while the holder really holds.
 */
#include "platform/host/share_lock.h"

#include "platform/host/fault_point.h"
#include "platform/host/liveness_lock.h"
#include "tests/support/holder_process.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// fd is open and must be closed by the test when result is HOST_OPEN_OK; after a sharing refusal
// it is expected to be -1.
struct Opened {
    int result;
    int fd;
};

Opened share_open(const char* path, int flags, int share)
{
    // o starts with fd 0, so the -1 that the tests look for has to come from host_share_open
    // itself.
    Opened o{};
    o.result = host_share_open(path, flags, share, 0644, &o.fd);
    return o;
}

// The first open is kept while the second is tried; expect is the result of the second.
struct MatrixCase {
    int first_flags, first_share, second_flags, second_share, expect;
};

TEST(ShareLock, TwoOpensInOneProcessRespectShareModes)
{
    TempDrive d;
    d.write("data.dat", "x");
    const int R = O_RDONLY, RW = O_RDWR;
    // A refusal can come from either side: a deny-all newcomer fails because a plain reader is
    // already there, and a plain reader fails against a deny-all holder. A deny-none reader and a
    // deny-write writer get along in both orders, two deny-write writers do not.
    const MatrixCase cases[] = {
        {R, SHARE_DENY_NONE, R, SHARE_DENY_NONE, HOST_OPEN_OK},
        {R, SHARE_DENY_NONE, RW, SHARE_DENY_WRITE, HOST_OPEN_OK},
        {R, SHARE_DENY_NONE, RW, SHARE_DENY_ALL, HOST_OPEN_SHARING},
        {RW, SHARE_DENY_WRITE, R, SHARE_DENY_NONE, HOST_OPEN_OK},
        {RW, SHARE_DENY_WRITE, RW, SHARE_DENY_WRITE, HOST_OPEN_SHARING},
        {RW, SHARE_DENY_WRITE, RW, SHARE_DENY_ALL, HOST_OPEN_SHARING},
        {RW, SHARE_DENY_ALL, R, SHARE_DENY_NONE, HOST_OPEN_SHARING},
        {RW, SHARE_DENY_ALL, RW, SHARE_DENY_WRITE, HOST_OPEN_SHARING},
        {RW, SHARE_DENY_ALL, RW, SHARE_DENY_ALL, HOST_OPEN_SHARING},
    };
    int n = 0;
    for (const MatrixCase& c : cases) {
        Opened a = share_open("C:\\DATA.DAT", c.first_flags, c.first_share);
        ASSERT_EQ(a.result, HOST_OPEN_OK);
        // The other spelling must lead to the same file, or the two opens would not meet.
        Opened b = share_open("C:\\data.dat", c.second_flags, c.second_share);
        EXPECT_EQ(b.result, c.expect) << "case " << n;
        if (b.result == HOST_OPEN_OK)
            close(b.fd);
        else
            EXPECT_EQ(b.fd, -1);
        close(a.fd);
        // Once the descriptors are closed, the second open must succeed in every row, even where
        // it was refused before.
        Opened again = share_open("C:\\DATA.DAT", c.second_flags, c.second_share);
        EXPECT_EQ(again.result, HOST_OPEN_OK) << "case " << n << " after close";
        close(again.fd);
        n++;
    }
}

TEST(ShareLock, RefusedTruncatingOpenLeavesTheDataWhole)
{
    TempDrive d;
    d.write("userrec", "precious");
    Opened a = share_open("C:\\USERREC", O_RDONLY, SHARE_DENY_NONE);
    ASSERT_EQ(a.result, HOST_OPEN_OK);
    // The share check has to come before the truncation. Were O_TRUNC passed to the first open
    // call, a refused opener would still empty the file under its reader.
    Opened b = share_open("C:\\USERREC", O_RDWR | O_CREAT | O_TRUNC, SHARE_DENY_ALL);
    EXPECT_EQ(b.result, HOST_OPEN_SHARING);
    EXPECT_EQ(d.read("userrec"), "precious");
    close(a.fd);
    b = share_open("C:\\USERREC", O_RDWR | O_CREAT | O_TRUNC, SHARE_DENY_ALL);
    ASSERT_EQ(b.result, HOST_OPEN_OK);
    EXPECT_EQ(d.read("userrec"), "");
    EXPECT_TRUE(fcntl(b.fd, F_GETFD) & FD_CLOEXEC);
    close(b.fd);
}

TEST(ShareLock, MissingFilesDirectoriesAndEscapesAreToldApart)
{
    TempDrive d;
    d.mkdir("dir");
    EXPECT_EQ(share_open("C:\\NONE.DAT", O_RDONLY, SHARE_DENY_NONE).result, HOST_OPEN_NOT_FOUND);
    // O_CREAT makes the last part of a path, not a missing directory, so this is not found rather
    // than created.
    EXPECT_EQ(share_open("C:\\NODIR\\X.DAT", O_RDWR | O_CREAT, SHARE_DENY_ALL).result, HOST_OPEN_NOT_FOUND);
    EXPECT_EQ(share_open("C:\\..\\X.DAT", O_RDONLY, SHARE_DENY_NONE).result, HOST_OPEN_REFUSED);
    EXPECT_EQ(share_open("C:\\DIR", O_RDONLY, SHARE_DENY_NONE).result, HOST_OPEN_FAILED);
    // Nobody holds NEW.DAT, so this failure must not be reported as a sharing refusal.
    EXPECT_EQ(share_open("C:\\NEW.DAT", O_RDONLY | O_CREAT, SHARE_DENY_ALL).result, HOST_OPEN_FAILED);
}

// The child takes the file deny-all, says so through a pipe and holds it
// until the parent writes back.
TEST(ShareLock, OtherProcessesAreRefusedUntilTheHolderCloses)
{
    TempDrive d;
    d.write("msgbase.dat", "x");
    HolderProcess other;
    ASSERT_TRUE(
        other.start([] { return share_open("C:\\MSGBASE.DAT", O_RDWR, SHARE_DENY_ALL).result == HOST_OPEN_OK; }));
    // Waiting for the report ensures that the child has the file before the parent tries it.
    ASSERT_EQ(other.report(), 'y');
    EXPECT_EQ(share_open("C:\\MSGBASE.DAT", O_RDONLY, SHARE_DENY_NONE).result, HOST_OPEN_SHARING);
    ASSERT_TRUE(other.release());
    Opened b = share_open("C:\\MSGBASE.DAT", O_RDONLY, SHARE_DENY_NONE);
    EXPECT_EQ(b.result, HOST_OPEN_OK);
    close(b.fd);
}

TEST(LivenessLock, BusyWhileTheHolderLivesStaleAfterItDies)
{
    TempDrive d;
    // ready carries the child's verdict to the parent, release tells the child to end. Without the
    // first, the parent could probe before the lock is taken.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = -1;
        char c = host_take_lock("C:\\VLMAIL.LOK", &fd) == HOSTLOCK_TAKEN ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // _exit also keeps the child from running d's destructor and the remaining tests.
        _exit(0);  // dies without removing its lock file
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    int fd = -1;
    EXPECT_EQ(host_probe_lock("C:\\VLMAIL.LOK"), 1);
    EXPECT_EQ(host_take_lock("C:\\VLMAIL.LOK", &fd), HOSTLOCK_BUSY);
    ASSERT_EQ(write(release[1], "x", 1), 1);
    // The child must be gone before the probe, since its death is what frees the lock. The probe
    // gives 1 for a live holder, 0 for a lock file left behind and -1 when there is none.
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(host_probe_lock("C:\\VLMAIL.LOK"), 0);
    EXPECT_EQ(host_take_lock("C:\\vlmail.lok", &fd), HOSTLOCK_TAKEN_STALE);
    EXPECT_EQ(host_probe_lock("C:\\VLMAIL.LOK"), 1);
    host_release_lock(fd, "C:\\VLMAIL.LOK");
    EXPECT_EQ(host_probe_lock("C:\\VLMAIL.LOK"), -1);
    EXPECT_EQ(host_take_lock("C:\\VLMAIL.LOK", &fd), HOSTLOCK_TAKEN);
    host_release_lock(fd, "C:\\VLMAIL.LOK");
    for (int p : {ready[0], ready[1], release[0], release[1]}) close(p);
}

// The handler captures nothing, so it finds the path here. Emptying the string makes it act once.
std::string renamed_over;  // host path a new file is renamed over at the fault point

TEST(ShareLock, AWriterWhoseFileIsRenamedOverBeforeItsLockOpensAgain)
{
    TempDrive d;
    d.write("list.dat", "old");
    d.write("list.new", "new");
    renamed_over = d.host("list.dat");
    // The holder's rename falls between this open and its lock.
    set_fault_handler([](const char* point) {
        if (std::string(point) == "share open: opened, not locked yet" && !renamed_over.empty()) {
            // The last three letters are swapped: list.dat becomes list.new.
            std::string fresh = renamed_over.substr(0, renamed_over.size() - 3) + "new";
            rename(fresh.c_str(), renamed_over.c_str());
            renamed_over.clear();
        }
    });
    Opened w = share_open("C:\\LIST.DAT", O_RDWR, SHARE_DENY_WRITE);
    set_fault_handler(nullptr);
    // The descriptor now belongs to the old file, which has lost its name. A lock on it would not
    // keep out those who open list.dat afterwards, so the open is refused.
    EXPECT_EQ(w.result, HOST_OPEN_SHARING);
    EXPECT_EQ(w.fd, -1);
    // Opened again, it is the file the name gives now.
    Opened again = share_open("C:\\LIST.DAT", O_RDWR, SHARE_DENY_WRITE);
    ASSERT_EQ(again.result, HOST_OPEN_OK);
    char buf[4] = {};
    EXPECT_EQ(read(again.fd, buf, 3), 3);
    EXPECT_STREQ(buf, "new");
    close(again.fd);
}

TEST(LivenessLock, TwoTakersInOneProcessExcludeEachOther)
{
    TempDrive d;
    int a = -1, b = -1;
    ASSERT_EQ(host_take_lock("C:\\NODE1.LOK", &a), HOSTLOCK_TAKEN);
    EXPECT_EQ(host_take_lock("C:\\NODE1.LOK", &b), HOSTLOCK_BUSY);
    host_release_lock(a, "C:\\NODE1.LOK");
    EXPECT_EQ(host_take_lock("C:\\NODE1.LOK", &b), HOSTLOCK_TAKEN);
    // Released without a path, the lock file stays behind, so the probe gives 0 and not -1.
    host_release_lock(b, nullptr);
    EXPECT_EQ(host_probe_lock("C:\\NODE1.LOK"), 0);
}

}  // namespace
