/*
 * Keeps a node's statistics record on disk and starts its daily part afresh when the local date
 * changes. update_sysstat compares the date of the last write with today, clears the daily
 * counters on a change, and writes the record if asked to or if the day turned. The time of the
 * last write lives in last_write, which begins at 0 and is filled from the file's modification
 * time.
 */
#include "session/stats/sysstat_file.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/fileio/activity.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "session/stats/wfc_screen.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"
#include "store/records/session_file.h"

namespace {

int32_t last_write = 0;

bool same_date(const tm& a, const tm& b)
{
    return a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year;
}

tm local_of(time_t t)
{
    tm out{};
    localtime_r(&t, &out);
    return out;
}

void drop_old_prevcall()
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "prevcall.dat", DIR_SYSTEM) != 0) return;
    int32_t t = file_time(path);
    if (t != 0 && check_new_day(t, 0)) host_unlink(path);
}

}  // namespace

int32_t file_time(const char* dos_path)
{
    struct stat st {};
    if (host_stat(dos_path, &st) != 0) return 0;
    return int32_t(st.st_mtime);
}

int check_new_day(int32_t t, int fix_clock)
{
    time_t now = host_now();
    tm then = local_of(time_t(t));
    tm today = local_of(now);
    // Same date but an earlier hour: with the last write at 23 and the clock now at 1, today moves
    // to tomorrow's date and the result is 1.
    if (fix_clock == 1 && same_date(then, today) && today.tm_hour < then.tm_hour) {
        // The DOS clock repair moved the clock on one day; on this host the
        // clock belongs to the system, so only the comparison moves.
        today = local_of(now + 86400);
        log_error("Velnor last run after current time.");
    }
    return same_date(then, today) ? 0 : 1;
}

void update_sysstat(int always)
{
    RUNSTATE& rs = run_state();
    char path[DOS_PATH_SIZE];
    if (make_node_path(path, "sysstat.dat", DIR_SYSTEM) != 0) return;
    // Taking the file's own time lets a restart on the same day keep the counters. A missing file
    // gives 0, whose date counts as another day, so a write follows.
    if (last_write == 0) last_write = file_time(path);
    int new_day = check_new_day(last_write, 1);
    if (new_day) {
        // Zeroed before the redraw below, which shows these counters.
        std::memset(&rs.sysstat, 0, SYSSTAT_TODAY_BYTES);
        drop_old_prevcall();
        if (get_activity() == ACT_WAITING) draw_wfc_screen(1);
    }
    if (!new_day && always == 0) return;
    if (write_sysstat_file(path, rs.sysstat) != REC_OK) return;
    last_write = int32_t(host_now());
}

int32_t sysstat_last_write() { return last_write; }

void reset_sysstat_state() { last_write = 0; }
