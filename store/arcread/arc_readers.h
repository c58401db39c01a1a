// The built-in directory readers of ZIP, ARC (and PAK) and ARJ archives:
// they walk the entry headers without running any program. Every length
// and offset read from the archive is checked against the file's size; a
// reader stops at the first header that does not fit or does not match.
#pragma once

#include <cstdint>
#include <cstdio>

// One entry as the listing shows it.
struct ARCENTRY {
    char name[13];         // last component of the stored name, at most 12 characters
    uint16_t time;         // DOS time word
    uint16_t date;         // DOS date word
    uint32_t packed_size;  // bytes stored in the archive
    uint32_t size;         // bytes once unpacked
    uint32_t crc;          // CRC-32, or CRC-16 for ARC
    bool unsafe_name;      // the stored name is absolute, names a drive or has a ".." step
    bool link;             // LZH: the entry is a symbolic link (Unix mode or "name|target")
};

// An archive open for one listing, positioned at its first entry.
struct ARCREADER {
    FILE* file;
    long size;     // the file's length in bytes
    bool started;  // ARJ: the main header was passed
};

// Result bits of a reader; a negative result is the end of the list or a
// header the reader does not recognise or that does not fit the file.
constexpr int16_t ARCREAD_CRC32 = 0x01;
constexpr int16_t ARCREAD_HAD_DIR = 0x02;

// LZH: a header that does not fit the file or does not match, as against
// the archive's end (-1).
constexpr int16_t ARCREAD_DAMAGED = -2;

// The readers by number (the number after the backslash of a view
// template); the LZH reader serves the checks, not the listing.
constexpr int ARCREAD_ZIP = 0;
constexpr int ARCREAD_ARC = 1;
constexpr int ARCREAD_LZH = 2;
constexpr int ARCREAD_ARJ = 3;

// Starts a listing of an open file (rewinds it). false when its size
// cannot be told.
bool open_arc_reader(ARCREADER* reader, FILE* file);

int16_t read_zip_entry(ARCREADER* reader, ARCENTRY* out);
int16_t read_arc_entry(ARCREADER* reader, ARCENTRY* out);
int16_t read_arj_entry(ARCREADER* reader, ARCENTRY* out);
// LZH headers of levels 0 to 3 (methods "-lh?-", "-lz?-", "-pm?-" ...):
// the basic header and every extended header must lie inside the file,
// and so must the packed data they announce. -1 at the end mark (a zero
// byte), ARCREAD_DAMAGED for a header that does not fit or match and for a
// file that ends before its end mark.
int16_t read_lzh_entry(ARCREADER* reader, ARCENTRY* out);

// A ZIP file's end record, when it has one, must describe a central
// directory that lies inside the file before the end record. false for a
// ZIP whose directory points past its end (or overlaps the end record);
// true when it fits, or when no end record is found (the local headers
// then decide alone).
bool zip_directory_fits(ARCREADER* reader);

// A stored name that is absolute, names a drive or has a ".." step would
// land outside the directory it is unpacked into.
bool archive_name_unsafe(const char* stored, size_t len);

// What an archive's headers say it holds, before anything is unpacked.
struct ARCSCAN {
    uint32_t members;     // entries found
    uint64_t total_size;  // the sum of their unpacked sizes as declared
    bool unsafe_name;     // an entry's name is absolute, names a drive or has a ".." step
    bool link;            // an entry is a symbolic link (ZIP's Unix attributes)
    bool damaged;         // a header did not fit the file or did not match
    bool known;           // the format was recognised by its first bytes
};

// Scans a ZIP (its central directory), ARC, ARJ or LZH archive recognised
// by its first bytes; other files come back with known false. An LZH whose
// headers do not reach its end whole is damaged. Stops after
// max_members entries (members then exceeds the cap by one).
void scan_archive_members(FILE* file, uint32_t max_members, ARCSCAN* out);
