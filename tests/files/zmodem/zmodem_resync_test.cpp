// Our receiver against a scripted sender that goes on streaming after a
// ZRPOS until it has read it, as a sender at speed does (the line and the
// buffers on the way hold many subpackets), and our sender against a
// scripted receiver that loses a whole data frame. Time is the host's
// manual clock, moved by the line (hand_over).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/zmodem/zmodem_framing.h"
#include "platform/host/host_clock.h"
#include "tests/support/scratch_dir.h"

namespace {

// A line into a string: what a framing state writes is kept.
struct FRAMEOUT {
    std::string bytes;
};
int frame_write(void* ctx, const uint8_t* buf, int n, int32_t)
{
    static_cast<FRAMEOUT*>(ctx)->bytes.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    return 0;
}
int frame_read(void*, uint8_t*, int, int32_t) { return 0; }
int frame_drain(void*) { return 0; }
void frame_break(void*) {}
void frame_pause(void*, int32_t) {}
void frame_purge(void*) {}
int64_t frame_now(void*) { return 0; }

struct HEARD {
    int type;
    int32_t position;
};

// The sender. It offers one file on ZRINIT and streams it in ZCRCG
// subpackets to a ZCRCE and a ZEOF. A ZRPOS is answered with a ZDATA header
// at the asked position only after stale_blocks more subpackets of the
// stream under way (at once when the stream has ended).
struct SCRIPTEDSENDER {
    MANUALCLOCK* clock = nullptr;
    std::string file;
    size_t stale_blocks = 0;
    int damaged_block = -1;       // the subpacket at this index goes out once with a flipped bit
    int spoiled_answer = -1;      // the answer of this index (from 0) goes out with a flipped bit in its header
    bool deaf = false;            // past the first answer, streams the file round and round and hears nothing
    std::vector<HEARD> heard;     // every header our end sent, in order
    std::string farewell = "OO";  // the answer to our ZFIN, after which the sender leaves
    bool gone = false;

    std::string pending;  // on the line towards our end
    std::string from_us;  // what our end wrote, not yet parsed
    bool offered = false;
    bool streaming = false;
    bool file_done = false;
    int32_t stream_pos = 0;
    bool answer_due = false;
    int32_t answer_pos = 0;
    size_t countdown = 0;
    int answers = 0;
    std::unique_ptr<ZMSTATE> framer = std::make_unique<ZMSTATE>();
    FRAMEOUT out;

    SCRIPTEDSENDER()
    {
        ZMLINE line = {frame_read, frame_write, frame_drain, frame_break, frame_pause, frame_purge, frame_now, &out};
        zm_state_init(framer.get(), line, ZMREPORT_SILENT, 115200);
        framer->use_crc32 = 1;
    }

    std::string take()
    {
        zm_flush(framer.get());
        std::string s;
        s.swap(out.bytes);
        return s;
    }
    std::string bin_header(int type, int32_t pos)
    {
        zm_set_header_pos(framer.get(), pos);
        zm_send_bin_header(framer.get(), type, framer->tx_header);
        return take();
    }
    std::string hex_header(int type, int32_t pos)
    {
        zm_send_hex_pos(framer.get(), type, pos);
        return take();
    }
    std::string subpacket(const std::string& data, uint8_t end)
    {
        zm_send_data(framer.get(), reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()), end);
        return take();
    }

    void answer(int32_t pos)
    {
        std::string h = bin_header(ZDATA, pos);
        // The position's first byte: the header's CRC no longer holds.
        if (answers == spoiled_answer) h[4] ^= 0x01;
        ++answers;
        pending += h;
        stream_pos = pos;
        streaming = true;
    }

