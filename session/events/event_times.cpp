#include "session/events/event_times.h"

#include "store/records/runstate.h"

namespace {

// The event's time of day on the day that lies days after (or before) the
// day of base, with that day's calendar fields in *day.
time_t occurrence(time_t base, int days, const EVENTREC& event, struct tm* day)
{
    struct tm tm {};
    localtime_r(&base, &tm);
    tm.tm_mday += days;
    tm.tm_hour = event.hour;
    tm.tm_min = event.minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    *day = tm;
    return t;
}

// Whether the calendar day is one of the event's days (weekly, monthly,
// yearly).
bool day_matches(const EVENTREC& event, const struct tm& day)
{
    switch (event.when) {
    case EVENT_WEEKLY: return (event.on & (1u << day.tm_wday) & EVENT_WEEKDAYS) != 0;
    case EVENT_MONTHLY: return uint32_t(day.tm_mday) == event.on;
    case EVENT_YEARLY: return uint32_t(day.tm_mday) == event.on % 100 && uint32_t(day.tm_mon + 1) == event.on / 100;
    default: return false;
    }
}

// Whether a day-based event can have an occurrence at all.
bool has_days(const EVENTREC& event)
{
    switch (event.when) {
    case EVENT_WEEKLY: return (event.on & EVENT_WEEKDAYS) != 0;
    case EVENT_MONTHLY: return event.on >= 1 && event.on <= 31;
    case EVENT_YEARLY: {
        uint32_t month = event.on / 100;
        uint32_t day = event.on % 100;
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    }
    default: return false;
    }
}

// First matching day from today in direction step (+1 or -1): today counts
// when accept(today's occurrence) holds.
template <typename ACCEPT>
time_t search_days(const EVENTREC& event, time_t now, int step, ACCEPT accept)
{
    struct tm day {};
    time_t t = occurrence(now, 0, event, &day);
    if (day_matches(event, day) && accept(t)) return t;
    for (int n = 1; n <= EVENT_SEARCH_DAYS; n++) {
        t = occurrence(now, n * step, event, &day);
        if (day_matches(event, day)) return t;
    }
    return 0;
}

time_t every_x_days_due(const EVENTREC& event)
{
    struct tm day {};
    return occurrence(time_t(event.last_run), int(event.on), event, &day);
}

}  // namespace

int event_time_is_valid(const EVENTREC& event) { return event.hour <= 23 && event.minute <= 59; }

time_t next_event_time(const EVENTREC& event, time_t now)
{
    if (!event_time_is_valid(event)) return 0;
    if (time_t(event.last_run) == now) now += 60;
    if (event.when == EVENT_EVERY_X_DAYS) {
        if (event.on == 0 || event.on > 366) return 0;
        time_t t = every_x_days_due(event);
        return t < now ? now : t;
    }
    if (!has_days(event)) return 0;
    return search_days(event, now, 1, [now](time_t t) { return t >= now; });
}

time_t prev_event_time(const EVENTREC& event, time_t now)
{
    if (!event_time_is_valid(event)) return 0;
    if (event.when == EVENT_EVERY_X_DAYS) {
        if (event.on == 0 || event.on > 366) return 0;
        time_t t = every_x_days_due(event);
        return t >= now ? time_t(event.last_run) : t;
    }
    if (!has_days(event)) return 0;
    return search_days(event, now, -1, [now](time_t t) { return t < now; });
}

int event_is_for_node(uint16_t node) { return node == 0 || node == uint16_t(run_state().node_number) ? 1 : 0; }
