/*
 * Carries out the menu commands that view, convert, browse and test archives. Converting and
 * browsing share one path: take_area_file settles the area, file name and both archivers and
 * copies the file into the temporary directory, and the later steps work on that copy. The area
 * tests instead handle the listed files directly and write each outcome into the status bits of
 * the area's list file. The temporary directory is shared between commands, so a waiting "temp."
 * archive must be noticed before the directory is emptied. The session's logged-off state is
 * checked after file name input and between files, so long runs stop when the call ends.
 */
#include "files/archive/archive_commands.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/archive/archive_runs.h"
#include "files/archive/archive_work.h"
#include "files/archive/archives.h"
#include "files/areas/area_records.h"
#include "files/tempdir/temp_dir.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

bool call_ended() { return run_state().session.logged_off != 0; }

// An empty result stands for a path that could not be converted.
std::string host_of(const char* dos)
{
    char host[HOST_PATH_MAX];
    return dos_to_host_path(dos, host, sizeof host) == 0 ? std::string(host) : std::string();
}

// A file name the caller types: at most 12 characters, a plain name (a
// wildcard is allowed); "." and the area's default extension (or "*") are
// added when it has no ".". false for an empty or unusable answer.
bool ask_file_name(const FILEAREA& area, uint16_t prompt, char* out, size_t size)
{
    // Prompt 0 selects the fixed text instead of a configured prompt.
    if (prompt != 0)
        print_input_prompt(prompt);
    else
        print_input_text("Enter filename: ");
    char name[13] = {};
    // Twelve characters hold a full 8.3 name: eight, the dot and three. The buffer has one more
    // for the terminator.
    input_line(name, 12);
    if (name[0] == '\0' || call_ended() || !plain_file_name(name)) return false;
    // With default extension "ZIP", "GAMES" becomes "GAMES.ZIP"; with a blank one it becomes
    // "GAMES.*". "GAMES.ARJ" is left as typed.
    if (strchr(name, '.') == nullptr) {
        char ext[4];
        get_text_field(ext, sizeof ext, area.default_ext);
        snprintf(out, size, "%s.%s", name, ext[0] != '\0' ? ext : "*");
    } else {
        snprintf(out, size, "%s", name);
    }
    return true;
}

// The first entry of the area's list whose file name matches.
bool find_matching_entry(int16_t area, const char* spec, FILEENTRY* out)
{
    char lst[AREA_PATH_MAX];
    make_file_area_path(lst, area, FAPATH_LST);
    FILE* f = shared_open(lst, "rb");
    if (f == nullptr) return false;
    bool found = false;
    // The record is read straight into out, so after a false result out may hold the last entry
    // that did not match and must not be used.
    while (!found && fread(out, sizeof *out, 1, f) == 1) {
        // The path comes from disk and may fill its field without a terminator, which strrchr and
        // the match below rely on.
        force_text_terminator(out->path);
        // Only the part after the last backslash is compared; an entry without one is compared
        // whole.
        const char* base = strrchr(out->path, '\\');
        found = dos_name_matches(spec, base != nullptr ? base + 1 : out->path);
    }
    fclose(f);
    return found;
}

// A "temp.*" left in the temporary directory by an earlier command.
bool temp_archive_waits()
{
    char temp[DOS_PATH_SIZE];
    if (make_path(temp, "", DIR_TEMP) != 0) return false;
    std::string host = host_of(temp);
    bool found = false;
    if (DIR* d = opendir(host.c_str())) {
        // The dot is part of the test: "TEMP.ZIP" counts in either case, "TEMPO.ZIP" does not.
        while (dirent* e = readdir(d))
            if (strncasecmp(e->d_name, "temp.", 5) == 0) found = true;
        closedir(d);
    }
    return found;
}

// Steps shared by 452 and 458: the area, its archive switch, the file name,
// the waiting "temp." archive, and the emptied temporary directory. false
// when the command ends.
bool start_area_archive_command(const char* data, FILEAREA* area, int16_t* number, char* spec, size_t size)
{
    if (!get_area_from_options(data, area, number)) return false;
    if (area->flags & FILEAREA_NO_ARCHIVE_TEST) {
        print_prompt(PROMPT_NO_ARCHIVE_FUNC);
        return false;
    }
    if (!ask_file_name(*area, 0, spec, size)) return false;
    // This check has to come before clear_temp_dir, which would otherwise wipe an archive the
    // caller has not dealt with yet.
    if (temp_archive_waits()) {
        print_prompt(PROMPT_REMOVE_TEMP_ARCHIVE);
        return false;
    }
    clear_temp_dir();
    return true;
}

