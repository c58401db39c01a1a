// What the file layer needs from the layers above it: the run options, the
// console and the caller's line, the node status. The session layer installs
// these once at start-up; until then every hook gives the "nothing there"
// answer (node 0, no key, nothing shown) and the activity code is kept here.
#pragma once

#include <cstdint>

struct FILEIOHOOKS {
    // Node number of this run (0 = single node, no file sharing).
    int (*node_number)();
    // `activity` of RUNOPTS: read and store.
    int16_t (*get_activity)();
    void (*store_activity)(int16_t code);
    // Sets bit 0x0001 of `flags` of RUNOPTS: a line input in progress draws
    // itself again.
    void (*request_redisplay)();
    // Prints text to the local console and the caller (out_printf). With
    // codes_as_text the output engine's "display codes as text" flag is set
    // for the duration of the print and its old value put back afterwards.
    void (*print)(const char* text, int codes_as_text);
    // Keys from the console or the caller (is_key_waiting / get_char).
    int (*is_key_waiting)();
    int (*get_char)();
    // The critical-error handler reads its answer from the local keyboard
    // first (local_key_ready, BIOS read), else one byte from the line.
    int (*local_key_ready)();
    int (*read_local_key)();
    int (*read_line_byte)();
    // Publishes the node's activity to the other nodes (set_node_status).
    // text is null or a short NUL-terminated status text.
    void (*set_node_status)(int16_t code, const char* text);
};

// Installs hooks; null members keep the default. Passing null restores every
// default.
void set_fileio_hooks(const FILEIOHOOKS* hooks);
const FILEIOHOOKS& fileio_hooks();
