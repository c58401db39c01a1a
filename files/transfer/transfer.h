// The built-in transfer protocols as the rest of the system sees them:
// recognising one in a protocol definition, the list of received files,
// and the send and receive drivers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "files/downloads/downloads.h"
#include "layouts/protocol.h"

// Built-in protocol letters; position + 1 is the internal number 1..7 and
// position the transfer type 0..6.
inline constexpr char INTERNAL_PROTOCOL_LETTERS[] = "XCKYBGZ";

// 1..7 when upload_cmd is "int:" (any case) followed by one of X C K Y B G
// Z (any case), else 0.
int16_t get_internal_protocol(const PROTOCOL* protocol);
// get_internal_protocol, and for 1..7 the record's type in memory: X, C, K
// PROTO_PLAIN; Y PROTO_NAMED; B, G, Z PROTO_BATCH.
int16_t set_internal_type(PROTOCOL* protocol);

// One received file (heap, zero-filled when made); the owner frees the list.
struct RECVFILE {
    char name[13];  // base name, at most 12 characters
    uint16_t cps;
    RECVFILE* next;
};

// Appends a node with the base name of path (a file of the temporary
// directory; cut to 12 characters) and the rate at the end of *list; null
// (nothing added) when memory is short.
RECVFILE* add_received_file(RECVFILE** list, const char* path, uint16_t cps);
// Frees every node; *list becomes null.
void free_received_files(RECVFILE** list);
// While a directory is set (DOS form, with its final "\"; null or empty
// ends it), each file add_received_file notes leaves the temporary
// directory for it at once, so neither a later clearing of the temporary
// directory nor the node's end takes it: the upload intake's holding
// place. A file that cannot be moved there stays where it was received.
void set_received_files_dir(const char* dos_dir);

// Seconds of the day by the host clock (local time), 0..86399.
uint32_t seconds_of_day();
// Seconds elapsed since a seconds_of_day value; across midnight 86400 is
// added.
uint32_t seconds_since(uint32_t start);

// The open file's DOS date and time read as UTC: seconds since 1970 of the
// file's wall-clock time, as a sender reports it.
time_t file_time_to_unix(FILE* file);
// The inverse: seconds broken down as UTC become the file's DOS date and
// time (seconds halved; dates before 1980 or after 2107 are held at those
// ends). 0 leaves the file alone. The file is flushed first. 0, or -1 when
// the time cannot be set.
int16_t set_file_time(time_t seconds, FILE* file);

// Sends every queued entry not yet marked sent with built-in transfer type
// 0..6; each entry finished, skipped or not openable is marked sent with
// its rate. The status window shows the progress; with pause the caller
// is asked for Enter afterwards.
void send_internal(BATCHENTRY* queue, int16_t type, const char* text, int16_t pause);
// Receives with built-in transfer type 0..6 into the node's temporary
// directory: with a path (which must lie there) the one file goes to it,
// without one each file under its sender's name made safe and upper-cased;
// a name that exists is refused, never written over. A node is appended to
// *list for each file received. The number of files received, -1 when
// none came.
int16_t receive_internal(RECVFILE** list, int16_t type, const char* path, const char* text);
// receive_internal with a list of its own, freed again: what the session
// asks of the file layer.
int16_t receive_uploads(int16_t type, const char* path, const char* text);
