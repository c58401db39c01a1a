// Keys of the node's own keyboard for tests of the sysop's screens: they
// wait in the BIOS key buffer (at most BIOS_KEY_BUFFER of them) and are
// read before any key of the caller.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "platform/input/bios_keyboard.h"

inline void press_local_keys(std::initializer_list<uint16_t> keys)
{
    for (uint16_t k : keys) ASSERT_TRUE(bios_stuff_key(k)) << "the key buffer is full";
}

inline void press_local_text(const char* text)
{
    for (const char* p = text; *p; ++p)
        ASSERT_TRUE(bios_stuff_key(static_cast<uint8_t>(*p))) << "the key buffer is full";
}
