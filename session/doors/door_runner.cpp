#include "session/doors/door_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "layouts/prompt_numbers.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_shutdown.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/line_relay.h"
#include "platform/sound/tone_queue.h"
#include "platform/swap/swap_exec.h"
#include "session/doors/door_command.h"
#include "session/doors/door_lock.h"
#include "session/doors/door_stats.h"
#include "session/doors/return_inf.h"
#include "session/logon/logon.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/node_queues.h"
#include "session/stats/sysstat_file.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"
#include "store/records/session_file.h"

namespace {

constexpr size_t DOOR_NAME_TEXT_MAX = 31;
// How long a door's group may take over a hang-up signal before it is
// killed, and how long what it left behind may hold the line after it ended.
constexpr long HANGUP_GRACE_MS = 300;
constexpr long LEFTOVER_GRACE_MS = 2000;
constexpr int RELAY_POLL_MS = 20;

long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// What the watch over a running door needs. While it runs the run state is
// swapped out: everything it reads is here.
struct DOORWATCH {
    int line_end;      // the node's end of the door's standard streams
    int door_end;      // the door's end, closed here once it has started
    long deadline_ms;  // the caller's time runs out (LONG_MAX: never)
    int pid = 0;
    long exited_ms = -1;  // when the door itself was seen to end
    bool carrier_lost = false;
    bool timed_out = false;
};

bool door_has_ended(int pid)
{
    siginfo_t info{};
    // WNOWAIT: the door is reaped by the spawn's own wait afterwards, and
    // its group id cannot be taken by another process before that.
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

void end_group(DOORWATCH* w)
{
    kill(-w->pid, SIGHUP);
    long until = now_ms() + HANGUP_GRACE_MS;
    while (!door_has_ended(w->pid) && now_ms() < until) {
        struct timespec pause = {0, 5 * 1000000};
        nanosleep(&pause, nullptr);
    }
    kill(-w->pid, SIGKILL);
}

int stop_relay(void* ctx)
{
    DOORWATCH* w = static_cast<DOORWATCH*>(ctx);
    long now = now_ms();
    if (now >= w->deadline_ms) {
        w->timed_out = true;
        return 1;
    }
    // SIGTERM or SIGHUP for the node: the door goes as on a hang-up, and
    // the node then ends the call in its own order.
    if (shutdown_requested()) return 1;
    if (w->exited_ms < 0 && door_has_ended(w->pid)) {
        // What the door started ends with it; the relay then sees the
        // line close once its last bytes are through.
        w->exited_ms = now;
        kill(-w->pid, SIGKILL);
    }
    return w->exited_ms >= 0 && now - w->exited_ms > LEFTOVER_GRACE_MS;
}

void watch_door(int pid, void* ctx)
{
    DOORWATCH* w = static_cast<DOORWATCH*>(ctx);
    w->pid = pid;
    ::close(w->door_end);
    w->door_end = -1;
    fcntl(w->line_end, F_SETFL, fcntl(w->line_end, F_GETFL) | O_NONBLOCK);
    // Keys the caller types as the door ends meet a closed socket: that is
    // the relay's end of file, not a reason for the node to die.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    RELAYEND end = relay_caller_line(w->line_end, stop_relay, w, RELAY_POLL_MS);
    sigaction(SIGPIPE, &before, nullptr);
    if (end == RELAY_CARRIER_LOST) w->carrier_lost = true;
    // The door closed its side but still runs: wait for it while the caller
    // and the caller's time last.
    while (end == RELAY_CHILD_CLOSED && !door_has_ended(pid)) {
        fossil_service();
        if (fossil_no_carrier()) {
            w->carrier_lost = true;
            break;
        }
        if (now_ms() >= w->deadline_ms) {
            w->timed_out = true;
            break;
        }
        if (shutdown_requested()) break;
        struct timespec pause = {0, RELAY_POLL_MS * 1000000L};
        nanosleep(&pause, nullptr);
    }
    if (!door_has_ended(pid))
        end_group(w);
    else
        kill(-pid, SIGKILL);
}

// The door name of a command line: "#Name"program. kind is its first
// character when that is #, $ or %, else 0.
struct DOORNAME {
    std::string name;
    char kind = 0;
    bool given = false;
};

// Returns the program part after the name, or null for a bad name.
const char* take_door_name(const char* program, DOORNAME* door)
{
    if (*program != '"') return program;
    const char* end = std::strchr(program + 1, '"');
    if (!end) return nullptr;
    std::string text(program + 1, size_t(end - program - 1));
    door->given = true;
    if (!text.empty() && (text[0] == '#' || text[0] == '$' || text[0] == '%')) {
        door->kind = text[0];
        text.erase(0, 1);
    }
    if (text.empty()) return nullptr;
    door->name = text.substr(0, DOOR_NAME_TEXT_MAX);
    return end + 1;
}

void delete_data_files(const DOORCOMMAND& cmd)
{
    for (const std::string& f : cmd.data_files) ::unlink(f.c_str());
}

int fail_to_build(DOORLOCK* lock, const DOORCOMMAND& cmd)
{
    delete_data_files(cmd);
    release_door_lock(lock);
    print_prompt(PROMPT_READ_ERROR);
    return -1;
}

// The caller's time left as a deadline on the host's monotonic clock; none
// when nobody is on line.
long caller_deadline()
{
    const SESSION& s = run_state().session;
    if (s.record_index == NO_USER_INDEX || s.logon_time == 0) return LONG_MAX;
    long left = get_time_left();
    return now_ms() + (left > 0 ? left : 0) * 1000;
}

bool caller_line_live()
{
    return (run_state().session.mode & MODE_LOCAL) == 0 && (run_state().session.mode & MODE_CALLER_OUTPUT) &&
           !fossil_no_carrier();
}

struct DOORRUN {
    int result;
    bool carrier_lost;
    bool timed_out;
};

DOORRUN start_door(const DOORCOMMAND& cmd, int door_flags)
{
    std::vector<const char*> argv;
    for (const std::string& a : cmd.argv) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    SWAPCHILD child = make_swap_child(argv.data());
    DOORWATCH watch{-1, -1, caller_deadline()};
    int pair[2] = {-1, -1};
    if (caller_line_live()) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            log_file_error("socketpair", errno);
            return {-1, false, false};
        }
        watch.line_end = pair[0];
        watch.door_end = pair[1];
        child.stdin_fd = child.stdout_fd = pair[1];
        // Its own group, so that a hang-up ends whatever it started. A
        // program without a caller's line (the sysop's terminal program, an
        // event) stays in the node's group, which owns the console.
        child.own_group = 1;
        child.watch = watch_door;
        child.watch_ctx = &watch;
    }
    const RUNOPTS& o = run_state().runopts;
    int swap_flags = ((o.flags & OPTF_NO_EMS) ? 0 : SWAPF_EMS) | ((o.flags & OPTF_NO_XMS) ? 0 : SWAPF_XMS);
    char swap_path[DOS_PATH_SIZE] = "";
    make_path(swap_path, "vlnrswap.swp", DIR_TEMP);
    // The run state is the swappable region unless start-up registered it.
    RUNSTATE* state = &run_state();
    bool registered = swap_register_region(state, sizeof *state) == 0;
    int result = (door_flags & DOORF_NO_SWAP) ? spawn_child(cmd.program.c_str(), &child)
                                              : swap_exec_child(cmd.program.c_str(), &child, swap_path, swap_flags);
    int err = errno;
    if (registered) swap_unregister_region(state);
    if (watch.door_end >= 0) ::close(watch.door_end);
    if (watch.line_end >= 0) ::close(watch.line_end);
    if (get_swap_error() == SWAPERR_NOT_STARTED || (result < 0 && get_swap_error() != SWAPERR_CHILD_SIGNAL)) {
        log_file_error(cmd.program.c_str(), err);
        print_prompt(PROMPT_READ_ERROR);
        result = -1;
    }
    return {result, watch.carrier_lost, watch.timed_out};
}

