// vl_store_paths: names from the configured directories and wildcards.
#include <cstdio>
#include <cstring>

#include "layouts/text_field.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

int main()
{
    set_text_field(run_state().config.system_dir, "C:\\BBS\\SYSFILES");
    char path[DOS_PATH_SIZE];
    // A caller's path with a parent directory is refused with -1. Wildcards ignore case, a leading
    // exclamation mark inverts the match, and a drive prefix alone makes a file name not plain.
    if (make_path(path, "USERREC", DIR_SYSTEM) != 0 || std::strcmp(path, "C:\\BBS\\SYSFILES\\USERREC") != 0 ||
        make_caller_path(path, "..\\CONFIG.DAT", DIR_SYSTEM) != -1 || !wildcard_match("*.TXT", "readme.txt") ||
        wildcard_match("!*.TXT", "readme.txt") || plain_file_name("C:FILE")) {
        std::fprintf(stderr, "the paths are wrong: %s\n", path);
        return 1;
    }
    return 0;
}
