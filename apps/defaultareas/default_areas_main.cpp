// vlnr-defaultareas: writes the message and file areas a new board starts
// with, their indexes and their groups, below one host directory:
//
//   vlnr-defaultareas <directory>
//
// MSGBASE/ gets the message areas (a local area, a netmail area, an
// echomail area and one for the sysop) and index.msg; FILEXFER/ the file
// areas and index.fil; SYSTEM/ groups.msg and groups.fil. Group 0 holds
// every area, so a caller who never changes group sees all that are open to
// them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "layouts/grouprec.h"
#include "layouts/msgbase.h"
#include "layouts/text_field.h"
#include "messages/areaidx/area_groups.h"
#include "messages/areaidx/area_index.h"
#include "messages/msgbase/msgbase.h"
#include "platform/host/dos_path.h"
#include "session/runstate.h"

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

int fail(const char* what)
{
    std::fprintf(stderr, "vlnr-defaultareas: %s cannot be written\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vlnr-defaultareas <directory>\n");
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
        char name[16];
        std::snprintf(name, sizeof name, "/FILEXFER/%d.inf", n);
        if (!write_file(root + name, &a, sizeof a)) return fail("a file area");
        std::snprintf(name, sizeof name, "/FILEXFER/%d.lst", n);
        if (!write_file(root + name, "", 0)) return fail("a file list");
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
