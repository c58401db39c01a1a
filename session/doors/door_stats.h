// Door statistics: doorstat.dat in the system directory, one DOORSTAT a door
// name (the first 31 characters, compared without case; the record keeps the
// case it was made in), shared by all nodes and held by one node at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One timed run of the door named by the text up to its first double quote
// (or the whole text). A file that cannot be made is named in the error log.
void add_door_stat(const char* name, int32_t elapsed, int32_t end_time);

// Menu command 500: the bar graph. The data holds the runs bar character
// for ANSI and for plain callers, the time bar character for each, a
// separator, then how many records to show (none or 0: all) and "/T" to
// sort by time instead of runs; data of five characters or more sorts the
// file first, largest first.
void list_door_stats(const char* data);

// Menu command 502: lists the names, asks for one and removes its records.
void delete_door_stat();

// Orders records of length bytes held back to back in data by the key at
// key_offset: key_length above 0 compares that many bytes unsigned, 0 or
// below compares -key_length bytes as text without case; compare, when not
// null, decides instead (nonzero: candidate sorts before chosen). The
// selection order of the design: in descending order an equal key moves the
// choice on, so of two equal records the later one comes first.
using RECORDCOMPARE = int (*)(const uint8_t* candidate, const uint8_t* chosen, size_t key_offset);
void sort_records(std::vector<uint8_t>* data, size_t length, size_t key_offset, int key_length, int descending,
                  RECORDCOMPARE compare);
