// Transfer protocol definitions (prtcls.dat): the defaults of a new
// record, the caller's choice of a protocol, and runs of outside protocol
// programs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/protocol.h"
#include "files/transfer/transfer.h"

// Modes of select_protocol; a negative mode -k picks the first accessible
// record whose key is the character k, silently.
constexpr int16_t PROTOSEL_UPLOAD = 0;
constexpr int16_t PROTOSEL_DOWNLOAD = 1;
constexpr int16_t PROTOSEL_DEFAULT = 3;

// All 758 bytes zero, then the designed defaults; log_file from DSZLOG
// (at most 80 characters) when that is set.
void default_protocol(PROTOCOL* protocol);

// 0 when a protocol was chosen (the record is filled), -1 when none. The
// silent mode (negative) is answered here from prtcls.dat; the caller's
// choice (modes 0, 1, 3) is the chooser's, installed below.
int16_t select_protocol(int16_t mode, PROTOCOL* out);
// The silent mode alone: the first record of prtcls.dat whose key is the
// character key and whose SACS passes without asking. 0 (out filled) or -1.
int16_t find_protocol_by_key(char key, PROTOCOL* out);
// Prints the type's word ("none", "Batch", "Recv name/not batch",
// "Bidirectional"), clears to the end of the line and ends the line; other
// values print only the line end.
void print_protocol_type(uint8_t type);
// The key of the protocol the caller chose as default, 0 when none.
char ask_protocol_key();
// Copies the name of the current user's default protocol into out (at
// least 21 bytes, or as long as the default text); when the user has none,
// or it is no longer found, the user's choice is reset to 0 and the
// default text is copied instead.
void get_protocol_name(const char* default_text, char* out, size_t size);
// The sysop's list editor of prtcls.dat (menu command 13).
void edit_protocols();

// Runs the protocol's download command (mode 1) or upload command (other
// modes) with %1 = file and %2 = its log: the program's exit code, 0 on a
// local call, negative when it was not started.
int16_t run_protocol(PROTOCOL* protocol, const char* file, int16_t mode);
// After an outside receive: collects what arrived in the temporary
// directory. 0 files collected, -1 failure.
int16_t scan_received_files(PROTOCOL* protocol, int16_t exit_code, RECVFILE** list);

// The protocol chooser, its editor and the outside-program runner install
// themselves here. Null members (and a null table) are "nothing done":
// no protocol chosen (-1), key 0, no editor, a run that did not start (-1),
// nothing collected (-1). sacs_test (condition, input allowed) -> 1 pass;
// until it is installed only an empty condition passes.
struct PROTOCOLSERVICES {
    int16_t (*sacs_test)(const char* sacs, int16_t allow_input);
    int16_t (*select_protocol)(int16_t mode, PROTOCOL* out);
    char (*ask_protocol_key)();
    void (*edit_protocols)();
    int16_t (*run_protocol)(PROTOCOL* protocol, const char* file, int16_t mode);
    int16_t (*scan_received_files)(PROTOCOL* protocol, int16_t exit_code, RECVFILE** list);
};

void install_protocol_services(const PROTOCOLSERVICES* services);
