// Hooks standing in for the session layer: a node number, an activity code,
// keys to hand out and a record of everything printed and published.
#pragma once

#include "platform/fileio/fileio_hooks.h"
#include "platform/host/host_clock.h"

#include <deque>
#include <string>
#include <vector>

struct FakeNode {
    int node = 1;
    int16_t activity = 1;
    std::deque<int> keys;        // for is_key_waiting / get_char
    std::deque<int> local_keys;  // for local_key_ready / read_local_key
    std::deque<int> line_bytes;  // for read_line_byte
    std::vector<std::string> printed;
    std::vector<int> printed_as_text;
    int redisplays = 0;
    std::vector<std::pair<int16_t, std::string>> statuses;  // "<null>" for no text
};

inline FakeNode* fake_node = nullptr;

inline void install_fake_node(FakeNode* n)
{
    fake_node = n;
    FILEIOHOOKS h{};
    h.node_number = [] { return fake_node->node; };
    h.get_activity = [] { return fake_node->activity; };
    h.store_activity = [](int16_t c) { fake_node->activity = c; };
    h.request_redisplay = [] { fake_node->redisplays++; };
    h.print = [](const char* t, int as_text) {
        fake_node->printed.push_back(t);
        fake_node->printed_as_text.push_back(as_text);
    };
    h.is_key_waiting = [] { return int(!fake_node->keys.empty() || !fake_node->local_keys.empty()); };
    h.get_char = [] {
        int k = fake_node->keys.front();
        fake_node->keys.pop_front();
        return k;
    };
    h.local_key_ready = [] { return int(!fake_node->local_keys.empty()); };
    h.read_local_key = [] {
        int k = fake_node->local_keys.front();
        fake_node->local_keys.pop_front();
        return k;
    };
    h.read_line_byte = [] {
        if (fake_node->keys.empty()) return -1;
        int k = fake_node->keys.front();
        fake_node->keys.pop_front();
        return k;
    };
    h.set_node_status = [](int16_t c, const char* t) {
        fake_node->statuses.push_back({c, t ? std::string(t) : std::string("<null>")});
    };
    set_fileio_hooks(&h);
}

inline void remove_fake_node()
{
    set_fileio_hooks(nullptr);
    set_host_clock(nullptr);
    fake_node = nullptr;
}
