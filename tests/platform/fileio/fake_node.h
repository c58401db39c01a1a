// A node standing in for the session above the file layer: the run records
// (node number, activity, the redisplay request in the run options' flags),
// a console whose keys the test hands out and whose prints it records, and
// the node status it publishes.
#pragma once

#include "platform/context/console_link.h"
#include "platform/context/session_link.h"
#include "platform/host/host_clock.h"
#include "tests/support/platform_records.h"

#include <deque>
#include <string>
#include <vector>

struct FakeNode {
    PLATFORMRECORDS records;
    // The records the file layer reads, by their old names.
    int16_t& node = records.node_number;
    int16_t& activity = records.runopts.activity;
    std::deque<int> keys;        // for is_key_waiting / get_char
    std::deque<int> local_keys;  // for local_key_ready / read_local_key
    std::deque<int> line_bytes;  // for read_line_byte
    std::vector<std::string> printed;
    std::vector<int> printed_as_text;
    std::vector<std::pair<int16_t, std::string>> statuses;  // "<null>" for no text

    FakeNode()
    {
        node = 1;
        activity = 1;
    }
    // A line input in progress was asked to draw itself again.
    bool redisplay_requested() const { return (records.runopts.flags & OPTF_REDRAW_INPUT) != 0; }
};

inline FakeNode* fake_node = nullptr;

inline void install_fake_node(FakeNode* n)
{
    fake_node = n;
    n->records.install();
    CONSOLELINK console = CONSOLELINK_ABSENT;
    console.print = [](const char* t, int as_text) {
        fake_node->printed.push_back(t);
        fake_node->printed_as_text.push_back(as_text);
    };
    console.is_key_waiting = [] { return int(!fake_node->keys.empty() || !fake_node->local_keys.empty()); };
    console.get_char = [] {
        int k = fake_node->keys.front();
        fake_node->keys.pop_front();
        return k;
    };
    console.local_key_ready = [] { return int(!fake_node->local_keys.empty()); };
    console.read_local_key = [] {
        int k = fake_node->local_keys.front();
        fake_node->local_keys.pop_front();
        return k;
    };
    console.read_line_byte = [] {
        if (fake_node->keys.empty()) return -1;
        int k = fake_node->keys.front();
        fake_node->keys.pop_front();
        return k;
    };
    install_console_link(console);
    SESSIONLINK session = SESSIONLINK_ABSENT;
    session.set_node_status = [](int16_t c, const char* t) {
        fake_node->statuses.push_back({c, t ? std::string(t) : std::string("<null>")});
    };
    install_session_link(session);
}

// The file layer on its own again. (The file layer has no idle loop, so the
// wait host of unwire_platform does not concern it.)
inline void unwire_file_layer()
{
    install_session_link(SESSIONLINK_ABSENT);
    install_console_link(CONSOLELINK_ABSENT);
    PLATFORMRECORDS::uninstall();
}

inline void remove_fake_node()
{
    unwire_file_layer();
    set_host_clock(nullptr);
    fake_node = nullptr;
}
