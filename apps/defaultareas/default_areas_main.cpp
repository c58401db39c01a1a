// vlnr-defaultareas: writes the message and file areas a new board starts
// with, their indexes and their groups, below one host directory:
//
//   vlnr-defaultareas <directory> [<shipped data>]
//
// MSGBASE/ gets the message areas (a local area, a netmail area, an
// echomail area and one for the sysop) and index.msg; FILEXFER/ the file
// areas and index.fil; SYSTEM/ groups.msg and groups.fil. With the shipped
// data folder, the first file area lists the files of its FILES/ folder
// (which a new board has as C:\BBS\FILES\) with the descriptions of its
// filelist.txt. Group 0 holds
// every area, so a caller who never changes group sees all that are open to
// them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "layouts/grouprec.h"
#include "layouts/msgbase.h"
#include "layouts/text_field.h"
#include "messages/areaidx/area_groups.h"
#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "store/areaidx/area_index.h"
#include "store/fileareas/file_areas.h"
#include "store/msgbase/msgbase.h"
#include "store/records/runstate.h"

namespace {

struct DEFAULTAREA {
    const char* name;
    const char* access_sacs;
    uint8_t groups[4];
    uint16_t echo_type;
};

// The sysop's areas need security level 255.
const DEFAULTAREA MSG_AREAS[] = {
    {"Local Messages", "", {0, 0, 0, 0}, AREA_LOCAL},
    {"Netmail", "", {0, 1, 1, 1}, AREA_NETMAIL},
    {"Echomail", "", {0, 1, 1, 1}, AREA_ECHOMAIL},
    {"Sysop Only", "S255", {0, 0, 0, 0}, AREA_LOCAL},
};
const DEFAULTAREA FILE_AREAS[] = {
    {"General Files", "", {0, 0, 0, 0}, 0},
    {"Uploads", "", {0, 1, 1, 1}, 0},
    {"Sysop Files", "S255", {0, 0, 0, 0}, 0},
};
// Each file area has a directory of its own below the board's (area 0 the
// shipped files'): none lies in the data root beside CONFIG.DAT.
const char* const FILE_AREA_DIRS[] = {"C:\\BBS\\FILES\\", "C:\\BBS\\UPLOADS\\", "C:\\BBS\\SYSOP\\"};
static_assert(std::size(FILE_AREA_DIRS) == std::size(FILE_AREAS));
const char* const MSG_GROUPS[] = {"All Areas", "Networks"};
const char* const FILE_GROUPS[] = {"All Areas", "Uploads"};

bool write_file(const std::string& path, const void* data, size_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
    return ::close(fd) == 0 && ok;
}

bool write_groups(const std::string& path, const char* const* names, size_t count)
{
    std::vector<GROUPREC> records(GROUP_COUNT, GROUPREC{});
    for (size_t g = 0; g < count; ++g) set_text_field(records[g].name, names[g]);
    return write_file(path, records.data(), records.size() * sizeof(GROUPREC));
}

// The shipped files' directory as a new board's node sees it.
constexpr const char SHIPPED_FILES_DIR[] = "C:\\BBS\\FILES\\";
// Upload dates of the shipped entries: a day apart from 1 December 2025
// (UTC), so every board starts with the same list.
constexpr int32_t SHIPPED_FIRST_DATE = 1764547200;
constexpr int32_t SECONDS_A_DAY = 86400;

// The entries of filelist.txt for the files of FILES/ below the shipped
// data folder; extended descriptions are appended to inf. False when a
// named file is missing.
bool shipped_entries(const std::string& data, std::string* inf, std::vector<FILEENTRY>* entries)
{
    std::ifstream in(data + "/filelist.txt");
    if (!in) return false;
    std::string line;
    std::string ext;
    auto close_ext = [&]() {
        if (ext.empty() || entries->empty()) return;
        entries->back().ext_desc_offset = static_cast<int32_t>(inf->size());
        *inf += ext + "\n";
        *inf += '\0';
        ext.clear();
    };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == ' ') {
            size_t from = line.find_first_not_of(' ');
            if (from != std::string::npos) ext += line.substr(from) + "\n";
            continue;
        }
        close_ext();
        size_t blank = line.find(' ');
        std::string name = line.substr(0, blank);
        std::string desc = blank == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', blank));
        struct stat st {};
        if (::stat((data + "/FILES/" + name).c_str(), &st) != 0) return false;
        FILEENTRY e{};
        set_text_field(e.path, (SHIPPED_FILES_DIR + name).c_str());
        set_text_field(e.description, desc.c_str());
        set_text_field(e.uploader, "Sysop");
        e.upload_date = SHIPPED_FIRST_DATE + static_cast<int32_t>(entries->size()) * SECONDS_A_DAY;
        uint16_t dos_time = 0, dos_date = 0;
        to_dos_time(st.st_mtime, &dos_time, &dos_date);
        e.file_date = static_cast<int32_t>(convert_dos_time(dos_time, dos_date));
        e.size = static_cast<int32_t>(st.st_size);
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        entries->push_back(e);
    }
    close_ext();
    return true;
}

