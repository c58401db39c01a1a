#pragma once
// The modem fixture over the FOSSIL driver double, on the fixture's clock.

#include <gtest/gtest.h>

#include "tests/platform/modem/fake_fossil.h"
#include "tests/platform/modem/modem_fixture.h"

class FakeFossilModemTest : public ::testing::Test, public ModemFixture {
protected:
    FAKEFOSSIL fossil;
    void SetUp() override
    {
        begin();
        fossil.clock = &clock;
        install_fake_fossil(&fossil);
    }
    void TearDown() override
    {
        remove_fake_fossil();
        end();
    }
};
