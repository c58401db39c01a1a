// Sending the download queue: the checks before anything is sent, the
// transfer with one protocol (built in or an outside program), and the
// records of every file the protocol reports sent.
#include <strings.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/archive/archive_runs.h"
#include "files/areas/area_records.h"
#include "files/downloadcmds/download_commands.h"
#include "files/lists/file_lists.h"
#include "files/protocols/protocols.h"
#include "files/tempdir/temp_dir.h"
#include "files/transfer/transfer.h"
#include "files/uploads/uploads.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "session/fileops/file_copy.h"
#include "session/logon/logon.h"
#include "session/nodes/node_messages.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/users/users.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr char DOWN_KEYS[] = "DAERG";
// The terminator is left out of the count: sizeof gives 6 for the five keys, so this is 5.
constexpr uint16_t DOWN_KEY_COUNT = sizeof DOWN_KEYS - 1;

// The result is a copy, so it stays valid when entry.path is overwritten or the entry is dropped,
// as prepare_entries does.
std::string base_of(const FILEENTRY& entry) { return get_base_name(entry.path); }

// The highest n of the queued FILE_ID.n names, -1 when none.
long highest_file_id()
{
    // Starting at -1 makes the first generated name FILE_ID.0, because write_file_id adds 1.
    long highest = -1;
    for (BATCHENTRY* e = batch_queue_head(); e != nullptr; e = e->next) {
        const char* name = get_base_name(e->entry.path);
        if (strncasecmp(name, "FILE_ID.", 8) != 0) continue;
        char* end = nullptr;
        long n = strtol(name + 8, &end, 10);
        // The whole extension must be a number. FILE_ID.3 gives 3; FILE_ID.DIZ has no digits, so
        // end stays at name + 8; FILE_ID.3A stops at the A. The last two are passed over.
        if (end != name + 8 && *end == '\0' && n > highest) highest = n;
    }
    return highest;
}

// "FILE_ID.<n>" in the temporary directory with a line per entry: its base
// name and description. Its DOS path into out; false when none was written.
bool write_file_id(char (&out)[DOS_PATH_SIZE])
{
    char name[32];
    // A number above every queued one keeps the generated list from sharing a name with a file the
    // caller is fetching: with FILE_ID.2 queued it becomes FILE_ID.3.
    snprintf(name, sizeof name, "FILE_ID.%ld", highest_file_id() + 1);
    if (make_path(out, name, DIR_TEMP) != 0) return false;
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(out, host, sizeof host) != 0) return false;
    FILE* f = fopen(host, "w");
    if (f == nullptr) return false;
    for (BATCHENTRY* e = batch_queue_head(); e != nullptr; e = e->next)
        if (!(e->state & BATCH_SENT)) fprintf(f, "%s %s\n", base_of(e->entry).c_str(), e->entry.description);
    // Buffered text may reach the disk only at the close, so a failed fclose also means that there
    // is no usable list.
    return fclose(f) == 0;
}

// Each entry is checked before anything is sent: its password, its copy
// out of a CD-ROM area, its file on disk. Entries that fail are dropped.
void prepare_entries()
{
    char temp_dir[DOS_PATH_SIZE] = "";
    make_path(temp_dir, "", DIR_TEMP);
    BATCHENTRY* next = nullptr;
    for (BATCHENTRY* e = batch_queue_head(); e != nullptr; e = next) {
        // The successor is read first because drop_batch_entry may take e out of the queue below.
        next = e->next;
        if (e->state & BATCH_SENT) continue;
        if (!check_entry_password(&e->entry, 1)) {
            print_prompt(PROMPT_ACCESS_DENIED);
            drop_batch_entry(e);
            continue;
        }
        // After a successful copy the entry points at the temporary file and keeps
        // BATCH_FROM_CDROM. From then on the flag means "this path is a copy to delete", which is
        // how download_files reads it after the transfer.
        if ((e->state & BATCH_FROM_CDROM) && copy_file_to_dir(e->entry.path, temp_dir) == 0) {
            // The name is appended directly, so temp_dir has to end with its backslash.
            std::string copy = std::string(temp_dir) + base_of(e->entry);
            snprintf(e->entry.path, sizeof e->entry.path, "%s", copy.c_str());
            comment_archive(e->entry.path, e->area);
            continue;
        }
        // Reached by ordinary entries and by CD-ROM entries whose copy failed. The flag must go,
        // since the path still names the original, and download_files would delete that original
        // after sending it.
        e->state &= static_cast<uint8_t>(~BATCH_FROM_CDROM);
        if (!host_exists(e->entry.path)) {
            std::string name = base_of(e->entry);
            const char* items[1] = {name.c_str()};
            print_prompt_data(PROMPT_FILE_OFFLINE, 1, items);
            drop_batch_entry(e);
        }
    }
}

