/*
 * Helpers over the shared run state: colour selection from the configured table, prompt text
 * framed by two colours, and time sums on the host clock.
 */
#include "session/paths/session_util.h"

#include <cstdarg>
#include <cstdio>

#include "platform/host/host_clock.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/terminal.h"
#include "store/records/runstate.h"

void set_color(int n)
{
    if (n < 0 || n >= COLOR_COUNT) return;
    set_attr(run_state().config.colors[n]);
}

void print_input_text(const char* format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    set_color(COLOR_PROMPT);
    out_printf("%s", text);
    set_color(COLOR_RESPONSE);
}

int32_t get_time_left()
{
    const SESSION& s = run_state().session;
    int64_t now = host_now();
    int64_t left = static_cast<int64_t>(s.time_limit) - (now - s.logon_time + static_cast<int64_t>(s.user.time_today));
    // With 1800 seconds left and an event in 900, the result is 900. A negative event_time is
    // ignored, and a caller already out of time keeps that figure.
    if (left > 0 && s.event_time >= 0 && s.event_time - now < left) left = s.event_time - now;
    if (left > INT32_MAX) left = INT32_MAX;
    if (left < INT32_MIN) left = INT32_MIN;
    return static_cast<int32_t>(left);
}

void discard_unsent_output()
{
    if (!fossil_out_empty()) fossil_purge_output();
}

time_t get_day_start(time_t t)
{
    struct tm tm {};
    localtime_r(&t, &tm);
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    // -1 lets mktime work out whether summer time holds at midnight, which can differ from its
    // state at t.
    tm.tm_isdst = -1;
    return mktime(&tm);
}