    // The next piece of the stream onto the line.
    void stream_on()
    {
        if (answer_due && (countdown == 0 || !streaming)) {
            answer_due = false;
            answer(answer_pos);
            return;
        }
        if (!streaming) return;
        if (answer_due) --countdown;
        int32_t left = static_cast<int32_t>(file.size()) - stream_pos;
        int32_t n = left < ZM_BLOCK ? left : ZM_BLOCK;
        bool last = n == left && !deaf;
        std::string sub =
            subpacket(file.substr(static_cast<size_t>(stream_pos), static_cast<size_t>(n)), last ? ZCRCE : ZCRCG);
        if (stream_pos / ZM_BLOCK == damaged_block && n > 100) {
            sub[100] ^= 0x01;
            damaged_block = -1;
        }
        pending += sub;
        stream_pos += n;
        if (stream_pos == static_cast<int32_t>(file.size()) && deaf) stream_pos = 0;
        if (last) {
            pending += bin_header(ZEOF, stream_pos);
            streaming = false;
        }
    }

    void hear(const HEARD& h)
    {
        heard.push_back(h);
        switch (h.type) {
        case ZRINIT:
            if (!offered) {
                offered = true;
                pending += bin_header(ZFILE, 0);
                std::string info = std::string("resync.bin") + '\0' + std::to_string(file.size()) + " 0 0 0 0 0";
                info += '\0';
                pending += subpacket(info, ZCRCW);
            } else if (!file_done) {
                file_done = true;
                pending += hex_header(ZFIN, 0);
            }
            break;
        case ZRPOS:
            if (deaf && answers > 0) break;
            if (!answer_due) countdown = stale_blocks;
            answer_due = true;
            answer_pos = h.position;
            break;
        case ZFIN:
            if (!gone) pending += farewell;
            gone = true;
            break;
        default: break;
        }
    }

    // The hex headers our end has written so far.
    void parse()
    {
        for (;;) {
            size_t at = from_us.find("\x18"
                                     "B");
            if (at == std::string::npos || from_us.size() < at + 2 + 14) return;
            uint8_t b[7];
            for (int i = 0; i < 7; ++i)
                b[i] = static_cast<uint8_t>(std::stoi(from_us.substr(at + 2 + 2 * i, 2), nullptr, 16));
            from_us.erase(0, at + 16);
            hear({b[0], static_cast<int32_t>(b[1] | (b[2] << 8) | (b[3] << 16) | (static_cast<uint32_t>(b[4]) << 24))});
        }
    }
};

// Up to max bytes of what is on the way to our end. Nothing there moves the
// clock on by the whole wait, some bytes by a millisecond and one more per
// KiB.
int hand_over(std::string& pending, MANUALCLOCK* clock, uint8_t* buf, int max, int32_t ms)
{
    if (pending.empty()) {
        advance_manual_clock(clock, ms);
        return 0;
    }
    size_t n = std::min(pending.size(), static_cast<size_t>(max));
    std::memcpy(buf, pending.data(), n);
    pending.erase(0, n);
    advance_manual_clock(clock, 1 + static_cast<int64_t>(n / 1024));
    return static_cast<int>(n);
}

int sender_read(void* ctx, uint8_t* buf, int max, int32_t ms)
{
    SCRIPTEDSENDER* p = static_cast<SCRIPTEDSENDER*>(ctx);
    p->parse();
    if (p->pending.empty() && p->gone) return ZM_CARRIER;
    if (p->pending.empty()) p->stream_on();
    return hand_over(p->pending, p->clock, buf, max, ms);
}
int sender_write(void* ctx, const uint8_t* buf, int n, int32_t)
{
    static_cast<SCRIPTEDSENDER*>(ctx)->from_us.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    return 0;
}

struct COUNTS {
    int errors = 0;
    std::string statuses;
};
void count_one(void* ctx) { static_cast<COUNTS*>(ctx)->errors++; }
void note_status(void* ctx, const char* text)
{
    static_cast<COUNTS*>(ctx)->statuses += text;
    static_cast<COUNTS*>(ctx)->statuses += "\n";
}
void no_name(void*, const char*, uint16_t) {}
int64_t peer_now(void*) { return host_now(); }

