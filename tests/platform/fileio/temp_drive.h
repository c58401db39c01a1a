// A fresh temporary directory mapped as drive C for one test.
#pragma once

#include "platform/host/dos_path.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Owns the directory: the constructor creates it and clears the drive map before mapping C, and
// the destructor deletes it and clears the map again. A second TempDrive alive at once therefore
// takes C over from the first.
struct TempDrive {
    std::string root;

    TempDrive()
    {
        char tmpl[] = "/tmp/vlhostXXXXXX";
        const char* made = mkdtemp(tmpl);
        // mkdtemp returns a pointer into tmpl, so the name is copied out.
        root = made ? made : "";
        reset_drive_map();
        set_drive_root('C', root.c_str());
    }
    ~TempDrive()
    {
        std::string cmd = "rm -rf '" + root + "'";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", root.c_str());
        reset_drive_map();
    }
    std::string host(const std::string& rel) const { return root + "/" + rel; }
    void write(const std::string& rel, const std::string& bytes) const
    {
        FILE* f = fopen(host(rel).c_str(), "wb");
        if (!f)
            return;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::string read(const std::string& rel) const
    {
        std::string out;
        FILE* f = fopen(host(rel).c_str(), "rb");
        if (!f)
            return "<missing>";
        int c;
        // c is an int so that a 0xFF byte is not taken for EOF.
        while ((c = fgetc(f)) != EOF)
            out.push_back(char(c));
        fclose(f);
        return out;
    }
    // Makes one level only; parents have to be made first.
    void mkdir(const std::string& rel) const { ::mkdir(host(rel).c_str(), 0755); }
};
