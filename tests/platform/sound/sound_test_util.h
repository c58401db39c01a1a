// Files and commands for the sound tests (the temporary directory is the
// shared one).
#pragma once

#include <string>

#include "tests/support/scratch_dir.h"

void write_file(const std::string& path, const std::string& bytes);
// Runs a command line of the test's own making; returns its exit status.
int run(const std::string& command);
// The sample bytes of a WAV file (the data chunk), found by walking chunks.
std::string wav_data(const std::string& wav);
