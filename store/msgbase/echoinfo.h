// The export list echoinfo.dat of the message base directory: ECHOINFO
// entries in the order appended, no header. Appenders hold the file only
// for one append; a consumer holds it from its first entry to compaction.
#pragma once

#include <cstdint>

#include "layouts/msgbase.h"

void make_echoinfo_path(char* out);

// Appends (area, number); a file that can be neither opened nor created is
// logged (log_file_error) and nothing else happens. 0, or -1.
int append_echoinfo(int16_t area, uint16_t number);

// The list made afresh from every "*.idx" of an Echo Mail or Net Mail area:
// one entry per header that is neither Sent nor deleted, in file order.
// Written as a new file and renamed into place. 0, or -1 (logged).
int rebuild_echoinfo();

// 1 when one of the area's four groups is group, else 0 (also when the
// record cannot be read).
int is_area_in_group(int16_t area, int group);

// 1 at the first live entry (number not 0) of the kind whose area is in
// the group (256: any group); kind 0: entries without the export mark,
// kind 1: entries with it (the mark stays part of the area tested). 0 when
// none, or when the file is missing.
int check_echo_posted(int group, int kind);

// The consuming protocol of both consumers: takes the list exclusively;
// handle(entry, context) is asked for each live entry below area 1000 and
// may overwrite it (number 0 drops it); then the list is compacted, and
// deleted when nothing is left. 0, or -1 when the list could not be read
// or written (logged). A missing list is nothing pending (0).
using ECHOHANDLER = void (*)(ECHOINFO* entry, void* context);
int consume_echoinfo(ECHOHANDLER handle, void* context);
