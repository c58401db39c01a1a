// The built-in Zmodem against lrzsz's sz and rz over a pipe pair.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/zmodem/zmodem.h"
#include "tests/support/real_wait.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zmodem_peer.h"

namespace {

// Runs the built-in sender and receiver against real rz and sz processes and compares the files by
// SHA-256. A test writes its files, spawns the peer, builds our end with engine() and runs the
// transfer, then waits for the peer. engine() lays a watching layer over the descriptor line,
// which passes reads and writes through and records bytes, progress, statuses and errors in WATCH.
// Other tests put a bit-flipping relay between the two ends, or a thread that stops or kills the
// peer once the recorded progress is far enough. Directory listings, empty if the directory can't
// be opened, show that nothing else was created.
std::vector<std::string> dir_entries(const std::string& path)
{
    std::vector<std::string> out;
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return out;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
    return out;
}

// The names our receiver reported, in the order they came. A file that was refused or broken off
// must not appear here.
struct RECEIVED {
    std::vector<std::string> names;
};

void note_received(void* ctx, const char* name, uint16_t) { static_cast<RECEIVED*>(ctx)->names.push_back(name); }

// What the line carried and the furthest progress shown.
struct WATCH {
    // The counters are atomic because the thread from signal_midway polls the progress while the
    // transfer updates it.
    std::atomic<int64_t> written{0};
    // -1 means no progress has been shown yet for the current file. The first value after that is
    // where the transfer began, which is above 0 on a resume.
    std::atomic<int32_t> first_done{-1};
    std::atomic<int32_t> done{0};
    std::string raw;
    // Off by default, so that large transfers are not copied into memory.
    bool keep_raw = false;
    std::string statuses;  // what our end reported, a line each
    int errors = 0;
    ZMLINE inner;
};

int watched_write(void* ctx, const uint8_t* buf, int n, int32_t ms)
{
    WATCH* w = static_cast<WATCH*>(ctx);
    w->written += n;
    if (w->keep_raw) w->raw.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    // The inner line needs its own ctx. The one passed in is the WATCH.
    return w->inner.write(w->inner.ctx, buf, n, ms);
}
int watched_read(void* ctx, uint8_t* buf, int max, int32_t ms)
{
    WATCH* w = static_cast<WATCH*>(ctx);
    return w->inner.read(w->inner.ctx, buf, max, ms);
}
int watched_drain(void* ctx)
{
    WATCH* w = static_cast<WATCH*>(ctx);
    return w->inner.drain(w->inner.ctx);
}
void watched_purge(void* ctx)
{
    WATCH* w = static_cast<WATCH*>(ctx);
    w->inner.purge_input(w->inner.ctx);
}
void watched_progress(void* ctx, int32_t, int32_t done, uint32_t)
{
    WATCH* w = static_cast<WATCH*>(ctx);
    if (w->first_done < 0) w->first_done = done;
    w->done = done;
}
void watched_status(void* ctx, const char* text)
{
    WATCH* w = static_cast<WATCH*>(ctx);
    w->statuses += text;
    w->statuses += "\n";
}
void watched_error(void* ctx) { static_cast<WATCH*>(ctx)->errors++; }
void watched_file(void* ctx, const char*, int32_t)
{
    WATCH* w = static_cast<WATCH*>(ctx);
    // Makes the next progress report count as the first of the new file.
    w->first_done = -1;
}

class ZmodemLrzsz : public ::testing::Test {
protected:
    TEMPDIR dir;
    std::string src, dst;
    std::unique_ptr<ZMSTATE> state = std::make_unique<ZMSTATE>();
    // A member, so that the address given to make_fd_line stays valid for the whole test.
    ZMFDLINE fds{};
    WATCH watch;

