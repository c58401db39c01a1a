// Shared inside the protocol module: the access test of a record and the
// reading of prtcls.dat.
#pragma once

#include <cstdint>
#include <cstdio>

#include "layouts/protocol.h"

// 1 when the condition passes without asking the caller.
int16_t protocol_sacs_passes(const char* sacs);
// prtcls.dat of the system directory opened with mode; null (the error
// logged) when it cannot be.
FILE* open_protocol_file(const char* mode);
// The record count, -1 when the file is shorter than its count field.
int32_t read_protocol_count(FILE* f);
// Record index, terminated and with a built-in protocol's type set: 0, or
// -1 when the file holds no such record (a count past the end).
int16_t read_protocol_record(FILE* f, int32_t index, PROTOCOL* out);
// A record read from prtcls.dat made safe to use: terminators forced, the
// built-in type set from the key.
void prepare_protocol_record(PROTOCOL* p);
