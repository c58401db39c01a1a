// The built-in Xmodem and Ymodem against lrzsz's sx, rx, sb and rb over a
// pipe pair, both ways, with every block-boundary size and 1 MiB.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/xymodem/xymodem.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zmodem_peer.h"

namespace {

struct SIZEDFILE {
    const char* name;
    size_t size;
};
constexpr SIZEDFILE SIZES[] = {
    {"zero.bin", 0},   {"one.bin", 1},      {"b127.bin", 127},   {"b128.bin", 128},
    {"b129.bin", 129}, {"k1024.bin", 1024}, {"k1025.bin", 1025}, {"mib.bin", 1 << 20},
};

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sha256_of_file_text(const std::string& data)
{
    if (sodium_init() < 0) return "";
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, out, sizeof out);
    return hex;
}

// What an Xmodem receiver keeps of a file: the file and SUB up to a whole
// number of blocks of 128 (the sender's last block may be short of its
// block size) but less than one block of the sender's size more.
bool padded_copy(const std::string& original, const std::string& got, size_t block)
{
    if (got.size() < original.size() || got.size() % 128 != 0) return false;
    if (got.size() - original.size() >= (original.empty() ? 1 : block)) return false;
    std::string expected = original + std::string(got.size() - original.size(), '\x1A');
    return sha256_of_file_text(expected) == sha256_of_file_text(got);
}

class XymodemLrzsz : public ::testing::Test {
protected:
    TEMPDIR dir;
    std::string src, dst;
    std::unique_ptr<XYSTATE> state = std::make_unique<XYSTATE>();
    ZMFDLINE fds{};

    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN);
        src = dir.file("src");
        dst = dir.file("dst");
        ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dst.c_str(), 0755), 0);
        uint32_t seed = 7;
        for (const SIZEDFILE& f : SIZES) ASSERT_TRUE(write_test_file(src + "/" + f.name, f.size, seed++));
    }

    XYSTATE* engine(ZMPEER& peer)
    {
        fds = {peer.from_peer, peer.to_peer};
        xy_state_init(state.get(), make_fd_line(&fds), ZMREPORT_SILENT, 115200);
        return state.get();
    }

    ZMPEER peer(const std::vector<std::string>& argv)
    {
        ZMPEER p = spawn_zmodem_peer(argv, dst, dir.file("peer.err"));
        EXPECT_GT(p.pid, 0);
        return p;
    }

    // Our sender, one file at a time, to rx (Xmodem: one process a file).
    void send_xmodem(int options, const std::vector<std::string>& rx_flags, size_t block)
    {
        for (const SIZEDFILE& f : SIZES) {
            std::vector<std::string> argv = {"rx"};
            argv.insert(argv.end(), rx_flags.begin(), rx_flags.end());
            argv.push_back(f.name);
            ZMPEER p = peer(argv);
            std::string path = src + "/" + f.name;
            EXPECT_GE(xy_send_file(engine(p), path.c_str(), f.name, options), 0) << f.name;
            EXPECT_EQ(wait_zmodem_peer(p), 0) << f.name;
            EXPECT_TRUE(padded_copy(read_all(path), read_all(dst + "/" + f.name), block)) << f.name;
        }
    }

    // sx to our receiver, one file at a time.
    void receive_xmodem(int options, const std::vector<std::string>& sx_flags, size_t block)
    {
        for (const SIZEDFILE& f : SIZES) {
            std::vector<std::string> argv = {"sx"};
            argv.insert(argv.end(), sx_flags.begin(), sx_flags.end());
            argv.push_back(src + "/" + f.name);
            ZMPEER p = peer(argv);
            std::string out = dst + "/" + f.name;
            XYRECEIVE where{-1, out.c_str(), {}};
            EXPECT_GE(xy_receive_file(engine(p), &where, options), 0) << f.name;
            EXPECT_EQ(wait_zmodem_peer(p), 0) << f.name;
            EXPECT_TRUE(padded_copy(read_all(src + "/" + f.name), read_all(out), block)) << f.name;
        }
    }

    // Our Ymodem batch of every file to rb, ended by the end-of-batch header.
    void send_batch(int options)
    {
        ZMPEER p = peer({"rb"});
        XYSTATE* s = engine(p);
        for (const SIZEDFILE& f : SIZES) {
            std::string path = src + "/" + f.name;
            EXPECT_GE(xy_send_file(s, path.c_str(), f.name, options), 0) << f.name;
        }
        EXPECT_EQ(xy_send_file(s, nullptr, "", options), 0);
        EXPECT_EQ(wait_zmodem_peer(p), 0);
        expect_copies(src, dst, false);
    }

    // sb's batch of every file to our receiver, until the end of the batch.
    void receive_batch(int options)
    {
        std::vector<std::string> argv = {"sb"};
        for (const SIZEDFILE& f : SIZES) argv.push_back(src + "/" + f.name);
        ZMPEER p = peer(argv);
        XYSTATE* s = engine(p);
        int fd = open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int files = 0;
        for (;;) {
            XYRECEIVE where{fd, nullptr, {}};
            int r = xy_receive_file(s, &where, options);
            ASSERT_GE(r, 0);
            if (where.name[0] == '\0') break;
            ++files;
        }
        close(fd);
        EXPECT_EQ(files, static_cast<int>(std::size(SIZES)));
        EXPECT_EQ(wait_zmodem_peer(p), 0);
        expect_copies(src, dst, true);
    }

    void expect_copies(const std::string& from, const std::string& to, bool upper)
    {
        for (const SIZEDFILE& f : SIZES)
            EXPECT_EQ(sha256_of_file(from + "/" + f.name),
                      sha256_of_file(to + "/" + (upper ? upper_name(f.name) : f.name)))
                << f.name;
    }
};

