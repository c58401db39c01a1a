/*
 * Turns Zmodem headers and data subpackets into line bytes and back, on the buffers and flags of
 * one ZMSTATE. Outgoing bytes are escaped, given their CRC and gathered in out until zm_flush
 * writes them; zm_fill_input flushes before it waits, so a request has left before its answer is
 * awaited. On the way in, zm_get_header finds a header and notes in data_crc32 which check the
 * following subpackets carry, and zm_read_data then reads them by that note. A failed write or a
 * lost carrier stays in line_failed, which later flushes and fills return. File times, the
 * transfer rate and the starting state are handled here too.
 */
#include "files/zmodem/zmodem_framing.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "platform/crc/crc.h"

namespace {

// What the CRC-32 register holds after a message and its inverted CRC, whatever the message was.
// The readers add the received CRC bytes like data and compare with this.
constexpr uint32_t CRC32_RESIDUE = 0xDEBB20E3u;
constexpr int32_t SHORT_WAIT_MS = 100;
constexpr uint32_t GARBAGE_BASE = 1400;
constexpr uint32_t GARBAGE_RATE_CAP = 19200;
constexpr int CANS_TO_CANCEL = 5;
// Lower case matters: zm_read_hex_byte refuses A to F.
constexpr char HEX_DIGITS[] = "0123456789abcdef";

// 1 for the bytes that always go out behind ZDLE; with ESCCTL every
// control byte (with or without bit 7) does as well.
constexpr std::array<uint8_t, 256> make_escapes(bool controls)
{
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        // Bits 5 and 6 are both clear only in 00h-1Fh and 80h-9Fh, the control bytes without and
        // with bit 7.
        if (b & 0x60) continue;
        if (controls) {
            t[b] = 1;
            continue;
        }
        switch (b) {
        case 0x10:
        case 0x11:
        case 0x13:
        case 0x18:
        case 0x90:
        case 0x91:
        case 0x93: t[b] = 1; break;
        default: break;
        }
    }
    return t;
}
// 1 for the received bytes zm_read_escaped does more with than return.
constexpr std::array<uint8_t, 256> make_read_specials()
{
    std::array<uint8_t, 256> t{};
    for (uint8_t b : {ZDLE, XON, XOFF, uint8_t(XON | 0x80), uint8_t(XOFF | 0x80)}) t[b] = 1;
    return t;
}
constexpr std::array<uint8_t, 256> READ_SPECIAL = make_read_specials();

// CRC-32 tables for eight bytes at a step: table 0 is the byte-wise table
// of the reflected polynomial, table k the effect of a byte k places
// further back.
using CRC32TABLES = std::array<std::array<uint32_t, 256>, 8>;
constexpr CRC32TABLES make_crc32_tables()
{
    CRC32TABLES t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        t[0][i] = v;
    }
    // Each table pushes the entries of the one before it through one more zero byte. Table 7 thus
    // serves the first of eight bytes, which has seven behind it.
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}
constexpr CRC32TABLES CRC32_TABLES = make_crc32_tables();

// Assembled from single bytes, so neither the alignment of p nor the host's byte order matters.
// The cast keeps a top byte of 80h or more out of an int's sign bit.
uint32_t load_le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The running CRC-32 (the same as CRC32::add byte by byte) over a block.
uint32_t crc32_block(uint32_t value, const uint8_t* p, int n)
{
    const CRC32TABLES& t = CRC32_TABLES;
    for (; n >= 8; n -= 8, p += 8) {
        // The running value is mixed into the first four bytes only; the other four are looked up
        // as they are. A 1024-byte block takes 128 of these steps and leaves nothing for the byte
        // loop below.
        uint32_t one = load_le32(p) ^ value;
        uint32_t two = load_le32(p + 4);
        value = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
                t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    }
    for (int i = 0; i < n; ++i) value = t[0][(value ^ p[i]) & 0xFFu] ^ (value >> 8);
    return value;
}

constexpr std::array<uint8_t, 256> PLAIN_ESCAPES = make_escapes(false);
constexpr std::array<uint8_t, 256> CONTROL_ESCAPES = make_escapes(true);

