// Dates typed by callers and the age from a stored birth date.
#pragma once

#include <cstdint>
#include <ctime>

// Whole years from a birth date of eight digits MMDDYYYY to today (local
// time of the host clock): this year minus the birth year, one less while
// this year's birthday is still to come. 0 when the text is not eight
// digits, which the logon check takes as a date to ask again.
int16_t calc_age(const char* birthday);
// The same on a given local date.
int16_t calc_age_on(const char* birthday, const struct tm& today);

// 1 in a leap year (divisible by 4 and not by 100, or by 400).
int is_leap_year(int year);
