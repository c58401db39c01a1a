// A small writer of stored messages as a DOS tosser leaves them: upper-case
// names, CR line ends, the address kludges, SEEN-BY and PATH lines, one NUL.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "layouts/fidomsg.h"

struct TOSSEDMSG {
    std::string from = "Remote User";
    std::string to = "Sysop Sam";
    std::string subject = "Hello";
    std::string date = "01 Jan 95  12:34:56";
    unsigned orig[4] = {1, 2, 3, 0};
    unsigned dest[4] = {1, 100, 1, 0};
    uint16_t attr = 0;
    std::vector<std::string> kludges;  // without the 01h
    std::vector<std::string> lines = {"Hello there.", "--- DOSTOSS 1.0"};
};

inline std::string stored_msg_bytes(const TOSSEDMSG& m)
{
    FIDOMSG f = {};
    std::strncpy(f.from, m.from.c_str(), sizeof f.from - 1);
    std::strncpy(f.to, m.to.c_str(), sizeof f.to - 1);
    std::strncpy(f.subject, m.subject.c_str(), sizeof f.subject - 1);
    std::strncpy(f.date_time, m.date.c_str(), sizeof f.date_time - 1);
    f.orig_zone = uint16_t(m.orig[0]);
    f.orig_net = uint16_t(m.orig[1]);
    f.orig_node = uint16_t(m.orig[2]);
    f.orig_point = uint16_t(m.orig[3]);
    f.dest_zone = uint16_t(m.dest[0]);
    f.dest_net = uint16_t(m.dest[1]);
    f.dest_node = uint16_t(m.dest[2]);
    f.dest_point = uint16_t(m.dest[3]);
    f.attr = m.attr;
    std::string out(reinterpret_cast<const char*>(&f), sizeof f);
    for (const std::string& k : m.kludges) out += "\x01" + k + "\r";
    for (const std::string& l : m.lines) out += l + "\r";
    out += '\0';
    return out;
}
