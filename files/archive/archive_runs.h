// Running the templates of archive.dat and the single-archive operations
// built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "layouts/archiver.h"

// DOS wildcard match without regard to case: "*.*" is every name, "NAME.*"
// also matches a name without extension.
bool dos_name_matches(const char* pattern, const char* name);

// Processor time one archiver run may use before it is stopped.
inline constexpr int ARCHIVER_CPU_SECONDS = 300;

// Where and how one run happens; DOS paths, null for none.
struct ARCRUN {
    const char* work_dir = nullptr;  // the run's current directory (null: the node's own)
    const char* output = nullptr;    // standard output (null: nothing kept)
    const char* input = nullptr;     // standard input (null: empty)
    long long file_cap = 0;          // bytes any one written file may reach (0: no cap)
};

// The argv of a template with %1 and %2 (see archive_runs.cpp). -1 when the
// expanded line would be longer than ARC_CMDLINE_SIZE - 1 characters, a path
// value has no host form, or nothing is left to run.
int16_t build_archiver_argv(const char* tmpl, const char* arg1, const char* arg2, const char* run_dir,
                            std::vector<std::string>* argv);
// Expands and runs a template; mode 0 first shows the expanded line to the
// caller and the console. The exit code, or CHILD_NOT_STARTED (also for a
// template that cannot be built), CHILD_KILLED, CHILD_OVER_CAP.
int16_t run_archiver_template(const char* tmpl, const char* arg1, const char* arg2, const ARCRUN& run, int16_t mode);
// The exit code judgement of a record: never for a negative result; every
// code when success_code is negative, else only success_code.
bool archiver_succeeded(const ARCHIVEREC& record, int result);

// A command line split at blanks (double quotes group) and run with the
// named output and input files; mode 0 shows it first.
int16_t run_redirected(const char* command, const char* output, const char* input, int16_t mode);
// The template with %1 = arg1 and %2 = the file's base name, run in the
// file's directory.
int16_t run_in_file_dir(const char* tmpl, const char* arg1, const char* path);
// The record's pack template with %1 = archive and %2 = every file of
// directory. 0 packed, 1 failed, -1 when the directory is not there.
int16_t pack_directory(const char* archive, const char* directory, const ARCHIVEREC& record);

// The directory part of a DOS path, its final backslash kept. -1 when it
// has none or it does not fit.
int16_t file_dir_of(const char* path, char* dir, size_t size);

// The archiver of a file: a self-extractor's signature first, then the
// extension. 0 and out filled, -1 none.
int16_t find_archiver(const char* path, ARCHIVEREC* out, int16_t kind);

// Lists the archive: a built-in reader when the view template is a
// backslash and a number, else the template's output shown from view.asc.
// 1 when no archiver lists it, else 0.
int16_t view_archive(const char* path);
// 1 good, 0 bad, -1 no archiver or it did not run.
int16_t test_archive(const char* path);
// 1 when an archiver with a pack command recognises the file.
int16_t is_known_archive(const char* path);
// Packs the file into the archive (archiver by the archive's extension),
// deleting the file after success when delete_file. 0 packed, -1 failed.
int16_t pack_file_into_archive(const char* file, const char* archive, bool delete_file);
// The record's comment and include file, for file area area.
void add_comment_and_include(const char* archive, const ARCHIVEREC& record, int area);
void comment_archive(const char* archive, int area);
// CONFIG.virus_scanner over path: 1 infected, 0 clean, -1 not run.
int16_t virus_scan_file(const char* path);
