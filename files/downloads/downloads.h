// Downloads: the caller's download batch queue, the upload/download ratios,
// and the download menu commands.
#pragma once

#include <cstdint>

#include "layouts/filearea.h"
#include "layouts/userrec.h"

// One queued file (heap, zero-filled when made). For a disk file only
// path, size, upload_date (now), file_date and the free flag of the entry
// are set.
struct BATCHENTRY {
    FILEENTRY entry;
    int16_t area;     // file area; BATCH_DISK_FILE, BATCH_TEMP_FILE
    uint16_t result;  // characters per second of the finished send
    uint8_t state;    // BATCH_SENT, BATCH_FROM_CDROM
    BATCHENTRY* next;
};

constexpr int16_t BATCH_DISK_FILE = -1;  // a disk file outside the areas
constexpr int16_t BATCH_TEMP_FILE = -2;  // deleted, with its directory, once sent
constexpr uint8_t BATCH_SENT = 0x01;
constexpr uint8_t BATCH_FROM_CDROM = 0x02;

// Totals over the entries not yet sent.
struct QUEUETOTALS {
    uint32_t bytes;  // of the entries that cost
    uint32_t count;
    uint32_t cost;
    uint32_t free_bytes;
    uint32_t free_count;
};

// 100 x uploads / (downloads + extra); when either count is 0 both get one
// added first; computed in floating point, at most 65535, truncated.
uint16_t calc_file_ratio(const USERREC* user, int32_t extra_downloads);
// The same over KB uploaded and KB downloaded + extra KB.
uint16_t calc_kb_ratio(const USERREC* user, int32_t extra_kb);

// The base name of an entry's path, which may fill its field without a NUL.
struct BASENAME {
    char text[sizeof(FILEENTRY::path) + 1];
};
BASENAME entry_base_name(const FILEENTRY& entry);

// The node's queue, in the order of adding; null when empty.
BATCHENTRY* batch_queue_head();
// Makes a zero-filled entry (null when memory is short); not yet queued.
BATCHENTRY* new_batch_entry();
// Appends an entry at the end of the queue.
void append_batch_entry(BATCHENTRY* entry);
// Number of entries queued (sent or not).
uint32_t batch_queue_length();
// Totals of the entries not yet sent.
QUEUETOTALS queue_totals();
// The entry's size in bytes as the totals count it (a negative size is 0).
uint32_t entry_bytes(const FILEENTRY& entry);
// Counts the entry in the totals: its bytes and one more file among the
// free ones, or among those that cost, with its cost.
void add_to_totals(QUEUETOTALS* totals, const FILEENTRY& entry);
// 1 when an entry (sent or not) has the same path, compared exactly
// (mode 0 or more), or the same base name without regard to case (mode
// negative); else 0.
int16_t is_queued(const FILEENTRY* entry, int16_t mode);
// Frees every entry; the queue is empty afterwards (menu command 431).
void clear_batch_queue();
// Unlinks the entry from the queue (its predecessor, or the head, takes its
// successor) and frees it; an entry not in the queue is left alone.
void drop_batch_entry(BATCHENTRY* entry);
// The n-th entry (from 1, sent or not), null when there is none.
BATCHENTRY* batch_entry_at(uint32_t n);

// Estimated seconds to send bytes with a protocol of that efficiency. The
// one estimate of the queue: queueing, the queue summary and the download
// itself all ask it, so they never disagree about what fits.
int32_t queue_transfer_seconds(uint64_t bytes, float efficiency);
// Whether every byte queued (free or not) and more fit in the caller's
// time left.
bool queue_fits_time(const QUEUETOTALS& totals, uint64_t more, float efficiency);

// The limits a new entry must pass, the first failure deciding: time (for
// everything queued), then, unless the file is free, KB per day, the file
// ratio, the KB ratio and points. A refusal names its reason by prompt (with
// the base name) and leaves the totals alone; 1 accepted (totals grown).
int16_t check_queue_limits(const BATCHENTRY* node, QUEUETOTALS* totals, float efficiency);
// Queues a copy of the entry of area_number (record null for a disk file):
// refused when already queued by base name, when not validated and the
// area's download-unvalidated SACS refuses, or by the limits. With a record
// the entry is free when the caller passes its free-file SACS, and a CD-ROM
// area marks it for copying first. 1 queued, 0 not.
int16_t queue_file(const FILEENTRY* entry, const FILEAREA* area, QUEUETOTALS* totals, float efficiency,
                   int16_t area_number);
