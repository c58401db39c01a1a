// The framing layer on a line of bytes held in memory: what goes out for
// given data, and what given input reads as.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "files/zmodem/zmodem_framing.h"
#include "platform/crc/crc.h"

namespace {

// Drives the framing layer over a line held in memory. What the state writes gathers in an output
// string that sent() flushes and takes away, and what feed() appends is consumed by later reads.
// Most tests feed sent bytes, whole or damaged, back into the same state and check what it makes
// of them. The CRC choice for sending must be set before the send, and the one for reading data
// before the read unless a binary header has just set it. The last test runs the whole sender
// against answers written beforehand by a second state.
struct MEMLINE {
    std::string input;
    size_t taken = 0;
    std::string output;
};

int mem_read(void* ctx, uint8_t* buf, int max, int32_t)
{
    MEMLINE* m = static_cast<MEMLINE*>(ctx);
    // Once the input is used up n is 0 and the read returns at once. No time passes here, so
    // silence shows up as an empty read.
    size_t n = std::min(static_cast<size_t>(max), m->input.size() - m->taken);
    std::memcpy(buf, m->input.data() + m->taken, n);
    m->taken += n;
    return static_cast<int>(n);
}
int mem_write(void* ctx, const uint8_t* buf, int n, int32_t)
{
    static_cast<MEMLINE*>(ctx)->output.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    return 0;
}
int mem_drain(void*) { return 0; }
void mem_break(void*) {}
void mem_pause(void*, int32_t) {}
void mem_purge(void*) {}
int64_t mem_now(void*) { return 0; }

class ZmodemFraming : public ::testing::Test {
protected:
    MEMLINE mem;
    std::unique_ptr<ZMSTATE> state = std::make_unique<ZMSTATE>();
    // Must stay below state, since members are initialised in the order they are declared.
    ZMSTATE* s = state.get();

