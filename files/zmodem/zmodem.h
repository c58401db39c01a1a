// The built-in Zmodem: framing, sender and receiver over a line of callbacks,
// so the node's serial port, a pipe pair and the tests all drive the same
// engine. Byte-compatible with the published protocol as terminal programs
// speak it; 0xFF is never escaped here (a telnet line doubles it itself).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

// Results of the reading functions besides a byte value 0..255.
constexpr int ZM_ERROR = -1;
constexpr int ZM_TIMEOUT = -2;
constexpr int ZM_GARBAGE = -3;  // the garbage limit of a header wait was reached
constexpr int ZM_CARRIER = -4;  // the carrier was lost or the call ended
constexpr int ZM_ABORTED = -5;  // a line that watches the local keyboard: the sysop pressed ESC
constexpr int GOTCRCE = 0x168;
constexpr int GOTCRCG = 0x169;
constexpr int GOTCRCQ = 0x16A;
constexpr int GOTCRCW = 0x16B;
constexpr int GOTCAN = 0x118;

// Frame types, in the published numbering.
enum ZMFRAME : int {
    ZRQINIT = 0,
    ZRINIT = 1,
    ZSINIT = 2,
    ZACK = 3,
    ZFILE = 4,
    ZSKIP = 5,
    ZNAK = 6,
    ZABORT = 7,
    ZFIN = 8,
    ZRPOS = 9,
    ZDATA = 10,
    ZEOF = 11,
    ZFERR = 12,
    ZCRC = 13,
    ZCHALLENGE = 14,
    ZCOMPL = 15,
    ZCAN = 16,
    ZFREECNT = 17,
    ZCOMMAND = 18,
    ZSTDERR = 19,
};

// ZRINIT capability bits (ZF0).
constexpr uint8_t CANFDX = 0x01;
constexpr uint8_t CANOVIO = 0x02;
constexpr uint8_t CANBRK = 0x04;
constexpr uint8_t CANFC32 = 0x20;
constexpr uint8_t ESCCTL = 0x40;

// The line. Every wait is bounded by the ms it is given.
struct ZMLINE {
    // Up to max received bytes into buf, waiting at most ms (0: only what
    // waits now): the count, 0 when nothing came in time, ZM_CARRIER when
    // the call has ended, ZM_ABORTED (only from a line that watches the
    // local keyboard) when the sysop pressed ESC.
    int (*read)(void* ctx, uint8_t* buf, int max, int32_t ms);
    // All n bytes within ms: 0, ZM_TIMEOUT when the time ran out first,
    // ZM_CARRIER when the call has ended.
    int (*write)(void* ctx, const uint8_t* buf, int n, int32_t ms);
    // Waits (bounded) until the written bytes have left; 0 or ZM_CARRIER.
    int (*drain)(void* ctx);
    // A break on the line (the attention string's 0xDD).
    void (*send_break)(void* ctx);
    void (*pause_ms)(void* ctx, int32_t ms);
    // Drops whatever has been received and not read.
    void (*purge_input)(void* ctx);
    // Calendar seconds (file rates).
    int64_t (*now_seconds)(void* ctx);
    void* ctx;
};

// What the transfer shows as it goes (the transfer window of the node);
// every member is called, none may be null.
struct ZMREPORT {
    void (*show_file)(void* ctx, const char* name, int32_t size);
    void (*show_progress)(void* ctx, int32_t size, int32_t done, uint32_t rate);
    void (*show_status)(void* ctx, const char* text);
    void (*count_error)(void* ctx);
    // 0 checksum, 1 CRC-16, 2 CRC-32.
    void (*show_check_kind)(void* ctx, int kind);
    // The sender is about to offer file index of its list.
    void (*show_pending)(void* ctx, int index);
    void* ctx;
};
// Shows nothing.
extern const ZMREPORT ZMREPORT_SILENT;

