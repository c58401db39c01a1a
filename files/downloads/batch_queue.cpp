// The node's download batch queue: one list in memory for the call.
#include "files/downloads/downloads.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "store/fileareas/file_areas.h"

namespace {

// Head of a singly linked list that owns its heap nodes. A pointer to a node is valid only until
// clear_batch_queue or drop_batch_entry frees it.
BATCHENTRY* queue = nullptr;

bool same_base_name(const FILEENTRY& a, const FILEENTRY& b)
{
    return strcasecmp(entry_base_name(a).text, entry_base_name(b).text) == 0;
}

}  // namespace

BASENAME entry_base_name(const FILEENTRY& entry)
{
    // The added byte holds the NUL that a completely filled path field lacks; BASENAME has the
    // same size, so the strcpy below fits even when the path has no directory.
    char path[sizeof entry.path + 1];
    memcpy(path, entry.path, sizeof entry.path);
    path[sizeof entry.path] = '\0';
    BASENAME b;
    strcpy(b.text, get_base_name(path));
    return b;
}

BATCHENTRY* batch_queue_head() { return queue; }

BATCHENTRY* new_batch_entry() { return static_cast<BATCHENTRY*>(calloc(1, sizeof(BATCHENTRY))); }

void append_batch_entry(BATCHENTRY* entry)
{
    entry->next = nullptr;
    // tail points at a link, not a node, so an empty queue, where that link is the head itself,
    // needs no case of its own.
    BATCHENTRY** tail = &queue;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = entry;
}

uint32_t batch_queue_length()
{
    uint32_t n = 0;
    for (BATCHENTRY* e = queue; e != nullptr; e = e->next) ++n;
    return n;
}

QUEUETOTALS queue_totals()
{
    QUEUETOTALS t = {};
    for (BATCHENTRY* e = queue; e != nullptr; e = e->next)
        if (!(e->state & BATCH_SENT)) add_to_totals(&t, e->entry);
    return t;
}

uint32_t entry_bytes(const FILEENTRY& entry) { return entry.size < 0 ? 0u : static_cast<uint32_t>(entry.size); }

void add_to_totals(QUEUETOTALS* totals, const FILEENTRY& entry)
{
    uint32_t size = entry_bytes(entry);
    // Free files are kept apart because they count for time but not for the KB, ratio and points
    // limits.
    if (entry.flags & FILEENTRY_FREE) {
        totals->free_bytes += size;
        totals->free_count += 1;
    } else {
        totals->bytes += size;
        totals->count += 1;
        totals->cost += entry.cost;
    }
}

int16_t is_queued(const FILEENTRY* entry, int16_t mode)
{
    for (BATCHENTRY* e = queue; e != nullptr; e = e->next) {
        if (mode >= 0) {
            // The compare is bounded by the field size since a full path has no NUL to stop at.
            if (strncmp(e->entry.path, entry->path, sizeof entry->path) == 0) return 1;
        } else if (same_base_name(e->entry, *entry)) {
            return 1;
        }
    }
    return 0;
}

void clear_batch_queue()
{
    while (queue != nullptr) {
        // The successor must be read before the node is freed.
        BATCHENTRY* next = queue->next;
        free(queue);
        queue = next;
    }
}

void drop_batch_entry(BATCHENTRY* entry)
{
    // at is the link leading to the current node, so removing the head and removing a later node
    // are the same assignment.
    for (BATCHENTRY** at = &queue; *at != nullptr; at = &(*at)->next) {
        if (*at != entry) continue;
        *at = entry->next;
        free(entry);
        return;
    }
}

BATCHENTRY* batch_entry_at(uint32_t n)
{
    if (n == 0) return nullptr;
    BATCHENTRY* e = queue;
    // Starting at 1 makes n = 1 return the head, and n = 3 follow two links; running off the end
    // returns null.
    for (uint32_t i = 1; e != nullptr && i < n; ++i) e = e->next;
    return e;
}
