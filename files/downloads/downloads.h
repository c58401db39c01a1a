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
// 1 when an entry (sent or not) has the same path, compared exactly
// (mode 0 or more), or the same base name without regard to case (mode
// negative); else 0.
int16_t is_queued(const FILEENTRY* entry, int16_t mode);
// Frees every entry; the queue is empty afterwards (menu command 431).
void clear_batch_queue();
