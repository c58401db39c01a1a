/*
 * Opens data files under DOS-style sharing rules and returns them as buffered streams. open_shared
 * parses the mode string into an OPENMODE, then either opens the file plainly or tries a
 * share-mode open, waiting while another open holds the file; attach finally wraps the descriptor
 * in a stream. The current style decides whether share modes apply and how the wait behaves, and
 * the secret-name table decides the permissions of created files. Both are process-wide, so they
 * need to be set before the opens they should affect.
 */
#include "platform/fileio/shared_open.h"

#include "platform/context/console_link.h"
#include "platform/context/run_records.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/critical_error.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_error.h"
#include "platform/host/host_shutdown.h"
#include "platform/host/host_stream.h"
#include "platform/host/share_lock.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr size_t MODE_BUFFER = 16;
constexpr size_t DEFAULT_BUFFER = 1024;
constexpr size_t MAX_BUFFER = 1u << 20;
constexpr int RETRY_MS = 1000;
// A brief hold (one log entry) is over within milliseconds, even with many
// nodes appending at once: such files are tried again this often, for this
// long, before the wait above.
constexpr int BRIEF_RETRY_MS = 2;
constexpr int BRIEF_WAIT_MS = 1000;

int vlnr_multinode() { return 0; }

const SHAREDOPENSTYLE VLNR_STYLE = {
    0, vlnr_multinode, 1, 0, "\nWaiting to open %s for %s\n", RETRY_MS, 1, nullptr,
};

SHAREDOPENSTYLE style = VLNR_STYLE;

constexpr int SECRET_SLOTS = 32;
// Each slot holds an 8.3 name of up to 12 characters and its terminator. A slot with an empty name
// is free.
char secret_names[SECRET_SLOTS][13] = {"CONFIG.DAT", "USERREC", "RETURN.INF"};

// The mode as the open tables read it.
struct OPENMODE {
    char work[MODE_BUFFER];
    size_t buffer_size;
    int sum;         // w 1, a 2, '+' or '-' 3 each
    int deny_write;  // a '-' was given
    int text;
};

void parse_mode(const char* mode, OPENMODE* m)
{
    *m = OPENMODE{};
    // A null mode becomes an empty string, which sums to 0 and so means read. Text beyond 15
    // characters is cut.
    snprintf(m->work, sizeof m->work, "%s", mode ? mode : "");
    m->buffer_size = DEFAULT_BUFFER;
    // The size is cut off before the letters are scanned: "rb/32512" leaves "rb" and a buffer of
    // 32512. A size of 0 or one without digits keeps the default, and a huge one is capped at 1
    // MB.
    if (char* slash = strchr(m->work, '/')) {
        *slash = 0;
        unsigned long n = strtoul(slash + 1, nullptr, 10);
        if (n > 0) m->buffer_size = n > MAX_BUFFER ? MAX_BUFFER : size_t(n);
    }
    int binary = 0;
    for (const char* p = m->work; *p; p++) {
        switch (toupper(static_cast<unsigned char>(*p))) {
        case 'W': m->sum += 1; break;
        case 'A': m->sum += 2; break;
        case '+': m->sum += 3; break;
        case '-':
            m->sum += 3;
            m->deny_write = 1;
            break;
        case 'B': binary = 1; break;
        default: break;
        }
    }
    m->text = !binary;
}

// open(2) flags of each row of the table; -1 for sums outside it.
int open_flags(int sum)
{
    // The sum picks the row: "r+b" is 3, "w+" is 1 + 3 = 4 and "a+t" is 2 + 3 = 5. Doubled signs
    // such as "r+-" reach 6 and are refused.
    switch (sum) {
    case 0: return O_RDONLY;
    case 1: return O_WRONLY | O_CREAT | O_TRUNC;
    case 2: return O_WRONLY | O_CREAT | O_APPEND;
    case 3: return O_RDWR;
    case 4: return O_RDWR | O_CREAT | O_TRUNC;
    case 5: return O_RDWR | O_CREAT | O_APPEND;
    default: return -1;
    }
}

