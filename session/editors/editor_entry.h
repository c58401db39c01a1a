// What every sysop editor does as it opens: the caller log and the node's
// activity say which editor runs.
#pragma once

#include <cstdint>

// From the waiting-for-call screen an empty caller-log line comes first;
// then the activity code and "Entered <name> editor".
void begin_editor(const char* name, int16_t activity);