    void SetUp() override
    {
        // Writing to a pipe whose reader has died would otherwise kill the test program. Ignored,
        // it turns into a write error that the transfer can report.
        signal(SIGPIPE, SIG_IGN);
        src = dir.file("src");
        dst = dir.file("dst");
        ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dst.c_str(), 0755), 0);
    }

    void write_files() { ASSERT_TRUE(write_test_files(src)); }

    // Our end on the descriptors, through the watch.
    ZMSTATE* engine(int in_fd, int out_fd)
    {
        fds = {in_fd, out_fd};
        watch.inner = make_fd_line(&fds);
        ZMLINE line = watch.inner;
        line.write = watched_write;
        line.read = watched_read;
        line.drain = watched_drain;
        line.purge_input = watched_purge;
        line.ctx = &watch;
        ZMREPORT report = ZMREPORT_SILENT;
        report.show_progress = watched_progress;
        report.show_file = watched_file;
        report.show_status = watched_status;
        report.count_error = watched_error;
        report.ctx = &watch;
        // Tests that want shorter waits set them on the returned state, after this has set it up.
        zm_state_init(state.get(), line, report, 115200);
        return state.get();
    }

    int receive_into_dst(ZMSTATE* s, RECEIVED* got)
    {
        // The receiver gets the directory as a descriptor, which stays ours to close once the
        // transfer is over.
        int dir_fd = open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ZMRECEIVE where{dir_fd, nullptr, note_received, got};
        int r = zmodem_receive(s, where);
        close(dir_fd);
        return r;
    }

    // Sends sig to pid once 1 MiB of the file has gone (or the wait's
    // deadline passed).
    std::thread signal_midway(pid_t pid, int sig)
    {
        // The thread uses the fixture through this, so a test must join it before it ends.
        return std::thread([this, pid, sig] {
            poll_real_until([this] { return watch.done >= (1 << 20); }, std::chrono::milliseconds(1));
            // Sent in either case. If the deadline passed first, the peer is still stopped or
            // killed and the test can finish.
            kill(pid, sig);
        });
    }

    std::vector<ZMSENDFILE> send_list(std::vector<std::string>& paths)
    {
        std::vector<ZMSENDFILE> list;
        // All paths are added before any c_str() is taken, because a growing vector may move its
        // strings. The list keeps those pointers, so paths belongs to the caller and must outlive
        // it.
        for (const ZMTESTFILE& f : ZM_TEST_FILES) paths.push_back(src + "/" + f.name);
        for (size_t i = 0; i < paths.size(); ++i) list.push_back({paths[i].c_str(), ZM_TEST_FILES[i].name, 0, 0});
        return list;
    }
};

TEST_F(ZmodemLrzsz, OurSenderDeliversEverySizeToRz)
{
    write_files();
    ZMPEER rz = spawn_zmodem_peer({"rz", "-q"}, dst, dir.file("rz.err"));
    ASSERT_GT(rz.pid, 0);
    std::vector<std::string> paths;
    std::vector<ZMSENDFILE> list = send_list(paths);
    EXPECT_EQ(zmodem_send(engine(rz.from_peer, rz.to_peer), list.data(), static_cast<int>(list.size())), 0);
    EXPECT_EQ(wait_zmodem_peer(rz), 0) << read_file(dir.file("rz.err"));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(list[i].sent) << ZM_TEST_FILES[i].name;
        EXPECT_EQ(sha256_of_file(dst + "/" + ZM_TEST_FILES[i].name), sha256_of_file(paths[i])) << ZM_TEST_FILES[i].name;
    }
}

