// Archiver runs: a template of archive.dat becomes one argv. The template
// is split into words first; each %1 or %2 is replaced inside its word, so a
// value stays one argument whatever it holds. Values in DOS form (a drive
// letter, a colon and a backslash) are handed over as host paths, a value
// starting with "-" gets "./" in front, and a bare wildcard word ("*.*")
// stands for the matching files of the run's directory, as the DOS
// archivers expanded it themselves.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "files/archive/archive_runs.h"
#include "files/archive/archives.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/providers/program_runner.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// "C:\X" counts; "C:X" and "\X" do not, so they are not translated.
bool is_dos_path(const std::string& v)
{
    return v.size() >= 3 && isalpha(static_cast<unsigned char>(v[0])) && v[1] == ':' && v[2] == '\\';
}

// Gives "" when there is no host form, so callers have to check for it. A final backslash comes
// back as "/", which keeps a directory recognisable as one.
std::string host_of(const std::string& dos)
{
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(dos.c_str(), host, sizeof host) != 0) return "";
    std::string h = host;
    if (!dos.empty() && dos.back() == '\\' && (h.empty() || h.back() != '/')) h += '/';
    return h;
}

}  // namespace

// Walks both strings one character per call; a "*" tries the rest of the pattern on each tail of
// the name, the empty one included. "?" needs a character to stand for, so "A?" does not match
// "A".
bool dos_name_matches(const char* pat, const char* name)
{
    if (*pat == '\0') return *name == '\0';
    if (*pat == '*') {
        // Holds for the end of a longer pattern too: "A*.*" matches "ABC", which has no dot.
        if (strcmp(pat, "*.*") == 0) return true;
        for (const char* n = name;; ++n) {
            if (dos_name_matches(pat + 1, n)) return true;
            if (*n == '\0') return false;
        }
    }
    if (*pat == '.' && pat[1] == '*' && pat[2] == '\0' && *name == '\0') return true;
    if (*name == '\0') return false;
    if (*pat == '?' || tolower(static_cast<unsigned char>(*pat)) == tolower(static_cast<unsigned char>(*name)))
        return dos_name_matches(pat + 1, name + 1);
    return false;
}

namespace {

// An empty result for a value that was not empty means a DOS path without a host form;
// build_archiver_argv gives up on it.
std::string safe_value(const std::string& v)
{
    if (is_dos_path(v)) return host_of(v);
    if (!v.empty() && v[0] == '-') return "./" + v;
    return v;
}

// Quotes group and are dropped, also in the middle of a word. The flag any tells an empty quoted
// word, which is kept, from a run of blanks, which gives none. A quote left open runs to the end
// of the line.
std::vector<std::string> split_words(const char* line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (const char* p = line; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            any = true;
            continue;
        }
        if (*p == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
            continue;
        }
        word += *p;
        any = true;
    }
    if (any) words.push_back(word);
    return words;
}

// Names of directories are added as well as those of files. Without a match nothing is added to
// argv.
void add_matching_files(const std::string& dir, const std::string& pattern, std::vector<std::string>* argv)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
            if (dos_name_matches(pattern.c_str(), e->d_name)) names.push_back(e->d_name);
        }
        closedir(d);
    }
    // readdir promises no order; sorting gives the same command line for the same directory
    // contents.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) argv->push_back(n[0] == '-' ? "./" + n : n);
}

}  // namespace

int16_t build_archiver_argv(const char* tmpl, const char* arg1, const char* arg2, const char* run_dir,
                            std::vector<std::string>* argv)
{
    argv->clear();
    char whole[ARC_CMDLINE_SIZE];
    // The expanded line serves as a length test here; the arguments are built from the template's
    // own words below.
    if (tmpl == nullptr || expand_template(whole, tmpl, arg1, arg2) != 0) return -1;
    const char* args[2] = {arg1, arg2};
    for (const std::string& word : split_words(tmpl)) {
        // A word that is one argument alone may be a wildcard to expand.
        if (word.size() == 2 && word[0] == '%' && (word[1] == '1' || word[1] == '2')) {
            const char* v = args[word[1] - '1'];
            std::string value = v != nullptr ? v : "";
            // "*.TXT" is expanded, "C:\A\*.TXT" is not: a value with a path in it goes through as
            // one argument.
            if (!value.empty() && value.find_first_of("*?") != std::string::npos &&
                value.find_first_of("\\/:") == std::string::npos) {
                add_matching_files(run_dir != nullptr ? run_dir : "", value, argv);
                continue;
            }
        }
        // A file of the data tree the sysop wrote into the template in DOS
        // form (an include file, a list): the archiver opens its host path.
        if (word.find('%') == std::string::npos && is_dos_path(word)) {
            std::string host = host_of(word);
            // Unlike a value for %1 or %2, a word without a host form is handed over as written.
            argv->push_back(host.empty() ? word : host);
            continue;
        }
        std::string out;
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '%' && i + 1 < word.size() && word[i + 1] >= '1' && word[i + 1] <= '9') {
                int k = word[i + 1] - '1';
                // There are two values, so %3 to %9 vanish, as does a value that is null or empty.
                const char* v = k < 2 ? args[k] : nullptr;
                if (v != nullptr && *v != '\0') {
                    std::string s = safe_value(v);
                    // An empty argument in place of a path could make the archiver work on
                    // something else, so the run is given up.
                    if (s.empty()) return -1;
                    out += s;
                }
                ++i;
                continue;
            }
            out += word[i];
        }
        argv->push_back(out);
    }
    if (argv->empty() || (*argv)[0].empty()) return -1;
    return 0;
}

