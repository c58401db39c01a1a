// The receiving machine: ZRINIT (repeated) until the sender's ZFILE, then
// per file ZRPOS 0, data and ZEOF; the sender's ZFIN is answered with ZFIN.
// A file arrives only under a safe name of its own in the given directory,
// created new: nothing that exists is ever written over.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "files/zmodem/zmodem_framing.h"
#include "platform/host/host_clock.h"

namespace {

constexpr int RECEIVER_INIT_TRIES = 16;
constexpr int MAX_ERRORS = 20;
constexpr int FINISH_TRIES = 4;
constexpr int32_t OVER_WAIT_MS = 120;
constexpr int32_t ABORT_WRITE_MS = 30000;
constexpr int ATTENTION_MAX = 32;

// What the receiver offers: full duplex, overlapped input, break, CRC-32.
constexpr uint8_t RECEIVER_CAPABILITIES = CANFDX | CANOVIO | CANBRK | CANFC32;

struct RECEIVEJOB {
    ZMSTATE* s;
    const ZMRECEIVE* where;
    char file_name[13];  // the safe name in the directory (directory mode)
    int files_done;
};

void send_abort(ZMSTATE* s)
{
    zm_flush(s);
    uint8_t seq[20];
    std::memset(seq, CAN, 10);
    std::memset(seq + 10, 0x08, 10);
    if (!s->line_failed) s->line.write(s->line.ctx, seq, sizeof seq, ABORT_WRITE_MS);
}

// After the sender's ZFIN every file is done: the "OO" that answers our
// ZFIN only tells that the sender heard it, so a damaged one is asked for
// again while the line lasts, and a sender that leaves meanwhile (as one
// does right after its "OO") still ends a complete session.
void receiver_finish(ZMSTATE* s)
{
    for (int i = 0; i < FINISH_TRIES; ++i) {
        zm_drop_input(s);
        zm_send_hex_zero(s, ZFIN);
        int c = zm_read_byte(s, s->wait_ms);
        if (c == ZM_CARRIER) return;
        if (c == 'O') {
            zm_read_byte(s, OVER_WAIT_MS);
            return;
        }
    }
}

// ZFILE (its information in data, rx_count bytes), ZCOMPL, 0 after the
// tries, -1 cancelled, ZM_CARRIER.
int receiver_init(ZMSTATE* s)
{
    uint8_t header[4];
    for (int n = 0; n < RECEIVER_INIT_TRIES; ++n) {
        zm_set_header_pos(s, 0);
        s->tx_header[ZF0] = RECEIVER_CAPABILITIES;
        zm_send_hex_header(s, s->init_type, s->tx_header);
        if (s->init_type == ZSKIP) s->init_type = ZRINIT;
        for (bool next_try = false; !next_try;) {
            int type = zm_get_header(s, header);
            switch (type) {
            case ZSINIT: {
                uint8_t attention[ATTENTION_MAX];
                int r = zm_read_data(s, attention, ATTENTION_MAX);
                if (r == GOTCRCW) {
                    size_t len = strnlen(reinterpret_cast<char*>(attention), s->rx_count);
                    std::memcpy(s->attention, attention, len);
                    s->attention[len] = '\0';
                    zm_send_hex_pos(s, ZACK, 1);
                } else if (r == ZM_CARRIER) {
                    return ZM_CARRIER;
                } else {
                    zm_send_hex_zero(s, ZNAK);
                }
                break;
            }
            case ZFILE: {
                s->init_type = ZRINIT;
                int r = zm_read_data(s, s->data, ZM_BLOCK);
                if (r == GOTCRCW) return ZFILE;
                if (r == ZM_CARRIER) return ZM_CARRIER;
                zm_send_hex_zero(s, ZNAK);
                break;
            }
            case ZFIN: receiver_finish(s); return ZCOMPL;
            case ZCOMPL: break;
            case ZCAN: return ZM_ERROR;
            case ZM_CARRIER: return ZM_CARRIER;
            default: next_try = true; break;
            }
        }
    }
    return 0;
}

// 1 when the directory holds an entry of that name in any case.
bool exists_in_any_case(int dir_fd, const char* name)
{
    int fd = dup(dir_fd);
    if (fd < 0) return true;
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return true;
    }
    rewinddir(d);
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name) == 0) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

// Length and time of the file information after the name: decimal, then
// octal, separated by white space. The data need not end in a NUL.
void read_length_and_time(ZMSTATE* s, size_t name_len)
{
    s->length = -1;
    s->file_time = 0;
    char rest[ZM_BLOCK + 1];
    size_t from = name_len + 1;
    size_t n = from < s->rx_count ? s->rx_count - from : 0;
    std::memcpy(rest, s->data + from, n);
    rest[n] = '\0';
    char* end;
    long length = strtol(rest, &end, 10);
    if (end == rest || length < 0 || length > INT32_MAX) return;
    s->length = static_cast<int32_t>(length);
    char* time_end;
    unsigned long t = strtoul(end, &time_end, 8);
    if (time_end != end && t <= UINT32_MAX) s->file_time = static_cast<uint32_t>(t);
}

