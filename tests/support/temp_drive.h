// A fresh temporary directory mapped as drive C for one test.
#pragma once

#include "platform/host/dos_path.h"
#include "tests/support/host_files.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
        if (!remove_host_tree(root))
            fprintf(stderr, "could not remove %s\n", root.c_str());
        reset_drive_map();
    }
    std::string host(const std::string& rel) const { return root + "/" + rel; }
    void write(const std::string& rel, const std::string& bytes) const { write_host_file(host(rel), bytes); }
    std::string read(const std::string& rel) const { return read_host_file(host(rel), "<missing>"); }
    void mkdir(const std::string& rel) const { ::mkdir(host(rel).c_str(), 0755); }
};
