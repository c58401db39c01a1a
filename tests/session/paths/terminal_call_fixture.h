// A remote call on a scripted serial line (the node program's wiring, see
// tests/support/session_call.h) whose colour table gives colour n the
// attribute 10h + n, for the paging and status-line tests.
#pragma once

#include "tests/support/session_call.h"

class TerminalCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        for (int i = 0; i < COLOR_COUNT; ++i) state.config.colors[i] = static_cast<uint8_t>(0x10 + i);
    }
};
