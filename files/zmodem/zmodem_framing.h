// The framing layer shared by the sender and the receiver.
#pragma once

#include "files/zmodem/zmodem.h"

constexpr uint8_t ZPAD = 0x2A;
constexpr uint8_t ZDLE = 0x18;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t ZBIN = 'A';
constexpr uint8_t ZHEX = 'B';
constexpr uint8_t ZBIN32 = 'C';
constexpr uint8_t ZCRCE = 'h';
constexpr uint8_t ZCRCG = 'i';
constexpr uint8_t ZCRCQ = 'j';
constexpr uint8_t ZCRCW = 'k';
constexpr uint8_t ZRUB0 = 'l';
constexpr uint8_t ZRUB1 = 'm';
constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;

// Flag bytes of a header, numbered from the far end.
constexpr int ZF0 = 3;
constexpr int ZF1 = 2;
constexpr int ZP0 = 0;
constexpr int ZP1 = 1;

void zm_set_header_pos(ZMSTATE* s, int32_t value);
int32_t zm_header_pos(const uint8_t header[4]);

// Byte in 0..255, ZM_TIMEOUT or ZM_CARRIER. Pending output is written
// before the read waits.
int zm_fill_input(ZMSTATE* s, int32_t ms);
inline int zm_read_byte(ZMSTATE* s, int32_t ms)
{
    if (s->in_pos < s->in_len) return s->in[s->in_pos++];
    return zm_fill_input(s, ms);
}
// 1 when a received byte waits now.
int zm_input_waiting(ZMSTATE* s);
void zm_drop_input(ZMSTATE* s);
// Forgets what is gathered for the line and not yet written.
void zm_drop_output(ZMSTATE* s);
// Writes what is gathered; 0 or the line's failure.
int zm_flush(ZMSTATE* s);
inline void zm_send_byte(ZMSTATE* s, uint8_t byte)
{
    if (s->out_len == ZM_OUTPUT_SIZE) zm_flush(s);
    s->out[s->out_len++] = byte;
}
void zm_send_escaped(ZMSTATE* s, uint8_t byte);
int zm_read_escaped(ZMSTATE* s);
int zm_read_7bit(ZMSTATE* s);
int zm_read_hex_byte(ZMSTATE* s);
void zm_send_hex_header(ZMSTATE* s, int type, const uint8_t header[4]);
void zm_send_bin_header(ZMSTATE* s, int type, const uint8_t header[4]);
void zm_send_data(ZMSTATE* s, const uint8_t* buffer, int length, uint8_t frame_end);
int zm_get_header(ZMSTATE* s, uint8_t header[4]);
int zm_read_data(ZMSTATE* s, uint8_t* buffer, int max);
void zm_send_attention(ZMSTATE* s);
// A zero header of the type, as hex.
void zm_send_hex_zero(ZMSTATE* s, int type);
// The transmit header carrying a position, as hex or binary.
void zm_send_hex_pos(ZMSTATE* s, int type, int32_t position);
void zm_send_bin_pos(ZMSTATE* s, int type, int32_t position);

// Characters per second since the file started.
uint32_t zm_rate(ZMSTATE* s, int32_t bytes);
void zm_status(ZMSTATE* s, const char* text);
