// A long text to a caller on a slow line: while the engine waits for the
// line to take the rest of a block, the local console already shows what
// the window was given, not the screen from before the text.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/screen/render.h"
#include "platform/serial/line.h"
#include "tests/support/platform_call.h"

namespace {

int64_t fake_ms = 0;
int64_t fake_clock() { return fake_ms; }

// A line that takes `room` bytes, then refuses until the program waits for
// it: at each wait the test reads the console, the line drains a little
// and the clock moves on past a frame's pacing.
struct TRICKLE {
    int room = 1024;
    std::string taken;
    int console_fd = -1;
    std::string console;
    std::string wanted;
    // taken.size() at the first wait that found `wanted` on the console.
    long shown_at = -1;
    int waits = 0;
};

TRICKLE trickle;

int tr_open(void*) { return 0; }
void tr_close(void*) {}
int tr_read(void*, uint8_t*, int) { return 0; }
int tr_write(void*, const uint8_t* buf, int count)
{
    int n = count < trickle.room ? count : trickle.room;
    trickle.taken.append(reinterpret_cast<const char*>(buf), n);
    trickle.room -= n;
    return n;
}
int tr_flush(void*) { return 0; }
uint8_t tr_get_signals(void*) { return LINE_DCD | LINE_CTS | LINE_DSR; }
void tr_set_signals(void*, uint8_t) {}
int tr_set_rate(void*, uint32_t) { return 0; }
void tr_set_flow(void*, int) {}
void tr_set_break(void*, int) {}
void tr_prepare_wait(void*, HOSTWAIT* wait, int want_write)
{
    if (want_write && trickle.room == 0) {
        ++trickle.waits;
        char chunk[65536];
        ssize_t n = 0;
        while ((n = read(trickle.console_fd, chunk, sizeof chunk)) > 0) trickle.console.append(chunk, n);
        if (trickle.shown_at < 0 && trickle.console.find(trickle.wanted) != std::string::npos)
            trickle.shown_at = static_cast<long>(trickle.taken.size());
        trickle.room = 512;
        fake_ms += 2 * RENDER_PACE_MS;
    }
    // Nothing to wait for: the line has room again at the next look.
    wait->fd = -1;
    wait->timeout_ms = 0;
}
void tr_destroy(void*) {}

const LINEOPS TRICKLE_OPS = {tr_open,        tr_close,    tr_read,     tr_write,     tr_flush,        tr_get_signals,
                             tr_set_signals, tr_set_rate, tr_set_flow, tr_set_break, tr_prepare_wait, tr_destroy};

class SlowLineConsole : public PlatformCall {
protected:
    int fds[2] = {-1, -1};

    void SetUp() override
    {
        PlatformCall::SetUp();
        remove_fossil_service();
        trickle = TRICKLE{};
        ASSERT_EQ(install_fossil_service(8192, 8192), 0);
        ASSERT_EQ(attach_fossil_line(0, LINE{&TRICKLE_OPS, nullptr}), 0);
        ASSERT_EQ(fossil_init(0), 0);
        ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        trickle.console_fd = fds[0];
        fake_ms = 100000;
        render_set_clock(fake_clock);
        render_attach(fds[1]);
        render_screen();
    }
    void TearDown() override
    {
        render_end();
        render_set_clock(nullptr);
        close(fds[0]);
        close(fds[1]);
        PlatformCall::TearDown();
    }
};

}  // namespace

TEST_F(SlowLineConsole, TheConsoleShowsTheTextWhileTheLineTakesIt)
{
    // Coloured numbered lines; the one that ends a few lines before the
    // text's first block (16 KiB on the line, CR LF a line) ends is on the
    // screen once that block is written.
    std::string text;
    std::string last_early;
    size_t wire_bytes = 0;
    for (int i = 0; text.size() < 60000; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "L%04d", i);
        std::string line = "\x1b[1;3" + std::to_string(i % 7 + 1) + "m" + label + " of a long display file\n";
        text += line;
        wire_bytes += line.size() + 1;
        if (wire_bytes < 16000) last_early = label;
    }
    trickle.wanted = last_early;
    out_state.port = 0;
    out_write(text.data(), static_cast<uint16_t>(text.size()), term());
    std::string wire;
    for (char c : text) {
        if (c == '\n') wire += '\r';
        wire += c;
    }
    ASSERT_GT(trickle.waits, 0) << "the line was never full";
    // The driver's buffer drains as the line takes it.
    for (int i = 0; i < 10000 && !fossil_out_empty(); ++i) {
        trickle.room = 4096;
        fossil_service();
    }
    EXPECT_TRUE(trickle.taken == wire) << trickle.taken.size() << " of " << wire.size() << " bytes";
    EXPECT_GE(trickle.shown_at, 0) << "the console never showed " << last_early << " while the line was full";
    EXPECT_LT(trickle.shown_at, static_cast<long>(wire.size()) / 2);
}
