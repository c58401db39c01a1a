// The sending machine: ZRQINIT, the receiver's ZRINIT, then per file ZFILE,
// ZRPOS, data frames and ZEOF; ZFIN and "OO" at the end. The receiver may
// ask for any position, so a partial file is continued where it stands.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/zmodem/zmodem_framing.h"
#include "platform/crc/crc.h"

namespace {

constexpr int RECEIVER_INIT_TRIES = 10;
constexpr int32_t PAD_WAIT_MS = 5000;
constexpr int32_t XOFF_WAIT_MS = 10000;
constexpr int32_t BYTE_WAIT_MS = 100;
constexpr int MAX_INTERRUPTIONS = 3;
constexpr int MAX_SILENCES = 3;

// ZRINIT read: 0, -1 given up (the files are still offered), ZM_CARRIER.
int get_receiver_init(ZMSTATE* s)
{
    uint8_t header[4];
    for (int n = 0; n < RECEIVER_INIT_TRIES; ++n) {
        int type = zm_get_header(s, header);
        switch (type) {
        case ZRINIT:
            s->use_crc32 = (header[ZF0] & CANFC32) ? 1 : 0;
            s->escape_controls = (header[ZF0] & ESCCTL) ? 1 : 0;
            s->rx_buffer_length = static_cast<uint16_t>(header[ZP0] | (header[ZP1] << 8));
            return 0;
        case ZCHALLENGE:
            std::memcpy(s->tx_header, header, 4);
            zm_send_hex_header(s, ZACK, s->tx_header);
            break;
        case ZCOMMAND: zm_send_hex_zero(s, ZRQINIT); break;
        case ZRQINIT:
            if (header[ZF0] != ZCOMMAND) zm_send_hex_zero(s, ZNAK);
            break;
        case ZCAN:
        case ZM_TIMEOUT: return ZM_ERROR;
        case ZM_CARRIER: return ZM_CARRIER;
        default: zm_send_hex_zero(s, ZNAK); break;
        }
    }
    return ZM_ERROR;
}

void close_file(ZMSTATE* s)
{
    if (s->file != nullptr) fclose(s->file);
    s->file = nullptr;
}

void show_progress(ZMSTATE* s)
{
    uint32_t rate = zm_rate(s, s->position);
    s->report.show_progress(s->report.ctx, s->length, s->position, rate);
}

int seek_to(ZMSTATE* s, int32_t position)
{
    if (s->file == nullptr || position < 0 || fseek(s->file, position, SEEK_SET) != 0) return ZM_ERROR;
    s->position = s->tx_position = s->last_ack = position;
    return 0;
}

// The data goes out again from position, the first subpacket asking for an
// answer: 0, or ZM_ERROR when the file cannot be read from there.
int restart_from(ZMSTATE* s, int32_t position)
{
    if (seek_to(s, position) != 0) return ZM_ERROR;
    s->eof = 0;
    s->last_sync = position;
    show_progress(s);
    return 0;
}

// zm_sync: waits for the receiver's answer after a frame that asks for one.
int sync(ZMSTATE* s, int flag)
{
    uint8_t header[4];
    for (;;) {
        int type = zm_get_header(s, header);
        if (type >= 0) s->silences = 0;
        switch (type) {
        case ZRINIT:
        case ZSKIP: close_file(s); return type;
        case ZACK:
            s->last_ack = s->rx_position;
            if (flag || s->tx_position == s->rx_position) return ZACK;
            break;
        case ZABORT:
        case ZFIN:
        case ZCAN: return ZM_ERROR;
        case ZM_TIMEOUT: return ZM_TIMEOUT;
        case ZRPOS:
            // The subpackets gathered and not yet written lie past the
            // asked position: written, they would only be more stale
            // stream for the receiver to read past before our answer.
            zm_drop_output(s);
            if (restart_from(s, s->rx_position) != 0) return ZM_ERROR;
            return ZRPOS;
        case ZM_CARRIER: return ZM_CARRIER;
        default:
            zm_set_header_pos(s, 0);
            zm_send_bin_header(s, ZNAK, s->tx_header);
            break;
        }
    }
}

// The receiver stayed silent for a whole wait where its answer was due: what
// it needed was lost on the way. A receiver that missed a ZDATA header
// ignores our ZEOF as out of place and asks again only after two waits of
// its own, so the data goes out again from the last position it
// acknowledged, the first subpacket asking for an answer; a receiver that
// stands elsewhere asks for its position at once. true when the data is to
// go out again, false after MAX_SILENCES silences in a row.
bool resend_after_silence(ZMSTATE* s)
{
    if (++s->silences > MAX_SILENCES) {
        zm_status(s, "Timeout");
        return false;
    }
    s->report.count_error(s->report.ctx);
    return restart_from(s, s->last_ack) == 0;
}

// Drops the bytes that wait (the rest of an answer already handled); a
// new header among them is read. ZM_CARRIER, a sync result, or 0 when
// nothing was left.
int drain_waiting(ZMSTATE* s)
{
    while (zm_input_waiting(s)) {
        int c = zm_read_byte(s, BYTE_WAIT_MS);
        if (c == ZM_CARRIER) return c;
        if (c == XOFF || c == (XOFF | 0x80)) {
            if (zm_read_byte(s, XOFF_WAIT_MS) == ZM_CARRIER) return ZM_CARRIER;
        } else if (c == CAN || c == ZPAD) {
            s->in_pos--;
            return sync(s, 1);
        }
    }
    return 0;
}

// Step 6: the answer after a ZCRCW. ZRPOS or ZACK go on at [C] (1),
// anything else is the file's result.
int after_wait(ZMSTATE* s, int answer)
{
    for (;;) {
        switch (answer) {
        case ZRINIT: return 0;
        case ZACK:
        case ZRPOS: {
            int r = drain_waiting(s);
            if (r == ZM_CARRIER) return r;
            if (r == 0) return 1;
            answer = r;
            continue;
        }
        case ZSKIP: close_file(s); return ZSKIP;
        case ZM_CARRIER: return ZM_CARRIER;
        case ZM_TIMEOUT:
            if (resend_after_silence(s)) return 1;
            close_file(s);
            return ZM_ERROR;
        default: close_file(s); return ZM_ERROR;
        }
    }
}

// What the receiver sends while the data streams. 0 go on, 1 start again
// at [C], else the file's result.
int watch_reverse_channel(ZMSTATE* s, int* interruptions)
{
    while (zm_input_waiting(s)) {
        int c = zm_read_byte(s, BYTE_WAIT_MS);
        if (c == ZM_CARRIER) return c;
        if (c == XOFF || c == (XOFF | 0x80)) {
            if (zm_read_byte(s, XOFF_WAIT_MS) == ZM_CARRIER) return ZM_CARRIER;
            ++*interruptions;
        } else if (c == CAN || c == ZPAD) {
            s->in_pos--;
            int r = sync(s, 1);
            if (r == ZACK) continue;
            if (r == ZM_CARRIER) return r;
            zm_send_data(s, s->data, 0, ZCRCE);
            return after_wait(s, r);
        } else if (c >= 0) {
            ++*interruptions;
        }
    }
    return 0;
}

int send_file_data(ZMSTATE* s)
{
    for (;;) {
        // [C]
        int32_t budget = s->rx_buffer_length;
        zm_send_bin_pos(s, ZDATA, s->tx_position);
        int interruptions = 0;
        bool restart = false;
        while (!s->eof && !restart) {
            // [D]
            size_t n = fread(s->data, 1, ZM_BLOCK, s->file);
            if (n < static_cast<size_t>(ZM_BLOCK)) s->eof = 1;
            uint8_t end;
            if (s->eof)
                end = ZCRCE;
            else if (interruptions > MAX_INTERRUPTIONS || s->position == s->last_sync)
                end = ZCRCW;
            else if (s->rx_buffer_length != 0) {
                budget -= static_cast<int32_t>(n);
                end = budget <= 0 ? ZCRCW : ZCRCG;
            } else
                end = ZCRCG;
            zm_send_data(s, s->data, static_cast<int>(n), end);
            s->position += static_cast<int32_t>(n);
            s->tx_position += static_cast<int32_t>(n);
            show_progress(s);
            if (s->line_failed) return s->line_failed == ZM_CARRIER ? ZM_CARRIER : ZM_ERROR;
            if (end == ZCRCW) {
                int r = after_wait(s, sync(s, 0));
                if (r != 1) return r;
                restart = true;
                break;
            }
            int r = watch_reverse_channel(s, &interruptions);
            if (r == 1) {
                restart = true;
                break;
            }
            if (r != 0) return r;
        }
        if (restart) continue;
        // [E]
        for (;;) {
            zm_send_bin_pos(s, ZEOF, s->tx_position);
            int r = sync(s, 0);
            if (r == ZRINIT) return 0;
            if (r == ZACK) continue;
            if (r == ZRPOS) break;
            if (r == ZM_TIMEOUT && resend_after_silence(s)) break;
            close_file(s);
            if (r == ZSKIP) return ZSKIP;
            if (r == ZM_CARRIER) return ZM_CARRIER;
            return ZM_ERROR;
        }
    }
}

// CRC-32 of the file's first count bytes (the whole file for 0); the file
// is rewound afterwards.
uint32_t file_crc(FILE* f, int32_t count)
{
    CRC32 crc;
    rewind(f);
    uint8_t buf[8192];
    int64_t left = count == 0 ? INT64_MAX : count;
    while (left > 0) {
        size_t want = left < static_cast<int64_t>(sizeof buf) ? static_cast<size_t>(left) : sizeof buf;
        size_t got = fread(buf, 1, want, f);
        if (got == 0) break;
        crc.add(buf, got);
        left -= static_cast<int64_t>(got);
    }
    rewind(f);
    return ~crc.value;
}

// The file information: name, NUL, "length mtime(octal) 0 0 0 0".
int build_file_info(ZMSTATE* s, const char* name)
{
    size_t name_len = strnlen(name, ZM_BLOCK);
    int n = snprintf(reinterpret_cast<char*>(s->data) + 0, ZM_BLOCK, "%s", name);
    if (n < 0 || name_len + 1 >= static_cast<size_t>(ZM_BLOCK)) return -1;
    int tail = snprintf(reinterpret_cast<char*>(s->data) + name_len + 1, ZM_BLOCK - name_len - 1, "%ld %lo 0 0 0 0",
                        static_cast<long>(s->length), static_cast<unsigned long>(s->file_time));
    if (tail < 0 || name_len + 1 + static_cast<size_t>(tail) >= static_cast<size_t>(ZM_BLOCK)) return -1;
    return static_cast<int>(name_len + 1 + static_cast<size_t>(tail));
}

int send_file(ZMSTATE* s, const ZMSENDFILE& f)
{
    s->file = fopen(f.path, "rb");
    if (s->file == nullptr) {
        char text[160];
        snprintf(text, sizeof text, "Unable to open %s", f.path);
        zm_status(s, text);
        return 0;
    }
    setvbuf(s->file, reinterpret_cast<char*>(s->file_buffer), _IOFBF, sizeof s->file_buffer);
    struct stat st;
    if (fstat(fileno(s->file), &st) != 0 || st.st_size > INT32_MAX) {
        zm_status(s, "File too large");
        close_file(s);
        return 0;
    }
    s->eof = 0;
    s->length = static_cast<int32_t>(st.st_size);
    s->file_time = static_cast<uint32_t>(s->file_time_of(s->file));
    s->report.show_file(s->report.ctx, f.name, s->length);
    s->report.show_check_kind(s->report.ctx, s->use_crc32 ? 2 : 1);
    s->start_time = s->line.now_seconds(s->line.ctx);
    int info_len = build_file_info(s, f.name);
    if (info_len < 0) {
        zm_status(s, "Name too long");
        close_file(s);
        return 0;
    }
    uint8_t info[ZM_BLOCK];
    std::memcpy(info, s->data, static_cast<size_t>(info_len));
    int32_t last_crc_position = -1;
    uint32_t last_crc = 0;
    uint8_t header[4];
    for (;;) {
        // [A]
        zm_set_header_pos(s, 0);
        zm_send_bin_header(s, ZFILE, s->tx_header);
        zm_send_data(s, info, info_len, ZCRCW);
        for (bool again = false; !again;) {
            // [B]
            int type = zm_get_header(s, header);
            switch (type) {
            case ZRINIT: {
                int c;
                do c = zm_read_byte(s, PAD_WAIT_MS);
                while (c > 0 && c != ZPAD);
                if (c == ZPAD) {
                    s->in_pos--;
                    break;
                }
                if (c == ZM_CARRIER) return ZM_CARRIER;
                again = true;
                break;
            }
            case ZSKIP: close_file(s); return 0;
            case ZABORT:
            case ZFIN:
            case ZCAN:
            case ZM_TIMEOUT: return ZM_ERROR;
            case ZRPOS:
                if (seek_to(s, s->rx_position) != 0) return ZM_ERROR;
                s->last_sync = s->rx_position - 1;
                show_progress(s);
                return send_file_data(s);
            case ZCRC:
                if (s->rx_position != last_crc_position) {
                    last_crc = file_crc(s->file, s->rx_position);
                    last_crc_position = s->rx_position;
                }
                zm_set_header_pos(s, static_cast<int32_t>(last_crc));
                zm_send_bin_header(s, ZCRC, s->tx_header);
                break;
            case ZM_CARRIER: return ZM_CARRIER;
            default: again = true; break;
            }
        }
    }
}

void finish(ZMSTATE* s)
{
    uint8_t header[4];
    for (int tries = 0; tries < RECEIVER_INIT_TRIES; ++tries) {
        zm_send_hex_zero(s, ZFIN);
        int type = zm_get_header(s, header);
        if (type == ZFIN) {
            zm_send_byte(s, 'O');
            zm_send_byte(s, 'O');
            zm_flush(s);
            return;
        }
        if (type == ZCAN || type == ZM_TIMEOUT || type == ZM_CARRIER) return;
    }
}

}  // namespace

int zmodem_send(ZMSTATE* s, ZMSENDFILE* files, int count)
{
    if (count <= 0) return 0;
    zm_send_hex_zero(s, ZRQINIT);
    if (get_receiver_init(s) == ZM_CARRIER) return ZM_CARRIER;
    s->position = -1;
    for (int i = 0; i < count; ++i) {
        if (files[i].sent) continue;
        s->report.show_pending(s->report.ctx, i);
        int r = send_file(s, files[i]);
        close_file(s);
        if (r == ZM_ERROR) return ZM_ERROR;
        if (r == ZM_CARRIER) return ZM_CARRIER;
        files[i].sent = 1;
        files[i].rate = static_cast<uint16_t>(s->rate > 65535 ? 65535 : s->rate);
    }
    finish(s);
    return s->line_failed == ZM_CARRIER ? ZM_CARRIER : 0;
}
