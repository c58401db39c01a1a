// The sysop's list editor of a file of fixed-size records behind a
// little-endian u16 count in the system directory (prtcls.dat,
// archive.dat): up to 20 records a page, Up and Down move the bar, Enter
// opens the record's form, "C" appends a new record, Del removes the one
// under the bar after "Are you sure?", ESC leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct RECORDLIST {
    const char* file_name;  // in the system directory
    size_t record_size;     // bytes of one record
    int bar_width;          // columns the bar highlights
    int16_t activity;       // the node's activity while the editor runs
    // A new record (the one the file is created with, and "C" appends).
    void (*make_default)(void* record);
    // A record read from the file made safe to use (terminators forced).
    void (*prepare)(void* record);
    // The record's line in the list (the cursor stands at its start).
    void (*print_line)(const void* record);
    // The record's form: 1 when it is to be saved.
    int16_t (*edit)(void* record);
};

void edit_record_list(const RECORDLIST& list);

// The form of one record: the cursor moves between its fields with the keys
// next_field knows; any other key but ESC is pushed back and starts the
// field's editor. The functions get the record as given.
struct RECORDFORM {
    void (*print_form)(void* record);
    void (*print_field)(void* record, int field);
    void (*place_cursor)(int field);
    // The field a key moves to, -1 for a key that does not move.
    int (*next_field)(int field, uint16_t key);
    void (*edit_field)(void* record, int field);
};

// Runs the form until ESC (true) or the end of the call (false).
bool run_record_form(void* record, const RECORDFORM& form);
