// Sysop chat: whether the sysop takes chats now (forced on or off, or the
// schedule "chathour.ctl" of the system directory), the chat itself (line
// chat, or split screen for ANSI and Avatar callers), the abbreviations of
// "chatabv.ctl" and paging the sysop (menu command 31).
//
// chathour.ctl: lines of up to 298 characters, a day word and time ranges
// separated by blanks. The day word is "all", a weekday (first three
// letters, any case), or m/d (month 0 = every month). A range is
// hh:mm-hh:mm, both ends included; one whose end lies before its start runs
// past midnight. The first line that applies today decides.
//
// Chat text is text in both directions: only the characters 32..255 (and
// the editing keys) are taken from either side, so neither side can run
// display codes or send escape sequences through the chat.
#pragma once

#include <cstdint>
#include <ctime>

#include "session/menufiles/menu_files.h"

// 1 when the sysop can be paged now, else 0.
int16_t is_sysop_available();
// The schedule alone on a given local time: 1 inside a window of the first
// line that applies, 0 otherwise (also without chathour.ctl).
int16_t chat_hours_allow(const struct tm& now);

// The chat between the sysop at the console and the caller; line_chat 0:
// split screen when the caller's terminal is ANSI or Avatar. The activity
// to go back to must be in RUNOPTS.saved_activity. It returns when the
// activity is no longer ACT_CHAT (the sysop's Esc or chat key, the end of
// the call). The chat's time is not charged to the caller's day.
void run_sysop_chat(int16_t line_chat);

// The sysop's chat keys (F10: line_chat 0, Shift-F10: line_chat 1), for
// the console's key handler: outside a chat it saves the activity and runs
// the chat; during a chat it ends it. 0 when the key is not the chat's (in
// a teleconference room the keys belong to the room), else 1; the handler
// then ends the wait it was called from (answers 0), so that a chat loop
// waiting for a key sees that its activity has changed.
int sysop_chat_key(int16_t line_chat);

// Menu command 31: pages the sysop with the command's data ("/I" pages
// outside the hours, "/P" and an area offer a message to the sysop when the
// page is refused or not answered).
int page_sysop_command(MENUCMD* command);
void page_sysop(const char* data);
// The page window on the console: 1 when it was open (it is closed now).
int close_page_window();
