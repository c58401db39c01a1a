// Last-read records "%d.lr": per area, one LASTREAD per user number at
// user number * 3, no header; a record past the end reads as 0, no flags.
// Writers take the area's index writer lock first (when the area exists),
// so a pack's renumbering never loses a record written meanwhile.
#pragma once

#include <cstdint>

#include "layouts/userrec.h"

// Both outputs 0 when the file or the record is missing.
void get_lastread(int16_t area, uint16_t* last_read, uint8_t* flags, uint16_t user_number);

// Writes the record, creating the file and padding it with zero records
// (from a whole record: a short tail is padded to a multiple of three
// first) up to the user's record. 0, or -1 when nothing could be written.
int set_lastread(int16_t area, uint16_t last_read, uint8_t flags, uint16_t user_number);

// The session user's record (user_number of the caller's USERREC).
void get_my_lastread(int16_t area, uint16_t* last_read, uint8_t* flags);
// Nothing for a guest (returns 1); else set_lastread with bit 0 of flags.
int set_my_lastread(int16_t area, uint16_t last_read, uint8_t flags);

// Last-read 0, flags kept (the record made when missing); an area outside
// 0..999: in every area, never extending a file.
void reset_lastread(int16_t area, uint16_t user_number);

// Every "*.lr" in which the user's record exists: last-read 0, and the
// flags 0 too with clear_flags.
void clear_user_lastreads(int clear_flags, uint16_t user_number);

// For a user being added: nothing read, no flags, in every area.
void reset_user_lastreads(const USERREC* user);

// Every whole record of the area: last-read 0, flags kept.
void reset_area_lastreads(int16_t area);
