/*
 * Builds reply links in two passes while the area is held. The first pass reads every header and
 * text it can and notes each message's own identifiers and the one it replies to; the second looks
 * up the parents and writes the links. Parents are looked up only after all messages are read, so
 * a reply may be stored before its parent.
 */
#include "store/relink/relink.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "store/msgbase/msgbase.h"

namespace {

// Identifiers compare over at most 79 characters, as the MSGID field of the
// stored-message convention holds them.
constexpr size_t ID_MAX = 79;

std::string id_key(std::string_view value)
{
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    return std::string(value.substr(0, ID_MAX));
}

}  // namespace

std::string_view kludge_value(std::string_view kludge, std::string_view name)
{
    // A kludge shorter than name compares unequal here, so the substr below never starts past the
    // end.
    if (kludge.substr(0, name.size()) != name) return {};
    return kludge.substr(name.size());
}

int relink_replies(int16_t area)
{
    MSGAREAHOLD hold;
    int rc = hold_msg_area(&hold, area);
    if (rc != MSG_OK) return rc;
    const uint32_t count = hold.header_count;
    std::vector<MSGHDR> headers(count);
    std::vector<std::string> replies(count);
    std::unordered_map<std::string, uint32_t> ids;  // MSGID -> slot of its first holder
    ids.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        if (read_msg_header(&hold, i, &headers[i]) != MSG_OK) continue;
        std::string text;
        if (read_msg_text(&hold, &headers[i], &text) != MSG_OK) continue;
        bool reply_seen = false;
        for_each_leading_kludge(text, [&](std::string_view k) {
            std::string_view v = kludge_value(k, "MSGID:");
            // emplace keeps the existing entry, so of several messages with one MSGID the lowest
            // slot becomes the parent.
            if (!v.empty()) ids.emplace(id_key(v), i);
            v = kludge_value(k, "REPLY:");
            if (!v.empty() && !reply_seen) {
                replies[i] = id_key(v);
                reply_seen = true;
            }
        });
    }
    int linked = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (replies[i].empty() || headers[i].reply_to != 0 || headers[i].number == 0) continue;
        auto parent = ids.find(replies[i]);
        if (parent == ids.end() || parent->second == i) continue;
        MSGHDR fresh;
        // Read again because links made earlier in this loop can have changed this header since
        // the first pass.
        if (read_msg_header(&hold, i, &fresh) != MSG_OK) continue;
        link_reply(&hold, headers[parent->second].number, &fresh);
        if (fresh.reply_to == 0) continue;
        // A failed write ends the pass, yet the links already made are still counted and returned.
        if (write_msg_header(&hold, i, &fresh) != MSG_OK) break;
        linked++;
    }
    release_msg_area(&hold);
    return linked;
}
