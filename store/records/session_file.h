// RETURN.INF (the raw SESSION image handed to doors) and sysstat.dat (the
// raw SYSSTAT image).
#pragma once

#include "layouts/session.h"
#include "layouts/sysstat.h"
#include "store/records/record_file.h"

// Writes the 1006-byte SESSION image, owner-only (it holds the user record).
int write_session_file(const char* path, const SESSION& s);
// Reads RETURN.INF; only a file of exactly 1006 bytes is taken, otherwise s
// is left unchanged and the result says why (REC_SHORT, REC_BAD_SIZE, ...).
int read_session_file(const char* path, SESSION& s);

int write_sysstat_file(const char* path, const SYSSTAT& st);
// Only a file of exactly 150 bytes is taken; otherwise st is unchanged.
int read_sysstat_file(const char* path, SYSSTAT& st);