const char* stream_mode(int sum)
{
    static const char* const MODES[] = {"r", "w", "a", "r+", "w+", "a+"};
    // Only valid for sums 0 to 5; open_shared rejects other sums before a stream is attached.
    return MODES[sum];
}

int share_for(const OPENMODE& m)
{
    if (m.sum == 0) return SHARE_DENY_NONE;
    // '+' and '-' add the same 3 to the sum, so only deny_write tells "r+" from "r-" here.
    return m.deny_write ? SHARE_DENY_WRITE : SHARE_DENY_ALL;
}

bool is_secret(const char* path)
{
    const char* base = path;
    // The base name starts after the last separator, a drive colon included, so "C:userrec" is
    // compared as "userrec".
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    // Free slots are skipped because a path ending in a separator has an empty base name and would
    // match them.
    for (const char* name : secret_names)
        if (name[0] && strcasecmp(name, base) == 0) return true;
    return false;
}

bool uses_share_modes()
{
    switch (style.share_rule) {
    case 1: return true;
    case 2: return style.multinode && style.multinode();
    default: return run_node_number() != 0;
    }
}

// Attaches the stream or closes fd.
FILE* attach(int fd, const OPENMODE& m)
{
    size_t size = style.use_buffer_size ? m.buffer_size : DEFAULT_BUFFER;
    FILE* f = host_open_stream(fd, stream_mode(m.sum), m.text, size);
    // The error is recorded before close, which could overwrite errno.
    if (!f) {
        record_host_error("fopencookie", "", "shared_open");
        close(fd);
    }
    return f;
}

// One try; HOST_OPEN_* result.
int try_open(const char* path, const OPENMODE& m, int share, int* fd)
{
    mode_t perm = is_secret(path) ? SECRET_FILE_MODE : DATA_FILE_MODE;
    return host_share_open(path, open_flags(m.sum), share, perm, fd);
}

FILE* fail_open(const char* path, const OPENMODE& m)
{
    // Any mode other than plain read counts as writing, so EIO on an "r+" open is raised as a
    // write fault. The handler's outcome is not used: the open fails whatever was answered.
    raise_critical_error(last_host_error().err, path, m.sum != 0);
    return nullptr;
}

bool caller_on_line(int16_t activity) { return activity >= ACT_LOGON_MENU && activity != ACT_STARTUP_CHECK; }

void show_waiting(const char* path, const char* mode)
{
    bool show = style.message_rule == 1 || (style.message_rule == 0 && caller_on_line(run_options().activity));
    if (!show || !style.message_format) return;
    char text[400];
    // The format must take exactly two strings, path then mode. The result is cut to 399
    // characters.
    snprintf(text, sizeof text, style.message_format, path, mode ? mode : "");
    console_link().print(text, 1);
    // Set only when a message was really printed, because it disturbs the line being edited. The
    // numeric fields return without storing when they find this flag after an edit.
    run_options().flags |= OPTF_REDRAW_INPUT;
}

// True when the sysop or the caller asked to stop waiting.
bool gave_up()
{
    const CONSOLELINK& h = console_link();
    if (style.give_up_key) {
        // Rule 2 prints no message but still lets the key count; only rule 0 ties the key to the
        // activity code.
        bool keys_count = style.message_rule != 0 || caller_on_line(run_options().activity);
        if (keys_count && h.is_key_waiting() && h.get_char() == 'A') return true;
    }
    if (shutdown_requested()) return true;  // the program is ending: stop waiting
    return style.between_tries && style.between_tries() != 0;
}

