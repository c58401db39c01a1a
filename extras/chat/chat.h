// Sysop chat: whether the sysop takes chats now (forced on or off, or the
// schedule "chathour.ctl" of the system directory), the chat itself and
// paging the sysop.
//
// chathour.ctl: lines of up to 298 characters, a day word and time ranges
// separated by blanks. The day word is "all", a weekday (first three
// letters, any case), or m/d (month 0 = every month). A range is
// hh:mm-hh:mm, both ends included; one whose end lies before its start runs
// past midnight. The first line that applies today decides.
#pragma once

#include <cstdint>
#include <ctime>

// 1 when the sysop can be paged now, else 0.
int16_t is_sysop_available();
// The schedule alone on a given local time: 1 inside a window of the first
// line that applies, 0 otherwise (also without chathour.ctl).
int16_t chat_hours_allow(const struct tm& now);