int plain_byte(int c) { return c >= 0 && c <= 0xFF; }

// last_sent keeps the byte as it went out, after the XOR. A CR behind a "@" is escaped as well,
// 0Dh leaving as ZDLE 4Dh, whatever the table says. zm_send_data repeats this test in its own
// loop, so the two must change together.
void put_escaped(ZMSTATE* s, const uint8_t* table, uint8_t b)
{
    if (table[b] || ((b & 0x7F) == 0x0D && (s->last_sent & 0x7F) == 0x40)) {
        zm_send_byte(s, ZDLE);
        b ^= 0x40;
    }
    zm_send_byte(s, b);
    s->last_sent = b;
}

// The two zero bytes stand where the CRC will travel; a reader that adds the received CRC in their
// place ends at 0. The high byte goes first, whereas send_crc32 sends the low byte first.
void send_crc16(ZMSTATE* s, CRC16& crc)
{
    crc.add(0);
    crc.add(0);
    zm_send_escaped(s, static_cast<uint8_t>(crc.value >> 8));
    zm_send_escaped(s, static_cast<uint8_t>(crc.value));
}

void send_crc32(ZMSTATE* s, const CRC32& crc)
{
    uint32_t v = ~crc.value;
    for (int i = 0; i < 4; ++i) {
        zm_send_escaped(s, static_cast<uint8_t>(v));
        v >>= 8;
    }
}

// Type and four bytes with the CRC bytes behind them; the type or the
// first result that is not a byte.
int read_bin_header(ZMSTATE* s, uint8_t header[4], bool crc32)
{
    CRC32 c32;
    CRC16 c16;
    int type = zm_read_escaped(s);
    if (!plain_byte(type)) return type;
    crc32 ? c32.add(static_cast<uint8_t>(type)) : c16.add(static_cast<uint8_t>(type));
    for (int i = 0; i < 4; ++i) {
        int c = zm_read_escaped(s);
        if (!plain_byte(c)) return c;
        // Stored before the CRC is checked, so the caller may use header only when a frame type
        // comes back.
        header[i] = static_cast<uint8_t>(c);
        crc32 ? c32.add(header[i]) : c16.add(header[i]);
    }
    for (int i = 0; i < (crc32 ? 4 : 2); ++i) {
        int c = zm_read_escaped(s);
        if (!plain_byte(c)) return c;
        crc32 ? c32.add(static_cast<uint8_t>(c)) : c16.add(static_cast<uint8_t>(c));
    }
    if (crc32 ? c32.value != CRC32_RESIDUE : c16.value != 0) {
        zm_status(s, "Bad CRC");
        return ZM_ERROR;
    }
    return type;
}

int read_hex_header(ZMSTATE* s, uint8_t header[4])
{
    uint8_t bytes[7];
    // The type, four header bytes and the CRC: 14 hex digits. They are collected apart from
    // header, which stays untouched when the CRC is bad.
    for (uint8_t& b : bytes) {
        int c = zm_read_hex_byte(s);
        if (c < 0) return c;
        b = static_cast<uint8_t>(c);
    }
    CRC16 crc;
    crc.add(bytes, sizeof bytes);
    if (crc.value != 0) {
        zm_status(s, "Bad CRC");
        return ZM_ERROR;
    }
    std::memcpy(header, bytes + 1, 4);
    // Takes the CR and LF behind the digits. Silence here is no error, since the CRC has already
    // proved the header; only a lost carrier overrides the type. An XON after them is left for the
    // next reader.
    int c = zm_read_byte(s, SHORT_WAIT_MS);
    if (c == ZM_CARRIER) return c;
    if (c == 0x0D || c == 0x8D) {
        c = zm_read_byte(s, SHORT_WAIT_MS);
        if (c == ZM_CARRIER) return c;
    }
    return bytes[0];
}

// After ZPAD: the header kind and its reader; GOT_CAN_IN_PAD for a CAN
// after ZDLE, which the caller counts, GARBAGE_BYTE for anything else.
constexpr int GOT_CAN_IN_PAD = -100;
// Both private results lie below the ZM_ codes, so neither can be mistaken for one of those or for
// a frame type.
constexpr int GARBAGE_BYTE = -101;

