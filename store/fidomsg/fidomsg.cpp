/*
 * Carries messages between the message base and directories of numbered "n.msg" files. On export,
 * consume_echoinfo hands the pending entries to export_entry, which enters the entry's area,
 * builds the file's bytes, creates the file under a free number and marks the message sent. The
 * import lists an area's directory, filters the files by attributes and addresses, appends the
 * accepted ones and sets the Sent bit in their files so that a later run skips them. Both
 * directions report through the shared progress hook. The export run keeps an area held and
 * directories open between entries, so leave_area and close_run_dirs must follow the walk.
 */
#include "store/fidomsg/fidomsg.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "layouts/text_field.h"
#include "platform/context/run_records.h"
#include "platform/host/dos_path.h"
#include "platform/textconv/textconv.h"
#include "store/logs/logs.h"
#include "store/msgbase/echoinfo.h"
#include "store/msgbase/msgbase.h"
#include "store/paths/paths.h"
#include "store/relink/relink.h"

namespace {

// A text field into another of any width, cut to fit, always terminated.
template <size_t A, size_t B>
void copy_text_field(char (&dst)[A], const char (&src)[B])
{
    // One byte more than the source, because a field may use its full width without a terminator.
    char tmp[B + 1];
    get_text_field(tmp, sizeof tmp, src);
    set_text_field(dst, tmp);
}

// Three letters to a name, so name i starts at i * 3: month 2 is at offset 6, "Mar". The formatter
// and the parser share this table.
constexpr const char MONTHS[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr const char WEEKDAYS[] = "SunMonTueWedThuFriSat";
// A stored message larger than this is refused rather than read: no text of
// the message base is allowed to be larger.
constexpr off_t FIDOMSG_SIZE_MAX = 1 << 20;

// The number of a name "digits.msg" (any case); false for any other name.
bool msg_file_number(const char* name, uint64_t* number)
{
    // Counts the leading digits, then requires exactly ".msg" after them: "12.MSG" has length 6 =
    // 2 + 4 and gives 12. The limit of ten digits keeps strtoull far from overflow. Leading zeroes
    // are accepted, so "2.msg" and "02.msg" both give 2.
    size_t len = std::strlen(name), digits = 0;
    while (digits < len && std::isdigit(static_cast<unsigned char>(name[digits]))) digits++;
    if (digits == 0 || digits > 10 || len != digits + 4 || strcasecmp(name + digits, ".msg") != 0) return false;
    *number = std::strtoull(name, nullptr, 10);
    return true;
}

// The stored messages of a directory, by rising number.
std::vector<std::pair<uint64_t, std::string>> list_msg_files(int dirfd)
{
    std::vector<std::pair<uint64_t, std::string>> out;
    // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller's
    // dirfd stays open for further use.
    int dup_fd = dup(dirfd);
    if (dup_fd < 0) return out;
    DIR* d = fdopendir(dup_fd);
    if (d == nullptr) {
        close(dup_fd);
        return out;
    }
    // A duplicate shares its read position with dirfd. Without the rewind a second listing over
    // the same descriptor would start where the first one stopped and find nothing.
    rewinddir(d);
    while (dirent* e = readdir(d)) {
        uint64_t n;
        if (msg_file_number(e->d_name, &n)) out.emplace_back(n, e->d_name);
    }
    closedir(d);
    // Pairs compare by number first, so 9.msg comes before 10.msg, which sorting by name would
    // reverse. Equal numbers fall back to the name.
    std::sort(out.begin(), out.end());
    return out;
}

// The highest number among a directory's stored messages, at least 1 (1.msg
// is never written, so the first export file is 2.msg).
uint64_t highest_msg_file_number(int dirfd)
{
    // A directory that cannot be listed gives 1 as well, the same as an empty one.
    uint64_t highest = 1;
    for (auto& [n, name] : list_msg_files(dirfd)) highest = std::max(highest, n);
    return highest;
}

int open_dir(const char* host_dir) { return open(host_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The host directory of an area's Message Path; false when it has none or
// it cannot be translated.
bool area_dir(const MSGAREA& area, std::string* out)
{
    char path[sizeof area.msg_path + 1];
    copy_text_field(path, area.msg_path);
    if (path[0] == '\0') return false;
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(path, host, sizeof host) != 0) return false;
    *out = host;
    return true;
}

bool same_addr(const FTNADDR& a, const FTNADDR& b)
{
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

void add_line(std::string& out, const char* text)
{
    out += text;
    out += '\r';
}

std::string trim_kludge_value(std::string_view v)
{
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
    return std::string(v);
}

// A FileAttached subject names the file to send: it must lie inside the
// attachment directory (its last component may be a wildcard, "*.*", when
// the message carries a whole directory). The subject is written as given.
bool attach_subject_allowed(const MSGHDR& header)
{
    // Both the attachment directory and the directory part of the subject are turned into host
    // paths, resolved with realpath and then compared. A path that does not translate or a
    // directory that does not exist refuses the message.
    char subject[sizeof header.subject + 1];
    copy_text_field(subject, header.subject);
    char attach_dos[80];
    copy_text_field(attach_dos, run_config().attach_dir);
    char attach_host[HOST_PATH_MAX], subject_host[HOST_PATH_MAX];
    if (attach_dos[0] == '\0' || subject[0] == '\0') return false;
    if (dos_to_host_path(attach_dos, attach_host, sizeof attach_host) != 0) return false;
    if (dos_to_host_path(subject, subject_host, sizeof subject_host) != 0) return false;
    char* slash = std::strrchr(subject_host, '/');
    // A subject that ends in a slash has no last component and so names no file.
    if (slash == nullptr || slash[1] == '\0') return false;
    *slash = '\0';
    char real_attach[PATH_MAX], real_dir[PATH_MAX];
    // Resolving both sides removes ".." and symlinks from the directories, so the comparison below
    // sees where they really lead.
    if (realpath(attach_host, real_attach) == nullptr || realpath(subject_host, real_dir) == nullptr) return false;
    size_t n = std::strlen(real_attach);
    // The character after the common prefix must end a component: with "/data/att" as the
    // attachment directory, "/data/att/x" passes while "/data/att2" does not.
    if (std::strncmp(real_dir, real_attach, n) != 0 || (real_dir[n] != '/' && real_dir[n] != '\0')) return false;
    // The slash was overwritten with a NUL above, but the last component still stands behind it.
    std::string last = slash + 1;
    // A wildcard names no single file, so there is nothing to stat and the directory test alone
    // decides.
    if (last.find_first_of("*?") != std::string::npos) return true;
    struct stat st;
    std::string file = std::string(real_dir) + "/" + last;
    // lstat looks at the name itself, so a symlink as last component is not a regular file and is
    // refused.
    return lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void show_nothing(const char*) {}

// Not null at any time: it starts as show_nothing and set_fido_progress turns null into that, so
// callers use it without a test.
FIDOPROGRESSFN progress = show_nothing;

// The next file number of each directory written in this run: the
// directory is read once, at its first message, and the numbers count up
// from there.
struct EXPORTDIR {
    std::string dir;
    // 0 until the first file is written here; export_into takes a value below 2 as unknown and
    // reads the directory.
    uint64_t next = 0;
    int fd = -1;  // open for the run
};

int export_into(int dirfd, const MSGHDR& header, const std::string& text, const MSGAREA& area, uint64_t* next,
                std::string* name);

// What the run knows of the area of the entries it is at: entries of one
// area follow one another, so the area is looked at and held once for them.
enum EXPORTAREA { AREA_NONE, AREA_LEFT, AREA_HELD };

// The state of one walk over the pending list, handed to export_entry as its context pointer. The
// directories outlive the areas, so two areas that share a Message Path also share its descriptor
// and its number count.
struct EXPORTRUN {
    int written = 0;
    // The last area found short of disk space, so that coming back to it does not log the same
    // error again; -1 matches no area.
    int16_t low_disk_area = -1;
    std::vector<EXPORTDIR> dirs;
    int16_t area = -1;
    EXPORTAREA state = AREA_NONE;  // AREA_LEFT: its entries stay in the list
    MSGAREAHOLD hold;
    // An index and not a pointer, because push_back in run_dir may move the elements.
    size_t dir = 0;  // of dirs, while an area is held
};

size_t run_dir(EXPORTRUN* run, const std::string& dir)
{
    for (size_t i = 0; i < run->dirs.size(); i++)
        if (run->dirs[i].dir == dir) return i;
    // A directory that does not open is remembered too, with descriptor -1. Its messages then fail
    // in export_into and their entries stay pending, without a new attempt to open it for each
    // message.
    run->dirs.push_back(EXPORTDIR{dir, 0, open_dir(dir.c_str())});
    return run->dirs.size() - 1;
}

void close_run_dirs(EXPORTRUN* run)
{
    for (EXPORTDIR& d : run->dirs)
        if (d.fd >= 0) close(d.fd);
    run->dirs.clear();
}

void leave_area(EXPORTRUN* run)
{
    // Only AREA_HELD owns a hold. From the other two states there is nothing to release, so
    // calling this before an area was entered is harmless.
    if (run->state == AREA_HELD) release_msg_area(&run->hold);
    run->state = AREA_NONE;
    run->area = -1;
}

// Makes area the run's area: held when it has a Message Path on a disk with
// room, else left (its entries stay in the list).
void enter_area(EXPORTRUN* run, int16_t area)
{
    // Also true for AREA_LEFT: an area that could not be used is not tried again for each of its
    // consecutive entries.
    if (run->state != AREA_NONE && run->area == area) return;
    leave_area(run);
    run->area = area;
    // Set before the checks, so that each early return below leaves the area marked as not usable;
    // AREA_HELD replaces it once the hold is taken.
    run->state = AREA_LEFT;
    MSGAREA record;
    if (read_msg_area(&record, area) != 0) return;
    std::string dir;
    if (!area_dir(record, &dir) || area == run->low_disk_area) return;
    char first = record.msg_path[0];
    // Only a path that begins with a drive letter, such as "C:\NET", names a disk to ask about;
    // other paths skip this check.
    if (std::isalpha(static_cast<unsigned char>(first)) && record.msg_path[1] == ':' && is_disk_low(first)) {
        log_error("Not enough disk space to toss %.31s", record.name);
        run->low_disk_area = area;
        return;
    }
    if (hold_msg_area(&run->hold, area) != MSG_OK) return;
    run->state = AREA_HELD;
    run->dir = run_dir(run, dir);
}

// Handles one pending entry. Returning early leaves the entry unchanged and therefore pending;
// reaching the end marks it as dealt with. That happens after a written file, but also for skipped
// and refused messages, which another run would treat no differently as long as they stay as they
// are.
void export_entry(ECHOINFO* entry, void* context)
{
    auto* run = static_cast<EXPORTRUN*>(context);
    enter_area(run, entry->area);
    if (run->state != AREA_HELD) return;
    MSGAREAHOLD& hold = run->hold;
    MSGHDR header;
    long pos = find_msg_header(&hold, entry->number, &header);
    std::string text;
    // Position 0 means the header was not found; a real header lies at MSGHDR_FIRST_OFFSET or
    // beyond.
    if (pos == 0 || read_msg_text(&hold, &header, &text) != MSG_OK) return;
    char shown[64];
    std::snprintf(shown, sizeof shown, "Exporting:%.31s-%u", hold.record.name, unsigned(entry->number));
    progress(shown);
    // A reference into dirs is fine here because nothing adds a directory before the function
    // returns. dir.next carries the file number on to the next message.
    EXPORTDIR& dir = run->dirs[run->dir];
    int rc = export_into(dir.fd, header, text, hold.record, &dir.next, nullptr);
    if (rc == FIDOEXPORT_FAILED) return;
    if (rc == FIDOEXPORT_WRITTEN) {
        // Done only once the file is complete. Marking the message before that would lose it if
        // the write failed, since export_into skips what is already marked Sent.
        header.attr |= MSGATTR_SENT;
        if (header.attr & MSGATTR_KILL_SENT) header.status |= MSGSTATUS_DELETED;
        // Turns the header's byte offset back into its record index: an offset of
        // MSGHDR_FIRST_OFFSET + 3 * sizeof(MSGHDR) gives 3.
        write_msg_header(&hold, static_cast<uint32_t>((pos - MSGHDR_FIRST_OFFSET) / sizeof(MSGHDR)), &header);
        run->written++;
    } else if (rc == FIDOEXPORT_REFUSED) {
        log_error("File attach of message %u in %.31s names a file outside the attachment directory",
                  unsigned(entry->number), hold.record.name);
    }
    // The offset added to the area number is the mark of a finished entry. It comes last because
    // the progress line and the log above still need the original number.
    entry->area = static_cast<int16_t>(entry->area + ECHOINFO_EXPORTED);
    entry->number = 0;
}

// Reads a stored message whole: header and text up to its NUL. An empty
// result with *why set when the file is unfit.
bool read_stored(int fd, FIDOMSG* header, std::string* text, std::string* why)
{
    // Checks the open descriptor and not the name, so the file examined is the one that is then
    // read.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "not a plain file";
        return false;
    }
    if (st.st_size < static_cast<off_t>(sizeof(FIDOMSG))) {
        *why = "truncated: shorter than its header";
        return false;
    }
    // Tested before the buffer is allocated, so the size of a file in the directory cannot demand
    // more than FIDOMSG_SIZE_MAX bytes.
    if (st.st_size > FIDOMSG_SIZE_MAX) {
        *why = "larger than a message can be";
        return false;
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    // A short read counts as a failure, for instance when the file shrank after fstat.
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        *why = "could not be read";
        return false;
    }
    std::memcpy(header, bytes.data(), sizeof *header);
    // The search starts behind the header, whose own fields contain NULs. Whatever follows the
    // first NUL of the text is ignored, and a file of exactly header size is refused because it
    // has none.
    size_t end = bytes.find('\0', sizeof *header);
    if (end == std::string::npos) {
        *why = "truncated: its text never ends";
        return false;
    }
    *text = bytes.substr(sizeof *header, end - sizeof *header);
    return true;
}

bool is_address_kludge(std::string_view k)
{
    // The blank belongs to each name, so a kludge that merely begins with the same letters does
    // not match.
    for (std::string_view name : {"TOPT ", "FMPT ", "INTL ", "FLAGS "})
        if (k.substr(0, name.size()) == name) return true;
    return false;
}

}  // namespace

// Fills exactly 19 characters and the NUL, as in "01 Jan 95  12:34:56" with two blanks before the
// time.
void format_fido_date(int32_t t, char out[20])
{
    time_t when = t;
    struct tm tm = {};
    localtime_r(&when, &tm);
    int mon = tm.tm_mon >= 0 && tm.tm_mon < 12 ? tm.tm_mon : 0;
    // Keeps each number at two digits, so the text cannot outgrow out. It also shortens the year:
    // tm_year is 124 for 2024 and prints as 24.
    auto two = [](int v) { return static_cast<unsigned>(v < 0 ? 0 : v) % 100u; };
    std::snprintf(out, 20, "%02u %.3s %02u  %02u:%02u:%02u", two(tm.tm_mday), MONTHS + mon * 3, two(tm.tm_year),
                  two(tm.tm_hour), two(tm.tm_min), two(tm.tm_sec));
}

int32_t parse_fido_date(const char* text)
{
    char buf[21];
    // Works on a copy of at most 20 characters, so that the fixed offsets below can be checked
    // against its length.
    std::snprintf(buf, sizeof buf, "%s", text);
    unsigned day = 0, year = 0, hour = 0, minute = 0, second = 0;
    const char* month = nullptr;
    bool weekday = false;
    for (int i = 0; i < 7 && std::strlen(buf) >= 3; i++)
        if (strncasecmp(buf, WEEKDAYS + i * 3, 3) == 0) weekday = true;
    if (weekday) {
        // The weekday form has fixed columns: in "Sun 01 Jan 95 12:34" the day is at 4, the month
        // at 7, the year at 11, the hour at 14 and the minute at 17, 19 characters in all. It
        // carries no seconds, so they stay 0.
        if (std::strlen(buf) < 19) return -1;
        if (std::sscanf(buf + 4, "%u", &day) != 1 || std::sscanf(buf + 11, "%u", &year) != 1 ||
            std::sscanf(buf + 14, "%u", &hour) != 1 || std::sscanf(buf + 17, "%u", &minute) != 1)
            return -1;
        month = buf + 7;
    } else {
        char mon[4] = {};
        // Five of the six values are enough, which makes the seconds optional.
        if (std::sscanf(buf, "%u %3s %u %u:%u:%u", &day, mon, &year, &hour, &minute, &second) < 5) return -1;
        const char* blank = std::strchr(buf, ' ');
        if (blank == nullptr) return -1;
        month = blank + 1;
    }
    int mon = -1;
    for (int i = 0; i < 12; i++)
        if (std::strncmp(month, MONTHS + i * 3, 3) == 0) mon = i;
    if (mon < 0 || day < 1 || day > 31 || year > 99 || hour > 23 || minute > 59 || second > 59) return -1;
    struct tm tm = {};
    tm.tm_mday = static_cast<int>(day);
    tm.tm_mon = mon;
    // Two-digit years from 80 up belong to the 1900s and lower ones to the 2000s: 95 stays 95 for
    // 1995, 24 becomes 124 for 2024.
    tm.tm_year = static_cast<int>(year < 80 ? year + 100 : year);
    tm.tm_hour = static_cast<int>(hour);
    tm.tm_min = static_cast<int>(minute);
    tm.tm_sec = static_cast<int>(second);
    // Lets mktime decide whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    // mktime carries surplus days over: the range check allows 31 in each month, so 31 Feb 95
    // becomes 3 March 1995.
    time_t t = mktime(&tm);
    // The window reaches to 2079 but the result has 32 bits, so a date beyond January 2038 gives
    // -1, as does one before 1970.
    return t < 0 || t > INT32_MAX ? -1 : static_cast<int32_t>(t);
}

std::string build_fido_msg(const MSGHDR& h, const std::string& text, const MSGAREA& area)
{
    // Zeroed first, so the fields not set below go into the file as zeroes.
    FIDOMSG f = {};
    copy_text_field(f.from, h.from);
    copy_text_field(f.to, h.to);
    copy_text_field(f.subject, h.subject);
    format_fido_date(h.date, f.date_time);
    f.orig_zone = static_cast<uint16_t>(h.orig_addr.zone);
    f.orig_net = static_cast<uint16_t>(h.orig_addr.net);
    f.orig_node = static_cast<uint16_t>(h.orig_addr.node);
    f.orig_point = static_cast<uint16_t>(h.orig_addr.point);
    f.dest_zone = static_cast<uint16_t>(h.dest_addr.zone);
    f.dest_net = static_cast<uint16_t>(h.dest_addr.net);
    f.dest_node = static_cast<uint16_t>(h.dest_addr.node);
    f.dest_point = static_cast<uint16_t>(h.dest_addr.point);
    f.cost = h.cost;
    // Kill/Sent is added to the file's attributes whatever the message says; the message's own
    // header keeps its setting.
    f.attr = static_cast<uint16_t>(h.attr | MSGATTR_KILL_SENT);
    std::string out(reinterpret_cast<const char*>(&f), sizeof f);
    const bool netmail = msg_area_echo_type(area) == AREA_NETMAIL;
    char line[96];
    // The origin point is written for echomail and netmail alike, while TOPT and INTL below are
    // for netmail alone.
    if (h.orig_addr.point != 0) {
        std::snprintf(line, sizeof line,
                      "\x01"
                      "FMPT %d",
                      h.orig_addr.point);
        add_line(out, line);
    }
    if (netmail && h.dest_addr.point != 0) {
        std::snprintf(line, sizeof line,
                      "\x01"
                      "TOPT %d",
                      h.dest_addr.point);
        add_line(out, line);
    }
    // INTL is needed only when the zones differ. The destination stands before the origin, the
    // order in which import_fido_area reads it back.
    if (netmail && h.dest_addr.zone != h.orig_addr.zone) {
        std::snprintf(line, sizeof line,
                      "\x01"
                      "INTL %d:%d/%d %d:%d/%d",
                      h.dest_addr.zone, h.dest_addr.net, h.dest_addr.node, h.orig_addr.zone, h.orig_addr.net,
                      h.orig_addr.node);
        add_line(out, line);
    }
    if (h.net_flags & (MSGNET_DIR | MSGNET_IMM | MSGNET_KFS | MSGNET_TFS)) {
        std::string flags = "\x01"
                            "FLAGS";
        if (h.net_flags & MSGNET_IMM) flags += " IMM";
        if (h.net_flags & MSGNET_DIR) flags += " DIR";
        if (h.net_flags & MSGNET_KFS) flags += " KFS";
        // KFS takes precedence: with both bits set the line says KFS alone.
        if ((h.net_flags & MSGNET_TFS) && !(h.net_flags & MSGNET_KFS)) flags += " TFS";
        add_line(out, flags.c_str());
    }
    const uint8_t flags = area.text_flags;
    size_t at = 0;
    // Rewrites the text line by line with CR endings: "a\nb" becomes "a\rb\r". A final line
    // without a newline still gets its CR, and a newline at the very end adds no empty line.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(at, end - at);
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        // convert_text_codes gets the address of the pointer and may change it, so the line has to
        // be a heap string of its own. Going through c_str also cuts the line at an embedded NUL,
        // which would otherwise end the whole message early for a reader.
        char* heap = strdup(piece.c_str());
        if (heap != nullptr) {
            if (flags != 0) convert_text_codes(&heap, &flags);
            add_line(out, heap != nullptr ? heap : "");
            std::free(heap);
        }
        at = end + 1;
    }
    // The closing NUL marks the end of the text; read_stored refuses a file without one.
    out += '\0';
    return out;
}

uint64_t next_msg_file_number(const char* host_dir)
{
    int dirfd = open_dir(host_dir);
    if (dirfd < 0) return 0;
    uint64_t highest = highest_msg_file_number(dirfd);
    close(dirfd);
    return highest + 1;
}

int export_fido_msg(const char* host_dir, const MSGHDR& header, const std::string& text, const MSGAREA& area,
                    std::string* name)
{
    // 0 means the number is not known yet, so the directory is read for this one file.
    uint64_t next = 0;
    return export_fido_msg_numbered(host_dir, header, text, area, &next, name);
}

namespace {

int export_into(int dirfd, const MSGHDR& header, const std::string& text, const MSGAREA& area, uint64_t* next,
                std::string* name)
{
    // Comes before the tests of attachment and directory, so a message with nothing to send is
    // reported as skipped even when its directory cannot be opened.
    if ((header.attr & MSGATTR_SENT) || (header.status & (MSGSTATUS_UNVALIDATED | MSGSTATUS_DELETED)))
        return FIDOEXPORT_SKIPPED;
    if ((header.attr & MSGATTR_FILE_ATTACHED) && !attach_subject_allowed(header)) return FIDOEXPORT_REFUSED;
    if (dirfd < 0) return FIDOEXPORT_FAILED;
    std::string bytes = build_fido_msg(header, text, area);
    // Numbers below 2 are not usable as file numbers, so they serve as "not known yet" and make
    // the directory be scanned.
    uint64_t number = *next >= 2 ? *next : highest_msg_file_number(dirfd) + 1;
    // Another writer may take the same number meanwhile: O_EXCL tells, and
    // the number past the highest then present is tried.
    for (int tries = 0; tries < 1000; tries++) {
        char file[32];
        std::snprintf(file, sizeof file, "%llu.msg", static_cast<unsigned long long>(number));
        int fd = openat(dirfd, file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST) return FIDOEXPORT_FAILED;
            // Taking the larger of the two makes the number rise with each try. If 5 is taken and
            // the highest present is 9, the next try is 10; if the listing shows nothing above 5,
            // it is 6.
            number = std::max(number, highest_msg_file_number(dirfd)) + 1;
            continue;
        }
        bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        // close stands first in the expression so that it runs even after a failed write. Its own
        // failure counts too, since a write error may show up only there.
        ok = close(fd) == 0 && ok;
        if (!ok) {
            // Removes the incomplete file, so that no reader of the directory takes it for a
            // message. *next is not advanced, so the number can be used again.
            unlinkat(dirfd, file, 0);
            return FIDOEXPORT_FAILED;
        }
        if (name != nullptr) *name = file;
        *next = number + 1;
        return FIDOEXPORT_WRITTEN;
    }
    return FIDOEXPORT_FAILED;
}

}  // namespace

int export_fido_msg_numbered(const char* host_dir, const MSGHDR& header, const std::string& text, const MSGAREA& area,
                             uint64_t* next, std::string* name)
{
    int dirfd = open_dir(host_dir);
    // A failed open is passed on as -1, because export_into may still answer skipped or refused
    // before it needs the directory.
    int rc = export_into(dirfd, header, text, area, next, name);
    if (dirfd >= 0) close(dirfd);
    return rc;
}

void set_fido_progress(FIDOPROGRESSFN show) { progress = show != nullptr ? show : show_nothing; }

int export_fido_msgs()
{
    EXPORTRUN run;
    int rc = consume_echoinfo(export_entry, &run);
    // The area of the last entries is still held when the walk ends, as only a change of area
    // releases it earlier.
    leave_area(&run);
    close_run_dirs(&run);
    // A failure of the list gives -1 even if some files were already written.
    return rc != 0 ? -1 : run.written;
}

void convert_fido_header(const FIDOMSG& f, MSGHDR* h)
{
    *h = MSGHDR{};
    copy_text_field(h->subject, f.subject);
    copy_text_field(h->from, f.from);
    copy_text_field(h->to, f.to);
    // A stored message has just one name for each side, so the real-name fields get the same ones.
    copy_text_field(h->from_real, h->from);
    copy_text_field(h->to_real, h->to);
    h->orig_addr.net = static_cast<int16_t>(f.orig_net);
    h->orig_addr.node = static_cast<int16_t>(f.orig_node);
    h->dest_addr.net = static_cast<int16_t>(f.dest_net);
    h->dest_addr.node = static_cast<int16_t>(f.dest_node);
    h->cost = f.cost;
    // Sent keeps the export from sending an imported message out again, as export_into skips it.
    // Local is cleared because the message was not written here.
    h->attr = static_cast<uint16_t>((f.attr | MSGATTR_SENT) & ~MSGATTR_LOCAL);
    // Room for a terminator, since the date field of a stored file may be filled to its last byte.
    char date[sizeof f.date_time + 1];
    copy_text_field(date, f.date_time);
    int32_t t = parse_fido_date(date);
    // A date that does not read gets the time it came in.
    h->date = t >= 0 ? t : static_cast<int32_t>(time(nullptr));
}

int import_fido_area(int16_t area, FIDOIMPORTREPORT* report)
{
    MSGAREA record;
    if (read_msg_area(&record, area) != 0) return 0;
    std::string dir;
    if (!area_dir(record, &dir)) return 0;
    // The area's own origin address decides what counts as this system; the configured main
    // address stands in when its zone is 0.
    FTNADDR system = record.origin_addr;
    if (system.zone == 0) {
        const int16_t* a = run_config().fido_address;
        system = FTNADDR{a[0], a[1], a[2], a[3]};
    }
    int dirfd = open_dir(dir.c_str());
    if (dirfd < 0) return 0;
    MSGAREAHOLD hold;
    // The area is held across the whole directory, so each file is appended under the same hold.
    // This is the one failure that returns -1; a missing path or directory returns 0 with no note.
    if (hold_msg_area(&hold, area) != MSG_OK) {
        char dta[MSG_PATH_SIZE];
        make_msg_area_path(dta, area, MSGPATH_DTA);
        log_error("Unable to access %s", dta);
        close(dirfd);
        return -1;
    }
    // Collected over all files, so the replies are relinked once for the area and not after each
    // message.
    bool reply_seen = false;
    auto note = [&](const std::string& file, const std::string& what) {
        report->notes.push_back(FIDOIMPORTNOTE{area, file, what});
    };
    char msg_path[sizeof record.msg_path + 1];
    get_text_field(msg_path, sizeof msg_path, record.msg_path);
    for (auto& [n, file] : list_msg_files(dirfd)) {
        std::string shown = std::string("Scanning ") + msg_path;
        if (shown.back() != '\\') shown += '\\';
        shown += file;
        progress(shown.c_str());
        // Opened for writing too, because the Sent bit goes back into the same file. O_NOFOLLOW
        // makes a symlink fail with ELOOP, which the note below tells apart.
        int fd = openat(dirfd, file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            report->refused++;
            note(file, errno == ELOOP ? "refused: a symlink" : "refused: cannot be opened");
            continue;
        }
        FIDOMSG stored;
        std::string text, why;
        if (!read_stored(fd, &stored, &text, &why)) {
            close(fd);
            report->refused++;
            note(file, "refused: " + why);
            log_error("Stored message %s/%s %s", dir.c_str(), file.c_str(), why.c_str());
            continue;
        }
        // Taken from the binary header alone, before the kludges are read, so a message of this
        // system is recognised here only if its header holds the full address.
        const FTNADDR orig{static_cast<int16_t>(stored.orig_zone), static_cast<int16_t>(stored.orig_net),
                           static_cast<int16_t>(stored.orig_node), static_cast<int16_t>(stored.orig_point)};
        // Sent covers files that an earlier run imported as well as files already mailed. If both
        // bits are set, the note names Sent.
        if (stored.attr & (MSGATTR_LOCAL | MSGATTR_SENT)) {
            close(fd);
            report->skipped++;
            note(file, stored.attr & MSGATTR_SENT ? "skipped: already sent" : "skipped: written here (Local)");
            continue;
        }
        if (same_addr(orig, system)) {
            close(fd);
            report->skipped++;
            note(file, "skipped: from this system");
            continue;
        }
        MSGHDR h;
        convert_fido_header(stored, &h);
        bool has_msgid = false, has_reply = false;
        for_each_leading_kludge(text, [&](std::string_view k) {
            if (k.substr(0, 5) == "TOPT ")
                h.dest_addr.point = static_cast<int16_t>(std::atoi(trim_kludge_value(k.substr(5)).c_str()));
            if (k.substr(0, 5) == "FMPT ")
                h.orig_addr.point = static_cast<int16_t>(std::atoi(trim_kludge_value(k.substr(5)).c_str()));
            if (k.substr(0, 5) == "INTL ") {
                int dz, dn, df, oz, on, of;
                if (std::sscanf(trim_kludge_value(k.substr(5)).c_str(), "%d:%d/%d %d:%d/%d", &dz, &dn, &df, &oz, &on,
                                &of) == 6) {
                    // INTL has no points, so those already in the header are kept. TOPT and FMPT
                    // may therefore come before or after INTL.
                    h.dest_addr = FTNADDR{int16_t(dz), int16_t(dn), int16_t(df), h.dest_addr.point};
                    h.orig_addr = FTNADDR{int16_t(oz), int16_t(on), int16_t(of), h.orig_addr.point};
                }
            }
            if (!kludge_value(k, "REPLY:").empty()) has_reply = true;
            if (!kludge_value(k, "MSGID:").empty()) has_msgid = true;
        });
        // A zone that neither INTL nor the converted header supplied is taken to be this system's.
        // This must precede the comparison below, which a zone of 0 would fail.
        if (h.dest_addr.zone == 0) h.dest_addr.zone = system.zone;
        if (h.orig_addr.zone == 0) h.orig_addr.zone = system.zone;
        if (!same_addr(h.dest_addr, system)) {
            close(fd);
            report->skipped++;
            note(file, "skipped: not for this system");
            continue;
        }
        std::string body;
        // A message without an id gets one from its origin address and its date in hex: 1:234/5
        // with date 12345678 gives "MSGID: 1:234/5 00bc614e".
        if (!has_msgid) {
            char id[96];
            std::snprintf(id, sizeof id, "\x01MSGID: %d:%d/%d", h.orig_addr.zone, h.orig_addr.net, h.orig_addr.node);
            body += id;
            if (h.orig_addr.point != 0) body += "." + std::to_string(h.orig_addr.point);
            std::snprintf(id, sizeof id, " %08x\n", static_cast<unsigned>(h.date));
            body += id;
        }
        // Rebuilds the text with LF endings, whether its lines ended in CR, LF or both. Empty
        // lines are kept, and an unfinished last line gets its LF.
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos) end = text.size();
            std::string_view line(text.data() + at, end - at);
            // A CR LF pair ends one line, not two.
            if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') end++;
            at = end + 1;
            // The addresses now stand in the message header, so these lines are dropped. Other
            // kludges, MSGID and REPLY among them, stay in the text.
            if (!line.empty() && line[0] == '\x01' && is_address_kludge(line.substr(1))) continue;
            body.append(line);
            body += '\n';
        }
        uint16_t number = 0;
        int rc = append_msg(&hold, &h, body.data(), body.size(), &number);
        if (rc != MSG_OK) {
            close(fd);
            report->refused++;
            note(file, "refused: the area cannot take it");
            // Ends the loop instead of going on: what stopped this message lies with the area, not
            // the file. The remaining files are untouched and come up again in the next run.
            break;
        }
        stored.attr |= MSGATTR_SENT;
        // Writes only the attribute word in place, and only after the append succeeded. The other
        // order could mark a file as done whose message did not reach the area.
        pwrite(fd, &stored.attr, sizeof stored.attr, offsetof(FIDOMSG, attr));
        close(fd);
        report->imported++;
        note(file, "imported as " + std::to_string(number));
        reply_seen = reply_seen || has_reply;
    }
    release_msg_area(&hold);
    close(dirfd);
    // Runs after the hold is released.
    if (reply_seen) relink_replies(area);
    return 0;
}

void import_fido_msgs(FIDOIMPORTREPORT* report)
{
    for (int16_t area = 0; area <= MSG_AREA_MAX; area++) {
        char idx[MSG_PATH_SIZE];
        make_msg_area_path(idx, area, MSGPATH_IDX);
        // An area without an index file is passed over, so the import does not try to hold an area
        // that has no message base.
        if (!host_exists(idx)) continue;
        // The first area that cannot be held ends the whole import; the report keeps what was
        // noted up to then.
        if (import_fido_area(area, report) < 0) return;
    }
}
