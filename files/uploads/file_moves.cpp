// Moving files between the board's directories, and the place an upload
// that failed its test is kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/uploads/uploads.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_error.h"
#include "platform/terminal/terminal.h"
#include "session/sacs/sacs.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/record_file.h"
#include "store/records/runstate.h"

namespace {

constexpr const char* UPLOAD_CTL = "upload.ctl";
constexpr int ASIDE_NUMBERS = 999;  // ".1" .. ".999" tried when a name is taken

// Copies the plain file at host path from to the host path to, which is
// created (exclusively with refuse); the copy gets the source's times. No
// part of a failed copy stays.
bool copy_plain_file(const char* from, const char* to, bool refuse)
{
    int in = open(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0) close(in);
        return false;
    }
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (refuse ? O_EXCL : O_TRUNC);
    int out = open(to, flags, DATA_FILE_MODE);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            done += w > 0 ? w : 0;
        }
        if (!ok) break;
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (ok) ok = futimens(out, times) == 0;
    if (close(out) != 0) ok = false;
    close(in);
    if (!ok) unlink(to);
    return ok;
}

// The directory of the area without its final "\" and ".BAD" added; for an
// area at a drive's root, "FAILED.BAD" there.
std::string default_aside_dir(const FILEAREA* area)
{
    std::string dir = area->upload_path;
    while (!dir.empty() && dir.back() == '\\') dir.pop_back();
    if (dir.empty() || dir.back() == ':') dir += "\\FAILED";
    return dir + ".BAD\\";
}

// upload.ctl: "failed <directory>" or "failed delete"; blank lines and
// lines starting with ';' or '#' are comments. 1 with the directory, 0 for
// delete, -1 when the file says nothing about it.
int read_upload_ctl(std::string* dir)
{
    char ctl[DOS_PATH_SIZE];
    if (make_path(ctl, UPLOAD_CTL, DIR_SYSTEM) != 0) return -1;
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(ctl, host, sizeof host) != 0) return -1;
    FILE* f = fopen(host, "r");
    if (f == nullptr) return -1;
    int found = -1;
    char line[256];
    while (read_line(line, sizeof line, f) != nullptr) {
        char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (strncasecmp(p, "failed", 6) != 0 || (p[6] != ' ' && p[6] != '\t')) continue;
        p += 6;
        while (*p == ' ' || *p == '\t') ++p;
        size_t len = strcspn(p, "\r\n");
        while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\t')) --len;
        std::string value(p, len);
        if (strcasecmp(value.c_str(), "delete") == 0) {
            found = 0;
        } else if (value.size() > 2 && value[1] == ':' && value.size() < DOS_PATH_SIZE - 1) {
            if (value.back() != '\\') value += '\\';
            *dir = value;
            found = 1;
        } else {
            log_error("%s: \"failed\" needs a full directory path or \"delete\"", UPLOAD_CTL);
        }
    }
    fclose(f);
    return found;
}

}  // namespace

std::string join_dir(const char* dir, const char* name)
{
    std::string path = dir;
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + name;
}

std::string upper_case(std::string text)
{
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

bool is_safe_file_name(const char* name) { return plain_file_name(name) && strstr(name, "..") == nullptr; }

namespace {

// A co-sysop sees each file moved (never the caller whose upload it is).
void show_move(const std::string& from, const std::string& to, bool shown)
{
    if (shown && is_cosysop()) out_printf("Moving:%s\n     to:%s\n", from.c_str(), to.c_str());
}

// The host path of a DOS directory with its links resolved; empty when it
// does not exist or cannot be mapped.
std::string real_dir(const char* dos_dir)
{
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(dos_dir, host, sizeof host) != 0) return "";
    char real[PATH_MAX];
    if (realpath(host, real) == nullptr) return "";
    return real;
}

int16_t move_file(const char* name, const char* from_dir, const char* to_dir, int16_t refuse_existing, int16_t move,
                  bool shown);

}  // namespace

bool is_board_file(const char* dir, const char* name)
{
    if (is_secret_file(name)) return true;
    std::string target = real_dir(dir);
    // A directory that cannot be resolved is no place for an upload either.
    if (target.empty()) return true;
    const RUNSTATE& rs = run_state();
    std::string config_dir = rs.runopts.config_path;
    size_t cut = config_dir.rfind('\\');
    config_dir = cut == std::string::npos ? "" : config_dir.substr(0, cut + 1);
    if (!config_dir.empty() && target == real_dir(config_dir.c_str())) return true;
    const CONFIG& c = rs.config;
    for (const char* board : {c.system_dir, c.screens_dir, c.msgbase_dir, c.filebase_dir, c.nodelist_dir, c.temp_dir,
                              c.node_dir, c.attach_dir}) {
        char d[sizeof c.system_dir + 1];
        snprintf(d, sizeof d, "%.*s", static_cast<int>(sizeof c.system_dir), board);
        if (d[0] != '\0' && target == real_dir(d)) return true;
    }
    char work[DOS_PATH_SIZE];
    if (make_path(work, "", DIR_TEMP) == 0 && target == real_dir(work)) return true;
    return false;
}