TEST_F(XymodemLrzsz, ChecksumSenderToRx) { send_xmodem(0, {}, 128); }
TEST_F(XymodemLrzsz, CrcSenderToRx) { send_xmodem(0, {"-c"}, 128); }
TEST_F(XymodemLrzsz, OneKSenderToRx) { send_xmodem(XY_SEND_1K, {"-c"}, 1024); }
TEST_F(XymodemLrzsz, SxToChecksumReceiver) { receive_xmodem(0, {}, 128); }
TEST_F(XymodemLrzsz, SxToCrcReceiver) { receive_xmodem(XY_RECV_CRC, {}, 128); }
TEST_F(XymodemLrzsz, SxOneKToCrcReceiver) { receive_xmodem(XY_RECV_CRC, {"-k"}, 1024); }

TEST_F(XymodemLrzsz, YmodemSenderToRbOneFileAtATime)
{
    for (const SIZEDFILE& f : SIZES) {
        ZMPEER p = peer({"rb"});
        XYSTATE* s = engine(p);
        std::string path = src + "/" + f.name;
        EXPECT_GE(xy_send_file(s, path.c_str(), f.name, XY_SEND_HEADER | XY_SEND_1K), 0) << f.name;
        // A single Ymodem file has no end-of-batch block: rb is left
        // waiting for one and ends when the line does.
        wait_zmodem_peer(p);
        EXPECT_EQ(sha256_of_file(path), sha256_of_file(dst + "/" + f.name)) << f.name;
    }
}

TEST_F(XymodemLrzsz, YmodemBatchSenderToRb) { send_batch(XY_SEND_HEADER | XY_SEND_1K); }
TEST_F(XymodemLrzsz, YmodemGSenderToRb) { send_batch(XY_SEND_HEADER | XY_SEND_1K | XY_SEND_STREAM); }
TEST_F(XymodemLrzsz, SbBatchToYmodemReceiver) { receive_batch(XY_RECV_CRC | XY_RECV_HEADER); }
TEST_F(XymodemLrzsz, SbBatchToYmodemGReceiver) { receive_batch(XY_RECV_CRC | XY_RECV_HEADER | XY_RECV_STREAM); }

TEST_F(XymodemLrzsz, SbOneFileToYmodemReceiver)
{
    for (const SIZEDFILE& f : SIZES) {
        ZMPEER p = peer({"sb", src + "/" + f.name});
        int fd = open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        XYRECEIVE where{fd, nullptr, {}};
        EXPECT_GE(xy_receive_file(engine(p), &where, XY_RECV_CRC | XY_RECV_HEADER), 0) << f.name;
        close(fd);
        wait_zmodem_peer(p);
        EXPECT_EQ(sha256_of_file(src + "/" + f.name), sha256_of_file(dst + "/" + upper_name(f.name))) << f.name;
    }
}

// The sysop's ESC at the node's keyboard, as a line that watches it reports
// it: once the peer's side has moved abort_after bytes, the next read of
// ours gives ZM_ABORTED (once), as the serial line does.
struct ESCLINE {
    ZMLINE inner;
    long abort_after;
    long moved = 0;
    bool pressed = false;
};

int esc_read(void* ctx, uint8_t* buf, int max, int32_t ms)
{
    ESCLINE* e = static_cast<ESCLINE*>(ctx);
    if (!e->pressed && e->moved >= e->abort_after) {
        e->pressed = true;
        return ZM_ABORTED;
    }
    int n = e->inner.read(e->inner.ctx, buf, max, ms);
    if (n > 0) e->moved += n;
    return n;
}

int esc_write(void* ctx, const uint8_t* buf, int n, int32_t ms)
{
    ESCLINE* e = static_cast<ESCLINE*>(ctx);
    int r = e->inner.write(e->inner.ctx, buf, n, ms);
    if (r == 0) e->moved += n;
    return r;
}

class XymodemLocalEsc : public XymodemLrzsz {
protected:
    ESCLINE esc{};
    std::vector<std::string> statuses;

