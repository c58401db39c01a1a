#pragma once
// The FOSSIL call layer: one operation per FOSSIL function the program uses,
// all on one remembered port.  No buffering, no error handling: the driver's
// answers are passed up, reduced to the bits the callers test.

#include "platform/serial/fossil_driver.h"
#include <cstdint>

// 0 = port opened; 1 = the driver did not answer 1954h.  Remembers port first.
int fossil_init(uint16_t port);
void fossil_deinit();
uint16_t fossil_set_rate(uint32_t rate);
uint16_t fossil_send_wait(uint8_t byte);
uint16_t fossil_recv_wait();
uint16_t fossil_char_ready();  // 0101h when a byte waits, else 0
uint16_t fossil_no_carrier();  // 4000h when carrier is low, else 0
uint16_t fossil_out_empty();   // 40h when the output buffer is empty, else 0
uint16_t fossil_peek();        // next byte, or 0FFFFh when none waits
uint16_t fossil_read_block(void* buffer, uint16_t count);
uint16_t fossil_write_block(const void* buffer, uint16_t count);
void fossil_purge_input();
void fossil_purge_output();
void fossil_lower_dtr();
void fossil_raise_dtr();
uint16_t fossil_input_count();
int local_key_ready();

// The remembered port (set by fossil_init).
uint16_t fossil_port();

// AL and BX of function 00h for a rate in bits per second.
struct FOSSILRATE {
    uint8_t al;
    uint16_t bx;  // meaningful only when has_bx
    bool has_bx;
};
FOSSILRATE fossil_rate_code(uint32_t rate);

// Host additions for the idle loop: what to poll for the installed driver,
// and the routine to call after the poll.  Without a driver: fd -1.
void fossil_prepare_wait(HOSTWAIT* wait);
void fossil_service();

// Keeps one descriptor registration of an idle loop in step with the
// installed driver (whose descriptor changes: a listener while waiting for a
// call, the connection during one).  Call it on every idle pass after
// fossil_service: it removes the old registration when the descriptor or
// its events changed, adds the new one, and returns the monotonic ms at
// which the driver next needs service (now_ms + its time-out), -1 = none.
struct FOSSILWAITSYNC {
    int fd = -1;
    int16_t events = 0;
    int watch_fd = -1;  // the driver's watch_fd, registered for input
};
int64_t sync_fossil_wait(FOSSILWAITSYNC* state, int (*add_fd)(int fd, short events), void (*remove_fd)(int fd),
                         int64_t now_ms);

// Seam to the local keyboard (BIOS int 16h, function 01h), installed by the
// console input layer.  Default: no key ever waits.
using LOCALKEYPROBE = int (*)();
void set_local_key_probe(LOCALKEYPROBE probe);
