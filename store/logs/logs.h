// The caller log log.asc and the error log errorlog.asc, both in the system
// directory and shared by all nodes. Time stamps come from the host clock
// in local time (TZ).
#pragma once

// One line to log.asc: "MM-DD-YY HH:MM:SS VLnn [alias ]text". The text is
// cut to 139 characters. An empty text writes nothing on a numbered node,
// and on node 0 between calls writes a separator line of 56 '*'. Local calls
// are not logged when "Exclude Local Logins" is set. A log.asc that cannot
// be created ends the program ("Unable to create %s\n", errorlevel 1).
void log_caller(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An entry for a failing file to errorlog.asc: node, date, user, "File :"
// and "Error:" with the system's text for error_number.
void log_file_error(const char* file_name, int error_number);

// An entry with the given text (cut to 143 characters) to errorlog.asc;
// nothing on the screen, and nothing at all when the file cannot be opened.
// Returns the length of the text.
int log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