int read_after_pad(ZMSTATE* s, uint8_t header[4])
{
    int c;
    // A hex header starts with two ZPADs and a binary one with a single ZPAD, so a run of any
    // length is accepted.
    do c = zm_read_7bit(s);
    while (c == ZPAD);
    if (c == ZM_TIMEOUT || c == ZM_CARRIER) return c;
    if (c != ZDLE) return GARBAGE_BYTE;
    c = zm_read_7bit(s);
    if (c == ZM_TIMEOUT || c == ZM_CARRIER) return c;
    switch (c) {
    // The header's kind also fixes the check of the data behind it: only ZBIN32 announces CRC-32
    // subpackets to zm_read_data.
    case ZBIN: s->data_crc32 = 0; return read_bin_header(s, header, false);
    case ZHEX: s->data_crc32 = 0; return read_hex_header(s, header);
    case ZBIN32: s->data_crc32 = 1; return read_bin_header(s, header, true);
    case CAN: return GOT_CAN_IN_PAD;
    default: return GARBAGE_BYTE;
    }
}

}  // namespace

time_t host_file_time(FILE* file)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return 0;
    return st.st_mtime;
}

int16_t set_host_file_time(time_t seconds, FILE* file)
{
    if (seconds == 0) return 0;
    // Bytes still buffered would be written after futimens and move the modification time to the
    // present again.
    if (fflush(file) != 0) return -1;
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return futimens(fileno(file), times) == 0 ? 0 : -1;
}

