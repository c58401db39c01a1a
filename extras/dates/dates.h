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

// Reads a date digit by digit, echoed as MM-DD-YYYY, into digits (nine
// bytes: MMDDYYYY and the terminator). Enter takes six digits (year 19YY)
// or eight; with strict also an empty answer, and years before 1970 are
// refused. Impossible days (April 31, February 30, February 29 outside a
// leap year) are refused; day 00 is not. Empty when the call ends.
void input_birth_date(char* digits, int16_t strict);

// Asks with input_birth_date (strict) and stores midnight (local time) of
// that day; an empty answer leaves the time unchanged.
void input_date(uint32_t* time);

// 1 in a leap year (divisible by 4 and not by 100, or by 400).
int is_leap_year(int year);