// 452 and 458 up to the copy: the first entry matching the answer whose
// archiver is found and for which the caller chooses a target (one other
// than the source unless same_allowed) is copied into the temporary
// directory as "temp.<ext>" (path). false when the command ends.
bool take_area_file(const char* data, bool same_allowed, int16_t* number, char* path, ARCHIVEREC* source,
                    ARCHIVEREC* target)
{
    FILEAREA area;
    char spec[16];
    if (!start_area_archive_command(data != nullptr ? data : "", &area, number, spec, sizeof spec)) return false;
    FILEENTRY e;
    // Only the first matching entry is tried. If its archiver is unknown the command ends instead
    // of moving on to a later match.
    if (!find_matching_entry(*number, spec, &e)) return false;
    if (find_archiver(e.path, source, ARCCMD_UNPACK) != 0) return false;
    if (choose_pack_archiver(target) != 0) return false;
    // Archivers are told apart by name. Conversion refuses the same one; browsing allows it, as
    // dropping files is useful without a change of format.
    if (!same_allowed && strcmp(source->name, target->name) == 0) return false;
    // copy_to_temp takes the source path in this buffer and leaves the path of the copy in it, so
    // e.path stays as listed.
    memcpy(path, e.path, ARC_PATH_SIZE);
    if (copy_to_temp(path, (area.flags & FILEAREA_CD_ROM) ? 1 : 0) != 0) {
        print_prompt(PROMPT_ERROR_CONV_MANIP);
        return false;
    }
    return true;
}

}  // namespace

// Lists the definitions of archive.dat that can pack, then reads the chosen record again by its
// position in the file.
int16_t choose_pack_archiver(ARCHIVEREC* out)
{
    char dat[DOS_PATH_SIZE];
    FILE* f = make_path(dat, "archive.dat", DIR_SYSTEM) == 0 ? shared_open(dat, "rb") : nullptr;
    if (f == nullptr) {
        print_prompt(PROMPT_NO_MEMORY);
        return -1;
    }
    uint8_t head[2] = {};
    // The count is stored low byte first, so bytes 3 and 0 mean 3 records. If it cannot be read it
    // is 0, and then no choice can be valid.
    unsigned count = fread(head, 1, 2, f) == 2 ? static_cast<unsigned>(head[0] | (head[1] << 8)) : 0;
    print_prompt(PROMPT_DEST_ARCHIVE_HDR);
    ARCHIVEREC r;
    unsigned real = 0;
    for (unsigned i = 0; i < count && fread(&r, sizeof r, 1, f) == 1; ++i) {
        // Counts the records that could really be read, so a count larger than the file does not
        // let a missing record be chosen.
        real = i + 1;
        prepare_archiver_record(&r);
        // A skipped record keeps its number, so the list may show 1 and 3 without 2. The number
        // typed is therefore a file position, not a line of the list.
        if (r.pack_cmd[0] == '\0') continue;
        char position[8];
        snprintf(position, sizeof position, "%u", i + 1);
        const char* args[3] = {position, r.extension, r.name};
        print_prompt_data(PROMPT_DEST_ARCHIVE_FMT, 3, args);
    }
    print_input_prompt(PROMPT_DEST_ARCHIVE_CHOICE);
    char answer[8] = {};
    input_line(answer, 5);
    // An empty or non-numeric answer gives 0, which the range test below rejects.
    unsigned choice = static_cast<unsigned>(strtoul(answer, nullptr, 10));
    int16_t result = -1;
    // Records of 512 bytes follow the two count bytes: choice 3 starts at 2 + 512 * 2 = 1026.
    // ARCHIVEREC must keep that size for this to agree with the loop above.
    if (choice >= 1 && choice <= real && fseek(f, 2 + 512L * (choice - 1), SEEK_SET) == 0 &&
        fread(&r, sizeof r, 1, f) == 1) {
        prepare_archiver_record(&r);
        // Tested again because the caller can type the number of a record that was left out of the
        // list.
        if (r.pack_cmd[0] != '\0') {
            *out = r;
            result = 0;
        }
    }
    fclose(f);
    return result;
}

