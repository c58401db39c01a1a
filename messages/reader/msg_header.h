// How a message header reaches the caller (the 40 items of the header
// prompts), how a message relates to the caller, and the sponsor's editors
// of a header's fields and flags.
#pragma once

#include <cstdint>

#include "layouts/msgbase.h"

// Relation bits: addressed to the caller's alias or real name, sent by
// the caller's alias or real name.
inline constexpr int REL_TO_ALIAS = 0x1;
inline constexpr int REL_TO_REAL = 0x2;
inline constexpr int REL_FROM_ALIAS = 0x4;
inline constexpr int REL_FROM_REAL = 0x8;
inline constexpr int REL_TO_CALLER = REL_TO_ALIAS | REL_TO_REAL;
inline constexpr int REL_FROM_CALLER = REL_FROM_ALIAS | REL_FROM_REAL;

// Modes of msg_relation.
inline constexpr int RELATE_RECIPIENT = 0;  // only the recipient
inline constexpr int RELATE_EITHER = 1;     // the sender, and the recipient when the caller did not send it
inline constexpr int RELATE_SENDER = 2;     // only the sender

// Number of the header items the prompts address.
inline constexpr int HEADER_ITEM_COUNT = 40;

// The relation of the message to the session's caller. The name "sysop"
// stands for the configured sysop name. In a Net Mail area the sender bits
// count only for messages from this system and the recipient bits only for
// messages to this system.
int msg_relation(const MSGHDR* header, const MSGAREA* area, int mode);

// The names msg_relation compares, taken once for a scan of many headers.
struct CALLERNAMES {
    char alias[37];
    char real[37];
    char sysop[37];  // what "sysop" in a header stands for
};
void get_caller_names(CALLERNAMES* names);
int relation_with(const MSGHDR* header, const MSGAREA* area, int mode, const CALLERNAMES& names);

// Prints the header with prompt 130 or, with spec, the named prompt spec.
// full: every item, as the sysop's editors show them.
void show_msg_header(const MSGHDR* header, const MSGAREA* area, const char* spec, int full);

// The sysop's field editor: 1 when the header is to be written back, 0
// when not. The message number may only be set between lowest and highest
// (both excluded, 0 and 65535 for no neighbour), so numbers keep rising
// along the file; no link may name the message itself.
int edit_msg_header(MSGHDR* header, const MSGAREA* area, uint16_t lowest, uint16_t highest);

// The flag toggle menu; changes the header in memory.
void edit_msg_flags(MSGHDR* header, const MSGAREA* area);

// The flags brought into line with the area: outside Net Mail areas attr
// keeps only Private, Received, Sent and Local, net_flags none; in Net Mail
// the file flags agree with FileAttached.
void align_msg_flags(MSGHDR* header, const MSGAREA* area);
