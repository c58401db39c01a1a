// The decision logic of the critical-error handler. Host failures that DOS
// would have raised as critical errors (a drive not ready, write protection,
// a read or write fault) are turned into its DOS error code and passed here;
// the outcome is the error code the failed operation reports.
#pragma once

#include <cstdint>

// Drive bitmap: drive n is bit n%8 of byte n/8 (drive 0 = A); set = CD-ROM.
// Empty unless a setting says otherwise (VLNR_CDROM_DRIVES="DE").
extern uint8_t cdrom_drives[4];
void load_cdrom_drives_from_env();

// Bit 0x8000 of device_word: not a disk error; low byte: drive (0 = A).
// Returns 0 to 3. May ask the sysop or the caller for drives above C, waiting
// at most 10 seconds by the host clock.
int critical_error_handler(int error_code, uint16_t device_word);

// DOS critical error code for a host errno, or -1 when the failure is an
// ordinary one (not found, no access, sharing violation...). writing picks
// write fault over read fault for EIO.
int map_critical_error(int host_errno, int writing);

// Runs the handler when host_errno maps onto a critical error on the drive of
// dos_path. Returns the handler's outcome, or -1 when it is not critical.
int raise_critical_error(int host_errno, const char* dos_path, int writing);