int view_archives_command(MENUCMD* c)
{
    const char* data = c->data != nullptr ? c->data : "";
    // A dot in data of at most 80 characters makes it a file spec; anything else is read as area
    // options.
    if (strchr(data, '.') != nullptr && strlen(data) <= 80) {
        // A file spec, in a configured directory ("n:\name") or as given.
        // Only the sysop writes menu data, but the matches are still plain
        // files of that one directory.
        char spec[DOS_PATH_SIZE];
        if (resolve_path(data, spec, -1) != 0) return FEATURE_DONE;
        char dir[DOS_PATH_SIZE] = "";
        const char* pattern = spec;
        // The directory keeps its closing separator: "C:\FILES\*.ZIP" gives a dir of 9 characters
        // and the pattern "*.ZIP". That is why dir and a name can be joined below without adding
        // one.
        if (file_dir_of(spec, dir, sizeof dir) == 0) pattern = spec + strlen(dir);
        std::string host = host_of(dir[0] != '\0' ? dir : ".");
        if (DIR* d = opendir(host.empty() ? "." : host.c_str())) {
            // All names are gathered and sorted first, so the viewing order does not depend on the
            // directory and no handle is open while the caller reads.
            std::vector<std::string> names;
            while (dirent* e = readdir(d)) {
                struct stat st;
                if (dos_name_matches(pattern, e->d_name) && lstat((host + "/" + e->d_name).c_str(), &st) == 0 &&
                    S_ISREG(st.st_mode))
                    names.push_back(e->d_name);
            }
            closedir(d);
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) {
                std::string path = std::string(dir) + n;
                // A joined path that would not fit a DOS path buffer is skipped and the next match
                // is tried.
                if (path.size() < DOS_PATH_SIZE) view_archive(path.c_str());
                if (call_ended()) break;
            }
        }
        return FEATURE_DONE;
    }
    FILEAREA area;
    int16_t number;
    if (!get_area_from_options(data, &area, &number)) return FEATURE_DONE;
    char spec[16];
    if (!ask_file_name(area, PROMPT_VIEW_ARCHIVE, spec, sizeof spec)) return FEATURE_DONE;
    FILEENTRY e;
    if (find_matching_entry(number, spec, &e)) view_archive(e.path);
    return FEATURE_DONE;
}

int convert_archive_command(MENUCMD* c)
{
    int16_t number;
    char path[ARC_PATH_SIZE];
    ARCHIVEREC source, target;
    if (!take_area_file(c->data, false, &number, path, &source, &target)) return FEATURE_DONE;
    set_activity(ACT_ARC_CONVERT);
    uint16_t flags = 0;
    // The question about self-extractors is only put when inner archives are to be converted at
    // all.
    if (prompt_yes_no(PROMPT_CONVERT_INTERIOR_ARCS, 1) == 1) {
        flags |= ARCPROC_INNER;
        if (prompt_yes_no(PROMPT_CONVERT_INTERIOR_SFX, 1) == 1) flags |= ARCPROC_SFX;
    }
    // process_archive may rewrite path, so the name of the temporary copy is saved first.
    char copy[ARC_PATH_SIZE];
    memcpy(copy, path, sizeof copy);
    int16_t r = process_archive(&flags, path, nullptr, -1, source, target);
    if (r == REPACK_NEW_NAME) {
        force_delete(copy);
    } else if (r == REPACK_SAME) {
        add_comment_and_include(path, target, number);
    } else {
        print_prompt(PROMPT_ERROR_CONV_MANIP);
        force_delete(copy);
    }
    return FEATURE_DONE;
}

int browse_archive_command(MENUCMD* c)
{
    int16_t number;
    char path[ARC_PATH_SIZE];
    ARCHIVEREC source, target;
    if (!take_area_file(c->data, true, &number, path, &source, &target)) return FEATURE_DONE;
    set_activity(ACT_ARC_PROCESS);
    // Each result of the browser has its own ending. On 0 path names the repacked file, possibly
    // with the target's extension, and is handed on to the area. An abort arrives as -3 and takes
    // the default case, which deletes the copy.
    switch (browse_archive(path, source, target)) {
    case 0: add_comment_and_include(path, target, number); break;
    case -1: print_prompt(PROMPT_WRITE_ERROR); break;
    case -2: print_prompt(PROMPT_NO_FILES_FOUND); break;
    default: force_delete(path); break;
    }
    return FEATURE_DONE;
}

