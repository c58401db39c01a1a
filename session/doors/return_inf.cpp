#include "session/doors/return_inf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/dos_path.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"
#include "store/records/session_file.h"

namespace {

// Highest values a door may leave; beyond them a field is taken as garbage.
constexpr uint32_t DAY_SECONDS = 24 * 60 * 60;
constexpr uint16_t AREA_NUMBER_MAX = 999;
constexpr uint8_t SCREEN_LINES_MIN = 10;
// The user flags a door may change: how the caller likes the board to
// behave, never whether the record is deleted, hidden or a guest.
constexpr uint16_t DOOR_USER_FLAGS =
    USERF_PAUSE | USERF_ONE_KEY | USERF_ALERT | USERF_EXPERT | USERF_FULL_VIEWER | USERF_DO_NOT_DISTURB;
constexpr uint16_t DOOR_MODE_BITS = MODE_PAGED_SYSOP;

// One field: taken when in range, else named once in the error log. The
// fields lie in packed records, most of them off their type's alignment:
// they are read and written bytewise, never through a T*.
template <typename T>
void take(void* field, T value, T low, T high, const char* name)
{
    if (value >= low && value <= high) {
        std::memcpy(field, &value, sizeof value);
        return;
    }
    T kept;
    std::memcpy(&kept, field, sizeof kept);
    if (kept != value) log_error("RETURN.INF: %s out of range, kept", name);
}

}  // namespace

void merge_return_inf(SESSION* s, const SESSION& d)
{
    take<uint8_t>(&s->logged_off, d.logged_off, 0, 1, "logged_off");
    take<uint32_t>(&s->time_limit, d.time_limit, 0, DAY_SECONDS, "time_limit");
    take<uint16_t>(&s->msg_area, d.msg_area, 0, AREA_NUMBER_MAX, "msg_area");
    take<uint16_t>(&s->file_area, d.file_area, 0, AREA_NUMBER_MAX, "file_area");
    std::memcpy(s->vars, d.vars, sizeof s->vars);
    std::memcpy(s->user_flags, d.user_flags, sizeof s->user_flags);
    s->mode = uint16_t((s->mode & ~DOOR_MODE_BITS) | (d.mode & DOOR_MODE_BITS));

    USERREC& u = s->user;
    const USERREC& du = d.user;
    take<uint32_t>(&u.time_today, du.time_today, 0, DAY_SECONDS, "time_today");
    take<uint32_t>(&u.time_bank, du.time_bank, 0, 0x7FFFFFFF, "time_bank");
    take<uint8_t>(&u.screen_lines, du.screen_lines, SCREEN_LINES_MIN, 200, "screen_lines");
    u.uploads = du.uploads;
    u.downloads = du.downloads;
    take<uint32_t>(&u.posts, du.posts, 0, 0x7FFFFFFF, "posts");
    take<uint32_t>(&u.kb_up, du.kb_up, 0, 0x7FFFFFFF, "kb_up");
    take<uint32_t>(&u.kb_down, du.kb_down, 0, 0x7FFFFFFF, "kb_down");
    take<int32_t>(&u.kb_today, du.kb_today, 0, 0x7FFFFFFF, "kb_today");
    take<uint32_t>(&u.money, du.money, 0, 0x7FFFFFFF, "money");
    take<uint32_t>(&u.net_credit, du.net_credit, 0, 0x7FFFFFFF, "net_credit");
    std::memcpy(u.vars, du.vars, sizeof u.vars);
    u.flags = uint16_t((u.flags & ~DOOR_USER_FLAGS) | (du.flags & DOOR_USER_FLAGS));
}

int write_return_inf(int hidden)
{
    (void)hidden;  // every RETURN.INF is already readable by its owner alone
    char path[DOS_PATH_SIZE];
    if (make_path(path, "return.inf", DIR_TEMP) != 0) return -1;
    int rc = write_session_file(path, run_state().session);
    if (rc != REC_OK) {
        log_error("RETURN.INF could not be written: %s", recfile_result_text(rc));
        return -1;
    }
    return 0;
}

int read_return_inf()
{
    char path[DOS_PATH_SIZE];
    char host[HOST_PATH_MAX];
    if (make_path(path, "return.inf", DIR_TEMP) != 0 || dos_to_host_path(path, host, sizeof host) != 0) return 0;
    // Never through a link a door may have left in its place.
    int fd = ::open(host, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return 0;
    SESSION door{};
    struct stat st;
    bool ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(sizeof door);
    size_t got = 0;
    while (ok && got < sizeof door) {
        ssize_t n = ::read(fd, reinterpret_cast<char*>(&door) + got, sizeof door - got);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) got += size_t(n);
    }
    if (fd >= 0) ::close(fd);
    ::unlink(host);
    if (!ok) {
        log_error("RETURN.INF is not a session record of %zu bytes; the session is kept", sizeof door);
        return -1;
    }
    merge_return_inf(&run_state().session, door);
    return 1;
}
