// A session on node 1 of a board whose node directory is C:\NODES, with
// the node queues of the program's wiring, and other nodes played by child
// processes or by bytes the test writes into their files.
#pragma once

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "layouts/nodequeue.h"
#include "layouts/text_field.h"
#include "session/nodes/node_messages.h"
#include "session/nodes/queue_file.h"
#include "tests/support/holder_process.h"
#include "tests/support/session_call.h"

class NodeQueue : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("nodes");
        ASSERT_EQ(mkdir((root + "/NODES").c_str(), 0755), 0);
        set_text_field(state.config.node_dir, "C:\\NODES");
        state.node_number = 1;
        run_options().activity = ACT_MENU_PROMPT;
    }

    void TearDown() override
    {
        release_own_queue(1, 0);
        SessionCall::TearDown();
    }

    std::string queue_path(int node) const { return root + "/NODES/node." + std::to_string(node); }
    std::string queue(int node) const { return file("NODES/node." + std::to_string(node)); }
    NODEHDR header(int node) const
    {
        NODEHDR h{};
        std::string bytes = queue(node);
        if (bytes.size() >= sizeof h) std::memcpy(&h, bytes.data(), sizeof h);
        return h;
    }
    void put_header(int node, const NODEHDR& h, const std::string& tail = "") const
    {
        put("NODES/node." + std::to_string(node), std::string(reinterpret_cast<const char*>(&h), sizeof h) + tail);
    }
    static std::string record(int from, int type, const std::string& data)
    {
        NODEMSG m{};
        m.from_node = uint16_t(from);
        m.type = uint16_t(type);
        m.length = uint16_t(data.size());
        std::memcpy(m.data, data.data(), data.size() < sizeof m.data ? data.size() : sizeof m.data);
        return std::string(reinterpret_cast<const char*>(&m), sizeof m);
    }
    // Appends a message as another node's program would.
    void append(int node, int from, int type, const std::string& data) const
    {
        put("NODES/node." + std::to_string(node), queue(node) + record(from, type, data));
    }
    // The whole records of bytes from offset from on.
    template <class RECORD>
    static std::vector<RECORD> records_of(const std::string& bytes, size_t from)
    {
        std::vector<RECORD> out;
        for (size_t at = from; at + sizeof(RECORD) <= bytes.size(); at += sizeof(RECORD)) {
            RECORD r;
            std::memcpy(&r, bytes.data() + at, sizeof r);
            out.push_back(r);
        }
        return out;
    }
    // The messages in node's queue behind its header.
    std::vector<NODEMSG> messages(int node) const { return records_of<NODEMSG>(queue(node), NODEHDR_SIZE); }
    static std::string text_of(const NODEMSG& m) { return reinterpret_cast<const char*>(m.data); }
    std::string error_log() const { return file("errorlog.asc"); }

    // 1 when a process other than this one sees the node running.
    int seen_alive_elsewhere(int node)
    {
        HolderProcess other;
        std::string path = queue_path(node);
        other.start([&] {
            int fd = open(path.c_str(), O_RDONLY);
            if (fd < 0) return false;
            return flock(fd, LOCK_SH | LOCK_NB) != 0;
        });
        return other.report() == 'y' ? 1 : 0;
    }

    // Node `node` played by a child process: its queue made and held with a
    // caller (alias) on at the activity given, until the holder is released.
    void start_node(HolderProcess& other, int node, const char* alias, uint16_t activity)
    {
        other.start([&, node] {
            run_state().node_number = int16_t(node);
            if (create_own_queue(node) != 0) return false;
            QUEUEFILE q;
            if (open_queue(node, 1, &q) != QUEUE_OPENED) return false;
            NODEHDR h{};
            set_text_field(h.user_name, alias);
            set_text_field(h.city_state, "Springfield,IL");
            h.rate = 33600;
            h.activity = activity;
            write_queue_header(&q, &h);
            close_queue(&q);
            return true;
        });
        ASSERT_EQ(other.report(), 'y');
    }
};
