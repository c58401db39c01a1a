/*
 * Rewrites a message area without its removed messages and with the rest renumbered from 1.
 * pack_msg_area waits for the door's lock, holds the area and calls pack_held_area, which reads
 * the headers into a PACKPLAN, marks the removals, ranks the numbers, writes new files beside the
 * live ones and lets commit_pack rename them in. Order matters: write_texts puts the new offsets
 * into the plan that write_index then stores, and the new files must be complete before the text
 * file is renamed. Until that rename a failure drops them; after it the next hold finishes the
 * job.
 */
#include "store/msgbase/packing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "platform/context/session_link.h"
#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "store/logs/logs.h"
#include "store/msgbase/attachments.h"
#include "store/msgbase/echoinfo.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/msgbase_internal.h"
#include "store/msgbase/msgbase_lock.h"
#include "store/msgbase/reply_chain.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
// Once an area reaches its message limit, the count pass goes on to this many below it.
constexpr uint16_t COUNT_PURGE_MARGIN = 10;
constexpr size_t TEXT_WINDOW = 64u << 10;
constexpr size_t OUT_FLUSH = 64u << 10;

PACKSTEPHOOK step_hook = nullptr;
int step_number = 0;

// The headers in memory, found by number (numbers rise along the vector).
struct MEMSTORE {
    std::vector<MSGHDR>* all;

    MSGHDR* find(uint16_t number)
    {
        // The binary search relies on read_all_headers having refused numbers that do not rise.
        // Removed headers stay in the vector, so they are still found here.
        size_t lo = 0, hi = all->size();
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            uint16_t n = (*all)[mid].number;
            if (n == number) return &(*all)[mid];
            if (n < number)
                lo = mid + 1;
            else
                hi = mid;
        }
        return nullptr;
    }
    // Nothing to store: find returns a pointer into the vector itself, so the change is already
    // made.
    void put(MSGHDR*) {}
    uint32_t count() const { return static_cast<uint32_t>(all->size()); }
};

struct PACKPATHS {
    char idx[MSG_PATH_SIZE], dta[MSG_PATH_SIZE], lr[MSG_PATH_SIZE];
    char new_idx[MSG_PATH_SIZE], new_dta[MSG_PATH_SIZE], new_lr[MSG_PATH_SIZE], moves[MSG_PATH_SIZE];
};

void make_pack_paths(int16_t area, PACKPATHS* p)
{
    make_msg_area_path(p->idx, area, MSGPATH_IDX);
    make_msg_area_path(p->dta, area, MSGPATH_DTA);
    make_msg_area_path(p->lr, area, MSGPATH_LR);
    make_msg_area_path(p->new_idx, area, MSGPATH_NEW_IDX);
    make_msg_area_path(p->new_dta, area, MSGPATH_NEW_DTA);
    make_msg_area_path(p->new_lr, area, MSGPATH_NEW_LR);
    make_msg_area_path(p->moves, area, MSGPATH_ATTACH_MOVES);
}

// What the pack decided.
struct PACKPLAN {
    std::vector<MSGHDR> all;     // every header, links as the removals leave them
    std::vector<char> kept;      // per header
    std::vector<uint16_t> rank;  // old number -> kept headers numbered at most it
    uint32_t kept_count = 0;
    uint32_t removed = 0;
    // Set when the message limit was reached; the files are then rewritten even if that pass found
    // nothing it could remove.
    bool count_pass = false;
};

// Works in 64 bits because 65535 days are 5,662,224,000 seconds, more than 32 bits hold. A message
// exactly that many days old counts as old enough; one dated in the future has a negative age and
// stays.
bool old_enough(const MSGHDR& h, time_t now, uint16_t days)
{
    int64_t age = static_cast<int64_t>(now) - h.date;
    return age >= static_cast<int64_t>(days) * SECONDS_PER_DAY;
}

void remove_header(PACKPLAN* plan, size_t i)
{
    MEMSTORE store{&plan->all};
    MSGHDR copy = plan->all[i];
    // Closes the gap in the reply chain. If 3 has first_reply 5, and 5 has reply_to 3 and
    // next_reply 8, removing 5 makes 8 the first reply of 3 and gives 8 a reply_to of 3.
    unlink_reply_in(store, &copy);
    // The header is marked and not erased, so the indexes of the callers' loops and the order for
    // the binary search hold.
    plan->kept[i] = 0;
    plan->removed++;
}

