/*
 * Turns the command line, the current and program directories and VLNRRUN into the run state's
 * options and node number. parse_run_options clears the options, seeds the configuration path,
 * scans the arguments in order and takes VLNRRUN last, so a later source overwrites an earlier
 * one. The node number travels as a plain long through these steps and is stored only after the
 * range and SHARE checks have passed. canonical_path resolves a path purely as text, without
 * asking whether it exists.
 */
#include "session/startup/run_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/fileio/critical_error.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/host/share_lock.h"
#include "store/records/runstate.h"

uint16_t desqview_version = 0;
int start_text_mode = 3;

namespace {

constexpr size_t CONFIG_PATH_MAX = 79;

// A word sets bits in one or both flag fields; scanning only ORs them in, so no word can take an
// option back.
struct RUNWORD {
    const char* word;
    uint16_t flags;
    uint8_t flags2;
};

// Table order matters: the first word that matches at a position wins.
const RUNWORD RUN_WORDS[] = {
    {"/INIT\\", OPTF_INIT, 0},    {"NOMAILER", OPTF_NO_MAILER, 0}, {"NOCHECK", OPTF_NO_CHECK, 0},
    {"CLEANUP", OPTF_CLEANUP, 0}, {"CONFIG", OPTF_CONFIG, 0},      {"STACK", OPTF_STACK, 0},
    {"NOEMS", OPTF_NO_EMS, 0},    {"NOXMS", OPTF_NO_XMS, 0},       {"NOGFX", OPTF_NO_GFX, 0},
    {"IMPORT", OPTF_IMPORT, 0},   {"DISPUSR", 0, OPTF2_DISPUSR},   {"EVENTS", OPTF_SINGLE_CALL, OPTF2_EVENTS},
};

// Prefix match without regard to case: what follows the word in text is not looked at, so
// "NOEMSNOXMS" yields both words. The end of text is tested first, which keeps a short text from
// being read past its NUL.
bool word_at(const char* text, const char* word)
{
    for (size_t i = 0; word[i]; i++) {
        if (text[i] == '\0' || std::toupper(uint8_t(text[i])) != std::toupper(uint8_t(word[i]))) return false;
    }
    return true;
}

// Reads the decimal digits at *p (none: 0), saturating far above every
// range the callers check, and moves *p behind them.
long read_digits(const char** p)
{
    long value = 0;
    while (std::isdigit(uint8_t(**p))) {
        // Digits beyond the limit are consumed but dropped: "99999999999" yields 999999999, so the
        // node check still sees a number above 255.
        if (value < 100000000L) value = value * 10 + (**p - '0');
        (*p)++;
    }
    return value;
}

// The text is cut to 79 characters before canonical_path sees it and again inside it, because a
// relative path grows by the directory put in front.
void set_config_path(RUNOPTS& ro, const char* text)
{
    char path[CONFIG_PATH_MAX + 1];
    std::snprintf(path, sizeof path, "%s", text);
    canonical_path(path, sizeof path);
    set_text_field(ro.config_path, path);
}

// One option letter at p (behind the '-'); returns where scanning goes on.
const char* apply_option(RUNSTATE& rs, const char* p, long* node)
{
    RUNOPTS& ro = rs.runopts;
    char letter = char(std::toupper(uint8_t(*p)));
    const char* q = p + 1;
    // Digits directly behind a letter belong to it and q ends behind them, so "-N3-K" sets both
    // the node and the flag in one argument.
    switch (letter) {
    case 'A': ro.flags2 |= OPTF2_HANDED_ARQ; break;
    case 'B':
        ro.caller_rate = uint32_t(read_digits(&q));
        // B and L exclude each other: each clears the other's flag, so the one given last decides,
        // while both set the single-call flag.
        ro.flags = uint16_t((ro.flags | OPTF_HANDED_CALL | OPTF_SINGLE_CALL) & ~OPTF_LOCAL_LOGON);
        break;
    // C takes the whole rest of the argument, dashes included, so it has to be the last option in
    // its argument.
    case 'C': set_config_path(ro, q); return q + std::strlen(q);
    case 'D': ro.flags2 |= OPTF2_KEEP_QUEUE; break;
    case 'E':
        ro.exit_code = int16_t(read_digits(&q));
        ro.flags |= OPTF_SINGLE_CALL;
        break;
    case 'K': ro.flags |= OPTF_NO_MODEM; break;
    case 'L': ro.flags = uint16_t((ro.flags | OPTF_LOCAL_LOGON | OPTF_SINGLE_CALL) & ~OPTF_HANDED_CALL); break;
    case 'N': *node = read_digits(&q); break;
    // Minutes from now become an absolute time: -T90 ends 5400 seconds after this point.
    case 'T': ro.end_time = int32_t(host_now() + read_digits(&q) * 60); break;
    default: break;
    }
    return q;
}

// The dash is tested before the word table, so a word has to stand without one: "-CONFIG" is
// option C with the path "ONFIG". A character that starts neither an option nor a word is skipped
// by itself, so words are found in the middle of an argument too.
void scan_argument(RUNSTATE& rs, const char* arg, long* node)
{
    const char* p = arg;
    while (*p) {
        if (*p == '-') {
            // A dash at the very end has no letter behind it; going on would step past the
            // string's NUL.
            if (p[1] == '\0') return;
            p = apply_option(rs, p + 1, node);
            continue;
        }
        const RUNWORD* hit = nullptr;
        for (const RUNWORD& w : RUN_WORDS) {
            if (word_at(p, w.word)) {
                hit = &w;
                break;
            }
        }
        if (hit == nullptr) {
            p++;
            continue;
        }
        rs.runopts.flags |= hit->flags;
        rs.runopts.flags2 |= hit->flags2;
        p += std::strlen(hit->word);
    }
}

// The current directory's CONFIG.DAT is stored first and stays the answer even when it does not
// exist, unless the program directory holds one whose full path fits in 79 characters.
void default_config_path(RUNOPTS& ro)
{
    char dir[HOST_PATH_MAX];
    char path[HOST_PATH_MAX + 16];
    if (current_dos_dir(dir, sizeof dir) == 0) {
        std::snprintf(path, sizeof path, "%sCONFIG.DAT", dir);
        set_text_field(ro.config_path, path);
    }
    if (host_exists(ro.config_path)) return;
    if (get_program_dir(dir, sizeof dir) != 0) return;
    std::snprintf(path, sizeof path, "%sCONFIG.DAT", dir);
    if (std::strlen(path) <= CONFIG_PATH_MAX && host_exists(path)) set_text_field(ro.config_path, path);
}

// VLNRRUN "<path> <node>": 1 when it held a blank and was taken.
int take_vlnrrun(RUNOPTS& ro, long* node)
{
    // The first blank splits path from node, so the path itself cannot hold one: "C:\V\CONFIG.DAT
    // 3" gives that path and node 3. Both replace what the arguments set, and a node that is not a
    // number counts as 0.
    const char* v = std::getenv("VLNRRUN");
    if (v == nullptr) return 0;
    const char* blank = std::strchr(v, ' ');
    if (blank == nullptr) return 0;
    size_t n = size_t(blank - v);
    if (n > CONFIG_PATH_MAX) n = CONFIG_PATH_MAX;
    char path[CONFIG_PATH_MAX + 1];
    std::memcpy(path, v, n);
    path[n] = '\0';
    set_text_field(ro.config_path, path);
    int value = 0;
    *node = std::sscanf(blank + 1, "%d", &value) == 1 ? value : 0;
    return 1;
}

}  // namespace

