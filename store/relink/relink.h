// Reply relinking: the MSGID and REPLY kludges of an area's messages become
// the reply chains of its headers (first_reply, next_reply, reply_to).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The kludge lines at the start of a text (each without its 01h), up to the
// first line that is neither a kludge nor empty. Lines end at LF or CR.
template <typename FN>
void for_each_leading_kludge(std::string_view text, FN&& fn)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line[0] != '\x01' && line[0] != '\0') return;
        if (!line.empty()) fn(line.substr(1));
        at = end + 1;
    }
}

// The identifier of a "MSGID:" or "REPLY:" kludge (the text after the colon,
// its leading blank kept), or empty when the kludge is not of that name.
std::string_view kludge_value(std::string_view kludge, std::string_view name);

// Relinks the replies of one area under its writer hold: one pass gathers
// every MSGID into a hash, a second links each unlinked message with a
// REPLY to the message whose MSGID equals it (after the last reply already
// in the chain). The number of messages linked, or a MSGRESULT below 0.
int relink_replies(int16_t area);
