// The single-archive operations: view, test, pack a file, comment and
// include file, and the virus scanner.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/archive/archive_runs.h"
#include "files/archive/archives.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/outstate.h"
#include "session/prompts/display_files.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

void remove_dos_file(const char* dos)
{
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(dos, host, sizeof host) == 0) unlink(host);
}

}  // namespace

int16_t view_archive(const char* path)
{
    ARCHIVEREC r;
    if (find_archiver(path, &r, ARCCMD_VIEW) != 0) return 1;
    // "\2" picks built-in reader 2. A number above 3 lists nothing, yet the result is still 0,
    // because an archiver was found.
    if (r.view_cmd[0] == '\\') {
        const char* digits = r.view_cmd + 1;
        if (*digits >= '0' && *digits <= '9') {
            int number = atoi(digits);
            if (number <= 3) list_archive(number, path);
        }
        return 0;
    }
    char view[DOS_PATH_SIZE];
    if (make_path(view, "view.asc", DIR_TEMP) != 0) return 0;
    ARCRUN run{.output = view};
    // The exit code is not looked at: whatever the archiver wrote is shown.
    run_archiver_template(r.view_cmd, path, nullptr, run, 2);
    uint16_t saved = out_state.flags & OUTF_CODES_AS_TEXT;
    out_state.flags |= OUTF_CODES_AS_TEXT;
    display_file(view, 0);
    // Puts back this one bit as it was; changes display_file made to other flags stay.
    out_state.flags = static_cast<uint16_t>((out_state.flags & ~OUTF_CODES_AS_TEXT) | saved);
    remove_dos_file(view);
    return 0;
}

int16_t test_archive(const char* path)
{
    ARCHIVEREC r;
    if (find_archiver(path, &r, ARCCMD_TEST) != 0) return -1;
    int16_t code = run_archiver_template(r.test_cmd, path, nullptr, ARCRUN{}, 2);
    // Must come before archiver_succeeded, which is false for a negative code too: a run without
    // an exit code would be reported as a bad archive.
    if (code < 0) return -1;
    return archiver_succeeded(r, code) ? 1 : 0;
}

int16_t is_known_archive(const char* path)
{
    ARCHIVEREC r;
    // The two finders report differently: a signature hit is 1, an extension hit is 0.
    if (find_archiver_by_signature(path, &r, ARCCMD_PACK) == 1) return 1;
    return find_archiver_by_ext(path, &r, ARCCMD_PACK) == 0 ? 1 : 0;
}

int16_t pack_file_into_archive(const char* file, const char* archive, bool delete_file)
{
    ARCHIVEREC r;
    if (find_archiver_by_ext(archive, &r, ARCCMD_PACK) != 0) {
        log_error("Unable to load archive to pack file");
        return -1;
    }
    int16_t code = run_in_file_dir(r.pack_cmd, archive, file);
    if (!archiver_succeeded(r, code)) {
        log_error("Error while packing files");
        return -1;
    }
    if (delete_file) remove_dos_file(file);
    return 0;
}