// Low byte first: position 12345h is stored as 45 23 01 00. zm_header_pos is the inverse.
void zm_set_header_pos(ZMSTATE* s, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) s->tx_header[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t zm_header_pos(const uint8_t header[4])
{
    uint32_t v = header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
    return static_cast<int32_t>(v);
}

// The gathered bytes are dropped even when the write fails, as part of them may have left already.
// A result other than 0 or ZM_CARRIER is kept as ZM_TIMEOUT, and once line_failed is set no later
// flush touches the line.
int zm_flush(ZMSTATE* s)
{
    if (s->line_failed) {
        s->out_len = 0;
        return s->line_failed;
    }
    if (s->out_len == 0) return 0;
    int r = s->line.write(s->line.ctx, s->out, s->out_len, s->write_ms);
    s->out_len = 0;
    if (r != 0) s->line_failed = r == ZM_CARRIER ? ZM_CARRIER : ZM_TIMEOUT;
    return s->line_failed;
}

// Overwrites in, so it may be called only when the buffered bytes are used up. The first new byte
// is the return value, hence in_pos starts at 1. A read that times out leaves no mark and a later
// call can succeed; a lost carrier is kept.
int zm_fill_input(ZMSTATE* s, int32_t ms)
{
    if (zm_flush(s) != 0) return s->line_failed;
    int n = s->line.read(s->line.ctx, s->in, ZM_INPUT_SIZE, ms);
    if (n == ZM_CARRIER) {
        s->line_failed = ZM_CARRIER;
        return ZM_CARRIER;
    }
    if (n <= 0) return ZM_TIMEOUT;
    s->in_pos = 1;
    s->in_len = n;
    return s->in[0];
}

// Neither flushes nor waits, and consumes nothing, so in_pos starts at 0 here. A carrier lost at
// this point answers 0 and comes out of the next zm_fill_input through line_failed.
int zm_input_waiting(ZMSTATE* s)
{
    if (s->in_pos < s->in_len) return 1;
    if (s->line_failed) return 0;
    int n = s->line.read(s->line.ctx, s->in, ZM_INPUT_SIZE, 0);
    if (n == ZM_CARRIER) s->line_failed = ZM_CARRIER;
    if (n <= 0) return 0;
    s->in_pos = 0;
    s->in_len = n;
    return 1;
}

void zm_drop_input(ZMSTATE* s)
{
    s->in_pos = s->in_len = 0;
    s->line.purge_input(s->line.ctx);
}

// last_sent is cleared along with the bytes, or a dropped "@" would still make the next CR go out
// escaped.
void zm_drop_output(ZMSTATE* s)
{
    s->out_len = 0;
    s->last_sent = 0;
}

void zm_send_escaped(ZMSTATE* s, uint8_t byte)
{
    put_escaped(s, s->escape_controls ? CONTROL_ESCAPES.data() : PLAIN_ESCAPES.data(), byte);
}

void zm_send_hex_byte(ZMSTATE* s, uint8_t byte)
{
    zm_send_byte(s, static_cast<uint8_t>(HEX_DIGITS[byte >> 4]));
    zm_send_byte(s, static_cast<uint8_t>(HEX_DIGITS[byte & 0x0F]));
}

// A data byte comes back as 0..255, a frame end or a cancel as a value above FFh and a failure as
// a negative one, so plain_byte can tell data from the rest.
int zm_read_escaped(ZMSTATE* s)
{
    int c;
    for (;;) {
        c = zm_read_byte(s, s->wait_ms);
        // With bit 5 or 6 set it can be neither ZDLE nor flow control.
        if (c < 0 || (c & 0x60)) return c;
        if (c == XON || c == XOFF || c == 0x91 || c == 0x93) continue;
        if (c != ZDLE) return c;
        break;
    }
    for (;;) {
        c = zm_read_byte(s, s->wait_ms);
        // ZDLE is the same byte as CAN, so GOTCAN needs five in a row: the ZDLE, the first c and
        // three more. A shorter run is skipped, and the byte after it is decoded as if it stood
        // directly behind the ZDLE.
        for (int cans = 0; c == CAN && cans < 3; ++cans) c = zm_read_byte(s, s->wait_ms);
        if (c < 0) return c;
        switch (c) {
        case CAN: return GOTCAN;
        case ZCRCE:
        case ZCRCG:
        case ZCRCQ:
        case ZCRCW: return 0x100 | c;
        case ZRUB0: return 0x7F;
        case ZRUB1: return 0xFF;
        case XON:
        case XOFF:
        case XON | 0x80:
        case XOFF | 0x80: continue;
        default:
            // Undoes the sender's XOR: 58h gives 18h. Other bytes behind ZDLE have no meaning and
            // count as damage.
            if ((c & 0x60) == 0x40) return c ^ 0x40;
            return ZM_ERROR;
        }
    }
}

int zm_read_7bit(ZMSTATE* s)
{
    for (;;) {
        int c = zm_read_byte(s, s->wait_ms);
        if (c < 0) return c;
        c &= 0x7F;
        if (c != XON && c != XOFF) return c;
    }
}

int zm_read_hex_byte(ZMSTATE* s)
{
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        int c = zm_read_7bit(s);
        if (c < 0) return c;
        if (c >= '0' && c <= '9')
            c -= '0';
        else if (c >= 'a' && c <= 'f')
            c -= 'a' - 10;
        else
            return ZM_ERROR;
        // "3f" gives 3, then 3 * 16 + 15 = 3Fh.
        value = (value << 4) | c;
    }
    return value;
}

void zm_send_hex_header(ZMSTATE* s, int type, const uint8_t header[4])
{
    zm_send_byte(s, ZPAD);
    zm_send_byte(s, ZPAD);
    zm_send_byte(s, ZDLE);
    zm_send_byte(s, ZHEX);
    // The CRC covers the raw type and header bytes, not their hex digits.
    CRC16 crc;
    zm_send_hex_byte(s, static_cast<uint8_t>(type));
    crc.add(static_cast<uint8_t>(type));
    for (int i = 0; i < 4; ++i) {
        zm_send_hex_byte(s, header[i]);
        crc.add(header[i]);
    }
    crc.add(0);
    crc.add(0);
    zm_send_hex_byte(s, static_cast<uint8_t>(crc.value >> 8));
    zm_send_hex_byte(s, static_cast<uint8_t>(crc.value));
    zm_send_byte(s, 0x0D);
    zm_send_byte(s, 0x8A);
    // XON frees a peer that a stray XOFF has stopped.
    if (type != ZFIN && type != ZACK) zm_send_byte(s, XON);
    s->last_sent = 0;
    zm_flush(s);
}

