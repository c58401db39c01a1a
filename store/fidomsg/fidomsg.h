// FidoNet stored messages: the pending echomail and netmail of areas that
// have a Message Path leave as "n.msg" files in that directory (at logoff
// and from the maintenance event), and new stored messages addressed to the
// system come in from it (the IMPORT run and the mailer's import action).
//
// Files are read only by their plain names inside the area's directory,
// opened without following a symlink; every length is checked against the
// file's size. New files are created exclusively, in lower case, numbered
// past the highest number present (at least 2: 1.msg is the high-water mark
// of the convention and never written).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layouts/fidomsg.h"
#include "layouts/msgbase.h"

// "%d %b %y  %H:%M:%S" of local time t with the C locale's month names.
void format_fido_date(int32_t t, char out[20]);
// Seconds since 1970 of a stored message's date (either the FTS-0001 form
// or the weekday form "Sun 01 Jan 95 12:34"), read as local time; -1 when
// the text is no date (no known month name, or numbers missing).
int32_t parse_fido_date(const char* text);

// The export file of one message (header, kludges, text lines ended by CR,
// one NUL) as bytes.
std::string build_fido_msg(const MSGHDR& header, const std::string& text, const MSGAREA& area);

// Results of export_fido_msg.
enum FIDOEXPORT : int {
    FIDOEXPORT_WRITTEN = 0,
    FIDOEXPORT_SKIPPED = 1,   // Sent, unvalidated or deleted: nothing to send
    FIDOEXPORT_FAILED = -1,   // the directory or the file could not be written
    FIDOEXPORT_REFUSED = -2,  // a file attach naming a file outside the attachment directory
};

// Writes one message into the directory host_dir; the name written goes to
// *name (may be null).
int export_fido_msg(const char* host_dir, const MSGHDR& header, const std::string& text, const MSGAREA& area,
                    std::string* name);

// As export_fido_msg, numbering from *next when it is 2 or more (else past
// the highest number present) and leaving the number after the one written
// in *next: a run that writes many files into one directory reads it once.
// A number taken meanwhile by another writer is passed over.
int export_fido_msg_numbered(const char* host_dir, const MSGHDR& header, const std::string& text, const MSGAREA& area,
                             uint64_t* next, std::string* name);

// The number the next export file takes in host_dir: one more than the
// highest "n.msg" (any case), at least 2; 0 when the directory cannot be
// read.
uint64_t next_msg_file_number(const char* host_dir);

// Shows the message or file the export or import is at, as one line that
// the next one replaces. The node program puts it on its screen; by
// default nothing is shown. Null restores that default.
using FIDOPROGRESSFN = void (*)(const char* text);
void set_fido_progress(FIDOPROGRESSFN show);

// The logoff export over echoinfo.dat. The number of messages written, or
// -1 when the list could not be read or written.
int export_fido_msgs();

// The stored header as a message header (zones and points left 0: they come
// from the kludges).
void convert_fido_header(const FIDOMSG& stored, MSGHDR* header);

// What the import did with one file of a directory.
struct FIDOIMPORTNOTE {
    int16_t area;
    std::string file;
    std::string what;  // "imported as 12", or why it was skipped or refused
};
struct FIDOIMPORTREPORT {
    int imported = 0;
    int skipped = 0;
    int refused = 0;  // bad files: left as they are, logged
    std::vector<FIDOIMPORTNOTE> notes;
};

// Imports the new stored messages of one area (its Message Path), then
// relinks its replies when a REPLY kludge came in. 0, or -1 when the area
// could not be held.
int import_fido_area(int16_t area, FIDOIMPORTREPORT* report);
// Every area 0..999 that has a Message Path.
void import_fido_msgs(FIDOIMPORTREPORT* report);
