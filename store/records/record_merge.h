// Writing back only what an editor changed. An editor keeps the record as
// it read it (the base) beside the copy the sysop edits; when it saves, it
// reads the record fresh under the file's lock and carries over only the
// fields that differ between base and edit, so another node's save of other
// fields in the meantime stays.
#pragma once

#include <cstddef>
#include <cstdint>

// One field of a record: size bytes at offset. bits != 0: the field is a
// little-endian integer of size 1, 2 or 4 bytes of which only those bits
// belong to this field (a flag of a flags word).
struct RECSPAN {
    uint16_t offset;
    uint16_t size;
    uint32_t bits;
};

// Carries into fresh every span whose bytes (or bits) differ between base
// and edited, whole; bytes of the record that no span covers are carried
// over one by one where they differ. Returns the number of spans and bytes
// carried over (0: the sysop changed nothing).
int merge_record_changes(void* fresh, const void* base, const void* edited, size_t size, const RECSPAN* spans,
                         size_t count);