int read_all_headers(const MSGAREAHOLD* hold, std::vector<MSGHDR>* all)
{
    all->resize(hold->header_count);
    if (hold->header_count && !read_at(hold->idx_fd, all->data(), all->size() * sizeof(MSGHDR), MSGHDR_FIRST_OFFSET)) {
        log_host_failure("pack_msg_area");
        return MSG_IO_ERROR;
    }
    // Starting from 0 also refuses a message numbered 0, which the reply links use for "none".
    uint16_t last = 0;
    for (const MSGHDR& h : *all) {
        if (h.number <= last) {
            log_error("Message area %d: message numbers do not rise (%u after %u); not packed", hold->area, h.number,
                      last);
            return MSG_BAD_FILE;
        }
        last = h.number;
        // An offset equal to the file size is refused too, as no byte of text lies there.
        if (h.text_offset < 0 || h.text_offset >= hold->dta_size) {
            log_error("Message area %d: message %u has its text at %ld, outside the %lld bytes of its text file; "
                      "not packed",
                      hold->area, h.number, static_cast<long>(h.text_offset), static_cast<long long>(hold->dta_size));
            return MSG_BAD_FILE;
        }
    }
    return MSG_OK;
}

// Marks removals in two passes, first by deleted mark and age, then by number. MSGSTATUS_KEEP
// shields a message from max_age and from the count pass, but not from its deleted mark or from
// delete_received.
void plan_removals(PACKPLAN* plan, const MSGAREA& rec, time_t now)
{
    size_t n = plan->all.size();
    plan->kept.assign(n, 1);
    for (size_t i = 0; i < n; i++) {
        const MSGHDR& h = plan->all[i];
        bool gone = (h.status & MSGSTATUS_DELETED) != 0;
        if (!gone && rec.max_age != 0 && (h.status & MSGSTATUS_KEEP) == 0) gone = old_enough(h, now, rec.max_age);
        const uint16_t received_private = MSGATTR_RECEIVED | MSGATTR_PRIVATE;
        // Both bits must be set; a message that is private but not yet received stays. A limit of
        // 0 days switches this test off, as it does for max_age.
        if (!gone && (h.attr & received_private) == received_private && rec.delete_received != 0)
            gone = old_enough(h, now, rec.delete_received);
        if (gone) remove_header(plan, i);
    }
    plan->kept_count = static_cast<uint32_t>(n) - plan->removed;
    if (plan->kept_count < rec.max_msgs) return;
    plan->count_pass = true;
    // With max_msgs 100 and 103 kept, count starts at 113 and falls to 100 after 13 removals,
    // which leaves 90. For a max_msgs of 10 or less no margin is added.
    uint32_t count = plan->kept_count + (rec.max_msgs > COUNT_PURGE_MARGIN ? COUNT_PURGE_MARGIN : 0);
    for (size_t i = 0; i < n; i++) {
        if (!plan->kept[i]) continue;
        // The walk runs from the lowest number up, so the earliest messages go first. A shielded
        // one does not lower count, so a later one goes in its place; with many shielded the area
        // can stay above its limit.
        if ((plan->all[i].status & MSGSTATUS_KEEP) || count <= rec.max_msgs) continue;
        remove_header(plan, i);
        count--;
    }
    // Worked out again because remove_header changes removed but not kept_count.
    plan->kept_count = static_cast<uint32_t>(n) - plan->removed;
}

// Builds a running count of kept numbers. With 2, 5 and 9 kept, rank is 0 up to 1, 1 for 2 to 4, 2
// for 5 to 8, and 3 from 9 on.
void rank_numbers(PACKPLAN* plan)
{
    std::vector<char> bit(65536, 0);
    for (size_t i = 0; i < plan->all.size(); i++)
        if (plan->kept[i]) bit[plan->all[i].number] = 1;
    // The table covers the whole 16-bit range, so a link or last-read number from the files can
    // index it without a bounds test, even when no such message exists.
    plan->rank.assign(65536, 0);
    uint16_t running = 0;
    for (uint32_t n = 1; n < 65536; n++) {
        running = static_cast<uint16_t>(running + bit[n]);
        plan->rank[n] = running;
    }
}

// The new number of a kept message, 0 for one that went (or none).
uint16_t new_number(const PACKPLAN& plan, uint16_t old)
{
    if (old == 0) return 0;
    uint16_t r = plan.rank[old];
    // The rank steps up just at kept numbers. With 2, 5 and 9 kept, 5 has rank 2 against 1 at 4
    // and becomes 2; 6 has rank 2 like 5 before it, so it gives 0.
    return r != (old > 1 ? plan.rank[old - 1] : 0) ? r : 0;
}