    void SetUp() override
    {
        ZMLINE line = {mem_read, mem_write, mem_drain, mem_break, mem_pause, mem_purge, mem_now, &mem};
        zm_state_init(s, line, ZMREPORT_SILENT, 2400);
    }
    void feed(const std::string& bytes) { mem.input += bytes; }
    std::string sent()
    {
        // The framing layer may still hold bytes back, so they are pushed out first. The swap then
        // leaves the output empty, and the next call returns later bytes alone.
        zm_flush(s);
        std::string out;
        out.swap(mem.output);
        return out;
    }
};

TEST_F(ZmodemFraming, ControlBytesAndCrAfterAtAreEscaped)
{
    const uint8_t data[] = {0x18, 'a', 0x0D, '@', 0x0D, 0x11, 0x91, 0x7F, 0xFF};
    s->use_crc32 = 1;
    zm_send_data(s, data, sizeof data, ZCRCG);
    std::string out = sent();
    // An escaped byte goes out as ZDLE and the byte xor 0x40: 0x18 becomes 18 58, 0x91 becomes 18
    // D1. The CR after 'a' passes as it is, while the one after '@' becomes 18 4D. 0x7F and 0xFF
    // pass too.
    EXPECT_EQ(out.substr(0, 13), std::string("\x18\x58"
                                             "a\r@\x18\x4d\x18\x51\x18\xd1\x7f\xff",
                                             13));
    EXPECT_EQ(out.substr(13, 2), "\x18i");
}

TEST_F(ZmodemFraming, WhatIsSentReadsBackWithEitherCrc)
{
    uint8_t data[1024];
    // 7 is odd, so any 256 bytes in a row hold every value once, including those that need
    // escaping.
    for (int i = 0; i < 1024; ++i) data[i] = static_cast<uint8_t>(i * 7);
    for (uint8_t crc32 : {0, 1}) {
        s->use_crc32 = crc32;
        zm_send_data(s, data, sizeof data, ZCRCW);
        feed(sent());
        // No header precedes the data here, so the reader must be told which CRC follows the
        // subpacket.
        s->data_crc32 = crc32;
        uint8_t back[1024];
        EXPECT_EQ(zm_read_data(s, back, sizeof back), GOTCRCW);
        EXPECT_EQ(s->rx_count, 1024);
        EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
    }
}

TEST_F(ZmodemFraming, ADataByteBeyondTheBufferIsTooLong)
{
    uint8_t data[1025] = {};
    s->use_crc32 = 1;
    zm_send_data(s, data, sizeof data, ZCRCW);
    feed(sent());
    s->data_crc32 = 1;
    uint8_t back[1024];
    // 1025 bytes arrive for a buffer of 1024, and the read has to fail instead of storing the last
    // one.
    EXPECT_EQ(zm_read_data(s, back, sizeof back), ZM_ERROR);
}

TEST_F(ZmodemFraming, AFrameEndInPlaceOfACrcByteIsBadCrc)
{
    const uint8_t data[] = {'x', 'y'};
    s->use_crc32 = 1;
    zm_send_data(s, data, sizeof data, ZCRCG);
    std::string out = sent();
    // The frame end again where the second CRC byte stood.
    std::string damaged = out.substr(0, out.size() - 3) + "\x18i" + out.substr(out.size() - 2);
    feed(damaged);
    s->data_crc32 = 1;
    uint8_t back[16];
    EXPECT_EQ(zm_read_data(s, back, sizeof back), ZM_ERROR);
}

TEST_F(ZmodemFraming, HexHeadersRoundTripAndUpperCaseIsRefused)
{
    // The position has hex digits above 9, so the upper-case copy below really differs from what
    // was sent.
    zm_set_header_pos(s, 0x7ABCDEF0);
    zm_send_hex_header(s, ZRPOS, s->tx_header);
    std::string hex = sent();
    EXPECT_EQ(hex.substr(0, 4), "**\x18"
                                "B");
    // The line end is CR, then LF with its high bit set, then XON.
    EXPECT_EQ(hex.substr(hex.size() - 3), "\r\x8a\x11");
    feed(hex);
    uint8_t header[4];
    EXPECT_EQ(zm_get_header(s, header), ZRPOS);
    EXPECT_EQ(s->rx_position, 0x7ABCDEF0);
    std::string upper = hex;
    // The frame start is upper case already, so this changes just the letters among the hex
    // digits.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    feed(upper.substr(0, upper.size() - 3));
    EXPECT_EQ(zm_get_header(s, header), ZM_ERROR);
}

TEST_F(ZmodemFraming, BinaryHeadersRoundTripAndACorruptOneIsAnError)
{
    for (uint8_t crc32 : {0, 1}) {
        s->use_crc32 = crc32;
        zm_set_header_pos(s, 1000);
        zm_send_bin_header(s, ZDATA, s->tx_header);
        std::string bin = sent();
        feed(bin);
        uint8_t header[4];
        EXPECT_EQ(zm_get_header(s, header), ZDATA);
        EXPECT_EQ(s->rx_position, 1000);
        EXPECT_EQ(s->data_crc32, crc32);
        // After the pad, ZDLE, format and type bytes come the position bytes, lowest first. 1000
        // is 0x03E8, so index 5 holds 0x03 and becomes 0x02, which the CRC must catch.
        bin[5] ^= 0x01;
        feed(bin);
        EXPECT_EQ(zm_get_header(s, header), ZM_ERROR);
    }
}

TEST_F(ZmodemFraming, FiveCansCancelFourAndSilenceDoNot)
{
    uint8_t header[4];
    feed(std::string(5, '\x18'));
    EXPECT_EQ(zm_get_header(s, header), ZCAN);
    feed(std::string(4, '\x18'));
    // The fifth CAN is missing and the input has run dry, so the wait ends as silence.
    EXPECT_EQ(zm_get_header(s, header), ZM_TIMEOUT);
}

TEST_F(ZmodemFraming, GarbageEndsTheHeaderWaitAtItsLimit)
{
    // 1400 + the connect rate of 2400 bytes.
    feed(std::string(3800, 'g'));
    uint8_t header[4];
    // This result, not ZM_TIMEOUT, shows that the limit ended the wait and not the empty line.
    EXPECT_EQ(zm_get_header(s, header), ZM_GARBAGE);
    EXPECT_EQ(mem.taken, 3800u);
}

TEST_F(ZmodemFraming, EscctlEscapesEveryControlByte)
{
    s->escape_controls = 1;
    uint8_t data[256];
    for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i);
    zm_send_data(s, data, sizeof data, ZCRCE);
    std::string out = sent();
    // Escaped control bytes become 0x40 to 0x5F or 0xC0 to 0xDF after ZDLE. 'h' is 0x68, so the
    // first match is the real end of the data.
    size_t end = out.find("\x18h");
    ASSERT_NE(end, std::string::npos);
    for (size_t i = 0; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // The mask picks 0x00 to 0x1F and 0x80 to 0x9F. 0x03, for one, must go out as 18 43,
        // leaving ZDLE as the one such byte.
        if ((c & 0x60) == 0) {
            EXPECT_EQ(c, 0x18) << i;
        }
    }
}