// The area's list counts one more download of the first entry whose base
// name is the file's; the list is opened for update, others may read.
void count_area_download(int16_t area, const FILEENTRY& sent)
{
    char list_path[AREA_PATH_MAX];
    make_file_area_path(list_path, area, FAPATH_LST);
    FILE* list = shared_open(list_path, "r+b");
    if (list == nullptr) {
        log_file_error(list_path, errno);
        return;
    }
    std::string name = base_of(sent);
    int32_t count = count_list_entries(list);
    // Entry numbers start at 1 while file offsets start at 0, hence the n - 1 below: entry 3
    // begins at 2 * FILEENTRY_SIZE.
    for (int32_t n = 1; n <= count; ++n) {
        FILEENTRY entry;
        if (!read_list_entry(list, n, &entry)) break;
        if (strcasecmp(get_base_name(entry.path), name.c_str()) != 0) continue;
        ++entry.downloads;
        long at = static_cast<long>(n - 1) * static_cast<long>(FILEENTRY_SIZE) +
                  static_cast<long>(offsetof(FILEENTRY, downloads));
        // The seek returns to the counter of the entry just read, and C also requires one between
        // reading and writing an update stream. Only the counter's bytes are written, so the rest
        // of the record stays as it is on disk.
        if (fseek(list, at, SEEK_SET) != 0 || fwrite(&entry.downloads, sizeof entry.downloads, 1, list) != 1)
            log_file_error(list_path, errno);
        break;
    }
    fclose(list);
}

}  // namespace

int16_t bidir_upload_area(int16_t configured, uint16_t current)
{
    // Both range tests come before any narrowing, so a current area above FILE_AREA_MAX gives -1
    // instead of being cast to some other number. For example, configured 5 gives 5 whatever the
    // current area is, and configured -1 with current area 12 gives 12.
    if (configured >= 0 && configured <= FILE_AREA_MAX) return configured;
    if (configured == -1 && current <= FILE_AREA_MAX) return static_cast<int16_t>(current);
    return -1;
}

void take_bidir_uploads(RECVFILE* list)
{
    if (list == nullptr) return;
    RUNSTATE& rs = run_state();
    int16_t configured = rs.config.bidir_upload_area;
    // Only the configured value is reported here. A setting of -1 with an unusable current area is
    // refused below without this error.
    if (configured < -1 || configured > FILE_AREA_MAX)
        log_error("Bidirectional upload area %d is not -1 or an area of 0 to %d", configured, FILE_AREA_MAX);
    int16_t number = bidir_upload_area(configured, rs.session.file_area);
    FILEAREA area{};
    // The first argument tells whether an area record was loaded; number -1 skips the load and
    // leaves area zeroed.
    if (!may_upload_to_area(number >= 0 && load_file_area(&area, number) == 0, area)) {
        for (RECVFILE* r = list; r != nullptr; r = r->next)
            log_caller("Received %s during a download; refused: no upload access to file area %d", r->name, number);
        // The names are logged before this call because it frees the nodes that hold them.
        free_received_files(&list);
        clear_temp_dir();
        return;
    }
    int16_t check_all = (rs.config.flags2 & CFGF2_CHECK_ALL_AREAS) != 0 ? 1 : 0;
    // The list is given away here and must not be touched afterwards.
    process_received_files(list, &area, number, check_all, 1);
}

bool default_download_protocol(PROTOCOL* protocol)
{
    USERREC& user = run_state().session.user;
    // A protocol of 0 means none is chosen and skips the lookup. A key that is no longer found
    // falls through to the reset.
    if (user.protocol != 0 && find_protocol_by_key(static_cast<char>(user.protocol), protocol) == 0) return true;
    user.protocol = 0;
    memset(protocol, 0, sizeof *protocol);
    protocol->efficiency = 1.0f;
    return false;
}

float download_efficiency()
{
    PROTOCOL protocol;
    // This is more than a read: a default that is no longer offered is reset in the session's user
    // record.
    default_download_protocol(&protocol);
    return protocol.efficiency;
}

