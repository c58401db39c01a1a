// Quoting an answered message into the node's message work file, and the
// line writer that re-wraps message lines (with a quote prefix, or without
// one for a message written out to a file).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The prefix of quoted lines: the Quote String with "@" as the sender's
// initials in upper case and "#" in lower case; at most 35 characters.
std::string make_quote_prefix(const char* quote_string, const char* sender);

// Writes one text line (without its line end) as one or more lines ended
// by LF: colour codes removed, cut at the last blank before the width (64
// with a prefix, 79 without) or after width characters when there is no
// blank. A line already quoted with the prefix's quote character is
// quoted one level deeper instead of getting a second prefix. An empty
// line writes nothing.
void write_wrapped_line(std::string line, const char* prefix, FILE* out);

// The answered text (its bytes up to the first NUL) quoted into msgtmp of
// the temporary directory, which is written anew; kludge and SEEN-BY lines
// are left out. 0, or -1 when msgtmp could not be written.
int quote_message(const char* text, size_t len, const char* sender);