void zm_send_bin_header(ZMSTATE* s, int type, const uint8_t header[4])
{
    zm_send_byte(s, ZPAD);
    zm_send_byte(s, ZDLE);
    zm_send_byte(s, s->use_crc32 ? ZBIN32 : ZBIN);
    // The CRC is taken before escaping, because read_bin_header adds the bytes after undoing it.
    uint8_t bytes[5] = {static_cast<uint8_t>(type), header[0], header[1], header[2], header[3]};
    for (uint8_t b : bytes) zm_send_escaped(s, b);
    if (s->use_crc32) {
        CRC32 crc;
        crc.add(bytes, sizeof bytes);
        send_crc32(s, crc);
    } else {
        CRC16 crc;
        crc.add(bytes, sizeof bytes);
        send_crc16(s, crc);
    }
    // A ZDATA header goes out with its first subpacket.
    if (type != ZDATA) zm_flush(s);
}

// length may be at most 32760, since even an empty buffer of 65536 bytes must hold 2 * length +
// 16. The 16 covers ZDLE and the frame end (2), four escaped CRC-32 bytes (8) and the XON (1).
// Subpackets gather in out until it runs short of room or something flushes it; ZCRCW flushes at
// once, as the sender then waits for an answer.
void zm_send_data(ZMSTATE* s, const uint8_t* buffer, int length, uint8_t frame_end)
{
    // Room for every byte escaped, the frame end and the CRC, so the loop
    // below needs no test per byte.
    if (ZM_OUTPUT_SIZE - s->out_len < 2 * length + 16) zm_flush(s);
    const uint8_t* table = s->escape_controls ? CONTROL_ESCAPES.data() : PLAIN_ESCAPES.data();
    uint8_t* out = s->out + s->out_len;
    uint8_t last = s->last_sent;
    for (int i = 0; i < length; ++i) {
        uint8_t b = buffer[i];
        if (table[b] || ((b & 0x7F) == 0x0D && (last & 0x7F) == 0x40)) {
            *out++ = ZDLE;
            b ^= 0x40;
        }
        *out++ = b;
        last = b;
    }
    *out++ = ZDLE;
    *out++ = frame_end;
    // The local position and last byte must be back in the state before the CRC goes out, because
    // zm_send_escaped works on the state.
    s->out_len = static_cast<int>(out - s->out);
    s->last_sent = frame_end;
    if (s->use_crc32) {
        CRC32 crc;
        crc.value = crc32_block(crc.value, buffer, length);
        // The frame end belongs to the CRC, the ZDLE before it does not.
        crc.add(frame_end);
        send_crc32(s, crc);
    } else {
        CRC16 crc;
        crc.add(buffer, static_cast<size_t>(length));
        crc.add(frame_end);
        send_crc16(s, crc);
    }
    if (frame_end == ZCRCW) {
        zm_send_byte(s, XON);
        zm_flush(s);
    }
}

// Returns a frame type, ZCAN after enough CANs, or a negative result. header and rx_position mean
// something only after a checked frame.
int zm_get_header(ZMSTATE* s, uint8_t header[4])
{
    // The allowance grows with the line's speed: at 2400 bits per second the wait ends at garbage
    // count 1400 + 2400 = 3800, and from 19200 upwards at 20600.
    uint32_t rate = s->connect_rate > GARBAGE_RATE_CAP ? GARBAGE_RATE_CAP : s->connect_rate;
    uint32_t garbage_left = GARBAGE_BASE + rate;
    int cans = 0;
    int result;
    for (;;) {
        int c = zm_read_byte(s, s->wait_ms);
        if (c == ZM_TIMEOUT || c == ZM_CARRIER) return c;
        bool garbage = false;
        if (c == CAN) {
            // A pause between CANs keeps the count, while garbage or a ZPAD clears it, so
            // scattered CANs in line noise do not add up to a cancel.
            if (++cans >= CANS_TO_CANCEL) return ZCAN;
            c = zm_read_byte(s, SHORT_WAIT_MS);
            if (c == CAN) {
                if (++cans >= CANS_TO_CANCEL) return ZCAN;
                continue;
            }
            if (c == ZM_TIMEOUT) continue;
            if (c == ZM_CARRIER) return c;
            // ZDLE ZCRCW is the tail of a subpacket whose sender now waits for an answer. Silence
            // behind it gives ZM_ERROR after the short wait, so the caller can react without
            // sitting out wait_ms.
            if (c == ZCRCW) {
                c = zm_read_byte(s, SHORT_WAIT_MS);
                if (c == ZM_CARRIER) return c;
                if (c == ZM_TIMEOUT) return ZM_ERROR;
            }
            garbage = true;
        } else if (c == ZPAD || c == (ZPAD | 0x80)) {
            cans = 0;
            result = read_after_pad(s, header);
            if (result == GOT_CAN_IN_PAD) {
                cans = 1;
                continue;
            }
            if (result != GARBAGE_BYTE) break;
            garbage = true;
        } else {
            garbage = true;
        }
        if (garbage) {
            // A CAN with the byte behind it, or a false header start, costs one count however many
            // bytes it took.
            if (--garbage_left == 0) return ZM_GARBAGE;
            cans = 0;
        }
    }
    s->rx_position = zm_header_pos(header);
    return result;
}

