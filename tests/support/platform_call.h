// The call of tests/support/line_call.h as the platform's own tests run it:
// the run records are the test's own (tests/support/platform_records.h),
// the console has the platform's own links, and the session above is
// absent but for the members a test puts in (change_session).
#pragma once

#include "platform/context/session_link.h"
#include "platform/links/console_links.h"
#include "tests/support/line_call.h"
#include "tests/support/platform_records.h"
#include "tests/support/wiring.h"

class PlatformCall : public LineCall {
protected:
    PLATFORMRECORDS state;

    void SetUp() override
    {
        unwire_platform();
        install_console_link(CONSOLELINK_PLATFORM);
        state.install();
        state.node_number = 1;
        LineCall::SetUp();
    }

    void TearDown() override
    {
        LineCall::TearDown();
        unwire_platform();
        state.uninstall();
    }

    // Members of the session link in force changed (the others kept).
    static void change_session(void (*change)(SESSIONLINK&))
    {
        SESSIONLINK link = session_link();
        change(link);
        install_session_link(link);
    }
};
