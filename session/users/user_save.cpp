#include <cerrno>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "session/prompts/paging.h"
#include "session/providers/node_queues.h"
#include "session/providers/sysop_console.h"
#include "session/stats/status_line.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

bool is_guest(const USERREC& u) { return (u.flags & USERF_GUEST) != 0; }

void write_session_user(RECFILE* uf, long index, const USERREC& user)
{
    if (recfile_write(uf, index, &user) != REC_OK) log_file_error(uf->path, errno ? errno : EIO);
}

}  // namespace

void save_user(int force)
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    if (s.record_index == NO_USER_INDEX || is_guest(s.user)) return;
    bool multinode = rs.node_number != 0;
    if (force || multinode) {
        RECFILE uf;
        if (open_user_file(&uf, "r+b") != REC_OK) return;
        // Another node may have packed the file: find the record again by alias.
        char alias[USER_NAME_SIZE];
        get_text_field(alias, sizeof alias, s.user.alias);
        USERREC found;
        long index = read_user_by_name(&uf, alias, &found, USERKEY_ALIAS);
        if (index < 0) {
            s.record_index = NO_USER_INDEX;
            close_user_file(&uf);
            return;
        }
        s.record_index = static_cast<uint16_t>(index);
        write_session_user(&uf, index, s.user);
        close_user_file(&uf);
    } else {
        RECFILE uf;
        if (open_user_file(&uf, "r+b") != REC_OK) return;
        write_session_user(&uf, s.record_index, s.user);
        close_user_file(&uf);
    }
    if (multinode) {
        uint16_t data = s.record_index;
        node_queues().send_message(NODE_ALL_OTHERS, NODEMSG_USER_SAVED, &data, sizeof data);
    }
}

void update_user_index(long index, const char* name, int key)
{
    if (index < 0) return;
    char path[DOS_PATH_SIZE];
    if (user_index_path(path, sizeof path) != 0) return;
    FILE* idx = shared_open(path, "r+b");
    if (!idx) return;
    forget_user_index();
    uint32_t k = user_name_key(name);
    long off = index * static_cast<long>(USERIDX_SIZE) + (key == USERKEY_REAL_NAME ? 4 : 0);
    bool written = fseek(idx, off, SEEK_SET) == 0 && fwrite(&k, sizeof k, 1, idx) == 1;
    if (fclose(idx) != 0 || !written) log_file_error(path, errno ? errno : EIO);
}

void reload_user()
{
    SESSION& s = run_state().session;
    if (s.record_index == NO_USER_INDEX) return;
    RECFILE uf;
    if (open_user_file(&uf, "rb") != REC_OK) return;
    USERREC rec;
    if (recfile_read(&uf, s.record_index, &rec) == REC_OK) s.user = rec;
    close_user_file(&uf);
}

void relocate_user()
{
    SESSION& s = run_state().session;
    RECFILE uf;
    if (open_user_file(&uf, "rb") != REC_OK) return;
    long count = recfile_count(&uf);
    for (long i = 0; i < count; ++i) {
        USERREC rec;
        if (recfile_read(&uf, i, &rec) != REC_OK) break;
        if (rec.user_number == s.user.user_number) {
            s.record_index = static_cast<uint16_t>(i);
            if (!is_guest(s.user)) s.user = rec;
            break;
        }
    }
    close_user_file(&uf);
}

void user_saved_elsewhere(uint16_t index)
{
    SESSION& s = run_state().session;
    if (s.record_index == NO_USER_INDEX || s.record_index != index || is_guest(s.user)) return;
    reload_user();
    draw_status_line();
}

void users_moved_elsewhere()
{
    if (run_state().session.record_index != NO_USER_INDEX) relocate_user();
    sysop_console().refind_editor_record();
}