// Two independent steps, each taken when the record has the text for it. A failed comment is
// logged and the include file is still tried.
void add_comment_and_include(const char* archive, const ARCHIVEREC& record, int area)
{
    // A negative area would turn into a huge unsigned number in the file names and the text below.
    unsigned area_number = static_cast<unsigned>(area < 0 ? 0 : area);
    if (record.comment[0] != '\0' && record.comment_cmd[0] != '\0') {
        char comment_file[DOS_PATH_SIZE] = "";
        bool written = false;
        // A colon in second place means that the comment names a file. With area 7, "C:\NOTE.?"
        // becomes "C:\NOTE.7"; the number replaces whatever follows the dot.
        if (record.comment[1] == ':') {
            snprintf(comment_file, sizeof comment_file, "%s", record.comment);
            char* dot = strrchr(comment_file, '.');
            if (dot != nullptr && dot[1] == '?')
                snprintf(dot + 1, sizeof comment_file - static_cast<size_t>(dot + 1 - comment_file), "%u", area_number);
        } else if (make_path(comment_file, "comment.tmp", DIR_TEMP) == 0) {
            char host[HOST_PATH_MAX];
            FILE* f = dos_to_host_path(comment_file, host, sizeof host) == 0 ? fopen(host, "w") : nullptr;
            if (f != nullptr) {
                // The comment is the sysop's format with the area number as
                // its one value; only %u and %d are honoured, so a stray
                // conversion cannot read past the one argument.
                std::string text;
                for (const char* p = record.comment; *p; ++p) {
                    // For area 7, "Area %u, 100%%" is written as "Area 7, 100%". Any other
                    // character after "%" leaves both as they are.
                    if (p[0] == '%' && (p[1] == 'u' || p[1] == 'd')) {
                        text += std::to_string(area_number);
                        ++p;
                    } else if (p[0] == '%' && p[1] == '%') {
                        text += '%';
                        ++p;
                    } else {
                        text += *p;
                    }
                }
                fprintf(f, "%s\r\n", text.c_str());
                fclose(f);
                // Marks the file as made here, so that the sysop's own comment file is not deleted
                // below.
                written = true;
            }
        }
        int16_t code;
        // A leading "*" means that the archiver takes the comment file's name as %2; without it
        // the file is fed to its standard input.
        if (record.comment_cmd[0] == '*') {
            code = run_archiver_template(record.comment_cmd + 1, archive, comment_file, ARCRUN{}, 0);
        } else {
            ARCRUN run{.input = comment_file};
            code = run_archiver_template(record.comment_cmd, archive, nullptr, run, 0);
        }
        if (!archiver_succeeded(record, code)) log_error("Unable to add comment to %s", archive);
        if (written) remove_dos_file(comment_file);
    }
    if (record.include_file[0] != '\0') {
        char per_area[DOS_PATH_SIZE];
        char as_named[DOS_PATH_SIZE];
        snprintf(per_area, sizeof per_area, "%s", record.include_file);
        snprintf(as_named, sizeof as_named, "%s", record.include_file);
        char* dot = strrchr(per_area, '.');
        bool renamed = false;
        // With "C:\INFO.?TXT" and area 7 the file on disk is INFO.7, and INFO.TXT is the name it
        // gets inside the archive. It therefore bears that name for the length of the run.
        if (dot != nullptr && dot[1] == '?') {
            snprintf(dot + 1, sizeof per_area - static_cast<size_t>(dot + 1 - per_area), "%u", area_number);
            char* named_dot = strrchr(as_named, '.');
            memmove(named_dot + 1, named_dot + 2, strlen(named_dot + 2) + 1);
            char from[HOST_PATH_MAX], to[HOST_PATH_MAX];
            // Renamed when no file has that name yet, since rename would replace it. Otherwise the
            // file is packed under its per-area name.
            if (dos_to_host_path(per_area, from, sizeof from) == 0 && dos_to_host_path(as_named, to, sizeof to) == 0 &&
                access(to, F_OK) != 0 && rename(from, to) == 0)
                renamed = true;
            else
                snprintf(as_named, sizeof as_named, "%s", per_area);
        }
        int16_t code = run_in_file_dir(record.pack_cmd, archive, as_named);
        if (!archiver_succeeded(record, code)) log_error("Unable to add include file to %s", archive);
        // Done after a failed pack too, or the next run for this area would not find its file.
        if (renamed) {
            char from[HOST_PATH_MAX], to[HOST_PATH_MAX];
            if (dos_to_host_path(as_named, from, sizeof from) == 0 && dos_to_host_path(per_area, to, sizeof to) == 0)
                rename(from, to);
        }
    }
}

void comment_archive(const char* archive, int area)
{
    ARCHIVEREC r;
    if (find_archiver_by_ext(archive, &r, ARCCMD_COMMENT) == 0) add_comment_and_include(archive, r, area);
}

int16_t virus_scan_file(const char* path)
{
    CONFIG& c = run_state().config;
    char scanner[sizeof c.virus_scanner];
    get_text_field(scanner, sizeof scanner, c.virus_scanner);
    int16_t code = run_archiver_template(scanner, path, nullptr, ARCRUN{}, 0);
    // A scanner that did not run must not be judged: the comparisons below would call the file
    // infected or clean, depending on the setting.
    if (code < 0) return -1;
    int16_t v = c.virus_errorlevel;
    // A negative setting names the infected code: with -3, exit code 3 is infected and the others
    // are clean, and -256 stands for code 0, which has no negative. A setting of 0 or more is the
    // clean code: with 0, exit code 1 is infected.
    if (v < 0) return code == (v == -256 ? 0 : -v) ? 1 : 0;
    return code != v ? 1 : 0;
}