void parse_run_options(int argc, const char* const* argv, RUNOPTSERROR* error)
{
    RUNSTATE& rs = run_state();
    error->errorlevel = 0;
    error->text[0] = '\0';
    std::memset(&rs.runopts, 0, sizeof rs.runopts);
    rs.runopts.end_time = END_TIME_NONE;
    default_config_path(rs.runopts);
    long node = 0;
    for (int i = 1; i < argc; i++) scan_argument(rs, argv[i], &node);
    int from_env = take_vlnrrun(rs.runopts, &node);
    // A negative number from VLNRRUN is as far out of range as 256.
    if (node > 255 || node < 0) {
        error->errorlevel = 1;
        std::snprintf(error->text, sizeof error->text, "Only 255 nodes allowed in this version\n");
        return;
    }
    // Node 0 means that none was given: it is the only number accepted without SHARE, and it
    // becomes 1 when SHARE works.
    if (node != 0 && !share_installed()) {
        error->errorlevel = 1;
        std::snprintf(error->text, sizeof error->text, "SHARE not installed\n");
        return;
    }
    if (node == 0 && share_installed()) node = 1;
    rs.node_number = int16_t(node);
    // Leaves the result in the environment, where programs started from here can inherit it. The 8
    // extra bytes hold the blank, up to three digits and the NUL.
    if (!from_env) {
        char value[CONFIG_PATH_MAX + 8];
        std::snprintf(value, sizeof value, "%s %d", rs.runopts.config_path, int(node));
        setenv("VLNRRUN", value, 1);
    }
}

