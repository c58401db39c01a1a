// Which messages the reader shows a caller. Private messages of others,
// deleted and unvalidated messages stay hidden unless the caller's rights
// (the area's SACS fields, tested by the reader) say otherwise.
#pragma once

#include "layouts/msgbase.h"

// What the reader knows of the caller and its options for one area.
struct READERVIEW {
    bool sponsor;       // passes the area's Sponsor SACS
    bool read_private;  // may read private messages of others here
    bool to_caller;     // only messages addressed to the caller
    bool invalid_only;  // only unvalidated messages
    bool not_received;  // Received messages are passed over ...
    bool show_again;    // ... except the one just answered
};

// True when the reader passes the message over; relation is msg_relation
// in its sender-first mode.
bool is_passed_over(const MSGHDR& header, const MSGAREA& area, int relation, const READERVIEW& view);
