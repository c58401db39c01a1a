/*
 * Deletes an area in a fixed order: its index entry goes first, under the index lock, then its
 * files, and last the caller is moved if they stood in it. An index that cannot be read or written
 * ends the work before a file is touched. The menu command only picks the kind; ask_delete_area
 * lets the sysop choose the area and, after a message area is gone, rebuilds the echo information.
 */
#include "messages/areaidx/area_delete.h"

#include <vector>

#include "layouts/prompt_numbers.h"
#include "messages/areaidx/area_choice.h"
#include "platform/host/dos_path.h"
#include "session/dispatch/dispatch.h"
#include "session/prompts/prompt_output.h"
#include "store/areaidx/area_index.h"
#include "store/fileareas/file_area_records.h"
#include "store/logs/logs.h"
#include "store/msgbase/attachments.h"
#include "store/msgbase/echoinfo.h"
#include "store/msgbase/msgbase.h"

namespace {

void delete_msg_area_files(int area)
{
    auto n = static_cast<int16_t>(area);
    MSGAREAHOLD hold{};
    // A damaged area cannot be held; its files go all the same.
    bool held = hold_msg_area(&hold, n) == MSG_OK;
    for (int16_t kind : {MSGPATH_LR, MSGPATH_DTA, MSGPATH_IDX}) {
        char path[MSG_PATH_SIZE];
        make_msg_area_path(path, n, kind);
        if (path[0]) host_unlink(path);
    }
    if (held) release_msg_area(&hold);
    delete_area_attachments(n);
}

void delete_file_area_files(int area)
{
    for (int16_t kind : {FAPATH_LST, FAPATH_INF}) {
        char path[128] = "";
        make_file_area_path(path, static_cast<int16_t>(area), kind);
        if (path[0]) host_unlink(path);
    }
}

// The caller must not be left in an area that is gone.
void leave_deleted_area(int area, int kind)
{
    uint16_t& current = current_area_of(kind);
    if (current != area) return;
    AREAMAP map{};
    build_area_access_map(kind, &map);
    // Area 0 stands if the map has nothing open. The index was rewritten before this runs, so the
    // deleted area is closed in the map and cannot be picked again.
    current = 0;
    for (int n = 0; n < AREA_COUNT; ++n)
        if (map.open(n)) {
            current = static_cast<uint16_t>(n);
            break;
        }
}

}  // namespace

int delete_area(int area, int kind)
{
    if (area < 0 || area > AREA_NUMBER_MAX) return -1;
    AREAINDEXLOCK lock;
    std::vector<AREAIDX> entries;
    // A lock that is not taken counts as a missing index, so the error path is used and nothing is
    // read. Only a damaged index gets a rebuild and a second load.
    int state = lock.taken(kind) ? load_area_index(kind, &entries) : AREAIDX_MISSING;
    if (state == AREAIDX_DAMAGED && rebuild_area_index(kind) >= 0) state = load_area_index(kind, &entries);
    if (state != AREAIDX_OK) {
        print_prompt(PROMPT_WRITE_ERROR);
        return -1;
    }
    std::vector<AREAIDX> kept;
    for (const AREAIDX& e : entries)
        if (e.area != area) kept.push_back(e);
    // If the area has no entry, the sizes match and the index is not rewritten, but its leftover
    // files are still deleted below.
    if (kept.size() != entries.size() && write_area_index(kind, kept) != 0) {
        print_prompt(PROMPT_WRITE_ERROR);
        return -1;
    }
    lock.release();
    if (kind == AREA_KIND_MSG)
        delete_msg_area_files(area);
    else
        delete_file_area_files(area);
    log_caller("Deleted %s area %d", kind == AREA_KIND_MSG ? "message" : "file", area);
    leave_deleted_area(area, kind);
    return 0;
}

int ask_delete_area(int kind)
{
    int area = list_areas(kind, nullptr, AREA_LIST_ALL, nullptr, nullptr);
    if (area < 0) return -1;
    if (delete_area(area, kind) != 0) return -1;
    if (kind == AREA_KIND_MSG) rebuild_echoinfo();
    print_prompt(PROMPT_DELETED);
    return 0;
}

int delete_area_command(MENUCMD* command)
{
    ask_delete_area(command->command == CMD_DELETE_MSG_AREA ? AREA_KIND_MSG : AREA_KIND_FILE);
    return FEATURE_DONE;
}
