// The node's statistics file and the day check that zeroes today's counters
// when the date changes.
#pragma once

#include <cstdint>
#include <ctime>

// The day check, then sysstat.dat (sysstat.<node> from node 2 on) is
// written when always is 1 or the day changed. On a new day today's 20
// bytes of counters are zeroed, a prevcall.dat of another day is deleted
// and a node waiting for a call draws its waiting screen again. A file that cannot be written is skipped without a message.
void update_sysstat(int always);

// 1 when today's date differs from the date of t. With fix_clock 1 and a
// clock that stands on t's date at an earlier hour, the clock is taken as
// one day late: the error log gets "Velnor last run after current time."
// and the comparison uses now + 1 day. The host clock itself is never set.
int check_new_day(int32_t t, int fix_clock);

// Time of the last write of sysstat.dat in this run; 0 before the first.
int32_t sysstat_last_write();
// Back to the start of a run (tests).
void reset_sysstat_state();

// Seconds since 1970 of a file's modification time, 0 when it is missing.
int32_t file_time(const char* dos_path);