FILE* create_new(const char* path, int dir_fd)
{
    int fd = dir_fd >= 0 ? openat(dir_fd, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                         : open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) close(fd);
    return f;
}

// 0 opened; -1 refused (unsafe or taken name, no room): the file is skipped.
int open_received_file(RECEIVEJOB& job)
{
    ZMSTATE* s = job.s;
    size_t name_len = strnlen(reinterpret_cast<char*>(s->data), s->rx_count);
    if (name_len >= s->rx_count || name_len == 0) {
        zm_status(s, "Bad file information");
        return -1;
    }
    read_length_and_time(s, name_len);
    if (job.where->single_path != nullptr) {
        if (strlen(job.where->single_path) >= sizeof s->name) return -1;
        std::strcpy(s->name, job.where->single_path);
        s->file = create_new(s->name, -1);
    } else {
        char offered[ZM_BLOCK];
        std::memcpy(offered, s->data, name_len + 1);
        if (make_safe_received_name(offered, job.file_name) != 0) {
            zm_status(s, "Refused unsafe name");
            return -1;
        }
        if (exists_in_any_case(job.where->dir_fd, job.file_name)) {
            zm_status(s, "File exists");
            return -1;
        }
        std::strcpy(s->name, job.file_name);
        s->file = create_new(job.file_name, job.where->dir_fd);
    }
    if (s->file == nullptr) {
        zm_status(s, "Unable to create file");
        return -1;
    }
    setvbuf(s->file, reinterpret_cast<char*>(s->file_buffer), _IOFBF, sizeof s->file_buffer);
    s->report.show_file(s->report.ctx, s->name, s->length);
    s->report.show_check_kind(s->report.ctx, 2);
    s->start_time = s->line.now_seconds(s->line.ctx);
    return 0;
}

void remove_partial(RECEIVEJOB& job)
{
    ZMSTATE* s = job.s;
    if (s->file != nullptr) fclose(s->file);
    s->file = nullptr;
    if (job.where->single_path != nullptr)
        unlink(s->name);
    else
        unlinkat(job.where->dir_fd, s->name, 0);
}

// One more error: true when the limit is reached.
bool count_error(ZMSTATE* s, int* errors)
{
    s->report.count_error(s->report.ctx);
    return ++*errors >= MAX_ERRORS;
}

// After damaged input: one more error, then the input that waits is
// dropped and the sender's attention string sent, so our position can be
// asked again. true when the limit is reached (the file fails).
bool error_then_attention(ZMSTATE* s, int* errors)
{
    if (count_error(s, errors)) {
        zm_status(s, "Error");
        return true;
    }
    zm_drop_input(s);
    zm_send_attention(s);
    return false;
}

// Subpackets of a ZDATA frame. 0 go on at [G], 1 ask again at [F], else the
// file's result.
int receive_data(ZMSTATE* s, int* errors)
{
    for (;;) {
        int r = zm_read_data(s, s->data, ZM_BLOCK);
        if (r >= GOTCRCE && r <= GOTCRCW) {
            if (fwrite(s->data, 1, s->rx_count, s->file) != s->rx_count) {
                zm_status(s, "Write error");
                return ZM_ERROR;
            }
            s->position += s->rx_count;
            s->report.show_progress(s->report.ctx, s->length, s->position, zm_rate(s, s->position));
            *errors = 0;
            if (r == GOTCRCE) return 0;
            if (r == GOTCRCG) continue;
            zm_send_hex_pos(s, ZACK, s->position);
            if (r == GOTCRCQ) continue;
            zm_send_byte(s, XON);
            zm_flush(s);
            return 0;
        }
        switch (r) {
        case ZM_ERROR: return error_then_attention(s, errors) ? ZM_ERROR : 1;
        case ZCAN: zm_status(s, "Cancelled"); return ZM_ERROR;
        case ZM_TIMEOUT:
            if (count_error(s, errors)) {
                zm_status(s, "Timeout");
                return ZM_ERROR;
            }
            return 1;
        case ZM_CARRIER: return ZM_CARRIER;
        default: return 1;
        }
    }
}

// A header, read while the answer to a ZRPOS is awaited: no read waits past
// the time the answer is due (monotonic ms), so a sender that has gone
// quiet is asked again then and not a whole wait later.
int get_header_by(ZMSTATE* s, uint8_t header[4], int64_t due)
{
    int32_t wait = s->wait_ms;
    int64_t left = due - host_monotonic_ms();
    s->wait_ms = left < 1 ? 1 : left < wait ? static_cast<int32_t>(left) : wait;
    int type = zm_get_header(s, header);
    s->wait_ms = wait;
    return type;
}

