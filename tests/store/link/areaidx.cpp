// vl_store_areaidx alone: the index paths, and a message base directory
// without an index.
#include <cstdio>
#include <cstring>
#include <vector>

#include "layouts/text_field.h"
#include "store/areaidx/area_index.h"
#include "store/areaidx/group_file.h"
#include "store/records/runstate.h"

int main()
{
    // Both directories are set first because the paths below are built from the run state.
    set_text_field(run_state().config.msgbase_dir, "C:\\NOWHERE\\MSGBASE");
    set_text_field(run_state().config.system_dir, "C:\\NOWHERE\\SYSFILES");
    char index[100];
    make_area_index_path(index, sizeof index, AREA_KIND_MSG);
    char groups[100];
    make_group_path(groups, sizeof groups, AREA_KIND_MSG);
    std::vector<AREAIDX> entries;
    std::vector<GROUPREC> records;
    // One kind, two directories: the index lies under msgbase_dir, the groups under system_dir.
    // With no such directory the index load must answer AREAIDX_MISSING and the group load zero,
    // so an absent file is told apart from an empty list.
    if (std::strcmp(index, "C:\\NOWHERE\\MSGBASE\\index.msg") != 0 ||
        std::strcmp(groups, "C:\\NOWHERE\\SYSFILES\\groups.msg") != 0 ||
        load_area_index(AREA_KIND_MSG, &entries) != AREAIDX_MISSING || load_group_file(AREA_KIND_MSG, &records)) {
        std::fprintf(stderr, "the area index of %s or the groups of %s are wrong\n", index, groups);
        return 1;
    }
    return 0;
}
