// The sysop's edits of file entries (menu command 424): one field of every
// entry of an area whose name matches a spec.
#pragma once

#include <cstdint>

struct MENUCMD;

constexpr int ENTRY_KEYWORD_COUNT = 12;
// In the order the editor lists them.
extern const char* const ENTRY_KEYWORDS[ENTRY_KEYWORD_COUNT];

// "/A=" and the area (default the current one); "/T=" and a keyword (the
// rest of the options), or "/ASK" to ask for one; else DESC. The number of
// entries changed, -1 when the list could not be held or written.
int32_t edit_file_entry(const char* options);

int edit_file_entry_command(MENUCMD* command);  // 424
