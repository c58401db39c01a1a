// Fresh temporary directories mapped as drives for one test: by name and
// letter through map_temp_drive, or drive C as the object TempDrive.
#pragma once

#include "platform/host/dos_path.h"
#include "tests/support/host_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Makes /tmp/vl_<name>_XXXXXX and maps it as drive. Its host path, or ""
// when it cannot be made or mapped.
inline std::string map_temp_drive(char drive, const char* name)
{
    char tmpl[64];
    snprintf(tmpl, sizeof tmpl, "/tmp/vl_%s_XXXXXX", name);
    if (mkdtemp(tmpl) == nullptr || set_drive_root(drive, tmpl) != 0) return "";
    return tmpl;
}

// Unmaps drive and removes root with all it holds.
inline void unmap_temp_drive(char drive, const std::string& root)
{
    set_drive_root(drive, nullptr);
    if (!root.empty() && !remove_host_tree(root)) ADD_FAILURE() << "cleanup of " << root;
}

// Local time is UTC, so dates and log lines come out the same everywhere.
inline void use_utc_time()
{
    setenv("TZ", "UTC", 1);
    tzset();
}

struct TempDrive {
    std::string root;

    TempDrive()
    {
        char tmpl[] = "/tmp/vlhostXXXXXX";
        const char* made = mkdtemp(tmpl);
        root = made ? made : "";
        reset_drive_map();
        set_drive_root('C', root.c_str());
    }
    ~TempDrive()
    {
        if (!remove_host_tree(root)) fprintf(stderr, "could not remove %s\n", root.c_str());
        reset_drive_map();
    }
    std::string host(const std::string& rel) const { return root + "/" + rel; }
    void write(const std::string& rel, const std::string& bytes) const { write_host_file(host(rel), bytes); }
    std::string read(const std::string& rel) const { return read_host_file(host(rel), "<missing>"); }
    void mkdir(const std::string& rel) const { ::mkdir(host(rel).c_str(), 0755); }
};
