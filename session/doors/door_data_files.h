// Door data files (drop files): the sysop describes each format in
// doorfmts.txt in the system directory, one section a format, and a door
// command line asks for a section with %S. Every file is made mode 0600 and
// holds no password; the runner deletes them once the door has ended.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A line of doorfmts.txt holds at most this many characters; a longer one
// fails the section instead of being read as two lines.
inline constexpr size_t DOORFMTS_LINE_MAX = 256;

// Writes the files of the first section whose name begins with section
// (compared without case over the length of section) into host_dir (a host
// directory; empty: the current one). The host paths of the files made are
// appended to written, also when a later step fails, so that the caller
// deletes them. 0 written, -1 failed: doorfmts.txt missing, the section
// missing, a line too long, an unsafe file name or a file not made; the
// caller is told "Error generating door data file" and the error log says
// why.
int write_door_data_files(const char* section, const char* host_dir, std::vector<std::string>* written);

// The field writers, for the tests of the formats.
std::string format_text_field(const char* format, const char* value);
std::string format_number_field(long value, int size, int bin_width, const char* format);
std::string format_date_field(const char* pattern, long time);
// The bytes of a literal text up to its closing quote ("\nnn\" is byte nnn
// modulo 256).
std::string parse_literal(const char* text);
