/*
 * Checks how shared_open turns a DOS path and a mode text into an open FILE, and what it does
 * while another open denies it the file. The fixture maps a temporary directory as drive C and
 * installs a fake node for keys and prints and a manual clock in place of real time. A waiting
 * open pauses through that clock, so a test acts in the middle of the wait from the clock's
 * on_sleep hook: it types a key or frees the file, and the following try meets the result. The
 * last tests use real processes, because the exclusion has to hold between them too.
 */
#include "platform/fileio/shared_open.h"

#include "fake_node.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_error.h"
#include "platform/host/share_lock.h"
#include "tests/support/holder_process.h"
#include "tests/support/temp_drive.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <vector>

namespace {

// TearDown takes back the global pointers to node and clock while both members still exist. The
// open style is reset on both sides of a test, so a style set in one cannot reach the next.
struct SharedOpen : ::testing::Test {
    TempDrive drive;
    FakeNode node;
    MANUALCLOCK clock{};
    void SetUp() override
    {
        install_fake_node(&node);
        install_manual_clock(&clock, 800000000);
        set_shared_open_style(nullptr);
    }
    void TearDown() override
    {
        set_shared_open_style(nullptr);
        remove_fake_node();
    }
    // Gives up the wait after `sleeps` pauses by typing "A" as the caller.
    void give_up_after(int sleeps)
    {
        // Under the default style keys count only with a caller on line, hence the activity. The
        // hook is a plain function pointer that cannot capture, so the count travels in the user
        // pointer itself. It is compared with the clock's running total, not with the pauses since
        // this call: after a wait that ended at 2, give_up_after(4) allows two more.
        node.activity = ACT_MENU;
        clock.user = reinterpret_cast<void*>(intptr_t(sleeps));
        clock.on_sleep = [](MANUALCLOCK* c, void* user) {
            if (c->sleep_calls == int(reinterpret_cast<intptr_t>(user))) fake_node->keys.push_back('A');
        };
    }
};

TEST_F(SharedOpen, MissingFileForReadingIsNullAtOnce)
{
    // Node 0 does not wait even for a held file, so node 1 is what shows that a missing file or
    // directory is not mistaken for one.
    for (int n : {0, 1}) {
        node.node = n;
        EXPECT_EQ(shared_open("C:\\NONE.DAT", "rb"), nullptr);
        EXPECT_EQ(shared_open("C:\\NODIR\\NONE.DAT", "r+b"), nullptr);
        EXPECT_EQ(shared_open("C:\\NODIR\\NEW.DAT", "wb"), nullptr);
    }
    EXPECT_EQ(clock.sleep_calls, 0);
}

TEST_F(SharedOpen, WriteCreatesAndTruncates)
{
    drive.write("old.dat", "old contents");
    FILE* f = shared_open("C:\\OLD.DAT", "wb");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    ASSERT_EQ(fclose(f), 0);
    EXPECT_EQ(drive.read("old.dat"), "new");
    f = shared_open("C:\\Fresh.Dat", "w+b");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Empty contents mean the file was created; a missing one would read back as "<missing>".
    EXPECT_EQ(drive.read("Fresh.Dat"), "");
}

TEST_F(SharedOpen, ReadOnlyWithBufferSizeSharesWithReaders)
{
    drive.write("index.msg", "0123456789");
    // The part after the slash is a buffer size and leaves the sharing as it is: the plain "rb"
    // open below succeeds beside this one.
    FILE* a = shared_open("C:\\INDEX.MSG", "rb/32512");
    ASSERT_NE(a, nullptr);
    FILE* b = shared_open("C:\\index.msg", "rb");
    ASSERT_NE(b, nullptr);
    char buf[11] = {};
    EXPECT_EQ(fread(buf, 1, 10, a), 10u);
    EXPECT_STREQ(buf, "0123456789");
    EXPECT_EQ(fputc('x', a), EOF);  // read-only
    fclose(a);
    fclose(b);
    EXPECT_EQ(clock.sleep_calls, 0);
}

TEST_F(SharedOpen, ReadWriteDeniesEveryOtherOpen)
{
    drive.write("userrec", "data");
    FILE* a = shared_open("C:\\USERREC", "r+b");
    ASSERT_NE(a, nullptr);
    int fd = -1;
    // Asked below shared_open first, where the refusal comes back as a result code without a wait.
    // Even a reader that denies nothing to others is turned away.
    EXPECT_EQ(host_share_open("C:\\USERREC", O_RDONLY, SHARE_DENY_NONE, 0, &fd), HOST_OPEN_SHARING);
    give_up_after(3);
    EXPECT_EQ(shared_open("C:\\USERREC", "rb"), nullptr);
    EXPECT_EQ(clock.sleep_calls, 3);
    EXPECT_EQ(last_host_error().err, EBUSY);  // the sharing violation given up on
    EXPECT_STREQ(last_host_error().path, "C:\\USERREC");
    fclose(a);
}

TEST_F(SharedOpen, DenyWriteLetsOthersReadButNotWrite)
{
    drive.write("sysstat.dat", "stats");
    FILE* a = shared_open("C:\\SYSSTAT.DAT", "r-b");
    ASSERT_NE(a, nullptr);
    FILE* reader = shared_open("C:\\SYSSTAT.DAT", "rb");
    ASSERT_NE(reader, nullptr);
    fclose(reader);
    give_up_after(2);
    EXPECT_EQ(shared_open("C:\\SYSSTAT.DAT", "r+b"), nullptr);
    node.keys.clear();
    // "r-b" writes as well, so the deny-write of the first open refuses a second one. The pause
    // total stands at 2 here and the wait ends when it reaches 4.
    give_up_after(4);
    EXPECT_EQ(shared_open("C:\\SYSSTAT.DAT", "r-b"), nullptr);
    EXPECT_GE(fputs("STATS", a), 0);
    // fputs may only fill the buffer; the flush shows that the handle can really write to the
    // file.
    ASSERT_EQ(fflush(a), 0);
    fclose(a);
}

TEST_F(SharedOpen, WaitsSilentlyWithoutACallerAndGetsTheFileWhenFreed)
{
    drive.write("events.dat", "e");
    FILE* holder = shared_open("C:\\EVENTS.DAT", "r+b");
    ASSERT_NE(holder, nullptr);
    node.activity = ACT_WAITING;
    node.keys = {'A'};  // keys are not looked at while no caller is on line
    // The hook gets the address of the holder's FILE and closes it during the fifth pause, so the
    // try after that pause succeeds.
    clock.user = &holder;
    clock.on_sleep = [](MANUALCLOCK* c, void* user) {
        if (c->sleep_calls == 5) fclose(*static_cast<FILE**>(user));
    };
    FILE* f = shared_open("C:\\EVENTS.DAT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(clock.sleep_calls, 5);
    EXPECT_EQ(clock.slept_ms, 5000);  // one try a second
    EXPECT_TRUE(node.printed.empty());
    EXPECT_FALSE(node.redisplay_requested());
    EXPECT_EQ(node.keys.size(), 1u);
    fclose(f);
}

TEST_F(SharedOpen, WithACallerTheMessageShowsOnceAndOnlyUpperCaseAGivesUp)
{
    drive.write("1.idx", "i");
    FILE* holder = shared_open("C:\\1.IDX", "r+b");
    ASSERT_NE(holder, nullptr);
    node.activity = ACT_MENU;
    // One key arrives per pause, so the pause count tells which key ended the wait: 3 means that
    // neither 'a' nor 'x' did.
    clock.on_sleep = [](MANUALCLOCK* c, void*) {
        if (c->sleep_calls == 1) fake_node->keys.push_back('a');
        if (c->sleep_calls == 2) fake_node->keys.push_back('x');
        if (c->sleep_calls == 3) fake_node->keys.push_back('A');
    };
    EXPECT_EQ(shared_open("C:\\1.IDX", "rb/4096"), nullptr);
    EXPECT_EQ(clock.sleep_calls, 3);
    ASSERT_EQ(node.printed.size(), 1u);
    // The mode appears as the caller wrote it, buffer size included.
    EXPECT_EQ(node.printed[0], "\nWaiting to open C:\\1.IDX for rb/4096\n");
    EXPECT_EQ(node.printed_as_text[0], 1);
    // The message breaks into the screen, so a line input in progress has to be drawn again.
    EXPECT_TRUE(node.redisplay_requested());
    fclose(holder);
}

TEST_F(SharedOpen, StartupChecksWaitWithoutMessage)
{
    drive.write("a.dat", "a");
    FILE* holder = shared_open("C:\\A.DAT", "r+b");
    node.activity = ACT_STARTUP_CHECK;
    clock.user = &holder;
    // The file is freed in the second pause, so the open can succeed only after it has waited, and
    // the empty print record covers that wait.
    clock.on_sleep = [](MANUALCLOCK* c, void* user) {
        if (c->sleep_calls == 2) fclose(*static_cast<FILE**>(user));
    };
    FILE* f = shared_open("C:\\A.DAT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(node.printed.empty());
    fclose(f);
}

TEST_F(SharedOpen, NodeZeroNeverWaits)
{
    drive.write("prompts.txt", "p");
    FILE* holder = shared_open("C:\\PROMPTS.TXT", "r+b");
    ASSERT_NE(holder, nullptr);
    node.node = 0;
    FILE* f = shared_open("C:\\PROMPTS.TXT", "r-b");  // same as r+b on node 0
    ASSERT_NE(f, nullptr);
    // The write goes through while the holder still has its deny-all open.
    EXPECT_NE(fputc('P', f), EOF);
    fclose(f);
    EXPECT_EQ(clock.sleep_calls, 0);
    fclose(holder);
    // The holder wrote nothing, so closing it after f does not bring the old byte back.
    EXPECT_EQ(drive.read("prompts.txt"), "P");
}

TEST_F(SharedOpen, TextModeWritesCrLfAndReadsItBack)
{
    FILE* f = shared_open("C:\\LOG.ASC", "at");
    ASSERT_NE(f, nullptr);
    fputs("first\n", f);
    fclose(f);
    f = shared_open("C:\\LOG.ASC", "a");  // neither b nor t: text
    fputs("second\n", f);
    fclose(f);
    EXPECT_EQ(drive.read("LOG.ASC"), "first\r\nsecond\r\n");
    f = shared_open("C:\\log.asc", "rt");
    char line[32];
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "first\n");
    // The position counts bytes in the file, not characters handed out: five letters, CR and LF
    // make 7, while the line read holds 6 characters.
    EXPECT_EQ(ftell(f), 7);
    fclose(f);
}

TEST_F(SharedOpen, SecretFilesAreCreatedForTheOwnerOnly)
{
    // The other two secret names are known without being marked. Case does not matter: the name is
    // marked in lower case and opened in upper case below.
    mark_secret_file_name("door.sys");
    for (const char* name : {"C:\\CONFIG.DAT", "C:\\return.inf", "C:\\DOOR.SYS", "C:\\PLAIN.DAT"}) {
        FILE* f = shared_open(name, "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    struct stat st;
    ASSERT_EQ(host_stat("C:\\CONFIG.DAT", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(host_stat("C:\\RETURN.INF", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(host_stat("C:\\DOOR.SYS", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(host_stat("C:\\PLAIN.DAT", &st), 0);
    // Only the owner's bits are compared, since those of group and others can depend on the umask.
    EXPECT_EQ(st.st_mode & 0600, 0600u);
}

TEST_F(SharedOpen, BadRequestsFailWithoutWaiting)
{
    drive.mkdir("msgbase");
    drive.write("ro.dat", "r");
    chmod(drive.host("ro.dat").c_str(), 0444);
    // None of these refusals would go away with time: a path that leaves the drive, a directory,
    // an unknown mode, a file without write permission. If one were taken for a sharing refusal,
    // the caller would wait for nothing.
    EXPECT_EQ(shared_open("C:\\..\\ETC\\PASSWD", "rb"), nullptr);
    EXPECT_EQ(shared_open("C:\\MSGBASE", "rb"), nullptr);
    EXPECT_EQ(shared_open("C:\\RO.DAT", "r+-b"), nullptr);  // no such row
    // Root may write in spite of mode 0444, so the refusal is expected only for other users.
    if (geteuid() != 0) {
        EXPECT_EQ(shared_open("C:\\RO.DAT", "r+b"), nullptr);  // no access: not a held file
    }
    EXPECT_EQ(clock.sleep_calls, 0);
}

TEST_F(SharedOpen, ShortFileReadsShortAndMissingFileSaysWhy)
{
    drive.write("sysstat.dat", std::string(40, 'x'));  // a 150-byte record cut short
    FILE* f = shared_open("C:\\SYSSTAT.DAT", "rb");
    ASSERT_NE(f, nullptr);
    char rec[150];
    // The 40 bytes present are delivered and the stream then stands at end of file without an
    // error, which is how a caller can tell a short record from a failed read.
    EXPECT_EQ(fread(rec, 1, sizeof rec, f), 40u);
    EXPECT_TRUE(feof(f));
    EXPECT_FALSE(ferror(f));
    fclose(f);
    EXPECT_EQ(shared_open("C:\\PREVCALL.DAT", "rb"), nullptr);
    EXPECT_EQ(last_host_error().err, ENOENT);
    EXPECT_STREQ(last_host_error().call, "open");
    // The error record keeps the DOS path the caller gave, not the host path it was translated to.
    EXPECT_STREQ(last_host_error().path, "C:\\PREVCALL.DAT");
}

TEST_F(SharedOpen, CompanionStyleRetriesAtOnceAndGivesUpOnALocalA)
{
    drive.write("vlmail.dat", "m");
    FILE* holder = shared_open("C:\\VLMAIL.DAT", "r+b");
    SHAREDOPENSTYLE mail = vlnr_shared_open_style();
    mail.share_rule = 1;
    mail.message_rule = 2;
    mail.retry_ms = 0;
    mail.use_buffer_size = 0;
    set_shared_open_style(&mail);
    node.activity = ACT_WAITING;
    clock.on_sleep = [](MANUALCLOCK* c, void*) {
        if (c->sleep_calls == 10) fake_node->keys.push_back('A');
    };
    EXPECT_EQ(shared_open("C:\\VLMAIL.DAT", "rb"), nullptr);
    // With retry_ms at 0 every retry still goes through the clock's sleep, ten calls adding up to
    // 0 ms, and that gives the hook its chance to type. The key counts here although the activity
    // is ACT_WAITING, where the default style leaves it in the queue.
    EXPECT_EQ(clock.sleep_calls, 10);
    EXPECT_EQ(clock.slept_ms, 0);
    EXPECT_TRUE(node.printed.empty());
    fclose(holder);
}

// Process A holds the file deny-all; B (this process) waits in shared_open
// and gets the file once A has closed it.
TEST_F(SharedOpen, AnotherProcessHoldingTheFileIsWaitedFor)
{
    drive.write("msgbase.lok", "lock");
    HolderProcess other;
    ASSERT_TRUE(other.start([] { return shared_open("C:\\MSGBASE.LOK", "r+b") != nullptr; }));
    // Waiting for the report makes sure the other process has the file open before this one tries.
    ASSERT_EQ(other.report(), 'y');
    // Static, so that the hook below can use it without a capture.
    static HolderProcess* holder;
    holder = &other;
    clock.on_sleep = [](MANUALCLOCK* c, void*) {
        if (c->sleep_calls == 2) holder->release();
    };
    FILE* f = shared_open("C:\\MSGBASE.LOK", "r-b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(clock.sleep_calls, 2);
    char buf[5] = {};
    EXPECT_EQ(fread(buf, 1, 4, f), 4u);
    EXPECT_STREQ(buf, "lock");
    fclose(f);
}

// A reads deny-none in another process: B may read at once, B's writing
// opens wait.
TEST_F(SharedOpen, AnotherProcessWithDenyWriteLetsUsReadOnly)
{
    drive.write("groups.msg", "g");
    HolderProcess other;
    ASSERT_TRUE(other.start([] { return shared_open("C:\\GROUPS.MSG", "r-b") != nullptr; }));
    ASSERT_EQ(other.report(), 'y');
    FILE* r = shared_open("C:\\GROUPS.MSG", "rb");
    ASSERT_NE(r, nullptr);
    fclose(r);
    EXPECT_EQ(clock.sleep_calls, 0);
    give_up_after(2);
    EXPECT_EQ(shared_open("C:\\GROUPS.MSG", "r+b"), nullptr);
    // Appending is a writing open too, so it is refused like "r+b"; the total goes from 2 to 4.
    give_up_after(4);
    EXPECT_EQ(shared_open("C:\\GROUPS.MSG", "ab"), nullptr);
    EXPECT_EQ(clock.sleep_calls, 4);
    EXPECT_TRUE(other.release());
    FILE* w = shared_open("C:\\GROUPS.MSG", "ab");
    ASSERT_NE(w, nullptr);
    fclose(w);
}

// Several processes add to one counter under "r+b": every increment is kept
// only if the deny-all opens really exclude each other. The pause between
// tries is a short real sleep so the run stays fast.
TEST_F(SharedOpen, SeveralProcessesTakeTurnsWithoutLosingAnUpdate)
{
    constexpr int PROCESSES = 4;
    constexpr int ROUNDS = 40;
    // Four zero bytes are the counter at 0, as a uint32_t.
    drive.write("counter.dat", std::string(4, '\0'));
    std::vector<pid_t> children;
    for (int p = 0; p < PROCESSES; p++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The manual clock does not really pause, so without this hook a refused child would
            // retry in a tight loop. After the fork each child has its own copy of the clock, and
            // the hook stays in that copy.
            clock.on_sleep = [](MANUALCLOCK*, void*) { usleep(200); };
            for (int i = 0; i < ROUNDS; i++) {
                FILE* f = shared_open("C:\\COUNTER.DAT", "r+b");
                // _exit skips the destructors; a normal end could run the child's TempDrive
                // destructor and remove the directory its siblings still use. The codes 1, 2 and 3
                // tell a failed open, read and write apart.
                if (!f) _exit(1);
                uint32_t n = 0;
                if (fread(&n, sizeof n, 1, f) != 1) _exit(2);
                n++;
                usleep(50);  // widen the window another open could use
                // C requires a reposition between reading and writing on one stream, and this one
                // also puts the new value over the old.
                rewind(f);
                // fclose writes the buffer out as it gives up the file, so the next process to get
                // in reads the new count.
                if (fwrite(&n, sizeof n, 1, f) != 1 || fclose(f) != 0) _exit(3);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        // A status of -1 does not read as a normal exit, so a waitpid that fails also fails the
        // check below.
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string bytes = drive.read("counter.dat");
    ASSERT_EQ(bytes.size(), 4u);
    uint32_t n = 0;
    memcpy(&n, bytes.data(), 4);
    // 4 processes times 40 rounds make 160; two processes reading the same value would leave the
    // total lower.
    EXPECT_EQ(n, uint32_t(PROCESSES * ROUNDS));
}

}  // namespace