// Our end on a scripted peer's line, its errors and statuses counted.
void init_on_peer(ZMSTATE* s, int (*read)(void*, uint8_t*, int, int32_t),
                  int (*write)(void*, const uint8_t*, int, int32_t), void* peer, COUNTS* counts, uint32_t rate)
{
    ZMLINE line = {read, write, frame_drain, frame_break, frame_pause, frame_purge, peer_now, peer};
    ZMREPORT report = ZMREPORT_SILENT;
    report.count_error = count_one;
    report.show_status = note_status;
    report.ctx = counts;
    zm_state_init(s, line, report, rate);
}

class ZmodemResync : public ::testing::Test {
protected:
    TEMPDIR dir;
    MANUALCLOCK clock{};
    SCRIPTEDSENDER sender;
    COUNTS counts;
    std::unique_ptr<ZMSTATE> state = std::make_unique<ZMSTATE>();

    void SetUp() override
    {
        install_manual_clock(&clock, 0);
        sender.clock = &clock;
        // Letters only: no byte of the file is escaped, so a flipped bit
        // stays a data byte.
        for (int i = 0; i < 256 * 1024; ++i) sender.file += static_cast<char>('a' + i * 7 % 26);
        // 2400 bps: a header wait gives up after 3800 bytes of garbage.
        init_on_peer(state.get(), sender_read, sender_write, &sender, &counts, 2400);
    }
    void TearDown() override { set_host_clock(nullptr); }

    int receive()
    {
        int dir_fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ZMRECEIVE where{dir_fd, nullptr, no_name, nullptr};
        int r = zmodem_receive(state.get(), where);
        close(dir_fd);
        return r;
    }
    std::vector<int32_t> asked_positions() const
    {
        std::vector<int32_t> out;
        for (const HEARD& h : sender.heard)
            if (h.type == ZRPOS) out.push_back(h.position);
        return out;
    }
};

TEST_F(ZmodemResync, TheStreamBeforeTheAnswerIsReadPastWithoutAskingAgain)
{
    // Far more stale stream than twenty garbage limits of the header wait.
    sender.stale_blocks = 100;
    sender.damaged_block = 10;
    EXPECT_EQ(receive(), 0) << counts.statuses;
    EXPECT_TRUE(read_file(dir.file("RESYNC.BIN")) == sender.file) << "the received file differs";
    EXPECT_EQ(asked_positions(), (std::vector<int32_t>{0, 10 * ZM_BLOCK}));
    EXPECT_EQ(counts.errors, 1);
}

TEST_F(ZmodemResync, ALostAnswerIsAskedForAgainOnceTheWaitIsOver)
{
    sender.stale_blocks = 5;
    sender.damaged_block = 10;
    // The answer to ZRPOS 0 is the first, the one to the damage the second.
    sender.spoiled_answer = 1;
    int64_t start = clock.monotonic;
    EXPECT_EQ(receive(), 0) << counts.statuses;
    EXPECT_TRUE(read_file(dir.file("RESYNC.BIN")) == sender.file) << "the received file differs";
    EXPECT_EQ(asked_positions(), (std::vector<int32_t>{0, 10 * ZM_BLOCK, 10 * ZM_BLOCK}));
    // One for the damaged subpacket, one for the wait that ran out.
    EXPECT_EQ(counts.errors, 2);
    EXPECT_GE(clock.monotonic - start, ZM_WAIT_MS);
}

TEST_F(ZmodemResync, ASenderThatNeverAnswersEndsTheFileAtTheErrorLimit)
{
    sender.deaf = true;
    sender.damaged_block = 10;
    state->wait_ms = 200;
    EXPECT_EQ(receive(), ZM_ERROR);
    EXPECT_EQ(counts.errors, 20);
    EXPECT_NE(counts.statuses.find("Timeout"), std::string::npos) << counts.statuses;
    // Position 0, then once for the damage and again after each wait that
    // ran out but the last.
    EXPECT_EQ(asked_positions().size(), 20u);
}

TEST_F(ZmodemResync, ASenderThatLeavesAfterADamagedFarewellEndsACompleteSession)
{
    // "OO" with a bit flipped in the first, then the line ends.
    sender.farewell = "NO";
    EXPECT_EQ(receive(), 0) << counts.statuses;
    EXPECT_TRUE(read_file(dir.file("RESYNC.BIN")) == sender.file) << "the received file differs";
    EXPECT_EQ(counts.errors, 0);
}

