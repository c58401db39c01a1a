/*
 * Clears out temporary files whose writing process is gone, judging by the process id in the file
 * name. remove_node_record_temps works out the directories and passes each to
 * remove_stale_record_temps, which tests each name with temp_owner and owner_gone before deleting.
 * A directory that cannot be resolved or opened is skipped without an error.
 */
#include "store/logs/stale_temps.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// The process id of a "<name>.$<digits>" file name, 0 for other names.
long temp_owner(const char* name)
{
    const char* mark = std::strrchr(name, '$');
    // "CONFIG.$1234" gives 1234, while "A.$12X", "A.$" and "$5" give 0. The test for mark == name
    // must come before mark[-1] is read.
    if (!mark || mark == name || mark[-1] != '.' || mark[1] == '\0') return 0;
    char* end = nullptr;
    long pid = std::strtol(mark + 1, &end, 10);
    return (*end == '\0' && pid > 0) ? pid : 0;
}

// Signal 0 delivers nothing and only checks that the process exists. Any error other than ESRCH,
// such as a lack of permission, counts as still running, so the file stays.
bool owner_gone(long pid) { return kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// The DOS directory of a DOS path ("C:\BBS\CONFIG.DAT" -> "C:\BBS\").
std::string directory_of(const char* dos_path)
{
    const char* slash = std::strrchr(dos_path, '\\');
    const char* colon = std::strchr(dos_path, ':');
    // A bare file name yields an empty directory, which remove_stale_record_temps ignores.
    const char* end = slash ? slash + 1 : colon ? colon + 1 : dos_path;
    return std::string(dos_path, size_t(end - dos_path));
}

}  // namespace

int remove_stale_record_temps(const char* dos_directory, int own_too)
{
    char host[1024];
    if (!dos_directory || !dos_directory[0]) return 0;
    if (dos_to_host_path(dos_directory, host, sizeof host) != 0) return 0;
    DIR* dir = opendir(host);
    if (!dir) return 0;
    int removed = 0;
    long self = long(getpid());
    while (dirent* e = readdir(dir)) {
        long pid = temp_owner(e->d_name);
        // With own_too this process's files go without a check that they are finished, so none of
        // its record writes may be under way.
        if (pid == 0 || (pid == self && !own_too) || (pid != self && !owner_gone(pid))) continue;
        std::string path = std::string(host) + "/" + e->d_name;
        if (unlink(path.c_str()) == 0) {
            log_error("Removed %s, left by an unfinished write", e->d_name);
            removed++;
        }
    }
    closedir(dir);
    return removed;
}

void remove_node_record_temps(int own_too)
{
    // One byte larger than the field, leaving room for a terminator when the path fills it
    // completely.
    char config_path[sizeof run_state().runopts.config_path + 1];
    get_text_field(config_path, sizeof config_path, run_state().runopts.config_path);
    remove_stale_record_temps(directory_of(config_path).c_str(), own_too);
    char dir[DOS_PATH_SIZE];
    // Each directory is handled on its own, so failing to build one path does not stop the next.
    // If two are the same, the second pass finds nothing left to remove.
    if (make_path(dir, "", DIR_SYSTEM) == 0) remove_stale_record_temps(dir, own_too);
    if (make_path(dir, "", DIR_TEMP) == 0) remove_stale_record_temps(dir, own_too);
}
