// Whole-file helpers for tests that set up and inspect files on the host
// side of a mapped drive.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Writes bytes as the whole file at path; false when it cannot be written.
inline bool write_host_file(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool whole = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && whole;
}

// The whole file at path, or `missing` when it cannot be opened.
inline std::string read_host_file(const std::string& path, const char* missing)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return missing;
    std::string out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(char(c));
    fclose(f);
    return out;
}

// The whole of an open stream read from its start, after flushing what was
// written to it.
inline std::string stream_contents(FILE* f)
{
    fflush(f);
    rewind(f);
    std::string out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(char(c));
    return out;
}

// Removes the tree at root, read-only parts included; false when the shell
// reports a failure.
inline bool remove_host_tree(const std::string& root)
{
    std::string cmd = "chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'";
    return system(cmd.c_str()) == 0;
}
