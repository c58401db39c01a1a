/*
 * Decides by a chain of tests in which the first that holds hides the message, so a right that
 * lifts one test leaves the others in force.
 */
#include "messages/reader/msg_visibility.h"

#include "messages/reader/msg_header.h"

bool is_passed_over(const MSGHDR& h, const MSGAREA& area, int relation, const READERVIEW& v)
{
    if ((h.attr & MSGATTR_PRIVATE) && !v.read_private && relation == 0) return true;
    if (v.to_caller && !(relation & REL_TO_CALLER)) return true;
    if (v.invalid_only && !(h.status & MSGSTATUS_UNVALIDATED)) return true;
    if (v.not_received && (h.attr & MSGATTR_RECEIVED) && !v.show_again) return true;
    if ((h.status & MSGSTATUS_DELETED) && !v.sponsor) return true;
    if ((h.status & MSGSTATUS_UNVALIDATED) && !v.sponsor && relation < REL_FROM_ALIAS) return true;
    // A zero announce_number switches this test off, even for a header numbered 0.
    if (area.announce_number != 0 && h.number == area.announce_number && !v.sponsor) return true;
    return false;
}
