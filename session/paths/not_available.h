// What a feature that is not built yet does when it is asked for: one line
// to the caller (and the console), one line to the caller log.
#pragma once

// "<feature> is not available yet" to the caller and in the caller log.
void report_not_available(const char* feature);

// Only the caller-log line, for what runs without being asked for.
void note_not_available(const char* feature);
