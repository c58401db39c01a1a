/*
 * Holds the functions through which the SACS evaluator reaches other layers. The defaults answer 0
 * or an empty label, except for the age, which is worked out from the host clock. Installing
 * merges member by member, so layers can each add their own, while a null table puts back every
 * default, including hooks that other layers had set.
 */
#include "session/sacs/sacs_hooks.h"

#include <cstring>
#include <ctime>

#include "platform/host/host_clock.h"

namespace {

int no_sponsor(const USERREC*, int) { return 0; }
uint16_t no_ratio(const USERREC*) { return 0; }
int no() { return 0; }
void no_label(char, char* out) { out[0] = 0; }

int digits(const char* s, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        // Stops at the first character that is no digit, a terminator included, so a short text is
        // not read past its end.
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

int age_from_birthday(const char* birthday)
{
    // Looking at up to 9 characters tells a text of exactly eight from a longer one.
    if (strnlen(birthday, 9) != 8) return 0;
    int month = digits(birthday, 2), day = digits(birthday + 2, 2), year = digits(birthday + 4, 4);
    if (month < 0 || day < 0 || year < 0) return 0;
    time_t now = host_now();
    struct tm t {};
    localtime_r(&now, &t);
    int age = t.tm_year + 1900 - year;
    // Takes off a year while this year's birthday is still ahead. Born on day 15 of month 6 in
    // 1990, someone is 33 on day 14 of that month in 2024 and 34 a day later.
    if (t.tm_mon + 1 < month || (t.tm_mon + 1 == month && t.tm_mday < day)) --age;
    return age;
}

// Filled by position, so the order must match the struct. The two sponsor members share a type, as
// do the two ratios, and a swap would compile unnoticed.
const SACSHOOKS default_hooks = {
    no_sponsor, no_sponsor, no_ratio, no_ratio, age_from_birthday, no, no_label,
};

SACSHOOKS hooks = default_hooks;

}  // namespace

void set_sacs_hooks(const SACSHOOKS* h)
{
    if (!h) {
        hooks = default_hooks;
        return;
    }
    if (h->is_msg_area_sponsor) hooks.is_msg_area_sponsor = h->is_msg_area_sponsor;
    if (h->is_file_area_sponsor) hooks.is_file_area_sponsor = h->is_file_area_sponsor;
    if (h->calc_file_ratio) hooks.calc_file_ratio = h->calc_file_ratio;
    if (h->calc_kb_ratio) hooks.calc_kb_ratio = h->calc_kb_ratio;
    if (h->calc_age) hooks.calc_age = h->calc_age;
    if (h->is_port_locked) hooks.is_port_locked = h->is_port_locked;
    if (h->volume_label) hooks.volume_label = h->volume_label;
}

const SACSHOOKS& sacs_hooks() { return hooks; }