// Copies texts from the old file to the new through a read window and an output buffer. A failed
// or endless text leaves part of itself in the buffer, so the copy must be given up after one.
struct TEXTCOPY {
    int from_fd;
    int64_t from_size;
    int to_fd;
    std::string out;
    int64_t written = 0;

    bool flush()
    {
        if (out.empty()) return true;
        if (!write_at(to_fd, out.data(), out.size(), written)) return false;
        // Moves on after a successful write, so written is the true length of the new file.
        written += static_cast<int64_t>(out.size());
        out.clear();
        note_pack_step();
        return true;
    }
    // The offset the next text will get, counting bytes still waiting in the buffer.
    int64_t end() const { return written + static_cast<int64_t>(out.size()); }

    // A window of the old texts: texts usually lie in the order of their
    // headers, so one read serves many of them.
    std::vector<char> window = std::vector<char>(TEXT_WINDOW);
    int64_t window_at = -1;
    size_t window_len = 0;

    // Copies the text at offset up to and including its NUL: 1, 0 when it
    // has no end before the end of the file, -1 when a read or write failed.
    int copy_text(int64_t at)
    {
        // Carries find_text_end's state from one window to the next, so it is reset per text and
        // not per window.
        int color = 0;
        while (at < from_size) {
            if (window_at < 0 || at < window_at || at >= window_at + static_cast<int64_t>(window_len)) {
                // Limited to what is left of the file, since read_at treats a short transfer as a
                // failure.
                size_t want = static_cast<size_t>(std::min<int64_t>(TEXT_WINDOW, from_size - at));
                if (!read_at(from_fd, window.data(), want, at)) return -1;
                window_at = at;
                window_len = want;
            }
            size_t skip = static_cast<size_t>(at - window_at);
            const char* p = window.data() + skip;
            size_t avail = window_len - skip;
            // A result equal to avail means the end was not in this piece; the piece is then kept
            // and the search goes on in the next window.
            size_t stop = find_text_end(p, avail, &color);
            if (stop < avail) {
                out.append(p, stop + 1);
                // The buffer is written out between texts, so a long text can take it well past
                // OUT_FLUSH.
                return out.size() < OUT_FLUSH || flush() ? 1 : -1;
            }
            out.append(p, avail);
            at += static_cast<int64_t>(avail);
        }
        return 0;
    }
};

int write_texts(MSGAREAHOLD* hold, PACKPLAN* plan, const PACKPATHS& p)
{
    int fd = host_open(p.new_dta, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        log_host_failure("pack_msg_area");
        return MSG_IO_ERROR;
    }
    note_pack_step();
    TEXTCOPY copy{hold->dta_fd, hold->dta_size, fd, {}, 0};
    int result = MSG_OK;
    for (size_t i = 0; i < plan->all.size() && result == MSG_OK; i++) {
        if (!plan->kept[i]) continue;
        MSGHDR& h = plan->all[i];
        // Taken before the copy, because copy_text moves end().
        int64_t at = copy.end();
        int copied = copy.copy_text(h.text_offset);
        if (copied == 0) {
            log_error("Message area %d: the text of message %u has no end; not packed", hold->area, h.number);
            result = MSG_BAD_FILE;
            break;
        }
        if (copied < 0) {
            result = MSG_IO_ERROR;
            break;
        }
        // Changes the plan in place; write_index relies on finding the new offsets there.
        h.text_offset = static_cast<int32_t>(at);
    }
    if (result == MSG_OK && (!copy.flush() || !sync_fd(fd, p.new_dta))) result = MSG_IO_ERROR;
    // close can still report a failed write, so its result counts as well.
    if (close(fd) != 0 && result == MSG_OK) result = MSG_IO_ERROR;
    if (result == MSG_IO_ERROR) log_host_failure("pack_msg_area");
    return result;
}

int write_index(MSGAREAHOLD* hold, PACKPLAN* plan, const PACKPATHS& p)
{
    // Works on a copy, so the held record stays as it was if a later step fails.
    MSGAREA rec = hold->record;
    std::vector<MSGHDR> out;
    out.reserve(plan->kept_count);
    for (size_t i = 0; i < plan->all.size(); i++) {
        if (!plan->kept[i]) continue;
        MSGHDR h = plan->all[i];
        uint16_t renumbered = new_number(*plan, h.number);
        // Needs the old number as well as the new one, so it comes before h.number is overwritten.
        rename_attach_subject(hold->area, h.number, renumbered, &h);
        h.number = renumbered;
        // The removals already led the links around messages that went; a link that still names a
        // missing one becomes 0 here.
        h.first_reply = new_number(*plan, h.first_reply);
        h.next_reply = new_number(*plan, h.next_reply);
        h.reply_to = new_number(*plan, h.reply_to);
        out.push_back(h);
    }
    rec.msg_count = rec.last_number = static_cast<uint16_t>(out.size());
    // The area record and the headers go into one buffer, the record first, and are written in one
    // call.
    std::string bytes(reinterpret_cast<const char*>(&rec), sizeof rec);
    bytes.append(reinterpret_cast<const char*>(out.data()), out.size() * sizeof(MSGHDR));
    note_pack_step();
    return write_new_file(p.new_idx, bytes.data(), bytes.size()) ? MSG_OK : MSG_IO_ERROR;
}

