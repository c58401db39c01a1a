// vl_store_relink alone: the kludges of a text.
#include <cstdio>
#include <string>
#include <string_view>

#include "store/relink/relink.h"

int main()
{
    std::string_view text = "\x01MSGID: 1:2/3 0000abcd\n\x01REPLY: 1:2/4 00001234\nHello\n";
    std::string msgid, reply;
    for_each_leading_kludge(text, [&](std::string_view kludge) {
        // The empty test keeps the first value found. A kludge with another tag must give an empty
        // value, or the MSGID line would fill reply; the blank after the colon stays in the value.
        if (msgid.empty()) msgid = std::string(kludge_value(kludge, "MSGID:"));
        if (reply.empty()) reply = std::string(kludge_value(kludge, "REPLY:"));
    });
    if (msgid != " 1:2/3 0000abcd" || reply != " 1:2/4 00001234") {
        std::fprintf(stderr, "the kludges read \"%s\" and \"%s\"\n", msgid.c_str(), reply.c_str());
        return 1;
    }
    return 0;
}