TEST_F(ZmodemLrzsz, SzDeliversEverySizeToOurReceiverUnderUpperCaseNames)
{
    write_files();
    std::vector<std::string> argv = {"sz", "-q"};
    for (const ZMTESTFILE& f : ZM_TEST_FILES) argv.push_back(f.name);
    ZMPEER sz = spawn_zmodem_peer(argv, src, dir.file("sz.err"));
    ASSERT_GT(sz.pid, 0);
    RECEIVED got;
    EXPECT_EQ(receive_into_dst(engine(sz.from_peer, sz.to_peer), &got), 0);
    EXPECT_EQ(wait_zmodem_peer(sz), 0) << read_file(dir.file("sz.err"));
    // Fatal on a mismatch, since the loop below indexes names by the number of files offered.
    ASSERT_EQ(got.names.size(), std::size(ZM_TEST_FILES));
    for (size_t i = 0; i < std::size(ZM_TEST_FILES); ++i) {
        // The order is checked as well as the spelling, each name being compared with the file
        // offered at the same place.
        EXPECT_EQ(got.names[i], upper_name(ZM_TEST_FILES[i].name));
        EXPECT_EQ(sha256_of_file(dst + "/" + upper_name(ZM_TEST_FILES[i].name)),
                  sha256_of_file(src + "/" + ZM_TEST_FILES[i].name))
            << ZM_TEST_FILES[i].name;
    }
}

