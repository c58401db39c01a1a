/*
 * Computes both CRCs a byte at a time from 256-entry tables. The constructors build the table of
 * their class when it is still missing, so add() can index it without a test; shared_table() gives
 * useful entries only after a first object exists.
 */
#include "platform/crc/crc.h"

#include <new>

uint32_t CRC32::table[256];
bool CRC32::built = false;
uint16_t CRC16::table[256];
bool CRC16::built = false;

void CRC32::build_table()
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t v = i;
        // Low bit first: entry 128 shifts right seven times to 1, and the eighth step gives
        // EDB88320h.
        for (int bit = 0; bit < 8; bit++) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        table[i] = v;
    }
    built = true;
}

CRC32::CRC32(uint32_t initial) : value(initial)
{
    if (!built) build_table();
}

void CRC32::add(const void* data, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; i++) add(p[i]);
}

void CRC16::build_table()
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t v = i << 8;
        for (int bit = 0; bit < 8; bit++) v = (v & 0x8000u) ? (v << 1) ^ 0x1021u : v << 1;
        // Bits shifted above bit 15 stay in v and are cut off here: entry 1 ends as 11021h and is
        // stored as 1021h.
        table[i] = uint16_t(v);
    }
    built = true;
}

CRC16::CRC16(uint16_t initial) : value(initial)
{
    if (!built) build_table();
}

void CRC16::add(const void* data, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; i++) add(p[i]);
}

CRC32* crc32_init(CRC32* crc, uint32_t initial)
{
    if (!crc) return new (std::nothrow) CRC32(initial);
    // Constructs in the caller's storage, so this object must not be deleted through the returned
    // pointer.
    return new (crc) CRC32(initial);
}

void crc32_add(CRC32* crc, uint8_t byte) { crc->add(byte); }

uint32_t crc32_value(const CRC32* crc) { return crc->value; }

CRC16* crc16_init(CRC16* crc, uint16_t initial)
{
    if (!crc) return new (std::nothrow) CRC16(initial);
    return new (crc) CRC16(initial);
}

void crc16_add(CRC16* crc, uint8_t byte) { crc->add(byte); }

uint16_t crc16_value(const CRC16* crc) { return crc->value; }
