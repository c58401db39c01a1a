/*
 * Appends entries to the caller log and the error log, opening the file for each entry and closing
 * it straight after, so no handle is kept between calls. log_caller formats its text, gets the
 * file from open_caller_log and hands both to write_caller_line. The two error functions share
 * write_error_head and add their own lines below it. Node, user and settings are read from the run
 * state at the moment of writing. A caller log that cannot be created ends the program, whereas
 * trouble with the error log never does.
 */
#include "store/logs/logs.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/context/session_link.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"
#include "store/records/version.h"

namespace {

constexpr size_t CALLER_TEXT_MAX = 139;
constexpr size_t ERROR_TEXT_MAX = 143;
constexpr int16_t ACTIVITY_CONNECT = 3;

const char LOG_RULE[] = "-------------------------------------------------------------------------------";
// sizeof counts the terminator too, hence 80 for 79 dashes.
static_assert(sizeof LOG_RULE == 80, "79 dashes");
const char CALL_SEPARATOR[] = "********************************************************";
static_assert(sizeof CALL_SEPARATOR == 57, "56 asterisks");

// Node numbers in the logs: node 0 shows as 1.
int shown_node()
{
    int node = run_state().node_number;
    return node == 0 ? 1 : node;
}

struct tm local_now()
{
    time_t now = host_now();
    struct tm tm;
    localtime_r(&now, &tm);
    return tm;
}

int local_call_excluded(const RUNSTATE& rs)
{
    return (rs.session.mode & MODE_LOCAL) && (rs.config.flags2 & CFGF2_EXCLUDE_LOCAL);
}

// The caller log positioned at its end, created with its header when it does
// not exist yet. *exists tells a log that is there but cannot be opened (it
// is never truncated) from one that cannot be created.
FILE* open_caller_log(const char* path, int* exists)
{
    // This mode opens only an existing file, so a null result means either missing or not
    // openable; host_exists below tells which.
    FILE* f = shared_open_brief(path, "r+t");
    *exists = 1;
    if (f) {
        // "r+" starts at the beginning, where writing would overwrite the header.
        fseek(f, 0, SEEK_END);
        return f;
    }
    // *exists is still 1 here, which makes log_caller give up on this line instead of ending the
    // program.
    if (host_exists(path)) return nullptr;
    *exists = 0;
    // Another node may create it meanwhile: it is opened for appending, never
    // emptied, and gets its header only when it is still empty.
    f = shared_open_brief(path, "a+t");
    if (!f) return nullptr;
    fseek(f, 0, SEEK_END);
    // A length other than 0 means another node has created the log since the first attempt, so no
    // second header is written.
    if (ftell(f) != 0) return f;
    const CONFIG& cfg = run_state().config;
    // The precision limits each name to its field less one byte, so a field without a terminator
    // is not read past its end.
    fprintf(f, "%s\nVelnor BBS v%.2f log file\nBBS name:%.*s\nSysop name:%.*s\n%s\n", LOG_RULE, VLNR_VERSION,
            static_cast<int>(sizeof cfg.board_name - 1), cfg.board_name, static_cast<int>(sizeof cfg.sysop_name - 1),
            cfg.sysop_name, LOG_RULE);
    return f;
}

void write_caller_line(FILE* f, const char* text)
{
    const RUNSTATE& rs = run_state();
    struct tm tm = local_now();
    char stamp[32];
    strftime(stamp, sizeof stamp, "%m-%d-%y %H:%M:%S ", &tm);
    fprintf(f, "%sVL%02d ", stamp, shown_node());
    // The separator needs both an empty text and an activity no higher than ACTIVITY_CONNECT. With
    // a higher activity an empty text gives an ordinary line: stamp, node and any alias.
    if (text[0] != '\0' || rs.runopts.activity > ACTIVITY_CONNECT) {
        const USERREC& u = rs.session.user;
        if (u.alias[0] != '\0') fprintf(f, "%.*s ", static_cast<int>(sizeof u.alias - 1), u.alias);
        fprintf(f, "%s\n", text);
    } else {
        fprintf(f, "%s\n", CALL_SEPARATOR);
    }
}

void write_error_head(FILE* f)
{
    const RUNSTATE& rs = run_state();
    struct tm tm = local_now();
    char date[32];
    // asctime_r ends its text with a newline, which is why the Date line below has none of its
    // own.
    if (!asctime_r(&tm, date)) date[0] = '\0';
    fprintf(f, "Node :%d\n", shown_node());
    fprintf(f, "Date :%s", date);
    // Without a user record the User line is left out altogether.
    if (rs.session.record_index != NO_USER_INDEX) {
        const USERREC& u = rs.session.user;
        fprintf(f, "User :%.*s\n", static_cast<int>(sizeof u.alias - 1), u.alias);
    }
}

int error_log_path(char* path, size_t size) { return make_path(path, size, "errorlog.asc", DIR_SYSTEM); }

}  // namespace

void log_caller(const char* format, ...)
{
    const RUNSTATE& rs = run_state();
    // Tested first, so an excluded local call neither formats its text nor creates the log.
    if (local_call_excluded(rs)) return;
    char text[CALLER_TEXT_MAX + 1];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // Only node 0 goes on with an empty text, which may become the separator line.
    if (text[0] == '\0' && rs.node_number != 0) return;
    char path[DOS_PATH_SIZE * 2];
    if (make_path(path, sizeof path, "log.asc", DIR_SYSTEM) != 0) return;
    int exists = 0;
    FILE* f = open_caller_log(path, &exists);
    if (!f && exists) return;
    if (!f) {
        char msg[sizeof path + 32];
        snprintf(msg, sizeof msg, "Unable to create %s\n", path);
        // f is null at this point, so the write below relies on this call not returning.
        session_link().exit_program(1, msg);
    }
    write_caller_line(f, text);
    fclose(f);
}

void log_file_error(const char* file_name, int error_number)
{
    char path[DOS_PATH_SIZE * 2];
    FILE* f = nullptr;
    if (error_log_path(path, sizeof path) == 0) {
        f = shared_open_brief(path, "ab");
        // Tried only after appending has failed; this mode would empty an existing file.
        if (!f) f = shared_open_brief(path, "wb");
    }
    if (!f) {
        char msg[160];
        snprintf(msg, sizeof msg, "Error opening errorlog: %s\n", strerror(errno));
        // No error log to tell it to: the console is the last resort.
        fputs(msg, stderr);
        return;
    }
    write_error_head(f);
    fprintf(f, "File :%s\n", file_name);
    // The number comes from the caller because opening the log can itself change errno. The blank
    // line separates the entries.
    fprintf(f, "Error:%s\n\n", strerror(error_number));
    fclose(f);
}

int log_error(const char* format, ...)
{
    char text[ERROR_TEXT_MAX + 1];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // Measured after the cut, so it is at most 143. It is returned even when nothing could be
    // written.
    int len = static_cast<int>(strlen(text));
    char path[DOS_PATH_SIZE * 2];
    if (error_log_path(path, sizeof path) != 0) return len;
    FILE* f = shared_open_brief(path, "at");
    if (!f) f = shared_open_brief(path, "wt");
    if (!f) return len;
    write_error_head(f);
    fprintf(f, "Error:%s\n\n", text);
    fclose(f);
    return len;
}