void reload_sysstat()
{
    char path[DOS_PATH_SIZE];
    if (make_node_path(path, "sysstat.dat", DIR_SYSTEM) == 0) read_sysstat_file(path, run_state().sysstat);
}

void give_time_back(int32_t elapsed)
{
    uint32_t& used = run_state().session.user.time_today;
    used = elapsed > 0 && uint32_t(elapsed) < used ? used - uint32_t(elapsed) : (elapsed > 0 ? 0 : used);
}

}  // namespace

int run_program(int run_flags, const char* program, const char* arguments, const char* extra1, const char* extra2)
{
    RUNSTATE& rs = run_state();
    int16_t saved_activity = get_activity();
    bool ended_before = rs.session.logged_off != 0;
    time_t start = std::time(nullptr);

    DOORNAME door;
    const char* program_part = take_door_name(program ? program : "", &door);
    if (!program_part) {
        print_prompt(PROMPT_READ_ERROR);
        return -1;
    }
    DOORLOCK lock;
    if (door.kind == '#' || door.kind == '$') {
        int r = take_door_lock(door.name.c_str(), &lock);
        if (r == -2) {
            print_prompt(PROMPT_DOOR_LOCKED);
            return -2;
        }
        if (r != 0) {
            print_prompt(PROMPT_READ_ERROR);
            return -1;
        }
    }
    DOORCOMMAND cmd;
    int door_flags = build_door_command(program_part, arguments, run_flags, extra1, extra2, &cmd);
    if (door_flags < 0) return fail_to_build(&lock, cmd);
    if (rs.node_number != 0 && door.given) {
        set_activity(ACT_NAMED_DOOR);
        node_queues().set_node_status(ACT_NAMED_DOOR, door.name.c_str());
    } else {
        set_activity(ACT_DOOR);
    }
    if (run_flags & RUNF_PROTECT) door_flags |= DOORF_NO_CHDIR | DOORF_HIDE_RETURN;

    // The serial port stays open whatever %H says: the door reaches the
    // caller through the node's relay on it.
    write_return_inf(door_flags & DOORF_HIDE_RETURN);
    update_sysstat(1);
    char saved_dir[PATH_MAX];
    bool have_dir = getcwd(saved_dir, sizeof saved_dir) != nullptr;
    if (!(door_flags & DOORF_NO_CHDIR) && !cmd.work_dir.empty() && ::chdir(cmd.work_dir.c_str()) != 0)
        log_file_error(cmd.work_dir.c_str(), errno);
    tone_queue_stop();

    DOORRUN run = start_door(cmd, door_flags);

    if (have_dir && ::chdir(saved_dir) != 0) log_file_error(saved_dir, errno);
    read_return_inf();
    reload_sysstat();
    win_redraw();
    set_activity(saved_activity);
    delete_data_files(cmd);
    release_door_lock(&lock);

    if (door_flags & DOORF_CLEAR_PAGE) rs.session.mode &= uint16_t(~MODE_PAGED_SYSOP);
    time_t end = std::time(nullptr);
    int32_t elapsed = int32_t(end - start);
    if (door_flags & DOORF_GIVE_TIME) give_time_back(elapsed);
    if (!ended_before && rs.session.logged_off) {
        rs.session.logged_off = 0;
        logoff("logged off in door");
    } else if (!ended_before && run.carrier_lost) {
        logoff_hung_up();
    } else if (!ended_before && run.timed_out) {
        logoff_timed_out();
    } else {
        save_user(0);
    }
    if (door.given && run.result >= 0 && door.kind != '$' && door.kind != '%')
        add_door_stat(door.name.c_str(), elapsed, int32_t(end));
    return run.result;
}