// Walks the area's list once. Untested entries are checked only, while entries with status 3, 4 or
// 5 are processed and repacked for the area's default archiver.
void test_area_archives(int16_t area, const char* data)
{
    uint16_t flags = ARCPROC_SCAN;
    if (data == nullptr) data = "";
    // Each option switches one step off and is found anywhere in the data, in either case. Empty
    // data scans with both inner and self-extracting archives; "/NI" leaves the scan and the
    // self-extractors.
    if (strcasestr(data, "/NI") == nullptr) flags |= ARCPROC_INNER;
    if (strcasestr(data, "/NE") == nullptr) flags |= ARCPROC_SFX;
    FILEAREA record;
    if (load_file_area(&record, area) != 0) {
        char inf[AREA_PATH_MAX];
        make_file_area_path(inf, area, FAPATH_INF);
        log_file_error(inf, 2);
        return;
    }
    if (record.flags & (FILEAREA_NO_ARCHIVE_TEST | FILEAREA_CD_ROM)) return;
    char lst[AREA_PATH_MAX];
    make_file_area_path(lst, area, FAPATH_LST);
    // Opened for update because each record is rewritten in its own place.
    FILE* f = shared_open(lst, "r+b");
    if (f == nullptr) {
        log_file_error(lst, 2);
        return;
    }
    ARCHIVEREC target;
    char ext[4];
    get_text_field(ext, sizeof ext, record.default_ext);
    // If no archiver fits the area's default extension, the entries with status 3, 4 or 5 cannot
    // be processed and end up with status 4.
    bool have_target = find_pack_archiver(ext, &target) == 1;
    FILEENTRY e;
    // The offset is tracked by hand and sought anew each round, as writing a record back moves the
    // file position.
    for (long at = 0; fseek(f, at, SEEK_SET) == 0 && fread(&e, sizeof e, 1, f) == 1; at += sizeof e) {
        if (call_ended()) break;
        force_text_terminator(e.path);
        int status = (e.flags & FILEENTRY_STATUS_MASK) >> FILEENTRY_STATUS_SHIFT;
        int new_status = status;
        if (status == FSTATUS_UNTESTED) {
            if (test_archive(e.path) == 1) {
                new_status = 3;
            } else {
                // A scan result of 1 gives status 5 and 0 gives done. With any other result the
                // entry stays untested and comes up again in the next run.
                int16_t v = virus_scan_file(e.path);
                if (v == 1) new_status = 5;
                if (v == 0) new_status = FSTATUS_DONE;
            }
        } else if (status == 3 || status == 4 || status == 5) {
            ARCHIVEREC source;
            char saved[ARC_PATH_SIZE];
            // process_archive receives e.path itself and may change it, so the old path is kept
            // for deleting the old file.
            memcpy(saved, e.path, sizeof saved);
            int16_t r = -1;
            // A fresh copy for each entry, since process_archive can alter the flags through the
            // pointer and one archive's outcome must not carry over to the next.
            uint16_t f2 = flags;
            if (have_target && find_archiver(e.path, &source, ARCCMD_UNPACK) == 0)
                r = process_archive(&f2, e.path, &e, area, source, target);
            if (r == -1) {
                new_status = 4;
            } else if (r == 1) {
                new_status = 5;
            } else if (r == REPACK_NEW_NAME) {
                force_delete(saved);
                new_status = FSTATUS_DONE;
            } else {
                new_status = FSTATUS_DONE;
            }
        }
        // Entries that went through process_archive are written even when their status stays the
        // same, because it had access to the whole record and may have changed other fields.
        if (new_status == status && status != 3 && status != 4 && status != 5) continue;
        // Only the status bits are replaced; the other flag bits of the entry are kept.
        e.flags = static_cast<uint8_t>((e.flags & ~FILEENTRY_STATUS_MASK) | (new_status << FILEENTRY_STATUS_SHIFT));
        if (fseek(f, at, SEEK_SET) != 0 || fwrite(&e, sizeof e, 1, f) != 1) log_file_error(lst, 5);
        // Each result is handed to the system before the next archive, which may take long, is
        // started.
        fflush(f);
    }
    fclose(f);
}

int test_area_archives_command(MENUCMD* c)
{
    test_area_archives(static_cast<int16_t>(run_state().session.file_area), c->data);
    return FEATURE_DONE;
}

int test_all_archives_command(MENUCMD* c)
{
    win_raise(term_window_id());
    win_select(term_window_id());
    // Area numbers run from 0 up to and including FILE_AREA_MAX. Those without a list file are
    // passed over here, so they do not each cause a log entry.
    for (int16_t area = 0; area <= FILE_AREA_MAX && !call_ended(); ++area) {
        char lst[AREA_PATH_MAX];
        make_file_area_path(lst, area, FAPATH_LST);
        std::string host = host_of(lst);
        if (!host.empty() && access(host.c_str(), F_OK) == 0) test_area_archives(area, c->data);
    }
    return FEATURE_DONE;
}
