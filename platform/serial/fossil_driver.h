#pragma once
// The FOSSIL interrupt (int 14h) as this host provides it: a register set, the
// vector that points at the installed driver, and a table of the driver's
// functions 00h..1Ch.  Two drivers plug in here: the FOSSIL service of this
// module (fossil_service.h) and the internal UART driver (platform/uart/).
//
// A driver installs itself by reading the old vector with get_fossil_vector,
// keeping it, and setting its own with set_fossil_vector; removal puts the
// kept vector back.  raise_fossil is the "int 14h" instruction.

#include "platform/serial/host_wait.h"
#include <cstddef>
#include <cstdint>

// Registers of one call.  AH = function, AL = its byte argument, DX = port.
// es_di is the buffer of functions 18h, 19h and 1Bh (ES:DI on the PC).
struct FOSSILREGS {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    void* es_di;
};

inline uint8_t fossil_ah(const FOSSILREGS* r) { return static_cast<uint8_t>(r->ax >> 8); }
inline uint8_t fossil_al(const FOSSILREGS* r) { return static_cast<uint8_t>(r->ax); }

// Functions 00h..1Ch; a number above goes nowhere (AX = BX = 0).
constexpr int FOSSIL_FUNCTION_COUNT = 0x1D;

using FOSSILFUNC = void (*)(void* driver, FOSSILREGS* regs);

// A driver's handlers by function number; a null entry is a function the
// driver does not provide and answers AX = BX = 0.
struct FOSSILTABLE {
    FOSSILFUNC function[FOSSIL_FUNCTION_COUNT];
};

// Calls the table's handler for AH, or sets AX = BX = 0.
void dispatch_fossil_table(const FOSSILTABLE* table, void* driver, FOSSILREGS* regs);

// The int 14h vector.  entry null = nothing installed (every call answers
// AX = BX = 0, which callers read as "no FOSSIL" and "carrier lost").
// prepare_wait and service are the host's replacement for interrupts: the
// idle loop polls what prepare_wait asks for and then calls service, which
// moves bytes between the line and the driver's buffers.  Either may be null.
struct FOSSILVECTOR {
    void (*entry)(void* driver, FOSSILREGS* regs);
    void (*prepare_wait)(void* driver, HOSTWAIT* wait);
    void (*service)(void* driver);
    void* driver;
};

FOSSILVECTOR get_fossil_vector();
void set_fossil_vector(FOSSILVECTOR vector);
void raise_fossil(FOSSILREGS* regs);

// FOSSIL status word (function 03h and the results of 00h, 01h).
constexpr uint16_t FOSSIL_ST_DCD = 0x0080;         // AL bit 7: carrier detect
constexpr uint16_t FOSSIL_ST_ALWAYS = 0x0008;      // AL bit 3: always set
constexpr uint16_t FOSSIL_ST_RX_READY = 0x0100;    // AH bit 0: received data waits
constexpr uint16_t FOSSIL_ST_RX_OVERRUN = 0x0200;  // AH bit 1: receive buffer full / overrun
constexpr uint16_t FOSSIL_ST_TX_ROOM = 0x2000;     // AH bit 5: room in the output buffer
constexpr uint16_t FOSSIL_ST_TX_EMPTY = 0x4000;    // AH bit 6: output buffer empty

// Answer of function 04h from a working driver.
constexpr uint16_t FOSSIL_SIGNATURE = 0x1954;

#pragma pack(push, 1)
// Function 1Bh information record.
// offset width field
//  0     u16   size of the record (19)
//  2     u8    FOSSIL interface version
//  3     u8    driver revision
//  4     far   identification text (NUL-terminated)
//  8     u16   input buffer size
// 10     u16   free bytes in the input buffer
// 12     u16   output buffer size
// 14     u16   free bytes in the output buffer
// 16     u8    screen width
// 17     u8    screen height
// 18     u8    rate code
struct FOSSILINFO {
    uint16_t size;
    uint8_t spec_version;
    uint8_t driver_revision;
    uint32_t id_text;
    uint16_t rx_size;
    uint16_t rx_free;
    uint16_t tx_size;
    uint16_t tx_free;
    uint8_t screen_width;
    uint8_t screen_height;
    uint8_t rate_code;
};
#pragma pack(pop)
static_assert(sizeof(FOSSILINFO) == 19);
static_assert(offsetof(FOSSILINFO, size) == 0);
static_assert(offsetof(FOSSILINFO, spec_version) == 2);
static_assert(offsetof(FOSSILINFO, driver_revision) == 3);
static_assert(offsetof(FOSSILINFO, id_text) == 4);
static_assert(offsetof(FOSSILINFO, rx_size) == 8);
static_assert(offsetof(FOSSILINFO, rx_free) == 10);
static_assert(offsetof(FOSSILINFO, tx_size) == 12);
static_assert(offsetof(FOSSILINFO, tx_free) == 14);
static_assert(offsetof(FOSSILINFO, screen_width) == 16);
static_assert(offsetof(FOSSILINFO, screen_height) == 17);
static_assert(offsetof(FOSSILINFO, rate_code) == 18);

// The far pointer of FOSSILINFO cannot hold a host pointer; a driver puts a
// handle there from make_far_text (a text of static storage) and readers turn
// it back with resolve_far_text.  0 = none; an unknown handle resolves to null.
uint32_t make_far_text(const char* text);
const char* resolve_far_text(uint32_t handle);
