// events.dat opened through the share rules, one record at a time. The
// count in the header is believed only as far as the file holds records:
// a count past the end is logged once and the records that are there are
// used, the file itself is left as it is.
#pragma once

#include <cstdio>

#include "layouts/eventrec.h"

struct EVENTSFILE {
    FILE* stream = nullptr;
    int count = 0;  // records usable (header count, at most what the file holds)
};

// The host-independent path of events.dat (DOS form) into out.
void make_events_path(char* out, size_t size);
// Opens with mode ("rb", "r+b"); false when it does not open or has no
// header.
bool open_events_file(EVENTSFILE& file, const char* mode);
// Record i (0-based) with its texts terminated; false past the end.
bool read_event(EVENTSFILE& file, int i, EVENTREC& event);
bool write_event(EVENTSFILE& file, int i, const EVENTREC& event);
// Writes the count into the header (and keeps it as file.count).
bool write_event_count(EVENTSFILE& file, int count);
void close_events_file(EVENTSFILE& file);
