// Archives: archiver definitions (archive.dat), the command-line templates
// that run outside archivers, and the archive commands of the menus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/archiver.h"

// An archiver command line: 241 characters and the terminator.
constexpr size_t ARC_CMDLINE_SIZE = 242;

// Zero-fills the record and names it "An archive".
void init_archiver_record(ARCHIVEREC* record);

// 0 and the record filled when a definition of archive.dat has the
// extension after the last "." of the file name (ASCII letters without
// regard to case) and a non-empty field of that kind; the first in file
// order wins. -1 when the name has no ".", nothing qualifies, or
// archive.dat cannot be opened (prompt 9 "read error" is shown first).
int16_t find_archiver_by_ext(const char* file_name, ARCHIVEREC* out, int16_t kind);
// The archiver that packs archives of the extension (without the dot):
// the definition of that extension with a pack command, else the first
// preferred one. 1 found (out filled), 0 not; silent.
int16_t find_pack_archiver(const char* extension, ARCHIVEREC* out);
// find_pack_archiver, then the found record's extension into out (4
// bytes). 1 found, 0 not.
int16_t get_pack_extension(const char* extension, char* out);

// Forces the terminators of every text field of a record read from a file.
void prepare_archiver_record(ARCHIVEREC* record);
// True when the record's field of that kind is not empty.
bool archiver_has_kind(const ARCHIVEREC& record, int16_t kind);

// Self-extractor signatures: at most 50 bytes.
constexpr int16_t SFX_SIGNATURE_MAX = 50;
// The bytes a signature text stands for: "##" a "#", "#" decimal digits "#"
// one byte of that value (modulo 256), anything else itself. Their count.
int16_t parse_sfx_signature(const char* text, uint8_t* out);
// For a ".exe": 1 and out filled when a record with a non-empty field of
// the kind finds its signature in the file; 0 none; -1 archive.dat or the
// file cannot be opened; -2 the name does not end in ".exe".
int16_t find_archiver_by_signature(const char* name, ARCHIVEREC* out, int16_t kind);

// The sysop's list editor of archive.dat (created with one default record
// when missing) and the form of one record (1 when it is to be saved).
void edit_archivers();
int16_t edit_archiver_record(ARCHIVEREC* record);

// Lists an archive with built-in reader number (0 ZIP, 1 ARC, 3 ARJ)
// through prompts 242 to 244; LZH (2) is refused with an error-log line,
// other numbers list nothing.
int16_t list_archive(int number, const char* path);

// Copies the template into out (ARC_CMDLINE_SIZE bytes): "%" and a digit 1
// to 9 become that argument's whole text (an argument not given is empty);
// "%" and any other character are copied as they stand, a "%" at the very
// end alone. Returns 0, or -1 when the result would not fit; out is then
// empty, so a command is never run cut short.
int16_t expand_template(char* out, const char* tmpl, const char* arg1 = nullptr, const char* arg2 = nullptr);