// ZEOF when the file is complete, ZSKIP, -1, ZM_CARRIER.
//
// After each ZRPOS the sender answers with a ZDATA header at the asked
// position, but until it has read the request it goes on streaming: at
// speed the line and the buffers on the way hold many subpackets. Until the
// answer, that stream (damaged or garbled headers, frames at other
// positions, an early ZEOF) is read past, neither counted nor answered;
// asking again for every piece of it made a livelock with a streaming
// sender that restarts on every request. The ZRPOS goes out again, with one
// error counted, only when the answer has not begun within the wait.
int receive_file(RECEIVEJOB& job)
{
    ZMSTATE* s = job.s;
    if (open_received_file(job) != 0) {
        s->init_type = ZSKIP;
        return ZSKIP;
    }
    s->position = 0;
    int errors = 0;
    uint8_t header[4];
    for (;;) {
        // [F]
        zm_send_hex_pos(s, ZRPOS, s->position);
        int64_t due = host_monotonic_ms() + s->wait_ms;
        bool answered = false;
        for (bool ask_again = false; !ask_again;) {
            // [G]
            int type = answered ? zm_get_header(s, header) : get_header_by(s, header, due);
            bool stale = false;
            switch (type) {
            case ZFILE:
                // The sender did not get the ZRPOS and offers the file again.
                if (zm_read_data(s, s->data, ZM_BLOCK) == ZM_CARRIER) return ZM_CARRIER;
                ask_again = true;
                break;
            case ZSKIP:
                remove_partial(job);
                zm_status(s, "Sender SKIPPED file");
                return ZSKIP;
            case ZNAK:
            case ZM_TIMEOUT:
                if (count_error(s, &errors)) {
                    zm_status(s, "Timeout");
                    return ZM_ERROR;
                }
                ask_again = true;
                break;
            case ZDATA: {
                if (s->rx_position != s->position) {
                    if (!answered) {
                        stale = true;
                        break;
                    }
                    if (error_then_attention(s, &errors)) return ZM_ERROR;
                    ask_again = true;
                    break;
                }
                answered = true;
                int r = receive_data(s, &errors);
                if (r == 1) ask_again = true;
                if (r < 0) return r;
                break;
            }
            case ZEOF:
                // One at another position went out before the sender saw
                // our position: the sender answers that next.
                if (s->rx_position != s->position) {
                    stale = !answered;
                    break;
                }
                if (s->set_file_time(s->file_time, s->file) != 0 && s->file_time != 0)
                    zm_status(s, "File time not set");
                if (fclose(s->file) != 0) {
                    s->file = nullptr;
                    s->init_type = ZFERR;
                    zm_status(s, "Close file error");
                    return ZM_ERROR;
                }
                s->file = nullptr;
                return ZEOF;
            case ZM_ERROR:
            case ZM_GARBAGE:
                if (!answered) {
                    stale = true;
                    break;
                }
                // A damaged header: ask again.
                if (error_then_attention(s, &errors)) return ZM_ERROR;
                ask_again = true;
                break;
            case ZM_CARRIER: return ZM_CARRIER;
            default: zm_status(s, "Unkown Error"); return ZM_ERROR;
            }
            if (stale && host_monotonic_ms() >= due) {
                if (count_error(s, &errors)) {
                    zm_status(s, "Timeout");
                    return ZM_ERROR;
                }
                ask_again = true;
            }
        }
    }
}

int receive_files(RECEIVEJOB& job)
{
    ZMSTATE* s = job.s;
    for (;;) {
        int r;
        if (s->single_file && job.files_done > 0) {
            // One file was asked for: further offers are skipped.
            s->init_type = ZSKIP;
            r = ZSKIP;
        } else {
            r = receive_file(job);
        }
        if (r == ZEOF) {
            const char* base = job.where->single_path != nullptr ? s->name : job.file_name;
            if (const char* slash = strrchr(base, '/')) base = slash + 1;
            job.where->received(job.where->ctx, base, static_cast<uint16_t>(s->rate > 65535 ? 65535 : s->rate));
            ++job.files_done;
        } else if (r != ZSKIP) {
            return r;
        }
        int next = receiver_init(s);
        if (next == ZFILE) continue;
        if (next == ZCOMPL) return 0;
        if (next == ZM_CARRIER) return ZM_CARRIER;
        return ZM_ERROR;
    }
}

}  // namespace

int zmodem_receive(ZMSTATE* s, const ZMRECEIVE& where)
{
    RECEIVEJOB job{s, &where, {}, 0};
    if (where.single_path != nullptr && where.single_path[0] != '\0') s->single_file = 1;
    int r = receiver_init(s);
    if (r == ZCOMPL) return 0;
    if (r == 0 || r == ZM_CARRIER) {
        if (s->file != nullptr) fclose(s->file);
        s->file = nullptr;
        return ZM_CARRIER == r ? ZM_CARRIER : ZM_ERROR;
    }
    if (r == ZFILE) {
        r = receive_files(job);
        if (r == 0) return 0;
        if (r == ZM_CARRIER) {
            if (s->file != nullptr) fclose(s->file);
            s->file = nullptr;
            return ZM_CARRIER;
        }
    }
    send_abort(s);
    if (s->file != nullptr) {
        s->set_file_time(s->file_time, s->file);
        fclose(s->file);
        s->file = nullptr;
    }
    return ZM_ERROR;
}
