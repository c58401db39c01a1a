// The records a platform test runs on: its own CONFIG, SESSION, RUNOPTS
// and node number, in the program's start-up state, which the platform
// reads through run_config() and the like while they are installed. No
// session code is needed.
#pragma once

#include <cstdint>
#include <cstring>

#include "layouts/config.h"
#include "layouts/runopts.h"
#include "layouts/session.h"
#include "platform/context/run_records.h"

struct PLATFORMRECORDS {
    CONFIG config;
    SESSION session;
    RUNOPTS runopts;
    int16_t node_number;

    PLATFORMRECORDS() { reset(); }
    ~PLATFORMRECORDS() { uninstall(); }
    PLATFORMRECORDS(const PLATFORMRECORDS&) = delete;
    PLATFORMRECORDS& operator=(const PLATFORMRECORDS&) = delete;

    // The start-up state: every record zeroed, no user in the session, no
    // event and no run end time, node 0.
    void reset()
    {
        std::memset(&config, 0, sizeof config);
        std::memset(&session, 0, sizeof session);
        std::memset(&runopts, 0, sizeof runopts);
        node_number = 0;
        session.record_index = NO_USER_INDEX;
        session.event_time = EVENT_TIME_NONE;
        runopts.end_time = END_TIME_NONE;
    }
    void install() { install_run_records({&config, &session, &runopts, &node_number}); }
    // The platform's own zeroed records again; the platform never keeps a
    // pointer to these past the test.
    static void uninstall() { install_run_records({nullptr, nullptr, nullptr, nullptr}); }
};
