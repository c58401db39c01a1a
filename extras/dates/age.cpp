/*
 * Works out whole years between an eight-digit birth date and a given local date or the host
 * clock's; a null pointer or text that fails the digit check gives 0.
 */
#include "extras/dates/dates.h"

#include <cctype>

#include "platform/host/host_clock.h"

namespace {

int digits_value(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

bool is_eight_digits(const char* text)
{
    for (int i = 0; i < 8; ++i) {
        // The terminator is no digit, so a shorter text ends the loop there and nothing behind it
        // is read.
        if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

int is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int16_t calc_age_on(const char* birthday, const struct tm& today)
{
    if (birthday == nullptr || !is_eight_digits(birthday)) return 0;
    int month = digits_value(birthday, 2);
    int day = digits_value(birthday + 2, 2);
    int year = digits_value(birthday + 4, 4);
    int this_month = today.tm_mon + 1;
    int age = today.tm_year + 1900 - year;
    // For 03151990 on 14 March 2024, 2024 - 1990 = 34 drops to 33; a day later it stays 34.
    if (this_month < month || (this_month == month && today.tm_mday < day)) --age;
    return static_cast<int16_t>(age);
}

int16_t calc_age(const char* birthday)
{
    time_t now = host_now();
    struct tm today;
    if (localtime_r(&now, &today) == nullptr) return 0;
    return calc_age_on(birthday, today);
}