int run_command(const char* command, int run_flags)
{
    std::string line = command ? command : "";
    // The blank that ends the program part lies after a door name's quotes.
    size_t from = 0;
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        from = close == std::string::npos ? line.size() : close + 1;
    }
    size_t blank = line.find(' ', from);
    std::string program = line.substr(0, blank);
    std::string arguments = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    return run_program(run_flags, program.c_str(), arguments.c_str(), nullptr, nullptr);
}

namespace {

// The name the caller is told of a door: the quoted name at the start of
// its data (without the marks that lead it), else its program's file name.
std::string door_shown_name(const char* data)
{
    std::string line = data ? data : "";
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        while (!name.empty() && (name[0] == '#' || name[0] == '%')) name.erase(0, 1);
        if (!name.empty()) return name;
        line = close == std::string::npos ? "" : line.substr(close + 1);
    }
    std::string program = line.substr(0, line.find(' '));
    size_t slash = program.find_last_of("\\/:");
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

}  // namespace

int run_door_command(MENUCMD* command)
{
    std::string name = door_shown_name(command->data);
    const char* shown = name.c_str();
    print_prompt_data(PROMPT_RUNNING_PROG, 1, &shown);
    log_caller("Ran %s", command->data);
    if (run_command(command->data, 0) == -1) log_error("Unable to run %s", command->data);
    return FEATURE_DONE;
}

int door_stats_command(MENUCMD* command)
{
    list_door_stats(command->data);
    return FEATURE_DONE;
}

int delete_door_stat_command(MENUCMD*)
{
    delete_door_stat();
    return FEATURE_DONE;
}