// Answers 0 only when the second deny-all open succeeds. When the probe cannot be set up (no
// scratch file, no DOS path, first open refused) the answer is 1, so a failed probe does not stop
// the start-up.
int share_installed()
{
    // The share layer enforces deny modes between two opens of one process
    // as between processes; prove it on a scratch file in the temp area.
    char tmpl[] = "/tmp/vlnr_share_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return 1;
    close(fd);
    char dos[HOST_PATH_MAX];
    int works = 1;
    if (host_to_dos_path(tmpl, dos, sizeof dos) == 0) {
        int a = -1;
        if (host_share_open(dos, O_RDWR, SHARE_DENY_ALL, 0600, &a) == HOST_OPEN_OK) {
            // The first handle has to stay open during the second open, as closing it would
            // release the very lock being probed.
            int b = -1;
            works = host_share_open(dos, O_RDWR, SHARE_DENY_ALL, 0600, &b) == HOST_OPEN_OK ? 0 : 1;
            if (b >= 0) close(b);
            close(a);
        }
    }
    unlink(tmpl);
    return works;
}

int current_dos_dir(char* out, size_t size)
{
    char cwd[HOST_PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return -1;
    if (host_to_dos_path(cwd, out, size) != 0) return -1;
    size_t n = std::strlen(out);
    if (n == 0 || out[n - 1] != '\\') {
        if (n + 2 > size) return -1;
        out[n] = '\\';
        out[n + 1] = '\0';
    }
    return 0;
}

// The path is first completed with drive and directory, then copied component by component into
// out. With the current directory C:\BBS, "..\DATA\.\X" becomes C:\DATA\X. When the current
// directory cannot be read, path stays as it was.
void canonical_path(char* path, size_t size)
{
    char full[HOST_PATH_MAX];
    if (std::isalpha(uint8_t(path[0])) && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
        std::snprintf(full, sizeof full, "%s", path);
    } else if (path[0] == '\\' || path[0] == '/') {
        std::snprintf(full, sizeof full, "%c:%s", get_current_drive(), path);
    } else {
        char dir[HOST_PATH_MAX];
        if (current_dos_dir(dir, sizeof dir) != 0) return;
        const char* rest = (std::isalpha(uint8_t(path[0])) && path[1] == ':') ? path + 2 : path;
        std::snprintf(full, sizeof full, "%s%s", dir, rest);
    }
    // Resolve "." and ".." component by component; ".." never leaves the root.
    char out[HOST_PATH_MAX];
    size_t n = 0;
    out[n++] = char(std::toupper(uint8_t(full[0])));
    out[n++] = ':';
    const char* p = full + 2;
    while (*p) {
        while (*p == '\\' || *p == '/') p++;
        if (*p == '\0') break;
        const char* e = p;
        while (*e && *e != '\\' && *e != '/') e++;
        size_t len = size_t(e - p);
        if (len == 1 && p[0] == '.') {
            // "." names the directory itself
        } else if (len == 2 && p[0] == '.' && p[1] == '.') {
            while (n > 2 && out[n - 1] != '\\') n--;
            // The loop stops behind the parent's backslash; this drops that backslash as well, so
            // C:\A\B goes to C:\A, and the next component brings its own separator.
            if (n > 2) n--;
        } else if (n + len + 2 < sizeof out) {
            out[n++] = '\\';
            std::memcpy(out + n, p, len);
            n += len;
        }
        p = e;
    }
    // Only the drive is left, and a bare "C:" would mean that drive's current directory, so the
    // root's backslash is put back.
    if (n == 2) out[n++] = '\\';
    out[n] = '\0';
    size_t limit = size < 80 ? size - 1 : 79;
    out[n < limit ? n : limit] = '\0';
    std::snprintf(path, size, "%s", out);
}

void detect_desqview() { desqview_version = 0; }

void detect_cdrom_drives() { load_cdrom_drives_from_env(); }

void save_text_mode() { start_text_mode = 3; }
