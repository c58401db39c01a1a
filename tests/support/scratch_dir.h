// A fresh temporary directory that lives as long as the object, for tests
// that need host files but no mapped drive.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/host_files.h"

struct TEMPDIR {
    std::string path;
    TEMPDIR()
    {
        char tmpl[] = "/tmp/vl_scratch_XXXXXX";
        char* p = mkdtemp(tmpl);
        path = p ? p : "";
    }
    ~TEMPDIR()
    {
        if (!path.empty() && !remove_host_tree(path)) fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    TEMPDIR(const TEMPDIR&) = delete;
    TEMPDIR& operator=(const TEMPDIR&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// The whole file at path; empty when it cannot be read.
inline std::string read_file(const std::string& path) { return read_host_file(path, ""); }
