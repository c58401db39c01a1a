// Transfer protocol definitions (prtcls.dat): the defaults of a new
// record, the caller's choice of a protocol, and runs of outside protocol
// programs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/transfer/transfer.h"
#include "layouts/protocol.h"

// Modes of select_protocol; a negative mode -k picks the first accessible
// record whose key is the character k, silently.
constexpr int16_t PROTOSEL_UPLOAD = 0;
constexpr int16_t PROTOSEL_DOWNLOAD = 1;
constexpr int16_t PROTOSEL_DEFAULT = 3;

// All 758 bytes zero, then the designed defaults; log_file from DSZLOG
// (at most 80 characters) when that is set.
void default_protocol(PROTOCOL* protocol);

// 0 when a protocol was chosen (the record is filled), -1 when none. The
// silent mode (negative) is answered from prtcls.dat; the caller's own
// choice (modes 0, 1, 3) is not available yet.
int16_t select_protocol(int16_t mode, PROTOCOL* out);
// The silent mode alone: the first record of prtcls.dat whose key is the
// character key and whose SACS passes without asking. 0 (out filled) or -1.
int16_t find_protocol_by_key(char key, PROTOCOL* out);
// Prints the type's word ("none", "Batch", "Recv name/not batch",
// "Bidirectional"), clears to the end of the line and ends the line; other
// values print only the line end.
void print_protocol_type(uint8_t type);
// Copies the name of the current user's default protocol into out (at
// least 21 bytes, or as long as the default text); when the user has none,
// or it is no longer found, the user's choice is reset to 0 and the
// default text is copied instead.
void get_protocol_name(const char* default_text, char* out, size_t size);