int fail(const char* what)
{
    std::fprintf(stderr, "vlnr-defaultareas: %s cannot be written\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vlnr-defaultareas <directory> [<shipped data>]\n");
        return 2;
    }
    std::string root = argv[1];
    for (const char* d : {"MSGBASE", "FILEXFER", "SYSTEM"}) ::mkdir((root + "/" + d).c_str(), 0755);
    if (set_drive_root('D', root.c_str()) != 0) return fail(argv[1]);
    static RUNSTATE state;
    init_run_state(state);
    set_run_state(&state);
    set_text_field(state.config.msgbase_dir, "D:\\MSGBASE");
    set_text_field(state.config.filebase_dir, "D:\\FILEXFER");
    set_text_field(state.config.system_dir, "D:\\SYSTEM");

    std::vector<AREAIDX> entries;
    for (int16_t n = 0; n < static_cast<int16_t>(std::size(MSG_AREAS)); ++n) {
        const DEFAULTAREA& d = MSG_AREAS[n];
        char idx[MSG_PATH_SIZE];
        make_msg_area_path(idx, n, MSGPATH_IDX);
        host_unlink(idx);
        MSGAREA a{};
        init_msg_area(&a, n, 0);
        set_text_field(a.name, d.name);
        set_text_field(a.access_sacs, d.access_sacs);
        std::memcpy(a.groups, d.groups, sizeof a.groups);
        a.flags = static_cast<uint16_t>((a.flags & ~MSGAREA_ECHO_TYPE_MASK) | d.echo_type << MSGAREA_ECHO_TYPE_SHIFT);
        if (create_msg_area(n, &a) != MSG_OK) return fail("a message area");
        AREAIDX e{};
        std::memcpy(&e, &a, AREA_HEAD_SIZE);
        e.area = n;
        entries.push_back(e);
    }
    if (write_area_index(AREA_KIND_MSG, entries) != 0) return fail("index.msg");

    entries.clear();
    for (int16_t n = 0; n < static_cast<int16_t>(std::size(FILE_AREAS)); ++n) {
        const DEFAULTAREA& d = FILE_AREAS[n];
        FILEAREA a{};
        set_file_area_defaults(&a, n, 0);
        set_text_field(a.name, d.name);
        set_text_field(a.access_sacs, d.access_sacs);
        std::memcpy(a.groups, d.groups, sizeof a.groups);
        set_text_field(a.upload_path, FILE_AREA_DIRS[n]);
        std::string inf;
        std::vector<FILEENTRY> list;
        if (n == 0 && argc == 3) {
            inf.assign(reinterpret_cast<const char*>(&a), sizeof a);
            if (!shipped_entries(argv[2], &inf, &list)) return fail("the shipped file list");
        } else {
            inf.assign(reinterpret_cast<const char*>(&a), sizeof a);
        }
        char name[16];
        std::snprintf(name, sizeof name, "/FILEXFER/%d.inf", n);
        if (!write_file(root + name, inf.data(), inf.size())) return fail("a file area");
        std::snprintf(name, sizeof name, "/FILEXFER/%d.lst", n);
        if (!write_file(root + name, list.data(), list.size() * sizeof(FILEENTRY))) return fail("a file list");
        AREAIDX e{};
        std::memcpy(&e, &a, AREA_HEAD_SIZE);
        e.area = n;
        entries.push_back(e);
    }
    if (write_area_index(AREA_KIND_FILE, entries) != 0) return fail("index.fil");

    if (!write_groups(root + "/SYSTEM/groups.msg", MSG_GROUPS, std::size(MSG_GROUPS))) return fail("groups.msg");
    if (!write_groups(root + "/SYSTEM/groups.fil", FILE_GROUPS, std::size(FILE_GROUPS))) return fail("groups.fil");
    return 0;
}
