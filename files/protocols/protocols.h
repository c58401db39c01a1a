// Transfer protocol definitions (prtcls.dat): the defaults of a new
// record, the caller's choice of a protocol, and runs of outside protocol
// programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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
// silent mode (negative) asks nothing; modes 0, 1 and 3 list the records
// the caller may use in that direction and take the key pressed (Enter or
// the end of the call: none).
int16_t select_protocol(int16_t mode, PROTOCOL* out);
// The key of the protocol the caller chose as a default for both
// directions, 0 when none was chosen.
char ask_protocol_key();
// The silent mode alone: the first record of prtcls.dat whose key is the
// character key and whose SACS passes without asking. 0 (out filled) or -1.
int16_t find_protocol_by_key(char key, PROTOCOL* out);
// The sysop's list editor of prtcls.dat (created with one default record
// when missing: C adds a record, Del removes one, Enter opens one, ESC
// ends) and the form of one record: 1 save, 0 do not.
void edit_protocols();
int16_t edit_protocol_record(PROTOCOL* protocol);

// Runs of outside protocol programs (records whose upload command is not
// built in). run_protocol: mode 1 the download command, else the upload
// command; mode 2 leaves the current directory alone, the others run in
// the node's temporary directory. The command is split into its program
// and arguments, never given to a shell; %1 is text1 (may be null) and %2
// the transfer log, each one argument. The program's exit code, 0 without
// running on a local call, negative when it did not start.
// A text1 in DOS form (a path of the data tree) is handed over as the host
// path of that file.
int16_t run_protocol(PROTOCOL* protocol, const char* text1, int16_t mode);
// A run that failed (mode as run_protocol's; code its result, negative
// when it did not run; missed the files it did not send): one error-log
// line and the caller told.
void report_protocol_failure(const PROTOCOL* protocol, int16_t mode, int16_t code, size_t missed);
// After an upload: the received files of the temporary directory as the
// log (or, without a log, the exit code) reports them, appended to *list.
// A negative code is the code itself, quiet: on failure the temporary
// directory is then not emptied. 0, or -1 on failure.
int16_t scan_received_files(PROTOCOL* protocol, int16_t code, RECVFILE** list);
// After a download: the queue entries the log (or the exit code) reports
// sent are marked so, with their rate.
void mark_download_results(PROTOCOL* protocol, int16_t code, BATCHENTRY* queue, int16_t pause);
// Whether the log, read from its start (at most `most` entries), reports
// the file of that path (its base name, without regard to case) sent; its
// rate then goes to *rate.
bool find_in_log(FILE* log, const PROTOCOL* protocol, size_t most, const char* path, uint16_t* rate);
// After a run both ways: the queue entries the log reports sent are marked
// so, and the files it reports received that lie in the temporary
// directory are appended to *list; files it reports lost or failed on the
// way in are deleted there. Reading stops at a lost carrier.
void mark_bidir_results(PROTOCOL* protocol, BATCHENTRY* queue, RECVFILE** list, int16_t pause);

// The log's place: the first "?" becomes the node number; n:\name goes to
// directory n, a name with a backslash stays, any other name goes to the
// system directory; a log that would lie in the temporary directory (where
// uploads arrive) is put in the system directory instead. The name is
// replaced in the record (at most 80 characters). 0, or -1 when the log
// has no usable place.
int16_t log_file_path(PROTOCOL* protocol);
// Field (0-based, blank-separated, leading blanks skipped) of a log line
// into out (81 bytes, a field is cut at 80 characters); empty when the
// line has fewer fields.
void get_log_field(const char* line, int16_t field, char* out);
// 1 when one comma-separated entry of list begins field (an empty list
// matches every field).
int16_t match_log_codes(const char* field, const char* list);
// Exit-code mode: 0 success, 1 error, 2 carrier lost.
int16_t lookup_exit_code(const PROTOCOL* protocol, int16_t code, int16_t download);

// Prints the type's word ("none", "Batch", "Recv name/not batch",
// "Bidirectional"), clears to the end of the line and ends the line; other
// values print only the line end.
void print_protocol_type(uint8_t type);
// Copies the name of the current user's default protocol into out (at
// least 21 bytes, or as long as the default text); when the user has none,
// or it is no longer found, the user's choice is reset to 0 and the
// default text is copied instead.
void get_protocol_name(const char* default_text, char* out, size_t size);