// Reads one subpacket of at most max data bytes and returns its frame end, GOTCRCE to GOTCRCW.
// rx_count stays 0 until the CRC has matched, so on any other result the contents of buffer must
// not be used.
int zm_read_data(ZMSTATE* s, uint8_t* buffer, int max)
{
    s->rx_count = 0;
    bool crc32 = s->data_crc32 != 0;
    CRC32 c32;
    CRC16 c16;
    int count = 0;
    for (;;) {
        // Bytes other than ZDLE and the flow-control bytes stand for
        // themselves: taken straight from the input buffer, the rest goes
        // through the escape reader.
        const uint8_t* in = s->in + s->in_pos;
        const uint8_t* in_end = s->in + s->in_len;
        // Two input bytes give at most one data byte: the bound on the
        // input is a bound on the output.
        if (in_end - in > max - count) in_end = in + (max - count);
        for (;;) {
            while (in < in_end && !READ_SPECIAL[*in]) buffer[count++] = *in++;
            // ZDLE and an escaped data byte (bits 5-6 binary 10): the
            // byte XOR 40h, as zm_read_escaped gives it.
            if (in + 1 >= in_end || *in != ZDLE || (in[1] & 0x60) != 0x40) break;
            buffer[count++] = in[1] ^ 0x40;
            in += 2;
        }
        // zm_read_escaped reads through the state, so the bytes taken directly have to be marked
        // as used first.
        s->in_pos = static_cast<int>(in - s->in);
        int c = zm_read_escaped(s);
        if (plain_byte(c)) {
            // Exactly max bytes are allowed: the direct loop then gets an empty range, and this
            // call should meet the frame end. One more data byte is an error.
            if (count >= max) {
                zm_status(s, "Data subpacket too long");
                return ZM_ERROR;
            }
            buffer[count++] = static_cast<uint8_t>(c);
            continue;
        }
        if (c >= GOTCRCE && c <= GOTCRCW) {
            if (crc32) {
                // The data is summed in one go once its end is known. The cast cuts the result
                // back to the byte on the line, 16Bh to 6Bh.
                c32.value = crc32_block(c32.value, buffer, count);
                c32.add(static_cast<uint8_t>(c));
            } else {
                c16.add(buffer, static_cast<size_t>(count));
                c16.add(static_cast<uint8_t>(c));
            }
            // Each CRC byte must be a data byte: a frame end, a cancel or
            // a time-out in their place is a damaged subpacket.
            for (int i = 0; i < (crc32 ? 4 : 2); ++i) {
                int b = zm_read_escaped(s);
                if (b == ZM_CARRIER) return b;
                if (!plain_byte(b)) {
                    zm_status(s, "Bad CRC");
                    return ZM_ERROR;
                }
                crc32 ? c32.add(static_cast<uint8_t>(b)) : c16.add(static_cast<uint8_t>(b));
            }
            if (crc32 ? c32.value != CRC32_RESIDUE : c16.value != 0) {
                zm_status(s, "Bad CRC");
                return ZM_ERROR;
            }
            s->rx_count = static_cast<uint16_t>(count);
            return c;
        }
        if (c == GOTCAN) {
            zm_status(s, "Sender Canceled");
            return ZCAN;
        }
        if (c == ZM_CARRIER) return c;
        if (c == ZM_TIMEOUT) {
            zm_status(s, "TIMEOUT");
            return c;
        }
        zm_status(s, "Garbled data subpacket");
        return c;
    }
}