// The last-read records renumbered: each becomes the count of kept messages
// numbered at most it, and keeps only its skip mark.
int write_lastreads(const PACKPLAN& plan, const PACKPATHS& p, bool* has_lr)
{
    *has_lr = false;
    // An area without a last-read file is normal: has_lr stays false and commit_pack skips that
    // rename.
    int fd = host_open(p.lr, O_RDONLY, 0);
    if (fd < 0) return MSG_OK;
    struct stat st;
    std::vector<LASTREAD> recs;
    bool ok = fstat(fd, &st) == 0;
    if (ok) {
        // The division drops a part of a record at the end of the file.
        recs.resize(static_cast<size_t>(st.st_size) / sizeof(LASTREAD));
        ok = recs.empty() || read_at(fd, recs.data(), recs.size() * sizeof(LASTREAD), 0);
    }
    close(fd);
    if (!ok) {
        log_host_failure("pack_msg_area");
        return MSG_IO_ERROR;
    }
    for (LASTREAD& r : recs) {
        // With 2, 5 and 9 kept, a last_read of 7 becomes 2, the new number of message 5, so the
        // user's place among the kept messages is the same.
        r.last_read = plan.rank[r.last_read];
        r.flags &= LASTREAD_SKIP_COMBINED;
    }
    *has_lr = true;
    note_pack_step();
    return write_new_file(p.new_lr, recs.data(), recs.size() * sizeof(LASTREAD)) ? MSG_OK : MSG_IO_ERROR;
}

void drop_new_files(const PACKPATHS& p)
{
    // "%d.dtn" last: while it exists the pack counts as not done.
    for (const char* path : {p.moves, p.new_lr, p.new_idx, p.new_dta})
        if (host_exists(path) == 1 && host_unlink(path) != 0) log_host_failure("pack_msg_area");
}

