// Bulletins: numbered display files of the screens directory, read from a
// bulletin menu by number, and in check mode the list of those changed
// since the caller's previous call (for a logon menu's automatic command).
//
// The command data, fields separated by commas:
//   [/CHECK,]menu screen,prefix,prompt
// The menu screen defaults to "bulletin" and the prefix to "bullet"; the
// bulletin number follows the prefix in decimal. Without a prompt the
// caller chooses by single keys.
#pragma once

#include <string>
#include <vector>

// The highest bulletin number for a prefix of that length (prefix given),
// or 9 without a prefix field; 0 for a prefix too long to take a number.
int highest_bulletin(bool has_prefix, size_t prefix_length);

// The numbers checked in check mode whose .asc file (or the file as named,
// when the prefix holds a '.') changed after since. Empty for a bad prefix.
std::vector<int> changed_bulletins(const char* prefix, long since);

void show_bulletins(const char* data);

struct MENUCMD;
int bulletins_command(MENUCMD* command);  // 6