// Waits while another open holds the file. Returns the descriptor, or -1.
int wait_for_file(const char* path, const char* mode, const OPENMODE& m, int share)
{
    show_waiting(path, mode);
    for (;;) {
        // The pause comes first because the caller's own try has just failed, and gave_up is asked
        // before each new try.
        host_sleep_ms(style.retry_ms);
        if (gave_up()) {
            record_host_error_code(EBUSY, "shared_open", path, "shared_open");
            return -1;
        }
        int fd = -1;
        int r = try_open(path, m, share, &fd);
        if (r == HOST_OPEN_OK) return fd;
        if (r != HOST_OPEN_SHARING) {
            // A file that vanished during the wait ends it quietly with -1; other failures go
            // through the critical-error handler first.
            if (r != HOST_OPEN_NOT_FOUND) fail_open(path, m);
            return -1;
        }
    }
}

// Tries again every few milliseconds while a brief hold lasts. HOST_OPEN_*
// of the last try; *fd holds the descriptor on HOST_OPEN_OK.
int wait_briefly(const char* path, const OPENMODE& m, int share, int* fd)
{
    int r = HOST_OPEN_SHARING;
    // Only the pauses are counted, not the time spent opening, which allows at most 1000 / 2 = 500
    // tries.
    for (int waited = 0; waited < BRIEF_WAIT_MS && r == HOST_OPEN_SHARING; waited += BRIEF_RETRY_MS) {
        host_sleep_ms(BRIEF_RETRY_MS);
        // The result is still HOST_OPEN_SHARING here, so open_shared moves on to wait_for_file,
        // which gives up after its first pause because shutdown is requested.
        if (shutdown_requested()) break;
        r = try_open(path, m, share, fd);
    }
    return r;
}

FILE* open_single_node(const char* path, OPENMODE& m)
{
    int fd = -1;
    mode_t perm = is_secret(path) ? SECRET_FILE_MODE : DATA_FILE_MODE;
    int flags = open_flags(m.sum);
    fd = host_open(path, flags, perm);
    // A missing file or directory is an ordinary answer and does not raise a critical error.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? nullptr : fail_open(path, m);
    return attach(fd, m);
}

FILE* open_shared(const char* path, const char* mode, bool brief)
{
    update_stack_mark();
    OPENMODE m;
    parse_mode(mode, &m);
    // Checked before any open, since the sum selects the open flags and later indexes the stream
    // modes.
    if (open_flags(m.sum) < 0) {
        record_host_error_code(EINVAL, "shared_open", path, "shared_open");
        return nullptr;
    }
    if (!uses_share_modes()) return open_single_node(path, m);
    int share = share_for(m);
    int fd = -1;
    int r = try_open(path, m, share, &fd);
    if (r == HOST_OPEN_SHARING && brief) r = wait_briefly(path, m, share, &fd);
    if (r == HOST_OPEN_NOT_FOUND) return nullptr;
    if (r == HOST_OPEN_SHARING)
        fd = wait_for_file(path, mode, m, share);
    else if (r != HOST_OPEN_OK)
        return fail_open(path, m);
    return fd < 0 ? nullptr : attach(fd, m);
}

}  // namespace

FILE* shared_open(const char* path, const char* mode) { return open_shared(path, mode, false); }

FILE* shared_open_brief(const char* path, const char* mode) { return open_shared(path, mode, true); }

// The struct is copied, so it may be temporary, but the message format and functions it points to
// must stay valid while the style is in use.
void set_shared_open_style(const SHAREDOPENSTYLE* s) { style = s ? *s : VLNR_STYLE; }

const SHAREDOPENSTYLE& vlnr_shared_open_style() { return VLNR_STYLE; }

int mark_secret_file_name(const char* base_name)
{
    // Takes the first free slot without looking for duplicates, so registering a name twice uses
    // two slots. Three are taken at start, leaving 29.
    for (char* slot : secret_names) {
        if (slot[0] == 0) {
            snprintf(slot, 13, "%s", base_name);
            return 0;
        }
    }
    return -1;
}
