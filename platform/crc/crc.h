// CRC accumulators of the transfer protocols. Each object holds only its
// running value; one table per class, shared by all objects, is built on the
// first construction.
//
// CRC32: the reflected CRC-32 of ISO 3309 / IEEE 802.3 (Zmodem). Start at
// FFFFFFFFh; the published CRC is the complement of the value.
// CRC16: the CCITT polynomial 1021h with the byte shifted in at the low end
// (Xmodem-CRC, Ymodem, Zmodem 16-bit frames); it gives the standard CRC only
// after two further zero bytes have been added.
#pragma once

#include <cstddef>
#include <cstdint>

class CRC32 {
public:
    explicit CRC32(uint32_t initial = 0xFFFFFFFFu);
    void add(uint8_t byte) { value = table[(value ^ byte) & 0xFFu] ^ (value >> 8); }
    void add(const void* data, size_t n);
    uint32_t value;

    static const uint32_t* shared_table() { return table; }

private:
    static void build_table();
    static uint32_t table[256];
    static bool built;
};

class CRC16 {
public:
    explicit CRC16(uint16_t initial = 0);
    void add(uint8_t byte) { value = uint16_t(table[value >> 8] ^ uint16_t(value << 8) ^ byte); }
    void add(const void* data, size_t n);
    uint16_t value;

    static const uint16_t* shared_table() { return table; }

private:
    static void build_table();
    static uint16_t table[256];
    static bool built;
};

static_assert(sizeof(CRC32) == 4);
static_assert(sizeof(CRC16) == 2);

// The C-style call forms. With a null object a new one is allocated (free
// it with delete); null is returned when memory runs out.
CRC32* crc32_init(CRC32* crc, uint32_t initial);
void crc32_add(CRC32* crc, uint8_t byte);
uint32_t crc32_value(const CRC32* crc);
CRC16* crc16_init(CRC16* crc, uint16_t initial);
void crc16_add(CRC16* crc, uint8_t byte);
uint16_t crc16_value(const CRC16* crc);