constexpr int ZM_BLOCK = 1024;          // data subpacket size
constexpr int ZM_NAME_SIZE = 128;       // received path buffer
constexpr int ZM_INPUT_SIZE = 65536;    // bytes read from the line at once
constexpr int ZM_OUTPUT_SIZE = 65536;   // bytes gathered before a write
constexpr int32_t ZM_WAIT_MS = 10000;   // the designed limit of every read
constexpr int32_t ZM_WRITE_MS = 60000;  // the longest a write may stall

struct ZMSTATE {
    ZMLINE line;
    ZMREPORT report;
    uint32_t connect_rate;  // bits per second of the call
    int32_t wait_ms;        // limit of a read (ZM_WAIT_MS unless a test shortens it)
    int32_t write_ms;       // limit of a write
    // A file's time as the protocol carries it (seconds since 1970) and
    // its inverse; 0 from the setter or to it means none. Default: the
    // host modification time.
    time_t (*file_time_of)(FILE* file);
    int16_t (*set_file_time)(time_t seconds, FILE* file);

    FILE* file;
    int32_t length;      // -1 when the sender did not give it
    int32_t position;    // bytes sent or received so far
    uint32_t file_time;  // seconds since 1970, 0 = none
    int64_t start_time;
    uint32_t rate;
    char name[ZM_NAME_SIZE];
    uint8_t data[ZM_BLOCK];
    uint8_t single_file;
    uint8_t use_crc32;
    uint8_t escape_controls;  // the receiver asked for ESCCTL
    uint8_t data_crc32;
    int32_t rx_position;
    int32_t tx_position;
    int32_t last_sync;
    int32_t last_ack;
    uint16_t rx_buffer_length;
    uint16_t eof;
    uint16_t init_type;
    uint16_t rx_count;
    uint8_t rx_header[4];
    uint8_t tx_header[4];
    char attention[33];
    uint8_t last_sent;
    uint8_t silences;  // the sender's waits in a row that the receiver left unanswered

    // The line's buffers. A failed write is kept in line_failed and every
    // later read returns it, so a stalled or lost line ends the machines.
    int line_failed;
    int in_pos;
    int in_len;
    int out_len;
    uint8_t file_buffer[ZM_OUTPUT_SIZE];
    uint8_t in[ZM_INPUT_SIZE];
    uint8_t out[ZM_OUTPUT_SIZE];
};

void zm_state_init(ZMSTATE* s, const ZMLINE& line, const ZMREPORT& report, uint32_t connect_rate);

// The default file times of a transfer engine: the host modification time
// of an open file (0 when unknown), and setting it (0 leaves the file
// alone; 0, or -1 when it cannot be set).
time_t host_file_time(FILE* file);
int16_t set_host_file_time(time_t seconds, FILE* file);

// One file to send: its host path and the name offered for it.
struct ZMSENDFILE {
    const char* path;
    const char* name;
    uint8_t sent;   // set when finished, skipped or not openable
    uint16_t rate;  // characters per second of the finished send
};

// Sends every file not yet marked sent. 0 when the walk ended, -1 when the
// receiver gave up or cancelled, ZM_CARRIER when the call ended.
int zmodem_send(ZMSTATE* s, ZMSENDFILE* files, int count);

// Where received files go and whom they are told to.
struct ZMRECEIVE {
    // Host directory that takes every file under its safe name; -1 with a
    // single path.
    int dir_fd;
    // Host path of the one file to take, or null.
    const char* single_path;
    void (*received)(void* ctx, const char* name, uint16_t rate);
    void* ctx;
};

// Receives files. 0 done, -1 failed (the abort sequence was sent),
// ZM_CARRIER when the call ended.
int zmodem_receive(ZMSTATE* s, const ZMRECEIVE& where);

// A received name made safe: at most 12 characters of letters, digits and
// "!#$%&'()-@^_`{}~.", no leading "." or "-", no "..", upper-cased into out
// (13 bytes). 0 accepted, -1 refused.
int make_safe_received_name(const char* offered, char out[13]);

// The line over two host descriptors (a pipe pair, a socket twice): end of
// file or a broken pipe is the carrier's loss.
struct ZMFDLINE {
    int in_fd;
    int out_fd;
};
ZMLINE make_fd_line(ZMFDLINE* fds);
