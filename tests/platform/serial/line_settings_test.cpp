/*
 * Checks how a line of text becomes LINESETTINGS and how environment variables attach ports from
 * such texts. The first word picks the kind, then comes a port or path, then name=value options;
 * left-out options get defaults. A text that does not parse gives -1 and leaves the caller's
 * structure as it was.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/line_settings.h"

TEST(LineSettings, TelnetForms)
{
    LINESETTINGS s{};
    // A bare port number listens on loopback only; other machines can connect only if an address
    // is given.
    ASSERT_EQ(parse_line_setting("telnet 2323", &s), 0);
    EXPECT_EQ(s.kind, LINEKIND_TELNET);
    EXPECT_STREQ(s.telnet.address, "127.0.0.1");
    EXPECT_EQ(s.telnet.port, 2323);
    EXPECT_EQ(s.telnet.connect_rate, 38400u);
    EXPECT_STREQ(s.telnet.ec_text, "");
    ASSERT_EQ(parse_line_setting("telnet 0.0.0.0:23 rate=33600 ec=/ARQ/V42BIS ring=3000", &s), 0);
    EXPECT_STREQ(s.telnet.address, "0.0.0.0");
    EXPECT_EQ(s.telnet.port, 23);
    EXPECT_EQ(s.telnet.connect_rate, 33600u);
    EXPECT_STREQ(s.telnet.ec_text, "/ARQ/V42BIS");
    EXPECT_EQ(s.telnet.ring_interval_ms, 3000u);
    // The brackets keep the address's own colons apart from the one before the port, and are not
    // stored.
    ASSERT_EQ(parse_line_setting("telnet [::1]:2323", &s), 0);
    EXPECT_STREQ(s.telnet.address, "::1");
}

TEST(LineSettings, DeviceForms)
{
    LINESETTINGS s{};
    ASSERT_EQ(parse_line_setting("device /dev/ttyUSB0", &s), 0);
    EXPECT_EQ(s.kind, LINEKIND_DEVICE);
    EXPECT_STREQ(s.device.path, "/dev/ttyUSB0");
    EXPECT_EQ(s.device.carrier_mode, CARRIER_DCD);
    ASSERT_EQ(parse_line_setting("device /tmp/pty carrier=peer", &s), 0);
    EXPECT_EQ(s.device.carrier_mode, CARRIER_PEER);
    ASSERT_EQ(parse_line_setting("device /dev/ttyS0 carrier=always", &s), 0);
    EXPECT_EQ(s.device.carrier_mode, CARRIER_ALWAYS);
}

TEST(LineSettings, BadSettingsAreRefusedAndLeaveTheOutputAlone)
{
    // Values out of range are refused, not clipped: 70000 is above the highest port, 65535, and
    // the 31-character ec text is not cut to fit.
    const char* bad[] = {
        "",
        "telnet",
        "telnet abc",
        "telnet 70000",
        "telnet 23 rate=0",
        "telnet 23 rate=x",
        "telnet 23 colour=red",
        "modem /dev/ttyS0",
        "device /dev/ttyS0 carrier=sometimes",
        "telnet 23 ec=0123456789012345678901234567890",
    };
    for (const char* text : bad) {
        LINESETTINGS s{};
        s.kind = LINEKIND_NONE;
        EXPECT_EQ(parse_line_setting(text, &s), -1) << text;
        EXPECT_EQ(s.kind, LINEKIND_NONE) << text;
    }
    EXPECT_EQ(parse_line_setting(nullptr, nullptr), -1);
}

TEST(LineSettings, EnvironmentAttachesPorts)
{
    ASSERT_EQ(install_fossil_service(256, 256), 0);
    // The variable's number counts from 1 and ports from 0, so VLNRCOM2 is port 1. TCP port 0 lets
    // the system choose a free one, which telnet_line_port reports after init.
    setenv("VLNRCOM2", "telnet 127.0.0.1:0 rate=9600", 1);
    EXPECT_EQ(attach_lines_from_environment(), 1);
    LINE l = fossil_service_line(1);
    EXPECT_TRUE(line_present(&l));
    EXPECT_EQ(fossil_init(1), 0);
    EXPECT_NE(telnet_line_port(&l), 0);
    setenv("VLNRCOM3", "bogus", 1);
    // One bad variable makes the whole call answer -1, even though VLNRCOM2 is still valid.
    EXPECT_EQ(attach_lines_from_environment(), -1);
    // The environment belongs to the whole process, so later tests would see these variables.
    unsetenv("VLNRCOM2");
    unsetenv("VLNRCOM3");
    remove_fossil_service();
}
