/*
 * Holds the CRC-32 and CRC-16 code to known check values, both through the objects and through the
 * functions that take pointers. The two helpers supply the start value and the finishing step that
 * the published values assume. The last test checks that making further objects leaves the shared
 * tables as they were.
 */
#include "platform/crc/crc.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

uint32_t published_crc32(const char* text)
{
    CRC32 crc(0xFFFFFFFFu);
    crc.add(text, strlen(text));
    // The register starts with all bits set and is complemented at the end. With no input it stays
    // 0xFFFFFFFF, which gives 0.
    return ~crc.value;
}

uint16_t standard_crc16(const char* text)
{
    CRC16 crc(0);
    crc.add(text, strlen(text));
    // This CRC takes message bits in at the low end, so sixteen zero bits must follow to push the
    // last two bytes through.
    crc.add(uint8_t(0));
    crc.add(uint8_t(0));
    return crc.value;
}

TEST(Crc32, AbcGivesTheKnownValue) { EXPECT_EQ(published_crc32("abc"), 0x352441C2u); }

TEST(Crc32, CheckValueOfDigits) { EXPECT_EQ(published_crc32("123456789"), 0xCBF43926u); }

TEST(Crc32, EmptyInputIsZeroAfterComplement) { EXPECT_EQ(published_crc32(""), 0u); }

TEST(Crc16, AbcWithTwoZeroBytes) { EXPECT_EQ(standard_crc16("abc"), 0x9DD6u); }

TEST(Crc16, CheckValueOfDigits) { EXPECT_EQ(standard_crc16("123456789"), 0x31C3u); }

TEST(Crc32, CallFormsWithPointersAllocateAndAccumulate)
{
    // A null pointer makes the call allocate the object, which the test then owns; a given object
    // is set up in place and returned.
    std::unique_ptr<CRC32> crc(crc32_init(nullptr, 0xFFFFFFFFu));
    ASSERT_NE(crc, nullptr);
    for (char c : std::string("abc")) crc32_add(crc.get(), uint8_t(c));
    EXPECT_EQ(~crc32_value(crc.get()), 0x352441C2u);
    CRC32 in_place(0);
    EXPECT_EQ(crc32_init(&in_place, 0x12345678u), &in_place);
    EXPECT_EQ(crc32_value(&in_place), 0x12345678u);
}

TEST(Crc16, CallFormsWithPointersAllocateAndAccumulate)
{
    std::unique_ptr<CRC16> crc(crc16_init(nullptr, 0));
    ASSERT_NE(crc, nullptr);
    for (uint8_t b : {uint8_t('a'), uint8_t('b'), uint8_t('c'), uint8_t(0), uint8_t(0)}) crc16_add(crc.get(), b);
    EXPECT_EQ(crc16_value(crc.get()), 0x9DD6u);
}

TEST(CrcTables, SecondObjectLeavesTablesUnchanged)
{
    CRC32 first;
    CRC16 first16;
    std::vector<uint32_t> t32(CRC32::shared_table(), CRC32::shared_table() + 256);
    std::vector<uint16_t> t16(CRC16::shared_table(), CRC16::shared_table() + 256);
    CRC32 second;
    CRC16 second16;
    EXPECT_EQ(std::vector<uint32_t>(CRC32::shared_table(), CRC32::shared_table() + 256), t32);
    EXPECT_EQ(std::vector<uint16_t>(CRC16::shared_table(), CRC16::shared_table() + 256), t16);
    EXPECT_EQ(t32[1], 0x77073096u);
    EXPECT_EQ(t16[1], 0x1021u);
}

}  // namespace