// A receiver made of the framing layer, reading what our sender wrote. It
// answers ZRQINIT, offers position 0 for the file, then (while deaf) loses
// everything until our sender has waited once in vain: as a receiver that
// missed the ZDATA header ignores the data and the ZEOF after it.
struct SCRIPTEDRECEIVER {
    MANUALCLOCK* clock = nullptr;
    bool loses_first_frame = true;
    bool deaf_for_good = false;  // never hears again after the offer
    int interrupt_look = -1;     // at this look of our sender's while it streams, asks for position 0
    int looks = 0;
    size_t interrupted_at = 0;   // what our sender had written then
    size_t after_interrupt = 0;  // what it wrote from then until it waited for an answer
    bool measuring = false;
    bool deaf = false;
    int silences = 0;  // the reads that were answered with silence while deaf
    std::string from_us;
    size_t taken = 0;
    std::string pending;
    std::string file;
    bool in_data = false;
    std::unique_ptr<ZMSTATE> far = std::make_unique<ZMSTATE>();

    SCRIPTEDRECEIVER()
    {
        ZMLINE line = {far_read, far_write, frame_drain, frame_break, frame_pause, frame_purge, frame_now, this};
        zm_state_init(far.get(), line, ZMREPORT_SILENT, 115200);
    }
    static int far_write(void* ctx, const uint8_t* buf, int n, int32_t)
    {
        static_cast<SCRIPTEDRECEIVER*>(ctx)->pending.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
        return 0;
    }
    static int far_read(void* ctx, uint8_t* buf, int max, int32_t)
    {
        SCRIPTEDRECEIVER* r = static_cast<SCRIPTEDRECEIVER*>(ctx);
        size_t n = std::min(static_cast<size_t>(max), r->from_us.size() - r->taken);
        std::memcpy(buf, r->from_us.data() + r->taken, n);
        r->taken += n;
        return static_cast<int>(n);
    }
    void reply(int type, int32_t pos, uint8_t flags = 0)
    {
        zm_set_header_pos(far.get(), pos);
        far->tx_header[ZF0] = flags;
        zm_send_hex_header(far.get(), type, far->tx_header);
        zm_flush(far.get());
    }
    int32_t position() const { return static_cast<int32_t>(file.size()); }

    // Everything our end has written: it waits for an answer, so it has
    // written whole frames.
    void take_in()
    {
        uint8_t header[4];
        uint8_t buf[ZM_BLOCK];
        for (;;) {
            if (in_data) {
                int r = zm_read_data(far.get(), buf, ZM_BLOCK);
                if (r < GOTCRCE || r > GOTCRCW) return;
                file.append(reinterpret_cast<char*>(buf), far->rx_count);
                if (r == GOTCRCW || r == GOTCRCQ) reply(ZACK, position());
                if (r == GOTCRCW || r == GOTCRCE) in_data = false;
                continue;
            }
            int type = zm_get_header(far.get(), header);
            switch (type) {
            case ZRQINIT: reply(ZRINIT, 0, CANFDX | CANOVIO | CANFC32); break;
            case ZFILE:
                zm_read_data(far.get(), buf, ZM_BLOCK);
                reply(ZRPOS, position());
                deaf = loses_first_frame;
                if (deaf) return;
                break;
            case ZDATA:
                if (far->rx_position == position())
                    in_data = true;
                else
                    reply(ZRPOS, position());
                break;
            case ZEOF:
                if (far->rx_position == position()) reply(ZRINIT, 0, CANFDX | CANOVIO | CANFC32);
                break;
            case ZFIN: reply(ZFIN, 0); break;
            case ZM_TIMEOUT: return;
            default: break;
            }
        }
    }
};