// Sends the attention string unescaped, after all earlier output has left the line. DDh and DEh
// are commands, a break and a one-second pause; each flushes first, so that it takes effect at its
// place among the bytes. The string ends at its first zero byte.
void zm_send_attention(ZMSTATE* s)
{
    if (zm_flush(s) != 0) return;
    if (s->line.drain(s->line.ctx) != 0) return;
    for (const char* p = s->attention; *p != '\0'; ++p) {
        uint8_t b = static_cast<uint8_t>(*p);
        if (b == 0xDD) {
            zm_flush(s);
            s->line.send_break(s->line.ctx);
        } else if (b == 0xDE) {
            zm_flush(s);
            s->line.pause_ms(s->line.ctx, 1000);
        } else {
            zm_send_byte(s, b);
        }
    }
    zm_flush(s);
}

// This and the two senders below overwrite tx_header, so a header that carries flags must be
// filled in and sent by the caller itself.
void zm_send_hex_zero(ZMSTATE* s, int type)
{
    zm_set_header_pos(s, 0);
    zm_send_hex_header(s, type, s->tx_header);
}

void zm_send_hex_pos(ZMSTATE* s, int type, int32_t position)
{
    zm_set_header_pos(s, position);
    zm_send_hex_header(s, type, s->tx_header);
}

void zm_send_bin_pos(ZMSTATE* s, int type, int32_t position)
{
    zm_set_header_pos(s, position);
    zm_send_bin_header(s, type, s->tx_header);
}

// Whole characters per second since start_time: 50000 bytes in 20 seconds give 2500. If no full
// second has passed, or the division gives 0, the line's speed stands in at ten bits per
// character, so 9600 gives 960.
uint32_t zm_rate(ZMSTATE* s, int32_t bytes)
{
    int64_t elapsed = s->line.now_seconds(s->line.ctx) - s->start_time;
    uint32_t rate = elapsed > 0 && bytes > 0 ? static_cast<uint32_t>(bytes / elapsed) : 0;
    if (rate == 0) rate = s->connect_rate / 10;
    s->rate = rate;
    return rate;
}

void zm_status(ZMSTATE* s, const char* text) { s->report.show_status(s->report.ctx, text); }

void zm_state_init(ZMSTATE* s, const ZMLINE& line, const ZMREPORT& report, uint32_t connect_rate)
{
    // Clears only the members declared before file_buffer; the three 64 KB buffers are left as
    // they are, since in_len and out_len of 0 mark them empty. A new member that must start at
    // zero has to be declared above file_buffer. The defaults below must follow this call, or it
    // would wipe them.
    std::memset(static_cast<void*>(s), 0, offsetof(ZMSTATE, file_buffer));
    s->file_time_of = host_file_time;
    s->set_file_time = set_host_file_time;
    s->line = line;
    s->report = report;
    s->connect_rate = connect_rate;
    s->wait_ms = ZM_WAIT_MS;
    s->write_ms = ZM_WRITE_MS;
    s->length = -1;
    s->rx_buffer_length = 16384;
    s->init_type = ZRINIT;
}

namespace {
// Empty functions rather than null pointers, because zm_status and its like call through the
// report without a test.
void no_file(void*, const char*, int32_t) {}
void no_progress(void*, int32_t, int32_t, uint32_t) {}
void no_status(void*, const char*) {}
void no_error(void*) {}
void no_kind(void*, int) {}
void no_pending(void*, int) {}
}  // namespace

const ZMREPORT ZMREPORT_SILENT = {
    .show_file = no_file,
    .show_progress = no_progress,
    .show_status = no_status,
    .count_error = no_error,
    .show_check_kind = no_kind,
    .show_pending = no_pending,
    .ctx = nullptr,
};