TEST_F(ZmodemFraming, SafeNamesOnly)
{
    struct CASE {
        const char* offered;
        const char* stored;  // null: refused
    };
    const CASE cases[] = {
        {"upload.zip", "UPLOAD.ZIP"},
        {"A-B_C.TXT", "A-B_C.TXT"},
        {"../passwd", nullptr},
        {"a/b", nullptr},
        {"a\\b", nullptr},
        {"c:boot", nullptr},
        {".hidden", nullptr},
        {"-rf", nullptr},
        {"x..y", nullptr},
        {"esc\x1b.txt", nullptr},
        {"thirteen.char", nullptr},
        {"", nullptr},
        {"sp ace", nullptr},
        {"\xe9t\xe9.txt", nullptr},
        {"what?.txt", nullptr},
    };
    for (const CASE& c : cases) {
        // Room for eight characters, a dot, three more and the final null. "thirteen.char" has 13
        // characters and cannot fit.
        char out[13];
        int r = make_safe_received_name(c.offered, out);
        if (c.stored == nullptr) {
            EXPECT_EQ(r, -1) << c.offered;
        } else {
            EXPECT_EQ(r, 0) << c.offered;
            EXPECT_STREQ(out, c.stored);
        }
    }
}

}  // namespace

namespace {

// The sender answers a receiver's ZCRC with the CRC-32 of the file's first
// bytes up to the asked position, so a receiver can tell whether its partial
// file is the same.
TEST_F(ZmodemFraming, TheSenderAnswersZcrcOverTheAskedLength)
{
    char path[] = "/tmp/vl_zmcrc_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char content[] = "0123456789abcdefghij";
    ASSERT_EQ(write(fd, content, 20), 20);
    close(fd);

    // The receiver's side, made with a second state: ZRINIT with CRC-32,
    // ZCRC for 10 bytes, then ZSKIP.
    auto far = std::make_unique<ZMSTATE>();
    MEMLINE far_mem;
    ZMLINE far_line = {mem_read, mem_write, mem_drain, mem_break, mem_pause, mem_purge, mem_now, &far_mem};
    zm_state_init(far.get(), far_line, ZMREPORT_SILENT, 2400);
    zm_set_header_pos(far.get(), 0);
    // Set after zm_set_header_pos, which would overwrite the flag with a position byte.
    far->tx_header[ZF0] = CANFC32;
    zm_send_hex_header(far.get(), ZRINIT, far->tx_header);
    zm_send_hex_pos(far.get(), ZCRC, 10);
    zm_send_hex_zero(far.get(), ZSKIP);
    zm_flush(far.get());
    // All answers are queued before the sender starts, so they must stand in the order it will ask
    // for them.
    feed(far_mem.output);

    ZMSENDFILE list[] = {{path, "crc.txt", 0, 0}};
    EXPECT_EQ(zmodem_send(s, list, 1), 0);
    // A file the receiver skips still counts as sent.
    EXPECT_TRUE(list[0].sent);
    unlink(path);

    far_mem.output.clear();
    far_mem.input = sent();
    uint8_t header[4];
    int type;
    // Passes over the headers sent before the CRC answer. The time-out stops the loop when the
    // input is used up.
    do type = zm_get_header(far.get(), header);
    while (type != ZCRC && type != ZM_TIMEOUT);
    ASSERT_EQ(type, ZCRC);
    CRC32 crc;
    crc.add(content, 10);
    // The header's position field carries the CRC, here of "0123456789", in its final complemented
    // form.
    EXPECT_EQ(static_cast<uint32_t>(far->rx_position), ~crc.value);
}

}  // namespace