int receiver_read(void* ctx, uint8_t* buf, int max, int32_t ms)
{
    SCRIPTEDRECEIVER* r = static_cast<SCRIPTEDRECEIVER*>(ctx);
    // A look with no wait comes while the data streams.
    if (ms == 0 && ++r->looks == r->interrupt_look) {
        r->reply(ZRPOS, 0);
        r->interrupted_at = r->from_us.size();
        r->measuring = true;
    }
    if (ms > 0 && r->measuring) {
        r->after_interrupt = r->from_us.size() - r->interrupted_at;
        r->measuring = false;
    }
    if (ms > 0 && r->pending.empty()) {
        if (r->deaf) {
            r->taken = r->from_us.size();
            ++r->silences;
            if (!r->deaf_for_good) r->deaf = false;
        } else {
            r->take_in();
        }
    }
    return hand_over(r->pending, r->clock, buf, max, ms);
}
int receiver_write(void* ctx, const uint8_t* buf, int n, int32_t)
{
    static_cast<SCRIPTEDRECEIVER*>(ctx)->from_us.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    return 0;
}

class ZmodemSenderSilence : public ::testing::Test {
protected:
    TEMPDIR dir;
    MANUALCLOCK clock{};
    SCRIPTEDRECEIVER receiver;
    COUNTS counts;
    std::unique_ptr<ZMSTATE> state = std::make_unique<ZMSTATE>();
    std::string content;
    std::string path;

    void SetUp() override
    {
        install_manual_clock(&clock, 0);
        receiver.clock = &clock;
        for (int i = 0; i < 20000; ++i) content += static_cast<char>(i * 31 % 251);
        path = dir.file("silence.bin");
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(content.data(), 1, content.size(), f), content.size());
        fclose(f);
        init_on_peer(state.get(), receiver_read, receiver_write, &receiver, &counts, 115200);
    }
    void TearDown() override { set_host_clock(nullptr); }
};

TEST_F(ZmodemSenderSilence, AReceiverThatLostTheDataGetsItAgainAfterOneWait)
{
    ZMSENDFILE list[] = {{path.c_str(), "silence.bin", 0, 0}};
    int64_t start = clock.monotonic;
    EXPECT_EQ(zmodem_send(state.get(), list, 1), 0) << counts.statuses;
    EXPECT_TRUE(list[0].sent);
    EXPECT_TRUE(receiver.file == content) << receiver.file.size() << " bytes arrived";
    EXPECT_EQ(receiver.silences, 1);
    EXPECT_EQ(counts.errors, 1);
    EXPECT_GE(clock.monotonic - start, ZM_WAIT_MS);
    EXPECT_LT(clock.monotonic - start, 2 * ZM_WAIT_MS);
}

TEST_F(ZmodemSenderSilence, AReceiverThatNeverAnswersEndsTheSendAfterItsRetries)
{
    receiver.deaf_for_good = true;
    ZMSENDFILE list[] = {{path.c_str(), "silence.bin", 0, 0}};
    EXPECT_EQ(zmodem_send(state.get(), list, 1), ZM_ERROR);
    EXPECT_FALSE(list[0].sent);
    EXPECT_EQ(counts.errors, 3);
    EXPECT_NE(counts.statuses.find("Timeout"), std::string::npos) << counts.statuses;
    // The wait after ZEOF and the one after each of three resends.
    EXPECT_EQ(receiver.silences, 4);
}

TEST_F(ZmodemSenderSilence, WhatIsGatheredPastAnAskedPositionIsNotWritten)
{
    receiver.loses_first_frame = false;
    // Ten subpackets into the file, far less than one write's worth.
    receiver.interrupt_look = 10;
    ZMSENDFILE list[] = {{path.c_str(), "silence.bin", 0, 0}};
    EXPECT_EQ(zmodem_send(state.get(), list, 1), 0) << counts.statuses;
    EXPECT_TRUE(receiver.file == content) << receiver.file.size() << " bytes arrived";
    // The answer only: an empty ZCRCE, the ZDATA header and the one
    // subpacket that asks for an acknowledgement.
    EXPECT_GT(receiver.after_interrupt, static_cast<size_t>(ZM_BLOCK));
    EXPECT_LT(receiver.after_interrupt, static_cast<size_t>(ZM_BLOCK + 100));
}

}  // namespace