    static void note_status(void* ctx, const char* text)
    {
        static_cast<std::vector<std::string>*>(ctx)->push_back(text);
    }

    XYSTATE* escaping_engine(ZMPEER& peer, long abort_after)
    {
        fds = {peer.from_peer, peer.to_peer};
        esc = ESCLINE{make_fd_line(&fds), abort_after};
        ZMLINE line = esc.inner;
        line.read = esc_read;
        line.write = esc_write;
        line.ctx = &esc;
        ZMREPORT report = ZMREPORT_SILENT;
        report.show_status = note_status;
        report.ctx = &statuses;
        xy_state_init(state.get(), line, report, 115200);
        return state.get();
    }

    bool shown(const char* text) const
    {
        for (const std::string& s : statuses)
            if (s == text) return true;
        return false;
    }
};

// Our senders stop at the key, tell the receiver, and the receiver gives up
// at once instead of waiting out its time-outs.
TEST_F(XymodemLocalEsc, StopsOurXmodemSenderAndTheReceiverWithIt)
{
    ZMPEER p = peer({"rx", "-c", "mib.bin"});
    std::string path = src + "/mib.bin";
    EXPECT_EQ(xy_send_file(escaping_engine(p, 64 << 10), path.c_str(), "mib.bin", XY_SEND_1K), -1);
    EXPECT_TRUE(esc.pressed);
    EXPECT_TRUE(shown("Aborted"));
    // Cancelled, it ends with an error of its own, long before the deadline.
    EXPECT_GT(wait_zmodem_peer(p, std::chrono::seconds(30)), 0);
}

TEST_F(XymodemLocalEsc, StopsOurYmodemGSenderWhileItStreams)
{
    ZMPEER p = peer({"rb"});
    std::string path = src + "/mib.bin";
    EXPECT_EQ(xy_send_file(escaping_engine(p, 64 << 10), path.c_str(), "mib.bin",
                           XY_SEND_HEADER | XY_SEND_1K | XY_SEND_STREAM),
              -1);
    EXPECT_TRUE(esc.pressed);
    EXPECT_TRUE(shown("Aborted"));
    // Cancelled, it ends with an error of its own, long before the deadline.
    EXPECT_GT(wait_zmodem_peer(p, std::chrono::seconds(30)), 0);
}

TEST_F(XymodemLocalEsc, StopsTheWaitForTheReceiversStart)
{
    // A peer that only echoes: no receiver's start ever comes, and the key
    // ends the wait at once.
    ZMPEER p = peer({"cat"});
    XYSTATE* s = escaping_engine(p, 0);
    s->answer_ms = 60000;
    std::string path = src + "/k1024.bin";
    EXPECT_EQ(xy_send_file(s, path.c_str(), "k1024.bin", XY_SEND_1K), -1);
    EXPECT_TRUE(shown("Aborted"));
    wait_zmodem_peer(p);
}

// Our receivers stop at the key, cancel the sender and keep no part of the
// file.
TEST_F(XymodemLocalEsc, StopsOurXmodemReceiverAndRemovesThePart)
{
    ZMPEER p = peer({"sx", "-k", src + "/mib.bin"});
    std::string out = dst + "/part.bin";
    XYRECEIVE where{-1, out.c_str(), {}};
    EXPECT_LT(xy_receive_file(escaping_engine(p, 64 << 10), &where, XY_RECV_CRC), 0);
    EXPECT_TRUE(esc.pressed);
    EXPECT_TRUE(shown("Cancelled"));
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    // Cancelled, it ends with an error of its own, long before the deadline.
    EXPECT_GT(wait_zmodem_peer(p, std::chrono::seconds(30)), 0);
}

TEST_F(XymodemLocalEsc, StopsOurYmodemGReceiverWhileItStreams)
{
    ZMPEER p = peer({"sb", src + "/mib.bin"});
    int fd = open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    XYRECEIVE where{fd, nullptr, {}};
    EXPECT_LT(xy_receive_file(escaping_engine(p, 64 << 10), &where, XY_RECV_CRC | XY_RECV_HEADER | XY_RECV_STREAM), 0);
    close(fd);
    EXPECT_TRUE(esc.pressed);
    EXPECT_NE(access((dst + "/MIB.BIN").c_str(), F_OK), 0);
    // Cancelled, it ends with an error of its own, long before the deadline.
    EXPECT_GT(wait_zmodem_peer(p, std::chrono::seconds(30)), 0);
}

TEST_F(XymodemLocalEsc, StopsTheReceiversStartCharacters)
{
    // A peer that only echoes: no block ever answers the start characters.
    ZMPEER p = peer({"cat"});
    std::string out = dst + "/none.bin";
    XYRECEIVE where{-1, out.c_str(), {}};
    EXPECT_LT(xy_receive_file(escaping_engine(p, 0), &where, XY_RECV_CRC), 0);
    EXPECT_TRUE(esc.pressed);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    wait_zmodem_peer(p);
}

}  // namespace
