/*
 * Keeps the files attached to messages in one directory per message and moves, copies or deletes
 * these directories as messages are stored, renumbered or removed. make_attach_path builds the DOS
 * path, host_of turns it into a host path, and the file system calls work on that; an empty host
 * path stands for a directory that cannot be named, and nothing is done with it. Changes to a
 * message's subject and FileAttached bit are made only in the MSGHDR passed in, so writing it back
 * is left to the caller.
 */
#include "store/msgbase/attachments.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/msgbase_internal.h"
#include "store/records/runstate.h"

namespace {

// Four hex digits of the area followed by four of the message number.
constexpr size_t DIR_NAME_LEN = 8;
constexpr size_t SUBJECT_PATH_MAX = 71;

// The length test also keeps composing directories out: "00052.tmp" has nine characters.
bool is_hex_name(const char* name)
{
    if (strlen(name) != DIR_NAME_LEN) return false;
    for (size_t i = 0; i < DIR_NAME_LEN; i++)
        if (!isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A bare file name: no separators, no drive, no "..", no control bytes.
bool is_bare_name(const char* name)
{
    if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // refused as control bytes.
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

// Gives the configured directory with a backslash at its end, so callers can append a name
// directly. Fails when none is configured or the result would be cut.
int attach_root(char* out, size_t size)
{
    char dir[sizeof run_state().config.attach_dir];
    get_text_field(dir, sizeof dir, run_state().config.attach_dir);
    if (!dir[0]) return -1;
    size_t len = strlen(dir);
    const char* sep = dir[len - 1] == '\\' ? "" : "\\";
    return snprintf(out, size, "%s%s", dir, sep) < static_cast<int>(size) ? 0 : -1;
}

// Host path of a DOS path, or "".
std::string host_of(const char* dos)
{
    char host[HOST_PATH_MAX];
    return dos_to_host_path(dos, host, sizeof host) == 0 ? std::string(host) : std::string();
}

// Names of the plain files directly in a host directory (lstat: a link is
// not followed and not counted as a file).
std::vector<std::string> plain_files(const std::string& dir)
{
    // A directory that cannot be opened gives the same empty list as one without files.
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        struct stat st;
        std::string p = dir + "/" + e->d_name;
        if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(e->d_name);
    }
    closedir(d);
    return out;
}

// Uses lstat, so a link to a directory does not count and its target is not emptied or renamed
// through it.
bool is_dir(const std::string& host)
{
    struct stat st;
    return !host.empty() && lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void delete_dir_files(const std::string& host)
{
    if (!is_dir(host)) return;
    // The names are collected before the first unlink, so the directory does not change while
    // readdir walks it.
    for (const std::string& name : plain_files(host)) unlink((host + "/" + name).c_str());
    // Fails harmlessly when a subdirectory or a link is left inside, and the directory then stays.
    rmdir(host.c_str());
}

// Message directories of an area below the root, by their message number.
std::vector<uint16_t> area_dir_numbers(int16_t area)
{
    std::vector<uint16_t> out;
    char root[MSG_PATH_SIZE];
    if (attach_root(root, sizeof root) != 0) return out;
    std::string host = host_of(root);
    DIR* d = host.empty() ? nullptr : opendir(host.c_str());
    if (!d) return out;
    // Area 26 gives "001a", so "001A0010" matches in either case and yields message number 16.
    char prefix[8];
    snprintf(prefix, sizeof prefix, "%04x", static_cast<unsigned>(area));
    while (dirent* e = readdir(d)) {
        if (!is_hex_name(e->d_name) || strncasecmp(e->d_name, prefix, 4) != 0) continue;
        unsigned number = 0;
        sscanf(e->d_name + 4, "%4x", &number);
        // Number 0 is no message: make_attach_path uses it for the area's pattern.
        if (number != 0 && is_dir(host + "/" + e->d_name)) out.push_back(static_cast<uint16_t>(number));
    }
    closedir(d);
    return out;
}

std::string dir_host(uint16_t number, int16_t area)
{
    char dos[MSG_PATH_SIZE];
    if (make_attach_path(dos, sizeof dos, "", number, area) != 0) return "";
    return host_of(dos);
}

}  // namespace

int make_attach_path(char* out, size_t size, const char* file_name, uint16_t number, int16_t area)
{
    char root[MSG_PATH_SIZE], dir[16];
    if (attach_root(root, sizeof root) != 0) return -1;
    // Area -5 on node 2 gives "00052.tmp"; area 5 with message 18 gives "00050012".
    if (area < 0)
        snprintf(dir, sizeof dir, ATTACHDIR_COMPOSE_FORMAT, static_cast<unsigned>(-area),
                 static_cast<unsigned>(run_state().node_number));
    else if (number == 0)
        snprintf(dir, sizeof dir, ATTACHDIR_AREA_FORMAT, static_cast<unsigned>(area));
    else
        snprintf(dir, sizeof dir, ATTACHDIR_MESSAGE_FORMAT, static_cast<unsigned>(area), number);
    int n = file_name && file_name[0] ? snprintf(out, size, "%s%s\\%s", root, dir, file_name)
                                      : snprintf(out, size, "%s%s", root, dir);
    // snprintf returns the length it needed, so a value equal to size already means the path was
    // cut; out must not be used after -1.
    return n >= 0 && static_cast<size_t>(n) < size ? 0 : -1;
}

int has_attachments(uint16_t number, int16_t area)
{
    if (number == 0 || area < 0) return 0;
    std::string host = dir_host(number, area);
    if (!is_dir(host)) return 0;
    if (!plain_files(host).empty()) return 1;
    // rmdir removes only an empty directory, so one that still holds a subdirectory or a link
    // stays, although the answer is 0.
    rmdir(host.c_str());
    return 0;
}

void delete_msg_attachments(uint16_t number, int16_t area)
{
    // Number 0 would name the area's pattern and a negative area a composing directory, neither of
    // which belongs to a stored message.
    if (number == 0 || area < 0) return;
    delete_dir_files(dir_host(number, area));
}

void delete_area_attachments(int16_t area)
{
    for (uint16_t number : area_dir_numbers(area)) delete_msg_attachments(number, area);
}

void delete_compose_attachments(int16_t area) { delete_dir_files(dir_host(0, static_cast<int16_t>(-area))); }

void rename_attach_subject(int16_t area, uint16_t old_number, uint16_t new_number, MSGHDR* header)
{
    if (old_number == new_number || (header->attr & MSGATTR_FILE_ATTACHED) == 0) return;
    char old_dos[MSG_PATH_SIZE], new_dos[MSG_PATH_SIZE];
    if (make_attach_path(old_dos, sizeof old_dos, "", old_number, area) != 0 ||
        make_attach_path(new_dos, sizeof new_dos, "", new_number, area) != 0)
        return;
    char subject[sizeof header->subject];
    get_text_field(subject, sizeof subject, header->subject);
    size_t old_len = strlen(old_dos);
    if (strncasecmp(subject, old_dos, old_len) != 0) return;
    // Only the directory part is exchanged: from 18 to 17, "C:\ATT\00050012\A.ZIP" becomes
    // "C:\ATT\00050011\A.ZIP". Both directory names have eight digits, so the subject does not
    // grow.
    std::string renamed = std::string(new_dos) + (subject + old_len);
    set_text_field(header->subject, renamed.c_str());
}

void rename_msg_attachments(int16_t area, uint16_t old_number, uint16_t new_number, MSGHDR* header)
{
    if (old_number == new_number || old_number == 0 || new_number == 0) return;
    rename_attach_subject(area, old_number, new_number, header);
    std::string from = dir_host(old_number, area), to = dir_host(new_number, area);
    if (!is_dir(from) || to.empty()) return;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return;  // never over another message's files
    rename(from.c_str(), to.c_str());
}

void move_area_attachments(int16_t old_area, int16_t new_area)
{
    if (old_area == new_area || old_area < 0 || new_area < 0) return;
    // area_dir_numbers returns a finished list, so the renames do not disturb the directory walk.
    for (uint16_t number : area_dir_numbers(old_area)) {
        std::string from = dir_host(number, old_area), to = dir_host(number, new_area);
        struct stat st;
        // POSIX rename would replace an empty directory without notice, so the new name must not
        // exist in any form, not even as a dangling link; otherwise the old directory stays where
        // it is.
        if (!from.empty() && !to.empty() && lstat(to.c_str(), &st) != 0) rename(from.c_str(), to.c_str());
    }
}

namespace {

// The header as the files now in the message's directory (host path
// target) make it: outside Net Mail FileAttached goes; in Net Mail the
// subject names them, or FileAttached goes when there are none.
void name_stored_files(MSGHDR* header, int16_t area, const std::string& target, int netmail)
{
    if (!netmail) {
        header->attr &= static_cast<uint16_t>(~MSGATTR_FILE_ATTACHED);
        return;
    }
    // An empty target gives an empty list and so clears the bit. When files are found, the bit is
    // left as it came.
    std::vector<std::string> files = is_dir(target) ? plain_files(target) : std::vector<std::string>{};
    if (files.empty()) {
        header->attr &= static_cast<uint16_t>(~MSGATTR_FILE_ATTACHED);
        return;
    }
    // Twice the usual size, so that a long file name is more likely to fit and be measured below.
    char path[MSG_PATH_SIZE * 2];
    const char* name = files.size() == 1 ? files[0].c_str() : "*.*";
    // A path of 70 characters is still used. With "C:\ATT\00050012\" taking 16, a name of 54
    // characters is given in full and one of 55 becomes "*.*".
    if (make_attach_path(path, sizeof path, name, header->number, area) != 0 || strlen(path) >= SUBJECT_PATH_MAX)
        make_attach_path(path, sizeof path, "*.*", header->number, area);
    set_text_field(header->subject, path);
}

}  // namespace

// The message must already have its final number, since header->number decides the name of the
// target directory.
void move_compose_attachments(MSGHDR* header, int16_t area, int netmail)
{
    std::string compose = dir_host(0, static_cast<int16_t>(-area));
    std::string target = dir_host(header->number, area);
    struct stat st;
    if (is_dir(compose) && !target.empty() && lstat(target.c_str(), &st) != 0) rename(compose.c_str(), target.c_str());
    name_stored_files(header, area, target, netmail);
}

void copy_msg_attachments(MSGHDR* header, int16_t area, uint16_t from_number, int netmail)
{
    std::string from = dir_host(from_number, area), target = dir_host(header->number, area);
    char from_dos[MSG_PATH_SIZE], target_dos[MSG_PATH_SIZE];
    // mkdir stands last, so a directory is created only when the source exists and both paths fit.
    // It fails on an existing name, which leaves made false.
    bool made = from_number != 0 && is_dir(from) && !target.empty() &&
                make_attach_path(from_dos, sizeof from_dos, "", from_number, area) == 0 &&
                make_attach_path(target_dos, sizeof target_dos, "", header->number, area) == 0 &&
                mkdir(target.c_str(), 0755) == 0;
    if (made)
        for (const std::string& name : plain_files(from)) copy_attach_file(name.c_str(), from_dos, target_dos);
    // The target is read again instead of trusting the copies, so a file that could not be created
    // is not named in the subject.
    name_stored_files(header, area, made ? target : std::string(), netmail);
}

int attach_dir_exists(uint16_t number, int16_t area) { return number != 0 && is_dir(dir_host(number, area)) ? 1 : 0; }

void apply_attach_moves(int16_t area, const ATTACHMOVE* moves, size_t count)
{
    // Holds the message renamed to each number, 0 for none; with 65536 entries every uint16_t is a
    // valid index.
    std::vector<uint16_t> renamed_from(65536, 0);  // by target number
    for (size_t i = 0; i < count; i++)
        if (moves[i].to != 0) renamed_from[moves[i].to] = moves[i].from;
    // Deletions come first to free names, because rename_msg_attachments skips a rename whose new
    // name is taken.
    for (size_t i = 0; i < count; i++) {
        if (moves[i].to != 0) continue;
        uint16_t from = renamed_from[moves[i].from];
        bool taken_by_rename = from != 0 && !attach_dir_exists(from, area);
        if (!taken_by_rename) delete_msg_attachments(moves[i].from, area);
    }
    // Rising order matters for the same reason: with 4 to 3 and 5 to 4, directory 4 must leave
    // before 5 can take its name.
    for (size_t i = 0; i < count; i++) {
        if (moves[i].to == 0 || !attach_dir_exists(moves[i].from, area)) continue;
        // A zeroed header has no FileAttached bit, so rename_attach_subject returns at once and
        // only the directory is renamed. Subjects have to be changed separately.
        MSGHDR scratch = {};
        rename_msg_attachments(area, moves[i].from, moves[i].to, &scratch);
    }
}

int copy_attach_file(const char* file_name, const char* from_dir, const char* to_dir)
{
    // The name is appended to both directories, so a separator or ".." in it would lead out of
    // them.
    if (!is_bare_name(file_name)) return -1;
    char from[HOST_PATH_MAX], to[HOST_PATH_MAX];
    if (dos_to_host_path(from_dir, from, sizeof from) != 0 || dos_to_host_path(to_dir, to, sizeof to) != 0) return -1;
    size_t room = sizeof from - strlen(from);
    // A result equal to room means the last character was cut off, which would name a different
    // file.
    if (snprintf(from + strlen(from), room, "/%s", file_name) >= static_cast<int>(room)) return -1;
    room = sizeof to - strlen(to);
    if (snprintf(to + strlen(to), room, "/%s", file_name) >= static_cast<int>(room)) return -1;
    int in = open(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return -1;
    struct stat st;
    // Checked on the open descriptor, so the answer holds for the very file that is read below.
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return -1;
    }
    // O_EXCL makes the open fail when the name exists, so no existing file is overwritten.
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return -1;
    }
    char buf[65000];
    bool ok = true;
    int64_t at = 0;
    for (;;) {
        // pread is used directly because the end of the file is the normal way out here, while
        // read_at treats an early end as an error.
        ssize_t n = pread(in, buf, sizeof buf, at);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!write_at(out, buf, static_cast<size_t>(n), at)) {
            ok = false;
            break;
        }
        at += n;
    }
    close(in);
    // close can report a write error that had not shown before, so its result counts as well.
    if (close(out) != 0) ok = false;
    return ok ? 0 : -1;
}