void log_download(const BATCHENTRY* node)
{
    RUNSTATE& rs = run_state();
    USERREC& user = rs.session.user;
    const FILEENTRY& e = node->entry;
    std::string name = base_of(e);
    char rate[8];
    snprintf(rate, sizeof rate, "%d", node->result);
    const char* items[2] = {name.c_str(), rate};
    print_prompt_data(PROMPT_DOWNLOAD_SUCCESS, 2, items);
    log_caller("Downloaded %s, %d cps", e.path, node->result);
    rs.session.mode2 |= MODE2_DOWNLOADED;
    ++rs.sysstat.downloads_today;
    // Whole kilobytes only, rounded down: 2,500 bytes count as 2.
    uint32_t kb = entry_bytes(e) / 1024;
    if (!(e.flags & FILEENTRY_FREE)) {
        // Points stop at 0 because the subtraction is unsigned in effect: a cost of 50 against 30
        // points leaves 0. Free files skip this whole block, so they change neither points nor the
        // caller's download counters.
        user.money = e.cost > user.money ? 0 : user.money - e.cost;
        if (user.downloads < UINT16_MAX) ++user.downloads;
        user.kb_down += kb;
        user.kb_today += static_cast<int32_t>(kb);
    }
    // Disk files and temporary files carry special area values; only a real area number has a
    // commission and a list to update.
    if (node->area >= 0) {
        FILEAREA area;
        // Computed in 32 bits: cost and percentage are both 16-bit fields.
        if (load_file_area(&area, node->area) == 0 && area.commission > 0 && e.uploader[0] != '\0') {
            uint32_t commission = static_cast<uint32_t>(e.cost) * static_cast<uint32_t>(area.commission) / 100;
            // The division rounds down, so small shares vanish: a cost of 4 at 20 percent is 80 /
            // 100 = 0 and no change is sent. A cost of 500 at 20 percent gives 100, sent as
            // "=NAME\+100".
            if (commission != 0) {
                char spec[64];
                snprintf(spec, sizeof spec, "=%.35s\\+%lu", e.uploader, static_cast<unsigned long>(commission));
                caller_extras().change_user_setting(spec, 11);
            }
        }
        count_area_download(node->area, e);
    }
    if (node->area == BATCH_TEMP_FILE) {
        host_unlink(e.path);
        // The directory is cut from the path up to the base name, then loses its final backslashes
        // before the removal.
        std::string dir(e.path, static_cast<size_t>(get_base_name(e.path) - e.path));
        while (!dir.empty() && dir.back() == '\\') dir.pop_back();
        // A drive root ("C:") is never removed.
        if (dir.size() > 2) host_rmdir(dir.c_str());
    }
}