int archiver_run(const std::vector<std::string>& argv, const char* echo, const ARCRUN& run)
{
    // The command line is the sysop's to see: only at the node's own
    // keyboard, never on a caller's line.
    if (echo != nullptr && (run_state().session.mode & MODE_LOCAL)) {
        uint16_t saved = out_state.flags & OUTF_CODES_AS_TEXT;
        out_state.flags |= OUTF_CODES_AS_TEXT;
        out_printf("%s", echo);
        out_state.flags = static_cast<uint16_t>((out_state.flags & ~OUTF_CODES_AS_TEXT) | saved);
        out_printf("\r\n");
    }
    // list borrows the strings of argv, and child below borrows those of dir, out and in, so they
    // must live until run_argv returns. The null added last ends the list.
    std::vector<const char*> list;
    for (const std::string& a : argv) list.push_back(a.c_str());
    list.push_back(nullptr);
    std::string dir = run.work_dir != nullptr ? host_of(run.work_dir) : "";
    std::string out = run.output != nullptr ? host_of(run.output) : "";
    std::string in = run.input != nullptr ? host_of(run.input) : "";
    // A name that was given but has no host form stops the run. Passing null instead would mean
    // the node's own directory, lost output or empty input.
    if ((run.work_dir && dir.empty()) || (run.output && out.empty()) || (run.input && in.empty())) return -1;
    CHILDRUN child{
        .work_dir = run.work_dir != nullptr ? dir.c_str() : nullptr,
        .output = run.output != nullptr ? out.c_str() : nullptr,
        .input = run.input != nullptr ? in.c_str() : nullptr,
        .file_cap = run.file_cap,
        .cpu_seconds = ARCHIVER_CPU_SECONDS,
    };
    return program_runner().run_argv(list.data(), &child);
}

int16_t run_archiver_template(const char* tmpl, const char* arg1, const char* arg2, const ARCRUN& run, int16_t mode)
{
    std::string dir = run.work_dir != nullptr ? host_of(run.work_dir) : "";
    std::vector<std::string> argv;
    // The run's directory is needed here already, as a "*.*" is expanded against it before the
    // archiver starts there.
    if (build_archiver_argv(tmpl, arg1, arg2, dir.empty() ? nullptr : dir.c_str(), &argv) != 0) {
        log_error("Archiver command too long or bad: %s", tmpl != nullptr ? tmpl : "");
        return -1;
    }
    // The line fits, since build_archiver_argv has refused one that does not.
    char echo[ARC_CMDLINE_SIZE];
    expand_template(echo, tmpl, arg1, arg2);
    int r = archiver_run(argv, mode == 0 ? echo : nullptr, run);
    // A code above 32767 is held there, as narrowing could make it negative, and a negative result
    // counts as a failed run.
    return static_cast<int16_t>(r > INT16_MAX ? INT16_MAX : r);
}

bool archiver_succeeded(const ARCHIVEREC& record, int result)
{
    if (result < 0) return false;
    return record.success_code < 0 || record.success_code == result;
}

// The words of the command are used as they stand, with no %1, no host paths and no wildcards. The
// names in output and input are still translated from DOS form.
int16_t run_redirected(const char* command, const char* output, const char* input, int16_t mode)
{
    if (command == nullptr) return -1;
    if (strlen(command) >= ARC_CMDLINE_SIZE) return -1;
    std::vector<std::string> argv;
    for (const std::string& w : split_words(command)) argv.push_back(w);
    if (argv.empty()) return -1;
    ARCRUN run{.output = output, .input = input};
    int r = archiver_run(argv, mode == 0 ? command : nullptr, run);
    // Unlike in run_archiver_template, the different negative results become one -1 here.
    return static_cast<int16_t>(r < 0 ? -1 : r > INT16_MAX ? INT16_MAX : r);
}

int16_t file_dir_of(const char* path, char* dir, size_t size)
{
    const char* slash = strrchr(path, '\\');
    if (slash == nullptr) return -1;
    // Counts the backslash too: "C:\A\B.TXT" gives 5 and the directory "C:\A\". The test below
    // keeps room for the terminator.
    size_t n = static_cast<size_t>(slash - path) + 1;
    if (n >= size) return -1;
    memcpy(dir, path, n);
    dir[n] = '\0';
    return 0;
}

// A path without a backslash is its own base name, and the run then stays in the node's own
// directory.
int16_t run_in_file_dir(const char* tmpl, const char* arg1, const char* path)
{
    char dir[DOS_PATH_SIZE];
    const char* base = strrchr(path, '\\');
    ARCRUN run{};
    if (file_dir_of(path, dir, sizeof dir) == 0) run.work_dir = dir;
    return run_archiver_template(tmpl, arg1, base != nullptr ? base + 1 : path, run, 0);
}

int16_t pack_directory(const char* archive, const char* directory, const ARCHIVEREC& record)
{
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(directory, host, sizeof host) != 0 || access(host, X_OK) != 0) return -1;
    ARCRUN run{.work_dir = directory};
    // "*.*" has no path in it, so build_archiver_argv turns it into the names found in directory.
    int16_t r = run_archiver_template(record.pack_cmd, archive, "*.*", run, 0);
    return archiver_succeeded(record, r) ? 0 : 1;
}
