// The one way the programs open their data files.
//
// Mode strings: r, w, a (read, write-create-truncate, append-create), '+'
// read and write, '-' read and write while other nodes may still read
// (deny write), b or t (binary or text; neither is text), and "/N" for a
// stream buffer of N bytes (default 1024). Letters in either case. Examples:
// "rb/32512", "r+b", "r-b", "a+t".
//
// On node 0 the file is opened plainly (no share mode, never waits). On any
// other node it is opened with a share mode (reads deny nothing, '-' denies
// writing, other writes deny everything) and, while another open holds it,
// retried every second without limit; with a caller or the sysop on line
// (activity 5 and above, start-up checks excepted) the waiting message is
// shown once and an upper-case "A" gives up.
#pragma once

#include <cstdio>

// Returns an open buffered stream, or null when the file (or its directory)
// does not exist for a mode that does not create, the open fails, or the wait
// was given up. The path is in DOS form and used as given.
FILE* shared_open(const char* path, const char* mode);

// As shared_open, for files that every open holds only for an instant (the
// shared logs: one entry appended, then closed): while another open holds
// the file it is tried again every few milliseconds, without a message, for
// up to a second; a file still held after that is waited for as shared_open
// waits (the message, a try a second, the give-up key).
FILE* shared_open_brief(const char* path, const char* mode);

// How a companion program's build of the open behaves while a file is held.
struct SHAREDOPENSTYLE {
    // 0: share modes only when the node number is not 0 (VLNR, VLQWK);
    // 1: always (VLNET, VLQWKCFG, rcvdmark); 2: only when multinode() says so.
    int share_rule;
    int (*multinode)();
    // Honour "/N" (else the standard stream buffer).
    int use_buffer_size;
    // 0: VLNR rule (message and give-up key only at activity 5 and above);
    // 1: message always, once; 2: never a message.
    int message_rule;
    // Format of the waiting message: path, then the mode as passed.
    const char* message_format;
    // Pause between tries in ms (0: retry at once).
    int retry_ms;
    // "A" from a waiting key gives up (1) or keys are not looked at (0).
    int give_up_key;
    // Called between tries; returning non-zero gives up (VLQWK's carrier
    // check). May be null.
    int (*between_tries)();
};

// The default style is VLNR's; companion programs install their own at
// start. Null restores VLNR's.
void set_shared_open_style(const SHAREDOPENSTYLE* style);
const SHAREDOPENSTYLE& vlnr_shared_open_style();

// Files that hold secrets are created mode 0600 instead of 0640: CONFIG.DAT,
// USERREC and RETURN.INF, and any base name registered here (drop files).
// Names compare without regard to case. Returns 0, or -1 when the table is
// full.
int mark_secret_file_name(const char* base_name);