void download_files()
{
    RUNSTATE& rs = run_state();
    PROTOCOL protocol;
    // Without a default, protocol is zeroed with efficiency 1.0. The estimates below work with
    // that, but its type says nothing until select_protocol fills it in.
    bool have_protocol = default_download_protocol(&protocol);
    QUEUETOTALS totals = queue_totals();
    if (batch_queue_head() == nullptr) add_by_name(&protocol, &totals);
    if (batch_queue_head() == nullptr) return;
    int key;
    for (;;) {
        list_queue(totals, protocol.efficiency);
        key = prompt_choice(PROMPT_DOWN_PROMPT, DOWN_KEY_COUNT, DOWN_KEYS, 1, 0);
        if (key == 'A') {
            add_by_name(&protocol, &totals);
        } else if (key == 'E') {
            edit_batch_queue();
            if (batch_queue_head() == nullptr) return;
            // Editing changes the queue without touching this copy of the totals, whereas
            // add_by_name updates it through the pointer.
            totals = queue_totals();
        } else if (key == 'D' || key == 'G') {
            break;
        } else {
            // R, the end of the call, or no prompt to ask with.
            return;
        }
    }
    // The list question comes before the protocol's: once the protocol is
    // chosen the caller's receiver may be running, and its start bytes must
    // answer no question.
    bool want_list = false;
    // Without a default protocol it is not yet known whether batches are possible, so the question
    // is asked anyway; the answer is used later only if the chosen protocol has the batch bit.
    if (!have_protocol || (protocol.type & 1) != 0) {
        want_list = prompt_yes_no(PROMPT_DOWNLOAD_FILE_DESC, 1) == 1;
        if (rs.session.logged_off) return;
    }
    if (!have_protocol && select_protocol(PROTOSEL_DOWNLOAD, &protocol) != 0) return;
    // Zero means an outside program. A built-in protocol comes back as its number plus 1, which
    // send_internal gets with the 1 taken off.
    int16_t internal = set_internal_type(&protocol);
    print_prompt(PROMPT_PREPARING_DOWNLOAD);
    totals = queue_totals();
    bool batch = (protocol.type & 1) != 0;
    // Free files are counted apart but still have to be sent, so one paid and one free file
    // already need a batch protocol.
    if (totals.count + totals.free_count > 1 && !batch) {
        print_prompt(PROMPT_PROTOCOL_NOT_BATCH);
        return;
    }
    // The time is tested again here because the protocol just chosen may have another efficiency
    // than the one used for the estimates.
    if (!queue_fits_time(totals, 0, protocol.efficiency)) {
        print_prompt(PROMPT_NOT_ENOUGH_TIME2);
        return;
    }
    if (rs.session.user.flags & USERF_GUEST) {
        print_prompt(PROMPT_BAD_GUEST_FUNCTION);
        return;
    }
    bool from_cd = false;
    for (BATCHENTRY* e = batch_queue_head(); e != nullptr; e = e->next)
        if (e->state & BATCH_FROM_CDROM) from_cd = true;
    // The lock is waited for before prepare_entries makes any copy, and only when the queue holds
    // a CD-ROM entry.
    if (from_cd) wait_copy_lock();
    prepare_entries();
    if (batch_queue_head() == nullptr) return;
    char file_id[DOS_PATH_SIZE] = "";
    // Written after prepare_entries, so that dropped entries do not appear in it.
    bool have_file_id = batch && want_list && write_file_id(file_id);
    set_activity(ACT_DOWNLOAD);
    int16_t pause = key == 'D' ? 1 : 0;
    RECVFILE* received = nullptr;
    if (internal != 0) {
        BATCHENTRY* extra = nullptr;
        // If no node can be had, the transfer goes on without the description list.
        if (have_file_id && (extra = new_batch_entry()) != nullptr) {
            snprintf(extra->entry.path, sizeof extra->entry.path, "%s", file_id);
            extra->area = BATCH_DISK_FILE;
            append_batch_entry(extra);
        }
        send_internal(batch_queue_head(), static_cast<int16_t>(internal - 1), protocol.name, pause);
        // The list's entry leaves the queue before the results are read, so it is never logged or
        // counted as a download.
        if (extra != nullptr) drop_batch_entry(extra);
    } else {
        std::string text1;
        char list_path[DOS_PATH_SIZE] = "";
        if (protocol.type == PROTO_BATCH || protocol.type == PROTO_BIDIR) {
            char host[HOST_PATH_MAX];
            FILE* f = nullptr;
            if (make_path(list_path, "downlist.lst", DIR_TEMP) == 0 &&
                dos_to_host_path(list_path, host, sizeof host) == 0)
                f = fopen(host, "w");
            if (f == nullptr) {
                print_prompt(PROMPT_WRITE_ERROR);
                return;
            }
            // The outside program opens each file the list names on the
            // host: its host path, a line each.
            bool listed = true;
            // One path that cannot be mapped spoils the whole list: listed turns false and the
            // transfer is given up before the program runs.
            auto list_file = [&](const char* dos) {
                char file[HOST_PATH_MAX];
                if (dos_to_host_path(dos, file, sizeof file) == 0)
                    fprintf(f, "%s\n", file);
                else
                    listed = false;
            };
            for (BATCHENTRY* e = batch_queue_head(); e != nullptr; e = e->next)
                if (!(e->state & BATCH_SENT)) list_file(e->entry.path);
            if (have_file_id) list_file(file_id);
            if (fclose(f) != 0 || !listed) {
                host_unlink(list_path);
                log_file_error(list_path, errno);
                print_prompt(PROMPT_WRITE_ERROR);
                if (have_file_id) host_unlink(file_id);
                return;
            }
            text1 = list_path;
        } else {
            // A protocol that takes no list gets the single file's path itself; the batch check
            // above has already refused longer queues.
            text1 = batch_queue_head()->entry.path;
        }
        int16_t code = run_protocol(&protocol, text1.c_str(), 1);
        if (list_path[0] != '\0') host_unlink(list_path);
        // A negative code ends the run before any result is read, so no entry is marked and the
        // queue is kept for another try.
        if (code < 0) {
            log_error("Download command failed: %.100s", protocol.download_cmd);
            report_protocol_failure(&protocol, 1, code, 0);
            if (have_file_id) host_unlink(file_id);
            return;
        }
        if (protocol.type == PROTO_BIDIR) {
            mark_bidir_results(&protocol, batch_queue_head(), &received, pause);
        } else {
            mark_download_results(&protocol, code, batch_queue_head(), pause);
        }
        // Unsent entries are counted before the loop below removes the sent ones. The caller is
        // told of them only while still on the line.
        size_t missed = 0;
        for (BATCHENTRY* e = batch_queue_head(); e != nullptr; e = e->next)
            if (!(e->state & BATCH_SENT)) ++missed;
        if (missed > 0 && !rs.session.logged_off) report_protocol_failure(&protocol, 1, code, missed);
    }
    if (have_file_id) host_unlink(file_id);
    BATCHENTRY* next = nullptr;
    for (BATCHENTRY* e = batch_queue_head(); e != nullptr; e = next) {
        next = e->next;
        if (!(e->state & BATCH_SENT)) continue;
        // Only the temporary copy is deleted, since prepare_entries leaves this flag on copied
        // entries alone.
        if (e->state & BATCH_FROM_CDROM) host_unlink(e->entry.path);
        // The records must be written before the drop, because log_download reads the node.
        log_download(e);
        drop_batch_entry(e);
    }
    save_user(0);
    take_bidir_uploads(received);
    // G leads to the logoff countdown only when everything went; any file left in the queue keeps
    // the caller online.
    if (key == 'G' && batch_queue_head() == nullptr) auto_logoff_countdown();
}
