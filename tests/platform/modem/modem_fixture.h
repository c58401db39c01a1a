#pragma once
// A run state of the test's own with modem settings, a manual clock, and a
// temporary directory that drive C maps to (for modem.log).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/modem/modem.h"
#include "platform/modem/modem_hooks.h"
#include "session/runstate.h"
#include "tests/support/temp_drive.h"

template <size_t N>
void set_text(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

class ModemFixture {
public:
    RUNSTATE rs{};
    MANUALCLOCK clock{};
    std::string dir;

    void begin()
    {
        init_run_state(rs);
        set_run_state(&rs);
        install_manual_clock(&clock, 1700000000);
        dir = map_temp_drive('C', "modem");
        ASSERT_FALSE(dir.empty());
        CONFIG& c = rs.config;
        c.port = 0;
        c.baud_rate = 2400;
        rs.session.connect_rate = 2400;
        set_text(c.ok_result, "OK");
        set_text(c.answer_cmd, "ATA|");
        set_text(c.hangup_cmd, "~~~+++~~~ATH0|");
        set_text(c.reset_cmd, "ATZ|");
        reset_modem_state();
    }

    void end()
    {
        close_modem_log();
        set_modem_hooks(nullptr);
        set_host_clock(nullptr);
        set_run_state(nullptr);
        unmap_temp_drive('C', dir);
    }

    void open_log() { ASSERT_EQ(open_modem_log("C:\\modem.log"), 0); }

    std::string log_text()
    {
        std::ifstream in(dir + "/modem.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The text of a log line for an event at the clock's wall time now.
    std::string stamp_line(const char* event)
    {
        time_t now = host_now();
        struct tm local {};
        localtime_r(&now, &local);
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "%c", &local);
        return std::string("\n") + event + " at " + stamp + "\n";
    }
};
