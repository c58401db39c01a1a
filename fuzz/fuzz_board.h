// What every fuzz target that reads files shares: drive C: in a scratch
// directory of its own, a run state whose every directory is C:\, and a
// way to put the fuzzer's bytes into a file there.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/records/runstate.h"

class FUZZBOARD {
public:
    FUZZBOARD()
    {
        char scratch[] = "/tmp/vl-fuzz-XXXXXX";
        if (!mkdtemp(scratch)) std::abort();
        root_ = scratch;
        if (set_drive_root('C', root_.c_str()) != 0) std::abort();
        init_run_state(state_);
        set_run_state(&state_);
        CONFIG& c = state_.config;
        set_text_field(c.system_dir, "C:\\");
        set_text_field(c.screens_dir, "C:\\");
        set_text_field(c.temp_dir, "C:\\");
        set_text_field(c.msgbase_dir, "C:\\");
        set_text_field(c.filebase_dir, "C:\\");
        set_text_field(c.nodelist_dir, "C:\\");
    }
    FUZZBOARD(const FUZZBOARD&) = delete;
    FUZZBOARD& operator=(const FUZZBOARD&) = delete;

    RUNSTATE& state() { return state_; }
    // The bytes as the file name (in C:\); false when it cannot be written.
    bool put(const char* name, const uint8_t* data, size_t size) const
    {
        std::string path = root_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        bool ok = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }

    // Two files from one input: its first two bytes (little-endian) give
    // the first file's length, the rest is split there. False when the input
    // is too short or a file cannot be written.
    bool put_pair(const char* first, const char* second, const uint8_t* data, size_t size) const
    {
        if (size < 2) return false;
        size_t cut = static_cast<size_t>(data[0] | (data[1] << 8));
        data += 2;
        size -= 2;
        if (cut > size) cut = size;
        return put(first, data, cut) && put(second, data + cut, size - cut);
    }

private:
    std::string root_;
    RUNSTATE state_{};
};
