#pragma once
// A line back end: what sits on the far side of a serial port.  The FOSSIL
// service (fossil_service.h) and the software UART's line side (platform/uart/)
// drive one of these; the back ends are the telnet listener with its virtual
// modem (telnet_line.h), a host serial device (device_line.h) and a scripted
// line for tests (script_line.h).
//
// No operation waits.  Reads and writes move what they can and return; a
// caller that must wait polls what prepare_wait asks for.  Results: a count
// (0..n) or -1 when the line is broken for good (errno as the host left it).

#include "platform/serial/host_wait.h"
#include <cstdint>

// Input signals, with the bit values of the 8250 modem status register.
constexpr uint8_t LINE_CTS = 0x10;
constexpr uint8_t LINE_DSR = 0x20;
constexpr uint8_t LINE_RI = 0x40;
constexpr uint8_t LINE_DCD = 0x80;
// Output signals, with the bit values of the 8250 modem control register.
constexpr uint8_t LINE_DTR = 0x01;
constexpr uint8_t LINE_RTS = 0x02;

struct LINEOPS {
    // 0 = ready, -1 = failed.  A second open of an open line is 0.
    int (*open)(void* line);
    // Drops the connection or device; the line can be opened again.
    void (*close)(void* line);
    // Moves up to count received bytes into buf.
    int (*read)(void* line, uint8_t* buf, int count);
    // Accepts up to count bytes for sending; fewer when its buffer is full.
    int (*write)(void* line, const uint8_t* buf, int count);
    // Pushes queued output on; returns bytes still queued inside the line
    // (0 = all gone to the host), -1 broken.
    int (*flush)(void* line);
    // LINE_DCD | LINE_CTS | LINE_DSR | LINE_RI as they are now.
    uint8_t (*get_signals)(void* line);
    // LINE_DTR | LINE_RTS to hold from now on.
    void (*set_signals)(void* line, uint8_t signals);
    // Bits per second, 8N1.  0 done, -1 refused.
    int (*set_rate)(void* line, uint32_t rate);
    // Hardware (RTS/CTS) flow control on or off.
    void (*set_flow)(void* line, int rts_cts);
    // Break condition on (1) or off (0).
    void (*set_break)(void* line, int on);
    // Fills what the idle loop polls; want_write asks for room to send.
    void (*prepare_wait)(void* line, HOSTWAIT* wait, int want_write);
    // Frees the line (closes it first).
    void (*destroy)(void* line);
};

struct LINE {
    const LINEOPS* ops;
    void* ctx;
};

inline bool line_present(const LINE* l) { return l->ops != nullptr; }
inline int line_open(LINE* l) { return l->ops->open(l->ctx); }
inline void line_close(LINE* l) { l->ops->close(l->ctx); }
inline int line_read(LINE* l, uint8_t* buf, int n) { return l->ops->read(l->ctx, buf, n); }
inline int line_write(LINE* l, const uint8_t* buf, int n) { return l->ops->write(l->ctx, buf, n); }
inline int line_flush(LINE* l) { return l->ops->flush(l->ctx); }
inline uint8_t line_get_signals(LINE* l) { return l->ops->get_signals(l->ctx); }
inline void line_set_signals(LINE* l, uint8_t s) { l->ops->set_signals(l->ctx, s); }
inline int line_set_rate(LINE* l, uint32_t r) { return l->ops->set_rate(l->ctx, r); }
inline void line_set_flow(LINE* l, int on) { l->ops->set_flow(l->ctx, on); }
inline void line_set_break(LINE* l, int on) { l->ops->set_break(l->ctx, on); }
inline void line_prepare_wait(LINE* l, HOSTWAIT* w, int want_write) { l->ops->prepare_wait(l->ctx, w, want_write); }
// Destroys the line and leaves *l empty.
void destroy_line(LINE* l);

// Waits (poll) until the line may have progress or ms pass (-1 = no limit).
// Returns 0 after a wake-up or time-out, -1 when poll failed.
int wait_line(LINE* l, int want_write, int32_t ms);