void sync_msgbase_dir()
{
    // The renames are changes to the directory, which syncing the files does not flush. The pack
    // is already in place here, so a failure does not change its result.
    char dir[MSG_PATH_SIZE], host[HOST_PATH_MAX];
    if (make_path(dir, sizeof dir, ".", DIR_MSGBASE) != 0 || dos_to_host_path(dir, host, sizeof host) != 0) return;
    int fd = open(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (fsync(fd) != 0) log_error("pack_msg_area: the message base directory could not be flushed");
    close(fd);
}

// The moves of the attachment directories that exist, written as "%d.atn"
// before the commit, so that a pack cut short after it finishes them.
int write_attach_moves(int16_t area, const PACKPLAN& plan, const PACKPATHS& p, std::vector<ATTACHMOVE>* moves)
{
    for (size_t i = 0; i < plan.all.size(); i++) {
        uint16_t old = plan.all[i].number, renumbered = plan.kept[i] ? new_number(plan, old) : 0;
        // A removed message is listed with target 0. New numbers do not exceed old ones and the
        // list rises by old number, so a move made in list order finds its target already vacated.
        if ((!plan.kept[i] || renumbered != old) && attach_dir_exists(old, area)) moves->push_back({old, renumbered});
    }
    if (moves->empty()) return MSG_OK;
    note_pack_step();
    return write_new_file(p.moves, moves->data(), moves->size() * sizeof(ATTACHMOVE)) ? MSG_OK : MSG_IO_ERROR;
}

int commit_pack(int16_t area, const std::vector<ATTACHMOVE>& moves, const PACKPATHS& p, bool has_lr)
{
    // The turning point of the pack: before it the old area is whole and the new files can be
    // dropped, after it they are needed.
    if (host_rename(p.new_dta, p.dta) != 0) {
        log_host_failure("pack_msg_area");
        drop_new_files(p);
        return MSG_IO_ERROR;
    }
    note_pack_step();
    if (!moves.empty()) {
        apply_attach_moves(area, moves.data(), moves.size());
        note_pack_step();
        // The list goes after the moves are made, so a crash in between still leaves it for
        // recovery.
        if (host_unlink(p.moves) != 0) log_host_failure("pack_msg_area");
    }
    bool ok = !has_lr || host_rename(p.new_lr, p.lr) == 0;
    if (ok) note_pack_step();
    // The index comes last and is not renamed if the last-read rename failed, so its new file
    // stays for the next hold to find.
    ok = ok && host_rename(p.new_idx, p.idx) == 0;
    if (!ok) {
        // The new texts are live: the next hold renames the rest in.
        log_host_failure("pack_msg_area");
        return MSG_IO_ERROR;
    }
    sync_msgbase_dir();
    note_pack_step();
    return MSG_OK;
}

int pack_held_area(MSGAREAHOLD* hold, int forced, PACKSTATS* stats)
{
    PACKPLAN plan;
    int r = read_all_headers(hold, &plan.all);
    if (r != MSG_OK) return r;
    // The time is read once, so the messages of one pack are measured against the same moment.
    plan_removals(&plan, hold->record, host_now());
    stats->kept = plan.kept_count;
    stats->removed = plan.removed;
    // The counts are already in stats, so a caller gets them even when nothing had to be
    // rewritten.
    if (!plan.count_pass && !forced && plan.removed == 0) return MSG_OK;
    rank_numbers(&plan);
    PACKPATHS p;
    make_pack_paths(hold->area, &p);
    bool has_lr = false;
    std::vector<ATTACHMOVE> moves;
    r = write_texts(hold, &plan, p);
    if (r == MSG_OK) r = write_index(hold, &plan, p);
    if (r == MSG_OK) r = write_lastreads(plan, p, &has_lr);
    if (r == MSG_OK) r = write_attach_moves(hold->area, plan, p, &moves);
    if (r != MSG_OK) {
        drop_new_files(p);
        return r;
    }
    r = commit_pack(hold->area, moves, p, has_lr);
    if (r == MSG_OK) stats->rewritten = 1;
    return r;
}

bool refuse_when_disk_low()
{
    // A path without a drive letter lies on the current drive.
    const char* dir = run_state().config.msgbase_dir;
    char drive = dir[0] && dir[1] == ':' ? dir[0] : get_current_drive();
    if (!is_disk_low(drive)) return false;
    log_error("Not enough disk space to pack messages");
    return true;
}

}  // namespace

void note_pack_step()
{
    // Counts with or without a hook, so a step keeps its number either way.
    ++step_number;
    if (step_hook) step_hook(step_number);
}

void set_pack_step_hook(PACKSTEPHOOK hook) { step_hook = hook; }

int pack_msg_area(int16_t area, int forced, PACKSTATS* stats)
{
    PACKSTATS ignored;
    if (!stats) stats = &ignored;
    *stats = PACKSTATS{};
    step_number = 0;
    char lock[MSG_PATH_SIZE];
    // Waited for before the area is held, so a long wait for the door does not also hold up posts
    // to the area.
    if (make_path(lock, sizeof lock, "msgbase.lok", DIR_MSGBASE) == 0) wait_message_base_free(lock);
    MSGAREAHOLD hold;
    int r = hold_msg_area(&hold, area);
    if (r != MSG_OK) return r;
    char status[64];
    char name[sizeof hold.record.name];
    get_text_field(name, sizeof name, hold.record.name);
    snprintf(status, sizeof status, "Packing %s", name);
    session_link().show_wfc_status(status);
    r = pack_held_area(&hold, forced, stats);
    release_msg_area(&hold);
    return r;
}

void pack_msg_bases()
{
    if (refuse_when_disk_low()) return;
    char pattern[MSG_PATH_SIZE];
    make_msg_area_path(pattern, 0, MSGPATH_ALL_IDX);
    std::vector<int16_t> areas;
    DOSFIND found;
    // An empty pattern means the path could not be made; r is then -1 and no area is packed.
    for (int r = pattern[0] ? find_first(pattern, 0, &found) : -1; r == 0; r = find_next(&found)) {
        int n = area_of_file_name(found.name);
        if (n >= 0) areas.push_back(static_cast<int16_t>(n));
    }
    // The names are collected first because a pack creates and renames index files in the
    // directory being searched. A failed area does not stop the ones after it.
    for (int16_t area : areas) pack_msg_area(area, 0);
    rebuild_echoinfo();
}

void pack_current_msg_area()
{
    if (refuse_when_disk_low()) return;
    pack_msg_area(static_cast<int16_t>(run_state().session.msg_area), 1);
    rebuild_echoinfo();
}
