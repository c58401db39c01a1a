// A wired node program in one process on a scratch drive C:, for the
// benchmarks that call the board's code directly rather than through a
// caller on the line.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/vlnr/wiring.h"
#include "bench/bench_figures.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/records/runstate.h"

// Makes /tmp/<name>_XXXXXX, installs state as the run state, wires the node
// program and maps drive C: to the directory. The directory, or "" after a
// CANNOT MEASURE line of the topic.
inline std::string open_bench_drive(const char* topic, const char* name, RUNSTATE& state)
{
    std::string pattern = std::string("/tmp/") + name + "_XXXXXX";
    if (!mkdtemp(pattern.data())) {
        cannot_measure(topic, "no scratch directory");
        return "";
    }
    init_run_state(state);
    set_run_state(&state);
    wire_node_program();
    if (set_drive_root('C', pattern.c_str()) != 0) {
        cannot_measure(topic, "drive C: cannot be mapped to %s", pattern.c_str());
        return "";
    }
    return pattern;
}

// Writes a host file whole; false when any of it failed.
inline bool put(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// open_bench_drive with the file base laid out as the file benchmarks use
// it: area files in C:\FB\, the system and temporary directories at C:\.
inline std::string open_file_base_drive(const char* topic, const char* name, RUNSTATE& state)
{
    std::string root = open_bench_drive(topic, name, state);
    if (root.empty()) return root;
    if (mkdir((root + "/FB").c_str(), 0755) != 0) {
        cannot_measure(topic, "drive C: cannot be laid in %s", root.c_str());
        return "";
    }
    set_text_field(state.config.filebase_dir, "C:\\FB\\");
    set_text_field(state.config.system_dir, "C:\\");
    set_text_field(state.config.temp_dir, "C:\\");
    return root;
}
