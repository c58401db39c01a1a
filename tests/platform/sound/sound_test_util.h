// Temporary directories and files for the sound tests.
#pragma once

#include <string>

struct TEMPDIR {
    std::string path;
    TEMPDIR();
    ~TEMPDIR();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// Runs a command line of the test's own making; returns its exit status.
int run(const std::string& command);
// The sample bytes of a WAV file (the data chunk), found by walking chunks.
std::string wav_data(const std::string& wav);
