/*
 * Sends or receives one file per call with the XMODEM and YMODEM block protocols, in checksum, CRC
 * or streaming form. The steps share the state that xy_state_init must fill first: input buffer,
 * time limits, error count and the mark of a failed line. The receiver opens: start_receive
 * repeats a character that wait_start picks up on the sending side, and this fixes how blocks are
 * checked and acknowledged. Data then passes through send_block or receive_block until an EOT ends
 * the file. Once line_failed is set, nothing more is written to the line.
 */
#include "files/xymodem/xymodem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/crc/crc.h"

namespace {

constexpr uint8_t SOH = 0x01;
constexpr uint8_t STX = 0x02;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t BS = 0x08;
constexpr uint8_t NAK = 0x15;
constexpr uint8_t CAN = 0x18;
// Fills the last block past the end of the data, so a file received without a known length keeps
// these bytes.
constexpr uint8_t SUB = 0x1A;
constexpr uint8_t START_CRC = 'C';
constexpr uint8_t START_STREAM = 'G';

// Start modes of the receiver, in the order it falls back through them.
constexpr int MODE_CHECKSUM = 0;
constexpr int MODE_CRC = 1;
constexpr int MODE_STREAM = 2;

constexpr int HEADER_SIZE = 128;
// Starting from "G" the receiver sends 6 + 5 + 5 = 16 start characters before it gives up, from
// "C" 6 + 5 = 11, from NAK 6.
constexpr int FIRST_MODE_TRIES = 6;
constexpr int LATER_MODE_TRIES = 5;
constexpr int ERRORS_IN_A_ROW = 10;
constexpr int32_t SECOND_CAN_MS = 5000;

// A byte 0..255, XY_TIMEOUT, XY_HUNGUP or XY_CANCELLED (the line's
// abort: the sysop's ESC at the node's own keyboard).
int read_byte(XYSTATE* s, int32_t ms)
{
    // Buffered bytes are handed out before a failed line is reported, so what arrived ahead of a
    // hang-up is still used.
    if (s->in_pos < s->in_len) return s->in[s->in_pos++];
    if (s->line_failed) return XY_HUNGUP;
    int n = s->line.read(s->line.ctx, s->in, XY_INPUT_SIZE, ms);
    // Tested ahead of the failure case so that an abort does not set line_failed: the CANs can
    // still go out to the other side.
    if (n == ZM_ABORTED) return XY_CANCELLED;
    if (n < 0) {
        s->line_failed = XY_HUNGUP;
        return XY_HUNGUP;
    }
    if (n == 0) return XY_TIMEOUT;
    s->in_len = n;
    // in_pos is at least 1 once a byte has been returned, which is what lets unread_byte step
    // back.
    s->in_pos = 1;
    return s->in[0];
}

// Puts back the byte read last (always still in the buffer).
void unread_byte(XYSTATE* s) { --s->in_pos; }

// n bytes, each chunk within ms: 0, XY_TIMEOUT, XY_HUNGUP or XY_CANCELLED.
int read_exact(XYSTATE* s, uint8_t* out, int n, int32_t ms)
{
    int got = 0;
    while (got < n) {
        if (s->in_pos < s->in_len) {
            int take = s->in_len - s->in_pos < n - got ? s->in_len - s->in_pos : n - got;
            memcpy(out + got, s->in + s->in_pos, static_cast<size_t>(take));
            s->in_pos += take;
            got += take;
            continue;
        }
        // The buffer is empty here; read_byte refills it and gives one byte, and the rest of that
        // chunk is copied at the top of the loop.
        int c = read_byte(s, ms);
        if (c < 0) return c;
        out[got++] = static_cast<uint8_t>(c);
    }
    return 0;
}

int send_bytes(XYSTATE* s, const uint8_t* buf, int n)
{
    // A failure is remembered: later sends return at once instead of waiting write_ms again on a
    // dead line.
    if (s->line_failed) return XY_HUNGUP;
    if (s->line.write(s->line.ctx, buf, n, s->write_ms) != 0) {
        s->line_failed = XY_HUNGUP;
        return XY_HUNGUP;
    }
    return 0;
}

int send_byte(XYSTATE* s, uint8_t b) { return send_bytes(s, &b, 1); }

// Drops the bytes buffered here and those waiting in the line. Clearing only one of them would
// leave parts of a damaged block to be taken for the start of the next.
void purge(XYSTATE* s)
{
    s->in_pos = s->in_len = 0;
    if (!s->line_failed) s->line.purge_input(s->line.ctx);
}

void status(XYSTATE* s, const char* text) { s->report.show_status(s->report.ctx, text); }

void count_error(XYSTATE* s)
{
    ++s->errors;
    s->report.count_error(s->report.ctx);
}

// Eight CANs, then eight backspaces to wipe them from a terminal's screen.
void send_cancel(XYSTATE* s)
{
    static const uint8_t CANCEL[] = {CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN, BS, BS, BS, BS, BS, BS, BS, BS};
    send_bytes(s, CANCEL, sizeof CANCEL);
}

void cancel_unless_hungup(XYSTATE* s)
{
    if (!s->line_failed) send_cancel(s);
}

// The sender gives up: the receiver is told, so it stops waiting too.
int abort_send(XYSTATE* s)
{
    status(s, "Aborted");
    send_cancel(s);
    return 1;
}

// The local ESC key while the second CAN is awaited ends the transfer too.
bool second_can(XYSTATE* s)
{
    // One CAN may be line noise, so two in a row are needed. A different second byte is used up
    // and lost. A hang-up gives false here, but line_failed makes the next read report it.
    int c = read_byte(s, SECOND_CAN_MS);
    return c == CAN || c == XY_CANCELLED;
}

int64_t now(XYSTATE* s) { return s->line.now_seconds(s->line.ctx); }

uint32_t rate_since(XYSTATE* s, int64_t start, int64_t bytes, uint32_t otherwise)
{
    int64_t elapsed = now(s) - start;
    // The clock counts whole seconds, so a short transfer can show 0 elapsed; the caller's
    // fallback is returned rather than dividing by zero. 10240 bytes in 5 seconds give 2048.
    if (elapsed <= 0) return otherwise;
    int64_t r = bytes / elapsed;
    return static_cast<uint32_t>(r > 65535 ? 65535 : r);
}

// The receiver's start: MODE_CHECKSUM (NAK), MODE_CRC ("C"), MODE_STREAM
// ("G", only when streaming is offered); -1 cancelled (also by the local
// ESC key), -2 carrier lost, -3 no start within the retries.
int wait_start(XYSTATE* s, bool streaming)
{
    // Only timeouts use up tries. With the defaults of 10 tries and 60 seconds a silent line is
    // given up after ten minutes.
    for (int quiet = 0; quiet < s->send_retries;) {
        int c = read_byte(s, s->answer_ms);
        if (c == XY_HUNGUP) return -2;
        if (c == XY_CANCELLED) {
            abort_send(s);
            return -1;
        }
        if (c == XY_TIMEOUT) {
            ++quiet;
            continue;
        }
        if (c == NAK) return MODE_CHECKSUM;
        if (c == START_CRC) return MODE_CRC;
        // A "G" that is not offered is skipped, not refused: a receiver that falls back as
        // start_receive does comes down to "C" by itself.
        if (c == START_STREAM && streaming) return MODE_STREAM;
        if (c == CAN && second_can(s)) return -1;
    }
    return -3;
}

// 0 acknowledged, 1 cancelled, given up or aborted by the local ESC key,
// -2 carrier lost. number -1 sends the data bare (the EOT).
int send_block(XYSTATE* s, const uint8_t* data, int number, int length, bool crc, bool streaming)
{
    uint8_t* b = s->block;
    int n = 0;
    if (number >= 0) {
        b[n++] = length == XY_BLOCK ? STX : SOH;
        // The number travels with its complement so that a damaged one is noticed: block 5 goes
        // out as 5 and 250.
        b[n++] = static_cast<uint8_t>(number);
        b[n++] = static_cast<uint8_t>(255 - number);
    }
    memcpy(b + n, data, static_cast<size_t>(length));
    n += length;
    if (number >= 0) {
        if (crc) {
            // The two zero bytes stand in for the CRC itself. The receiver adds the data and then
            // the two CRC bytes, high byte first, and must end at 0.
            CRC16 c(0);
            c.add(data, static_cast<size_t>(length));
            c.add(0);
            c.add(0);
            b[n++] = static_cast<uint8_t>(c.value >> 8);
            b[n++] = static_cast<uint8_t>(c.value);
        } else {
            // The sum is kept to one byte: 200 + 100 = 300 is sent as 44.
            uint8_t sum = 0;
            for (int i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
            b[n++] = sum;
        }
    }
    int misses = 0;
    for (;;) {
        if (send_bytes(s, b, n) != 0) return -2;
        if (streaming && number >= 0) {
            // A streamed block is not acknowledged, so the line is polled without waiting. Silence
            // counts as success; a NAK or "C" sends the same block again.
            int c = read_byte(s, 0);
            if (c == XY_HUNGUP) return -2;
            if (c == XY_CANCELLED) return abort_send(s);
            if (c == NAK || c == START_CRC) continue;
            if (c == CAN && second_can(s)) {
                status(s, "Cancelled");
                return 1;
            }
            return 0;
        }
        for (;;) {
            int c = read_byte(s, s->answer_ms);
            if (c == XY_HUNGUP) return -2;
            if (c == XY_CANCELLED) return abort_send(s);
            if (c == ACK) return 0;
            char text[32];
            if (c == NAK || c == START_CRC || c == XY_TIMEOUT) {
                snprintf(text, sizeof text, c == XY_TIMEOUT ? "Timeout %d" : "NAK %d", number < 0 ? 0 : number);
                status(s, text);
                count_error(s);
                if (++misses >= s->send_retries) return abort_send(s);
                // After a timeout the sender keeps listening without repeating the block; only a
                // NAK or "C" leaves this loop for the resend. Both count towards send_retries.
                if (c == XY_TIMEOUT) continue;
                break;
            }
            if (c == CAN && second_can(s)) {
                status(s, "Cancelled");
                return 1;
            }
        }
    }
}

// The receiver's start character, repeated and falling back from "G" to
// "C" to NAK: the mode the sender answered, -2 carrier lost, -3 cancelled
// (also by the local ESC key) or no answer. The sender's first byte is
// left unread.
int start_receive(XYSTATE* s, int mode)
{
    static const uint8_t START[] = {NAK, START_CRC, START_STREAM};
    int tries = FIRST_MODE_TRIES;
    for (;;) {
        if (send_byte(s, START[mode]) != 0) return -2;
        // Stray bytes restart the wait without costing a try, and the start character is not
        // repeated for them.
        for (;;) {
            int c = read_byte(s, s->start_ms);
            if (c == XY_HUNGUP) return -2;
            if (c == XY_CANCELLED) return -3;
            if (c == XY_TIMEOUT) break;
            // EOT too: a file with no data blocks ends at once.
            if (c == SOH || c == STX || c == EOT) {
                unread_byte(s);
                return mode;
            }
            if (c == CAN && second_can(s)) return -3;
        }
        if (--tries > 0) continue;
        if (--mode < 0) return -3;
        tries = LATER_MODE_TRIES;
    }
}

// A block's length (128 or 1024), XY_EOT or an error code. answer: 2
// nothing (the start character was just sent), 1 ACK, 0 NAK.
int receive_block(XYSTATE* s, int answer, uint8_t* out, int expected, int mode)
{
    // The previous block is answered here, not when it was read, so the caller has already handed
    // its data to fwrite when the sender is told to go on.
    if (answer == 1 && mode != MODE_STREAM && send_byte(s, ACK) != 0) return XY_HUNGUP;
    if (answer == 0 && send_byte(s, NAK) != 0) return XY_HUNGUP;
    bool had_eot = false;
    for (;;) {
        int c = read_byte(s, s->block_ms);
        if (c < 0) return c;
        int length;
        if (c == SOH) {
            length = 128;
        } else if (c == STX) {
            length = XY_BLOCK;
        } else if (c == EOT) {
            // Line noise can look like an EOT, so outside streaming the first one is answered with
            // NAK and only a second is believed.
            if (mode == MODE_STREAM || had_eot) return XY_EOT;
            had_eot = true;
            if (send_byte(s, NAK) != 0) return XY_HUNGUP;
            continue;
        } else {
            if (c == CAN && second_can(s)) return XY_CANCELLED;
            continue;
        }
        uint8_t head[2];
        int r = read_exact(s, head, 2, s->byte_ms);
        if (r < 0) return r;
        // Checked before any data is read, as a damaged number says nothing about which block this
        // is. The caller's purge removes the rest.
        if (static_cast<uint8_t>(255 - head[0]) != head[1]) return XY_BAD_COMPLEMENT;
        int check = mode == MODE_CHECKSUM ? 1 : 2;
        r = read_exact(s, out, length, s->byte_ms);
        if (r < 0) return r;
        uint8_t tail[2];
        r = read_exact(s, tail, check, s->byte_ms);
        if (r < 0) return r;
        if (check == 2) {
            CRC16 crc(0);
            crc.add(out, static_cast<size_t>(length));
            crc.add(tail[0]);
            crc.add(tail[1]);
            if (crc.value != 0) return XY_BAD_CHECK;
        } else {
            uint8_t sum = 0;
            for (int i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + out[i]);
            if (sum != tail[0]) return XY_BAD_CHECK;
        }
        // With 5 expected, block 5 is returned. Block 4 means our ACK was lost: it is acknowledged
        // again and its data dropped, so nothing is written twice. Any other number means blocks
        // are missing. The masks make 255 the repeat when 0 is expected.
        if (head[0] == (expected & 0xFF)) return length;
        if (head[0] != ((expected - 1) & 0xFF)) return XY_BAD_BLOCK;
        if (mode != MODE_STREAM && send_byte(s, ACK) != 0) return XY_HUNGUP;
    }
}

void show_block_error(XYSTATE* s, int code)
{
    status(s, xy_error_text(code));
    purge(s);
}

// The name part of a name a sender offers: after its last "/", else its
// last backslash, else its last colon.
const char* offered_base(const char* name)
{
    // The first kind of separator found decides: "a/b\c.zip" gives "b\c.zip", and the backslash is
    // left for make_safe_received_name to deal with.
    if (const char* p = strrchr(name, '/')) return p + 1;
    if (const char* p = strrchr(name, '\\')) return p + 1;
    if (const char* p = strrchr(name, ':')) return p + 1;
    return name;
}

// The length (decimal) and the time (octal, after the first blank that
// follows the length) of a header block; false when either is missing.
bool parse_header_sizes(const uint8_t* block, int size, int32_t* length, time_t* mtime)
{
    const char* p = reinterpret_cast<const char*>(block);
    const char* end = p + size;
    const char* q = static_cast<const char*>(memchr(p, 0, static_cast<size_t>(size)));
    if (q == nullptr) return false;
    ++q;
    int64_t n = 0;
    const char* digits = q;
    while (q < end && *q >= '0' && *q <= '9') {
        n = n * 10 + (*q++ - '0');
        // Testing at each digit keeps the 64-bit value from overflowing and the length within
        // int32_t. The text "100 17" gives a length of 100 and a time of octal 17, that is 15.
        if (n > INT32_MAX) return false;
    }
    if (q == digits || q >= end || *q != ' ') return false;
    ++q;
    int64_t t = 0;
    digits = q;
    while (q < end && *q >= '0' && *q <= '7') {
        t = t * 8 + (*q++ - '0');
        if (t > INT64_C(0xFFFFFFFFFF)) return false;
    }
    if (q == digits) return false;
    *length = static_cast<int32_t>(n);
    *mtime = static_cast<time_t>(t);
    return true;
}

}  // namespace

void xy_state_init(XYSTATE* s, const ZMLINE& line, const ZMREPORT& report, uint32_t connect_rate)
{
    // Wiping comes first, since it would erase line and report if done later. It also leaves the
    // input buffer empty and the line unfailed.
    memset(static_cast<void*>(s), 0, sizeof *s);
    s->line = line;
    s->report = report;
    s->connect_rate = connect_rate;
    s->answer_ms = 60000;
    s->block_ms = 10000;
    s->byte_ms = 5000;
    s->write_ms = 60000;
    s->start_ms = 10000;
    s->send_retries = 10;
    s->file_time_of = host_file_time;
    s->set_file_time = set_host_file_time;
}

const char* xy_error_text(int code)
{
    switch (code) {
    case XY_TIMEOUT: return "Timeout";
    case XY_HUNGUP: return "Hungup";
    case XY_CANCELLED: return "Cancelled";
    case XY_BAD_COMPLEMENT: return "Invalid Complement";
    case XY_BAD_CHECK: return "Invalid CRC/Checksum";
    case XY_BAD_BLOCK: return "Invalid Blk num";
    default: return "Error";
    }
}

// Returns the rate in bytes per second, or -1. A null path sends an all-zero header, which ends a
// batch, and returns 0; that call needs XY_SEND_HEADER, because the data loop reads from the open
// file.
int xy_send_file(XYSTATE* s, const char* path, const char* name, int options)
{
    FILE* f = nullptr;
    int32_t length = 0;
    time_t mtime = 0;
    if (path != nullptr) {
        f = fopen(path, "rb");
        if (f == nullptr) return -1;
        struct stat st;
        // Length and progress are passed on as int32_t, so a larger file is refused before
        // anything is sent.
        if (fstat(fileno(f), &st) != 0 || st.st_size > INT32_MAX) {
            fclose(f);
            return -1;
        }
        length = static_cast<int32_t>(st.st_size);
        mtime = s->file_time_of(f);
        s->report.show_file(s->report.ctx, name, length);
    } else {
        status(s, "Ending Batch transfer");
    }
    auto fail = [&] {
        if (f != nullptr) fclose(f);
        return -1;
    };
    status(s, "Waiting for start");
    int start = wait_start(s, (options & XY_SEND_STREAM) != 0);
    if (start < 0) return fail();
    bool crc = start != MODE_CHECKSUM;
    // A streaming sender streams only to a receiver that asked for it; to
    // one that asked "C" it sends with an acknowledgement per block.
    bool streaming = start == MODE_STREAM;
    s->report.show_check_kind(s->report.ctx, crc ? 1 : 0);
    status(s, "Sending file");
    // An estimate to show until a second has passed, at ten line bits per byte: 19200 gives 1920.
    uint32_t rate = s->connect_rate / 10;
    int64_t t0 = now(s);
    uint8_t data[XY_BLOCK];
    if (options & XY_SEND_HEADER) {
        memset(data, 0, HEADER_SIZE);
        if (f != nullptr) {
            // At most 96 bytes of the name are used. After its closing zero, 128 - 96 - 1 = 31
            // bytes remain for the length and the octal time.
            size_t n = strnlen(name, HEADER_SIZE - 32);
            memcpy(data, name, n);
            snprintf(reinterpret_cast<char*>(data) + n + 1, HEADER_SIZE - n - 1, "%ld %llo", static_cast<long>(length),
                     static_cast<unsigned long long>(mtime));
        }
        if (send_block(s, data, 0, HEADER_SIZE, crc, streaming) != 0) return fail();
        if (f == nullptr) return 0;
        // Having acknowledged the header, the receiver sends its start character once more when it
        // is ready for data, so block 1 must wait for it.
        if (wait_start(s, streaming) < 0) return fail();
        rate = rate_since(s, t0, HEADER_SIZE, rate);
        t0 = now(s);
    }
    int size = (options & XY_SEND_1K) ? XY_BLOCK : 128;
    int number = 1;
    int64_t done = 0;
    for (;;) {
        // A 130-byte file in 128-byte blocks ends with 2 bytes and 126 SUBs. An exact multiple
        // ends at the read that returns 0, and an empty file goes straight to the EOT.
        memset(data, SUB, static_cast<size_t>(size));
        size_t got = fread(data, 1, static_cast<size_t>(size), f);
        if (got == 0) break;
        if (send_block(s, data, number, size, crc, streaming) != 0) return fail();
        // Padding is counted too, 256 for those 130 bytes, so the progress shown is capped at
        // length.
        done += size;
        rate = rate_since(s, t0, done, rate);
        s->report.show_progress(s->report.ctx, length, static_cast<int32_t>(done > length ? length : done), rate);
        number = (number + 1) & 0xFF;
        if (got < static_cast<size_t>(size)) break;
    }
    fclose(f);
    f = nullptr;
    status(s, "Ending file");
    uint8_t eot = EOT;
    // The EOT waits for its ACK even after a streamed file. A receiver that answers the first one
    // with NAK, as receive_block does outside streaming, gets it again.
    return send_block(s, &eot, -1, 1, crc, false) == 0 ? static_cast<int>(rate) : -1;
}

// Returns the rate, at most 65535, or a negative value. Without XY_RECV_HEADER no name arrives, so
// single_path must be set; when it is set, where->name stays empty.
int xy_receive_file(XYSTATE* s, XYRECEIVE* where, int options)
{
    where->name[0] = '\0';
    int32_t length = -1;
    time_t mtime = -1;
    int mode = (options & XY_RECV_STREAM)                   ? MODE_STREAM
               : (options & (XY_RECV_CRC | XY_RECV_HEADER)) ? MODE_CRC
                                                            : MODE_CHECKSUM;
    uint32_t rate = s->connect_rate / 10;
    uint8_t data[XY_BLOCK];
    const char* shown = where->single_path;
    if (options & XY_RECV_HEADER) {
        status(s, "Waiting for filename");
        int64_t t0 = now(s);
        int r;
        for (;;) {
            int m = start_receive(s, mode);
            if (m < 0) {
                status(s, xy_error_text(m));
                if (m != XY_HUNGUP) send_cancel(s);
                return -2;
            }
            mode = m;
            r = receive_block(s, 2, data, 0, mode);
            // Silence after the start goes back to the start character in the mode reached so far;
            // other errors end the transfer.
            if (r == XY_TIMEOUT) {
                count_error(s);
                continue;
            }
            if (r < 0) {
                show_block_error(s, r == XY_EOT ? XY_BAD_BLOCK : r);
                cancel_unless_hungup(s);
                return -1;
            }
            break;
        }
        // An empty name is the sender's end of batch. The caller sees a result of 0 or more with
        // where->name empty; when it asked for a single file this is a failure.
        if (data[0] == '\0') {
            if (mode != MODE_STREAM) send_byte(s, ACK);
            return where->single_path != nullptr ? -1 : static_cast<int>(rate_since(s, t0, r, 0));
        }
        char offered[XY_BLOCK + 1];
        memcpy(offered, data, static_cast<size_t>(r));
        // A block need not contain a zero, so one is added before the string functions read it.
        offered[r] = '\0';
        char safe[13];
        if (where->single_path == nullptr && make_safe_received_name(offered_base(offered), safe) != 0) {
            status(s, "Refused name");
            send_cancel(s);
            return -2;
        }
        if (!parse_header_sizes(data, r, &length, &mtime)) {
            status(s, "No length or time");
            send_cancel(s);
            return -1;
        }
        if (where->single_path == nullptr) {
            memcpy(where->name, safe, sizeof safe);
            shown = where->name;
        }
    }
    // O_EXCL makes creation fail when the name is taken, so an existing file is never overwritten,
    // even if it appears just before this call.
    int fd = where->single_path != nullptr
                 ? open(where->single_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)
                 : openat(where->dir_fd, where->name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        status(s, errno == EEXIST ? "File exists" : "Cannot create file");
        send_cancel(s);
        where->name[0] = '\0';
        return -2;
    }
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        send_cancel(s);
        return -1;
    }
    // A file given up is never left half written.
    auto remove_file = [&] {
        if (where->single_path != nullptr)
            unlink(where->single_path);
        else
            unlinkat(where->dir_fd, where->name, 0);
        where->name[0] = '\0';
        return -1;
    };
    // The CANs go out first so the sender stops, then the file is closed and removed. f must not
    // be used afterwards.
    auto drop = [&](bool cancel) {
        if (cancel) cancel_unless_hungup(s);
        fclose(f);
        return remove_file();
    };
    // The header is acknowledged only once the file exists, so the sender is not told to go on
    // with one that could not be created.
    if ((options & XY_RECV_HEADER) && mode != MODE_STREAM && send_byte(s, ACK) != 0) return drop(false);
    s->report.show_file(s->report.ctx, shown, length);
    int m = start_receive(s, mode);
    if (m < 0) return drop(m != XY_HUNGUP);
    mode = m;
    s->report.show_check_kind(s->report.ctx, mode == MODE_CHECKSUM ? 0 : 1);
    status(s, "Receiving file");
    int expected = 1;
    // start_receive has just sent the start character, which already asks for block 1, so no ACK
    // or NAK goes ahead of it.
    int answer = 2;
    int in_a_row = 0;
    int64_t written = 0;
    int64_t t0 = now(s);
    for (;;) {
        int r = receive_block(s, answer, data, expected, mode);
        if (r == XY_EOT) break;
        if (r < 0) {
            show_block_error(s, r);
            count_error(s);
            // A streaming sender is not asked to repeat a block, so there the first error ends the
            // file. Otherwise the tenth in a row does; a good block resets the count.
            if (++in_a_row >= ERRORS_IN_A_ROW || mode == MODE_STREAM) {
                status(s, "Cancelled");
                return drop(r != XY_HUNGUP);
            }
            // These can be cured by sending the block again, so a NAK asks for it. A wrong block
            // number, a cancel or a hang-up cannot.
            if (r == XY_TIMEOUT || r == XY_BAD_COMPLEMENT || r == XY_BAD_CHECK) {
                answer = 0;
                continue;
            }
            return drop(r != XY_HUNGUP);
        }
        int64_t keep = r;
        // Cuts off the padding when the header gave a length. For 1000 bytes in 128-byte blocks,
        // seven blocks make 896 and the eighth keeps 104. Blocks past the length are acknowledged
        // but not written.
        if (length >= 0 && keep > length - written) keep = length - written;
        if (keep > 0 && fwrite(data, 1, static_cast<size_t>(keep), f) != static_cast<size_t>(keep)) {
            status(s, "Write error");
            return drop(true);
        }
        written += keep;
        expected = (expected + 1) & 0xFF;
        int64_t elapsed = now(s) - t0;
        rate = static_cast<uint32_t>(written / (elapsed < 1 ? 1 : elapsed));
        s->report.show_progress(s->report.ctx, length, static_cast<int32_t>(written), rate);
        answer = 1;
        in_a_row = 0;
    }
    // The result is ignored: the data is complete by now, so a hang-up here does not cost the
    // caller the file.
    send_byte(s, ACK);
    // A header time of 0, or none at all (-1), leaves the file's time as it is.
    if (mtime > 0) s->set_file_time(mtime, f);
    // Closing writes out what is still buffered and can fail on a full disk. f is gone even then,
    // so remove_file is called directly instead of drop, which would close it twice.
    if (fclose(f) != 0) return remove_file();
    return static_cast<int>(rate > 65535 ? 65535 : rate);
}
