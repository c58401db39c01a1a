// The place where a node's received uploads wait until each is listed or
// kept as failed, and the taking in, when a node starts, of what a node
// that stopped in the middle of an upload left there.
//
// The holding place is "RECEIVED.<node>" in the system directory; beside
// it "INTAKE.<node>" names the area, the uploader and the duplicate rule
// of the upload in progress. The temporary directory is no such place: it
// is emptied before every call, and by an editor that is left.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/archive/archive_work.h"
#include "files/areas/area_records.h"
#include "files/uploads/uploads.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/fileareas/file_area_records.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

std::string node_suffix() { return std::to_string(static_cast<int>(run_state().node_number)); }

std::string host_of(const std::string& dos)
{
    char host[HOST_PATH_MAX];
    return dos_to_host_path(dos.c_str(), host, sizeof host) == 0 ? std::string(host) : std::string();
}

// "INTAKE.<node>" in the system directory (DOS form); empty on failure.
std::string intake_path()
{
    char path[DOS_PATH_SIZE];
    std::string name = "INTAKE." + node_suffix();
    return make_path(path, name.c_str(), DIR_SYSTEM) == 0 ? std::string(path) : std::string();
}

// The plain files waiting in the holding place, sorted by name.
std::vector<std::string> held_names(const char* hold)
{
    std::vector<std::string> names;
    std::string host = host_of(hold);
    DIR* d = host.empty() ? nullptr : opendir(host.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        struct stat st;
        if (e->d_name[0] == '.' || lstat((host + "/" + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

struct INTAKE {
    int16_t area = -1;
    int16_t check_all = 0;
    std::string alias;
};

INTAKE read_intake()
{
    INTAKE in;
    std::string host = host_of(intake_path());
    FILE* f = host.empty() ? nullptr : fopen(host.c_str(), "r");
    if (f == nullptr) return in;
    char line[128];
    while (fgets(line, sizeof line, f) != nullptr) {
        line[strcspn(line, "\r\n")] = '\0';
        if (strncmp(line, "area ", 5) == 0) in.area = static_cast<int16_t>(atoi(line + 5));
        if (strncmp(line, "checkall ", 9) == 0) in.check_all = static_cast<int16_t>(atoi(line + 9) != 0);
        if (strncmp(line, "alias ", 6) == 0) in.alias = line + 6;
    }
    fclose(f);
    return in;
}

std::string area_dir_of(const FILEAREA& area)
{
    std::string dir = area.upload_path;
    while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    return dir;
}

// One file a stopped node left: finished when its entry was made already,
// else checked and listed as an upload whose caller hung up, or kept as
// failed. Every outcome is in the error log.
void take_in_one(const std::string& name, const char* hold, const FILEAREA& area, const INTAKE& in)
{
    std::string at = join_dir(hold, name.c_str());
    std::string dir = area_dir_of(area);
    std::string there = join_dir(dir.c_str(), name.c_str());
    const char* who = in.alias.c_str();
    auto keep = [&](const char* why) {
        char kept[DOS_PATH_SIZE];
        set_aside_failed_upload(at.c_str(), &area, kept);
        log_error("Upload %s of %s, received before the node stopped, %s; %s%s", name.c_str(), who, why,
                  kept[0] ? "kept in " : "deleted", kept);
    };
    if (in.area < 0) {
        keep("names no area");
        return;
    }
    bool listed = find_entry_in_area(name.c_str(), &area, 1, in.area) != 0;
    bool on_disk = host_exists(there.c_str()) == 1;
    if (listed && !on_disk) {
        // Listed before the node stopped: the move into the area was all
        // that was left to do.
        if (move_file_to_dir(name.c_str(), hold, dir.c_str(), 1, 1) == MOVE_DONE) {
            log_error("Upload %s of %s, received before the node stopped, taken in: it was listed already",
                      name.c_str(), who);
            return;
        }
        keep("could not be moved into its area");
        return;
    }
    if (listed || on_disk || (in.check_all && find_file_in_all_areas(name.c_str()) != 0)) {
        keep("is a duplicate");
        return;
    }
    uint8_t status = FSTATUS_UNTESTED;
    switch (test_uploaded_archive(at.c_str())) {
    case 0: keep("failed its archive test"); return;
    case 1: status = FSTATUS_TESTED_GOOD; break;
    default: break;
    }
    FILEENTRY e;
    memset(&e, 0, sizeof e);
    e.ext_desc_offset = -1;
    e.flags = static_cast<uint8_t>(status << FILEENTRY_STATUS_SHIFT);
    set_text_field(e.path, at.c_str());
    if (status == FSTATUS_TESTED_GOOD && describe_from_archive(&e, in.area) < 0) {
        keep("was refused when unpacked");
        return;
    }
    // Nobody is there to answer: the entry is made as for a caller who
    // hung up.
    SESSION& s = run_state().session;
    SESSION saved = s;
    s.logged_off = 1;
    set_text_field(s.user.alias, who);
    int16_t made = make_file_entry_at(name.c_str(), &area, &e, in.area, ENTRY_BY_CALLER, at.c_str());
    s = saved;
    if (made != 0) {
        keep("could not be listed");
        return;
    }
    if (move_file_to_dir(name.c_str(), hold, dir.c_str(), 1, 1) != MOVE_DONE) {
        keep("was listed but could not be moved into its area");
        return;
    }
    log_error("Upload %s of %s, received before the node stopped, taken in: listed in %s", name.c_str(), who,
              area.name);
}

}  // namespace

int16_t received_hold_dir(char* out, bool make)
{
    std::string name = "RECEIVED." + node_suffix();
    char dir[DOS_PATH_SIZE];
    if (make_path(dir, name.c_str(), DIR_SYSTEM) != 0 || strlen(dir) + 2 > DOS_PATH_SIZE) return -1;
    if (make && host_exists(dir) != 1 && host_mkdir(dir, DATA_DIR_MODE) != 0 && host_exists(dir) != 1) {
        log_error("Error making %s", dir);
        return -1;
    }
    snprintf(out, DOS_PATH_SIZE, "%s\\", dir);
    return 0;
}

int16_t begin_intake(int16_t area, int16_t check_all)
{
    char hold[DOS_PATH_SIZE];
    std::string path = intake_path();
    std::string host = host_of(path);
    if (received_hold_dir(hold, true) != 0 || host.empty()) return -1;
    // Written whole beside its place and renamed over it, so a node that
    // stops meanwhile leaves the old one or the new one.
    std::string part = host + ".$" + std::to_string(static_cast<long>(getpid()));
    FILE* f = fopen(part.c_str(), "w");
    if (f == nullptr) return -1;
    fprintf(f, "area %d\ncheckall %d\nalias %s\n", area, check_all ? 1 : 0, run_state().session.user.alias);
    bool ok = fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (fclose(f) != 0) ok = false;
    if (!ok || rename(part.c_str(), host.c_str()) != 0) {
        unlink(part.c_str());
        log_error("Error writing %s", path.c_str());
        return -1;
    }
    return 0;
}

void end_intake()
{
    char hold[DOS_PATH_SIZE];
    if (received_hold_dir(hold, false) != 0 || !held_names(hold).empty()) return;
    std::string host = host_of(intake_path());
    if (!host.empty()) unlink(host.c_str());
}

int16_t held_upload_path(const char* name, char* out)
{
    char hold[DOS_PATH_SIZE];
    if (!plain_file_name(name) || received_hold_dir(hold, false) != 0) return -1;
    std::string path = join_dir(hold, name);
    if (host_exists(path.c_str()) != 1) return -1;
    snprintf(out, DOS_PATH_SIZE, "%s", path.c_str());
    return 0;
}

int16_t take_in_received_files()
{
    char hold[DOS_PATH_SIZE];
    if (received_hold_dir(hold, false) != 0) return 0;
    std::vector<std::string> names = held_names(hold);
    if (names.empty()) {
        end_intake();
        return 0;
    }
    INTAKE in = read_intake();
    FILEAREA area;
    if (in.area < 0 || load_file_area(&area, in.area) != 0) {
        // No area to take them into: they are kept beside the holding
        // place as failed uploads.
        set_file_area_defaults(&area, 0, 0);
        std::string dir = hold;
        dir.pop_back();
        set_text_field(area.upload_path, dir.c_str());
        in.area = -1;
    }
    int16_t count = 0;
    for (const std::string& name : names) {
        take_in_one(name, hold, area, in);
        ++count;
    }
    end_intake();
    return count;
}
