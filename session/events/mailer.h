// The front-end mailer hand-off: mailer.ctl of the system directory (one
// per node: mailer.ctl on nodes 0 and 1, mailer.N from node 2 on) names the
// mailer's command, its hours and what each of its errorlevels means.
//
//   first line          the mailer's command (run as a program, never a shell)
//   hours H:M-H:M       the hours it runs (the first such line counts)
//   N connect RATE ...  errorlevel N: a caller at RATE (300 or more); the
//                       configured error-correction text later on the
//                       line marks the call error-correcting
//   N import [COMMAND]  run COMMAND, then import stored FidoNet messages
//   N local | quit | events | disable
//
// An errorlevel line whose action is none of these, or a connect without a
// usable rate, is logged and skipped.
#pragma once

#include <cstdint>
#include <ctime>

inline constexpr int MAILER_NONE = -1;          // no mailer.ctl, or the mailer did not start
inline constexpr int MAILER_OUT_OF_HOURS = -2;  // *start: when the hours begin
inline constexpr int MAILER_HANG_UP = 0;
inline constexpr int MAILER_QUIT = 1;
inline constexpr int MAILER_EVENTS = 2;
inline constexpr int MAILER_LOCAL = 3;
inline constexpr int MAILER_DISABLE = 4;
// A connect rate: the caller's rate itself. Lower rates would read as the
// codes above.
inline constexpr uint32_t MAILER_RATE_MIN = 300;

int run_mailer(int32_t* start);
// The next hour:minute at or after the current local minute (today), else
// tomorrow's.
time_t next_time_of_day(int hour, int minute);
