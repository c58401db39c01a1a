// Copying whole files into open files (the message editor's work file
// msgtmp above all), and the text-file menu commands.
#pragma once

#include <cstdint>
#include <cstdio>

// Copies the whole source, from its start, to the destination's current
// position in chunks of up to 65000 bytes, and closes the source. -1 when
// the source holds 3 bytes or fewer (nothing written), when no copy
// buffer can be had, or when reading or writing fails.
int16_t copy_file_data(FILE* source, FILE* destination);

// Modes of append_msgtmp.
constexpr int16_t MSGTMP_KEEP = 0;         // msgtmp stays
constexpr int16_t MSGTMP_DELETE = 1;       // deleted afterwards, copied or not
constexpr int16_t MSGTMP_DELETE_POST = 2;  // as 1 (posting)
constexpr int16_t MSGTMP_DELETE_NUL = 3;   // as 1, and a NUL after a good copy

// Appends msgtmp of the node's temporary directory to the destination.
// -1 when msgtmp is missing, holds 3 bytes or fewer, or cannot be copied.
int16_t append_msgtmp(FILE* destination, int16_t mode);

// Menu commands 160 to 163; nothing is done until they are installed.
void edit_file_fullscreen(const char* data);  // 160
void delete_disk_files(const char* data);     // 161
void purge_inactive_users(const char* data);  // 162
void add_dated_entry(const char* data);       // 163

struct TEXTFILECMDS {
    void (*edit_file_fullscreen)(const char* data);
    void (*delete_disk_files)(const char* data);
    void (*purge_inactive_users)(const char* data);
    void (*add_dated_entry)(const char* data);
};

// The whole table; null members and a null table are "nothing done".
void install_text_file_cmds(const TEXTFILECMDS* cmds);
