/*
 * Keeps the session's user record and its index in step with the user file. save_user writes the
 * record, reload_user reads it back by index, and the other functions find it again after records
 * have moved. NO_USER_INDEX means the session has no record in the file, and saving and reloading
 * then do nothing. With a node number set, other nodes are told about saves and moves by messages.
 */
#include <cerrno>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/context/session_link.h"
#include "platform/fileio/shared_open.h"
#include "session/paths/program_exit.h"
#include "session/providers/node_queues.h"
#include "session/providers/sysop_console.h"
#include "session/stats/status_line.h"
#include "session/stats/wfc_status.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

bool is_guest(const USERREC& u) { return (u.flags & USERF_GUEST) != 0; }

void write_session_user(RECFILE* uf, long index, const USERREC& user)
{
    // A failed write can leave errno at 0; EIO then gives the log a real error.
    if (recfile_write(uf, index, &user) != REC_OK) log_file_error(uf->path, errno ? errno : EIO);
}

}  // namespace

void save_user(int force)
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    if (s.record_index == NO_USER_INDEX || is_guest(s.user)) return;
    bool multinode = rs.node_number != 0;
    // A forced save looks the record up by alias even on a single node; otherwise the known index
    // is used directly.
    if (force || multinode) {
        RECFILE uf;
        if (open_user_file(&uf, "r+b") != REC_OK) return;
        // Another node may have packed the file: find the record again by alias.
        char alias[USER_NAME_SIZE];
        get_text_field(alias, sizeof alias, s.user.alias);
        USERREC found;
        long index = read_user_by_name(&uf, alias, &found, USERKEY_ALIAS);
        if (index < 0) {
            // The alias is gone from the file. Dropping the index keeps later saves from
            // overwriting another user's record.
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
    // Sent after the file is closed, so a node that reloads the record does not read it before the
    // write.
    if (multinode) {
        uint16_t data = s.record_index;
        node_queues().send_message(NODE_ALL_OTHERS, NODEMSG_USER_SAVED, &data, sizeof data);
    }
}

void reload_user()
{
    SESSION& s = run_state().session;
    if (s.record_index == NO_USER_INDEX) return;
    RECFILE uf;
    if (open_user_file(&uf, "rb") != REC_OK) return;
    USERREC rec;
    // Read into a local record first, so a failed read leaves the session's data as it was.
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
        // The user number identifies the record here, not the alias.
        if (rec.user_number == s.user.user_number) {
            s.record_index = static_cast<uint16_t>(i);
            // A guest gets the new index but keeps the session's own data.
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
    // The reload comes first, so the status line is drawn from the new data.
    reload_user();
    draw_status_line();
}

void users_moved_elsewhere()
{
    if (run_state().session.record_index != NO_USER_INDEX) relocate_user();
    sysop_console().refind_editor_record();
}

void refind_user_records()
{
    RUNSTATE& rs = run_state();
    if (rs.node_number != 0) node_queues().send_message(NODE_ALL_OTHERS, NODEMSG_USERS_MOVED, nullptr, 0);
    sysop_console().refind_editor_record();
    SESSION& s = rs.session;
    if (s.record_index == NO_USER_INDEX) return;
    char alias[USER_NAME_SIZE];
    // The alias is copied out first because the search gets s.user as its destination.
    get_text_field(alias, sizeof alias, s.user.alias);
    long index = find_user_by_name(alias, &s.user, USERKEY_ALIAS);
    s.record_index = index < 0 ? NO_USER_INDEX : static_cast<uint16_t>(index);
}

void pack_users()
{
    show_wfc_status("Packing userbase");
    // Records are searched again only after a pack that returned 0.
    if (pack_user_file() == 0) refind_user_records();
}

long add_user_record(USERREC* rec)
{
    session_link().print_prompt(PROMPT_PLEASE_WAIT);
    long index = add_user(rec);
    // A full user file ends the program; other negative results go back to the caller.
    if (index == ADD_USER_FULL) exit_program(1, "Max. number of users reached\n");
    return index;
}

long add_current_user()
{
    SESSION& s = run_state().session;
    long index = add_user_record(&s.user);
    // A failed add leaves the session without a record, so save_user will not write it.
    s.record_index = index < 0 ? NO_USER_INDEX : static_cast<uint16_t>(index);
    return index;
}
