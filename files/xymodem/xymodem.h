// The built-in Xmodem and Ymodem (checksum, CRC-16, 1K, Ymodem with header
// blocks, batches and streaming) over the same line of callbacks as the
// built-in Zmodem, so the node's serial port, a pipe pair and the tests all
// drive one engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "files/zmodem/zmodem.h"

// Send options (bits).
constexpr int XY_SEND_HEADER = 1;  // a header block first (Ymodem)
constexpr int XY_SEND_1K = 2;      // 1024-byte blocks
constexpr int XY_SEND_STREAM = 4;  // no acknowledgement per block ("G")
// Receive options (bits).
constexpr int XY_RECV_CRC = 1;  // CRC-16, else the checksum
constexpr int XY_RECV_HEADER = 2;
constexpr int XY_RECV_STREAM = 4;

// Receive results besides a rate (0 or more); xy_error_text words them.
constexpr int XY_TIMEOUT = -1;
constexpr int XY_HUNGUP = -2;
constexpr int XY_CANCELLED = -3;
constexpr int XY_BAD_COMPLEMENT = -4;
constexpr int XY_BAD_CHECK = -5;
constexpr int XY_BAD_BLOCK = -6;
constexpr int XY_EOT = -100;

constexpr int XY_BLOCK = 1024;
constexpr int XY_INPUT_SIZE = 16384;

struct XYSTATE {
    ZMLINE line;
    ZMREPORT report;
    uint32_t connect_rate;  // bits per second of the call
    // Limits in ms: the sender's wait for each answer, the receiver's wait
    // for a block and for each byte inside one, a write that stalls.
    int32_t answer_ms;
    int32_t block_ms;
    int32_t byte_ms;
    int32_t write_ms;
    // The receiver's quiet time after each start character.
    int32_t start_ms;
    // The sender gives up after this many NAKs or silent answer waits on
    // one block, or silent waits for the receiver's start.
    int send_retries;
    time_t (*file_time_of)(FILE* file);
    int16_t (*set_file_time)(time_t seconds, FILE* file);

    int32_t errors;
    int line_failed;  // a failed write, returned by every later read
    int in_pos;
    int in_len;
    uint8_t in[XY_INPUT_SIZE];
    uint8_t block[3 + XY_BLOCK + 2];
};

void xy_state_init(XYSTATE* s, const ZMLINE& line, const ZMREPORT& report, uint32_t connect_rate);

// Sends one file: its host path and the name its header block offers (a
// null path sends the end-of-batch header). The rate in characters per
// second when the receiver acknowledged the EOT (0 for the end of a
// batch), -1 on any failure.
int xy_send_file(XYSTATE* s, const char* path, const char* name, int options);

// Where a received file goes: a directory for names from header blocks,
// or one host path. A file that exists is never written over.
struct XYRECEIVE {
    int dir_fd;               // -1 with a single path
    const char* single_path;  // host path of the one file, or null
    char name[13];            // the safe name stored (empty at a batch end)
};

// Receives one file: the rate (0 or more) or a negative result. With
// header blocks an end-of-batch header gives 0 with where->name empty, or
// -1 when a single path was named.
int xy_receive_file(XYSTATE* s, XYRECEIVE* where, int options);

// The status text of a receive error code.
const char* xy_error_text(int code);