TEST_F(ZmodemLrzsz, RzWithResumeGetsTheRestFromTheAskedPosition)
{
    constexpr size_t SIZE = 1 << 20;
    constexpr size_t HAVE = 300000;
    ASSERT_TRUE(write_test_file(src + "/part.bin", SIZE, 7));
    std::string whole = read_file(src + "/part.bin");
    FILE* f = fopen((dst + "/part.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The partial file is a true beginning of the whole one. The final hash could not match
    // otherwise, as rz keeps these bytes and receives the rest.
    ASSERT_EQ(fwrite(whole.data(), 1, HAVE, f), HAVE);
    // Flushes and closes the partial file before rz starts, so rz sees its full length.
    fclose(f);

    ZMPEER rz = spawn_zmodem_peer({"rz", "-q", "-r"}, dst, dir.file("rz.err"));
    ASSERT_GT(rz.pid, 0);
    std::string path = src + "/part.bin";
    ZMSENDFILE list[] = {{path.c_str(), "part.bin", 0, 0}};
    EXPECT_EQ(zmodem_send(engine(rz.from_peer, rz.to_peer), list, 1), 0);
    EXPECT_EQ(wait_zmodem_peer(rz), 0) << read_file(dir.file("rz.err"));
    EXPECT_EQ(sha256_of_file(dst + "/part.bin"), sha256_of_file(path));
    // rz asks at what it holds, rounded down to a whole block.
    EXPECT_GT(watch.first_done.load(), static_cast<int32_t>(HAVE - 1024));
    // With blocks of 1024 the position is 292 * 1024 = 299008, which lies between 298976 and
    // 300000.
    EXPECT_LE(watch.first_done.load(), static_cast<int32_t>(HAVE));
    // The bound is 1048576 - 300000 + 104857 = 853433 bytes. That leaves room for escapes and
    // framing, yet a send from the start of the file would exceed it.
    EXPECT_LT(watch.written.load(), static_cast<int64_t>(SIZE - HAVE + SIZE / 10));
}

TEST_F(ZmodemLrzsz, EscapedControlsWhenRzAsksForThem)
{
    ASSERT_TRUE(write_test_file(src + "/allbytes.bin", 256 * 64, 0, true));
    ZMPEER rz = spawn_zmodem_peer({"rz", "-q", "-e"}, dst, dir.file("rz.err"));
    ASSERT_GT(rz.pid, 0);
    std::string path = src + "/allbytes.bin";
    ZMSENDFILE list[] = {{path.c_str(), "allbytes.bin", 0, 0}};
    // Must be set before the transfer, since the line's bytes are kept only while this is on.
    watch.keep_raw = true;
    EXPECT_EQ(zmodem_send(engine(rz.from_peer, rz.to_peer), list, 1), 0);
    EXPECT_EQ(wait_zmodem_peer(rz), 0) << read_file(dir.file("rz.err"));
    EXPECT_EQ(sha256_of_file(dst + "/allbytes.bin"), sha256_of_file(path));
    // Past the first ZRQINIT, the only control bytes on the line are ZDLE
    // and the CR, LF and XON that end hex headers.
    size_t data_start = watch.raw.find("\x18"
                                       "C");
    // Without a match the loop below would not run at all, and the test would pass without
    // checking a byte.
    ASSERT_NE(data_start, std::string::npos);
    for (size_t i = data_start; i < watch.raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(watch.raw[i]);
        // True for 0x00 to 0x1F and 0x80 to 0x9F, so the LF sent as 0x8A is covered too.
        if ((c & 0x60) == 0) {
            EXPECT_TRUE(c == 0x18 || c == 0x0D || c == 0x8A || c == 0x11) << "byte " << i;
        }
    }
}

TEST_F(ZmodemLrzsz, FlippedBitsAreRepairedByRetriesBothWays)
{
    constexpr size_t EVERY = 60000;
    ASSERT_TRUE(write_test_file(src + "/noisy.bin", 1 << 20, 11));
    std::string path = src + "/noisy.bin";
    {
        ZMPEER rz = spawn_zmodem_peer({"rz", "-q"}, dst, dir.file("rz.err"));
        ASSERT_GT(rz.pid, 0);
        // Our end writes to up[1] and reads from down[0]. The relay holds the other ends and
        // passes the bytes on to and from rz.
        int up[2], down[2];
        ASSERT_EQ(pipe2(up, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(down, O_CLOEXEC), 0);
        size_t flips;
        {
            ZMFLIPRELAY relay(up[0], down[1], rz.from_peer, rz.to_peer, EVERY, 3);
            ZMSENDFILE list[] = {{path.c_str(), "noisy.bin", 0, 0}};
            ZMSTATE* s = engine(down[0], up[1]);
            // Longer than rz's own ten seconds: a damaged end of frame is
            // answered only when rz's wait for the rest runs out.
            s->wait_ms = 12000;
            EXPECT_EQ(zmodem_send(s, list, 1), 0) << watch.statuses << read_file(dir.file("rz.err"));
            // Closing our ends lets the relay see the end of our side before its scope ends.
            close(up[1]);
            close(down[0]);
            // Copied out because the relay is gone after this block.
            flips = relay.flipped;
        }
        // The relay was given these descriptors, so wait_zmodem_peer is handed none.
        rz.to_peer = rz.from_peer = -1;
        wait_zmodem_peer(rz);
        // Proves that the line really was damaged. 1 MiB is some 17 times 60000 bytes, so more
        // than 5 flips is a modest demand.
        EXPECT_GT(flips, 5u);
        EXPECT_EQ(sha256_of_file(dst + "/noisy.bin"), sha256_of_file(path));
    }
    {
        ZMPEER sz = spawn_zmodem_peer({"sz", "-q", "noisy.bin"}, src, dir.file("sz.err"));
        ASSERT_GT(sz.pid, 0);
        int up[2], down[2];
        ASSERT_EQ(pipe2(up, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(down, O_CLOEXEC), 0);
        // The first half left this file in dst. The receiver refuses a name that exists in any
        // case, so NOISY.BIN would be turned away.
        ASSERT_EQ(unlink((dst + "/noisy.bin").c_str()), 0);
        size_t flips;
        {
            ZMFLIPRELAY relay(up[0], down[1], sz.from_peer, sz.to_peer, EVERY, 5);
            ZMSTATE* s = engine(down[0], up[1]);
            s->wait_ms = 2000;
            RECEIVED got;
            EXPECT_EQ(receive_into_dst(s, &got), 0) << watch.errors << " errors\n" << watch.statuses;
            close(up[1]);
            close(down[0]);
            flips = relay.flipped;
        }
        sz.to_peer = sz.from_peer = -1;
        wait_zmodem_peer(sz);
        EXPECT_GT(flips, 5u);
        EXPECT_EQ(sha256_of_file(dst + "/NOISY.BIN"), sha256_of_file(path));
    }
}

// A peer stopped mid-file: every wait is bounded, so our end gives up.
TEST_F(ZmodemLrzsz, StalledRzEndsOurSenderWithinItsTimeOut)
{
    // 16 MiB is far beyond the 1 MiB at which the signal is sent, so the peer is stopped with most
    // of the file still to go.
    ASSERT_TRUE(write_test_file(src + "/big.bin", 16 << 20, 13));
    ZMPEER rz = spawn_zmodem_peer({"rz", "-q"}, dst, dir.file("rz.err"));
    ASSERT_GT(rz.pid, 0);
    std::string path = src + "/big.bin";
    ZMSENDFILE list[] = {{path.c_str(), "big.bin", 0, 0}};
    ZMSTATE* s = engine(rz.from_peer, rz.to_peer);
    s->wait_ms = 1000;
    // A stopped rz no longer empties its pipe. Once that is full our end waits in a write, not in
    // a read, so this limit is needed as well.
    s->write_ms = 1000;
    std::thread stopper = signal_midway(rz.pid, SIGSTOP);
    auto start = std::chrono::steady_clock::now();
    // The pipe stays open while rz is merely stopped, so this ends as an error and not as a lost
    // carrier.
    EXPECT_EQ(zmodem_send(s, list, 1), ZM_ERROR);
    auto took = std::chrono::steady_clock::now() - start;
    // Joined before the kills below, so that the stop signal can't reach the pid after the process
    // has been reaped.
    stopper.join();
    kill(rz.pid, SIGCONT);
    kill(rz.pid, SIGKILL);
    wait_zmodem_peer(rz);
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_FALSE(list[0].sent);
}

TEST_F(ZmodemLrzsz, StalledSzEndsOurReceiverAfterItsRetries)
{
    ASSERT_TRUE(write_test_file(src + "/big.bin", 16 << 20, 13));
    ZMPEER sz = spawn_zmodem_peer({"sz", "-q", "big.bin"}, src, dir.file("sz.err"));
    ASSERT_GT(sz.pid, 0);
    ZMSTATE* s = engine(sz.from_peer, sz.to_peer);
    // The receiver gives up after twenty errors, so waits of 200 ms add up to about 4 seconds,
    // well inside the 30 allowed.
    s->wait_ms = 200;
    std::thread stopper = signal_midway(sz.pid, SIGSTOP);
    RECEIVED got;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receive_into_dst(s, &got), ZM_ERROR);
    auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    kill(sz.pid, SIGCONT);
    kill(sz.pid, SIGKILL);
    wait_zmodem_peer(sz);
    EXPECT_LT(took, std::chrono::seconds(30));
    // A file is reported when it is complete, and this one was cut off.
    EXPECT_TRUE(got.names.empty());
}

TEST_F(ZmodemLrzsz, LostPeerEndsOurReceiverAtOnce)
{
    ASSERT_TRUE(write_test_file(src + "/big.bin", 16 << 20, 13));
    ZMPEER sz = spawn_zmodem_peer({"sz", "-q", "big.bin"}, src, dir.file("sz.err"));
    ASSERT_GT(sz.pid, 0);
    ZMSTATE* s = engine(sz.from_peer, sz.to_peer);
    std::thread killer = signal_midway(sz.pid, SIGKILL);
    RECEIVED got;
    auto start = std::chrono::steady_clock::now();
    // The death of sz closes its end of the pipe, so our read meets the end of the stream and need
    // not wait for a time-out.
    EXPECT_EQ(receive_into_dst(s, &got), ZM_CARRIER);
    auto took = std::chrono::steady_clock::now() - start;
    killer.join();
    wait_zmodem_peer(sz);
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST_F(ZmodemLrzsz, HostileNamesFromSzAreRefusedAndNothingIsWrittenOutside)
{
    // sz -f offers each path as it is given.
    std::string deep = src + "/a/b";
    ASSERT_EQ(mkdir((src + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    ASSERT_TRUE(write_test_file(src + "/passwd", 100, 1));
    ASSERT_TRUE(write_test_file(deep + "/esc\x1b[2J.txt", 100, 2));
    std::string long_path = ".";
    for (int i = 0; i < 3; ++i) {
        long_path += "/" + std::string(160, 'd');
        // mkdir makes one level at a time, so each level is created before the path grows further.
        ASSERT_EQ(mkdir((deep + "/" + long_path).c_str(), 0755), 0);
    }
    long_path += "/" + std::string(20, 'f');
    ASSERT_TRUE(write_test_file(deep + "/" + long_path, 100, 3));
    ASSERT_TRUE(write_test_file(deep + "/-rf", 100, 4));
    ASSERT_TRUE(write_test_file(deep + "/good.txt", 100, 5));
    // The path comes to 1 + 3 * 161 + 21 = 505 characters, while each part of it stays short
    // enough for the file system.
    ASSERT_GT(long_path.size(), 480u);

    // The receiving directory sits where ../../passwd would land above it.
    std::string inner = dst + "/x/y";
    ASSERT_EQ(mkdir((dst + "/x").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    // The path "./-rf" keeps sz from taking the name for an option. good.txt comes last, so it
    // arrives only if the refusals before it leave the session running.
    ZMPEER sz = spawn_zmodem_peer({"sz", "-q", "-f", "../../passwd", "esc\x1b[2J.txt", long_path, "./-rf", "good.txt"},
                                  deep, dir.file("sz.err"));
    ASSERT_GT(sz.pid, 0);
    RECEIVED got;
    ZMSTATE* s = engine(sz.from_peer, sz.to_peer);
    // receive_into_dst would open dst itself, so the inner directory is opened here.
    int dir_fd = open(inner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ZMRECEIVE where{dir_fd, nullptr, note_received, &got};
    // Refused files are skipped and do not make the session fail.
    EXPECT_EQ(zmodem_receive(s, where), 0);
    close(dir_fd);
    wait_zmodem_peer(sz);
    EXPECT_EQ(got.names, std::vector<std::string>{"GOOD.TXT"});
    EXPECT_EQ(dir_entries(inner), std::vector<std::string>{"GOOD.TXT"});
    EXPECT_EQ(dir_entries(dst + "/x"), std::vector<std::string>{"y"});
    // A passwd written two levels up would be listed here beside x.
    EXPECT_EQ(dir_entries(dst), std::vector<std::string>{"x"});
}

TEST_F(ZmodemLrzsz, AnExistingFileIsRefusedNotOverwritten)
{
    ASSERT_TRUE(write_test_file(src + "/same.bin", 5000, 1));
    // The existing name differs in case from both same.bin and SAME.BIN. A plain lookup on a
    // case-sensitive file system would miss it, so the receiver has to compare without regard to
    // case.
    ASSERT_TRUE(write_test_file(dst + "/Same.Bin", 10, 2));
    std::string before = sha256_of_file(dst + "/Same.Bin");
    ZMPEER sz = spawn_zmodem_peer({"sz", "-q", "same.bin"}, src, dir.file("sz.err"));
    ASSERT_GT(sz.pid, 0);
    RECEIVED got;
    EXPECT_EQ(receive_into_dst(engine(sz.from_peer, sz.to_peer), &got), 0);
    wait_zmodem_peer(sz);
    EXPECT_TRUE(got.names.empty());
    EXPECT_EQ(sha256_of_file(dst + "/Same.Bin"), before);
    // Neither a second file under the upper-case name nor a partial one may be left behind.
    EXPECT_EQ(dir_entries(dst), std::vector<std::string>{"Same.Bin"});
}

}  // namespace
