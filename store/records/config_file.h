// Loading and saving CONFIG.DAT, the raw 4096-byte CONFIG.
#pragma once

#include <cstddef>

#include "layouts/config.h"
#include "store/records/record_file.h"
#include "store/records/record_merge.h"

// How a program treats the size of CONFIG.DAT.
enum CONFIGRULE : int {
    // VLNR: the first 4096 bytes count; a longer file is fine. A shorter
    // file is no configuration (REC_SHORT) and its bytes go to *partial, for
    // the configuration editor to start from.
    CONFIG_RULE_NODE = 0,
    // VLQWK, VLMAIL, VLQWKCFG: exactly 4096 bytes or the file is refused.
    CONFIG_RULE_STRICT = 1,
    // VLNET, rcvdmark: the first 4096 bytes; a shorter file is refused.
    CONFIG_RULE_PREFIX = 2,
};

// Loads CONFIG.DAT into cfg. Returns REC_OK, or REC_NOT_FOUND, REC_SHORT,
// REC_BAD_SIZE (strict rule, a longer file), REC_OPEN_FAILED, REC_IO_ERROR;
// on every failure cfg is left unchanged. With REC_SHORT under the node rule
// and partial not null, *partial gets the bytes read followed by zeros.
// *length (when not null) receives the bytes found, up to 4097.
int load_config(const char* path, CONFIG& cfg, int rule, CONFIG* partial = nullptr, size_t* length = nullptr);

// Writes the whole 4096-byte record, owner-only (0600), never half-written.
int save_config(const char* path, const CONFIG& cfg);

// The text for a failed load, e.g. "C:\\CONFIG.DAT is only 4000 bytes; it must be 4096".
// Writes into out (size bytes) and returns it.
char* format_config_error(int result, const char* path, size_t length, char* out, size_t size);

// Saves an editor's changes: under CONFIG.DAT's lock (no other node reads
// or writes it meanwhile) the file is read fresh, the fields that differ
// between base (what the editor read when it opened) and edited are carried
// into it (merge_record_changes), fix (when not null) brings the result into
// range, and the whole record is written. A missing or short file takes the
// edited record whole. *merged receives what was written. REC_OK, or the
// result of the write.
int save_config_changes(const char* path, const CONFIG& base, const CONFIG& edited, const RECSPAN* spans, size_t count,
                        void (*fix)(CONFIG&), CONFIG* merged);

// What says whether CONFIG.DAT changed since it was read: its inode, size
// and modification time (size -1: no file).
struct CONFIGSTAMP {
    unsigned long long dev;
    unsigned long long ino;
    long long size;
    long long mtime_sec;
    long mtime_nsec;
};

CONFIGSTAMP stamp_config_file(const char* path);
int same_config_stamp(const CONFIGSTAMP& a, const CONFIGSTAMP& b);