int16_t move_upload_to_dir(const char* name, const char* from_dir, const char* to_dir)
{
    return move_file(name, from_dir, to_dir, 1, 1, false);
}

int16_t move_file_to_dir(const char* name, const char* from_dir, const char* to_dir, int16_t refuse_existing,
                         int16_t move)
{
    return move_file(name, from_dir, to_dir, refuse_existing, move, true);
}

namespace {

int16_t move_file(const char* name, const char* from_dir, const char* to_dir, int16_t refuse_existing, int16_t move,
                  bool shown)
{
    if (!plain_file_name(name)) return MOVE_FAILED;
    std::string from = join_dir(from_dir, name);
    std::string to = join_dir(to_dir, name);
    char from_host[HOST_PATH_MAX], to_host[HOST_PATH_MAX];
    struct stat from_st, to_st;
    if (dos_to_host_path_stat(from.c_str(), from_host, sizeof from_host, &from_st) != 0 || !S_ISREG(from_st.st_mode))
        return MOVE_FAILED;
    if (dos_to_host_path_stat(to.c_str(), to_host, sizeof to_host, &to_st) != 0) return MOVE_FAILED;
    if (refuse_existing && to_st.st_mode != 0) return MOVE_EXISTS;
    if (move) {
        // The rename never replaces a file that appeared meanwhile when the
        // caller refuses existing ones.
        unsigned flags = refuse_existing ? RENAME_NOREPLACE : 0;
        if (renameat2(AT_FDCWD, from_host, AT_FDCWD, to_host, flags) == 0) {
            show_move(from, to, shown);
            return MOVE_DONE;
        }
        if (errno == EEXIST) return MOVE_EXISTS;
        if (errno != EXDEV) {
            record_host_error("renameat2", from.c_str(), "move_file_to_dir");
            return MOVE_FAILED;
        }
    }
    if (!copy_plain_file(from_host, to_host, refuse_existing != 0)) {
        if (errno == EEXIST) return MOVE_EXISTS;
        record_host_error("copy", to.c_str(), "move_file_to_dir");
        return MOVE_FAILED;
    }
    if (move && unlink(from_host) != 0) record_host_error("unlink", from.c_str(), "move_file_to_dir");
    if (move) show_move(from, to, shown);
    return MOVE_DONE;
}

}  // namespace

int16_t failed_upload_dir(const FILEAREA* area, char* out)
{
    std::string dir;
    int configured = read_upload_ctl(&dir);
    if (configured == 0) return 0;
    if (configured < 0) dir = default_aside_dir(area);
    snprintf(out, DOS_PATH_SIZE, "%s", dir.c_str());
    return 1;
}

int16_t set_aside_failed_upload(const char* path, const FILEAREA* area, char* kept)
{
    kept[0] = '\0';
    char dir[DOS_PATH_SIZE];
    std::string from_dir = path;
    size_t cut = from_dir.rfind('\\');
    std::string name = cut == std::string::npos ? from_dir : from_dir.substr(cut + 1);
    from_dir = cut == std::string::npos ? "" : from_dir.substr(0, cut + 1);
    if (failed_upload_dir(area, dir) == 1) {
        std::string d = dir;
        d.pop_back();
        char host[HOST_PATH_MAX];
        struct stat st;
        if (dos_to_host_path_stat(d.c_str(), host, sizeof host, &st) == 0 && st.st_mode == 0)
            host_mkdir(d.c_str(), DATA_DIR_MODE);
        int16_t r = move_file_to_dir(name.c_str(), from_dir.c_str(), dir, 1, 1);
        // A name already kept there: the new one gets a number of its own
        // as its extension, so no failed upload replaces another.
        for (int n = 1; r == MOVE_EXISTS && n <= ASIDE_NUMBERS; ++n) {
            std::string stem = name.substr(0, name.find('.'));
            std::string numbered = stem + "." + std::to_string(n);
            std::string renamed = from_dir + numbered;
            if (host_exists(renamed.c_str())) continue;
            if (host_rename(path, renamed.c_str()) != 0) break;
            r = move_file_to_dir(numbered.c_str(), from_dir.c_str(), dir, 1, 1);
            if (r != MOVE_DONE && host_rename(renamed.c_str(), path) != 0) r = MOVE_FAILED;
            if (r == MOVE_DONE) name = numbered;
        }
        if (r == MOVE_DONE) {
            snprintf(kept, DOS_PATH_SIZE, "%s%s", dir, name.c_str());
            return 0;
        }
        log_error("The failed upload %s could not be kept in %s; it was deleted", path, dir);
        host_unlink(path);
        return -1;
    }
    return host_unlink(path) == 0 ? 0 : -1;
}
