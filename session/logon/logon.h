// Logon, the new-user procedure and logoff: one call from identifying the
// caller to the node's return to waiting.
#pragma once

#include <cstdint>
#include <ctime>

#include "layouts/userrec.h"

// Entry kind of the sysop's local logon key: no password is asked.
inline constexpr int LOGON_SYSOP_LOCAL = -3;
inline constexpr int LOGON_NAME_MAX = 35;

// The longest pause after a wrong password, in seconds (1, 2, 4 ... up to it).
inline constexpr int PASSWORD_DELAY_MAX = 16;
// The longest pause after a wrong password for an account that has met its
// alert threshold (VLNR_PASSWORD_ALERT) over several calls, in seconds.
inline constexpr int ACCOUNT_DELAY_MAX = 60;

// New-user state (memory only).
inline constexpr int NEWUSER_NONE = 0;
inline constexpr int NEWUSER_GUEST = 2;      // continues as a guest
inline constexpr int NEWUSER_GUEST_ADD = 3;  // a guest to be added later

// ---- logon -----------------------------------------------------------------
int logon(int entry_kind);
void read_limits();
void reset_session_user();
// 2 a number was typed (into *number), 1 a name, 0 the call ended.
int input_user_name(char* name, unsigned long* number, int prompt);
// Reads a password with the hidden echo into buffer (max + 1 bytes).
void input_logon_password(char* buffer, int max, const USERREC* user);
void logon_as_user();
// Reads comma-separated values of text by format (%d int16_t*, %u
// uint16_t*, %ld int32_t*, %lu uint32_t*); a missing or unreadable value
// leaves its target alone; values beyond a target's range saturate.
// Returns the number of values stored.
int scan_fields(const char* text, const char* format, ...);

// The word after "/L" on the command line (start-up sets it; null clears).
// It logs on without a password only on a local logon.
void set_command_line_alias(const char* alias);

int new_user_state();

// ---- new users ---------------------------------------------------------------
int new_user();
void apply_newuser_ctl(int mode, USERREC* user);
void validate_caller(int mode);
void add_new_user_cmd(const char* data);
int complete_user_data();

// ---- logoff ------------------------------------------------------------------
int logoff(const char* reason);
void logoff_timed_out();
int out_of_time();
int logoff_hung_up();
void logoff_sysop_hangup(const char* text);
void logoff_command(const char* data);
void append_prevcall(time_t logoff_time);
void add_usage(time_t start, time_t end);
// Menu command 33: data is a file name (n:\\name picks configured directory
// n, else the menu-screens directory), optionally a blank and a header.
void write_text_file(const char* data);
