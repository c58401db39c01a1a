// The message reader: the messages of one area, or of every area in turn
// (the combined scan), each with its header and text and a key prompt
// after it. It keeps the caller's last-read numbers and marks private mail
// received when its recipient reads it.
#pragma once

#include <cstdint>

#include "store/msgbase/msgbase.h"

// An area filter: 1,000 bits, bit n = bit n % 8 of byte n / 8; a SET bit
// leaves area n out.
inline constexpr int READ_FILTER_SIZE = 125;

// Reads with the option text (/AREA=, /COMBINED, /START=, /TOUSER ...);
// filter (may be null) is used as given.
void read_messages(const char* options, const uint8_t* filter);

// Writes a changed header back in place (slot 0-based). A header marked
// deleted is first taken out of the reply chains, with its own links
// cleared. MSG_OK, or the failure (the file stays as it was).
int store_msg_header(int16_t area, uint32_t slot, MSGHDR* header);
// The same for a header that had number_was when it was read (the editor
// may have changed it): when a pack moved it meanwhile it is found again by
// that number.
int store_msg_header_checked(int16_t area, uint32_t slot, MSGHDR* header, uint16_t number_was);

// Options of the command data: 1 when all groups are meant (/AG, or /GA
// and a yes to the question).
int wants_all_groups(const char* options);
