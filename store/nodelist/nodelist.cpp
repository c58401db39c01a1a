/*
 * Compiles text nodelists into two binary files and answers address lookups, listings and call
 * costs. compile_nodelists follows nodelist.ctl, has compile_file index the Zone, Region and Host
 * lines of a list by byte offset, and writes the index to nodelist.vli and the list names to
 * nodelist.vlf; check_nodelists decides when that must be redone. NODELIST::open loads both files,
 * and its searches jump to an offset in the list's own text, read by text_of when first needed.
 * The offsets belong to one exact text, so a changed list must be compiled again before it is
 * searched.
 */
#include "store/nodelist/nodelist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "layouts/config.h"
#include "layouts/text_field.h"
#include "platform/host/archive_bit.h"
#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

// Callbacks that do nothing, so the code can call through screen without testing for null.
void show_nothing(const char*) {}
void colour_nothing(uint16_t) {}

}  // namespace

const NODELISTSCREEN NODELISTSCREEN_SILENT = {
    .show_line = show_nothing, .show_text = show_nothing, .set_colour = colour_nothing};

namespace {

// A list larger than this is not compiled: the index keeps 32-bit offsets.
constexpr off_t LIST_SIZE_MAX = 0x7FFFFFFF;

bool dos_name(const char* name, std::string* dos)
{
    char out[DOS_PATH_SIZE];
    if (make_path(out, name, DIR_NODELIST) != 0) return false;
    *dos = out;
    return true;
}

// Leaves *host untouched on failure, so a caller that goes on regardless still has its old value.
bool host_name(const char* name, std::string* host)
{
    std::string dos;
    char out[HOST_PATH_MAX];
    if (!dos_name(name, &dos) || dos_to_host_path(dos.c_str(), out, sizeof out) != 0) return false;
    *host = out;
    return true;
}

// The whole file; false when it cannot be read.
bool read_whole_file(const std::string& host, std::string* text)
{
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Directories and devices are refused here, along with lists whose offsets would not fit the
    // index.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > LIST_SIZE_MAX) {
        close(fd);
        return false;
    }
    text->assign(static_cast<size_t>(st.st_size), '\0');
    // A short read counts as a failure, since a cut list would give wrong results without notice.
    ssize_t got = st.st_size == 0 ? 0 : pread(fd, text->data(), text->size(), 0);
    close(fd);
    return got == st.st_size;
}

// A text file up to its end: the first ^Z behind which only blanks, line
// ends and more ^Z follow. A ^Z with text behind it ends nothing: it reads
// as a blank (the offsets stay those of the file), and *stray counts such
// bytes and *first_stray is the offset of the first.
bool read_list_text(const std::string& host, std::string* text, size_t* stray = nullptr, size_t* first_stray = nullptr)
{
    if (!read_whole_file(host, text)) return false;
    // Steps back over trailing blanks, line ends and ^Z. NUL bytes at the end go too, because
    // strchr also finds the terminator of its set.
    size_t end = text->size();
    while (end > 0 && std::strchr("\x1a \t\r\n", (*text)[end - 1]) != nullptr) end--;
    // Looks from end on, so it finds the ^Z that has nothing but filler behind it. For "AB^ZCD^Z"
    // and a newline, end is 5 and the text is cut to 5 bytes; the ^Z at 2 becomes a blank and is
    // counted as stray.
    size_t eof = text->find('\x1a', end);
    if (eof != std::string::npos) text->resize(eof);
    size_t count = 0;
    for (size_t at = text->find('\x1a'); at != std::string::npos && at < end; at = text->find('\x1a', at + 1)) {
        if (count++ == 0 && first_stray) *first_stray = at;
        (*text)[at] = ' ';
    }
    if (stray) *stray = count;
    return true;
}

// A line as the control and list readers take it: cut at ';', blanks at
// both ends dropped.
std::string_view clean_line(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line that starts with ';' becomes empty here, and for_each_line then passes over it.
    size_t semi = line.find(';');
    if (semi != std::string_view::npos) line = line.substr(0, semi);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// Calls fn(line, offset of its start) for every line of text that is not
// empty after clean_line; fn returns false to stop.
template <typename FN>
void for_each_line(const std::string& text, size_t from, FN&& fn)
{
    size_t at = from;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The last line may lack its newline.
        if (end == std::string::npos) end = text.size();
        std::string_view line = clean_line(std::string_view(text).substr(at, end - at));
        // The offset is that of the raw line, before leading blanks were cut. The index stores it,
        // and compiled_files_sound expects a newline right before it.
        if (!line.empty() && !fn(line, at)) return;
        at = end + 1;
    }
}

bool starts_nocase(std::string_view line, std::string_view word)
{
    // The size is tested first because a string_view has no terminator to stop the comparison.
    return line.size() >= word.size() && strncasecmp(line.data(), word.data(), word.size()) == 0;
}

// The keyword (before the first ','), and the number after it.
bool keyword_of(std::string_view line, std::string_view* keyword, long* number)
{
    size_t comma = line.find(',');
    if (comma == std::string_view::npos) return false;
    *keyword = line.substr(0, comma);
    // Copied to get the terminator strtol needs; twelve characters are more than a 16-bit number
    // takes. "Host,280,Name" gives "Host" and 280, while ",5,Name" gives an empty keyword and 5.
    std::string rest(line.substr(comma + 1, 12));
    char* end = nullptr;
    *number = std::strtol(rest.c_str(), &end, 10);
    // Text without a number after the comma gives -1, which keeps it apart from a real 0.
    if (end == rest.c_str()) *number = -1;
    return true;
}

bool is_keyword(std::string_view k, const char* word)
{
    return k.size() == std::strlen(word) && strncasecmp(k.data(), word, k.size()) == 0;
}

// The kinds run from the widest to the narrowest, and compile_file uses them as indexes into its
// three-element arrays.
int index_kind(std::string_view keyword)
{
    if (is_keyword(keyword, "Zone")) return NODEIDX_ZONE;
    if (is_keyword(keyword, "Region")) return NODEIDX_REGION;
    if (is_keyword(keyword, "Host")) return NODEIDX_HOST;
    return -1;
}

// The keywords a list line may begin with (empty: an ordinary node); a line
// with any other is damaged and names no node.
bool known_keyword(std::string_view k)
{
    if (k.empty() || index_kind(k) >= 0) return true;
    for (const char* word : {"Hub", "Pvt", "Hold", "Down", "Point"})
        if (is_keyword(k, word)) return true;
    return false;
}

bool write_all(int fd, const void* data, size_t len)
{
    // One call to write; a short write counts as a failure.
    return len == 0 || write(fd, data, len) == static_cast<ssize_t>(len);
}

// The callbacks in use, silent until set_nodelist_screen copies others in.
NODELISTSCREEN screen = NODELISTSCREEN_SILENT;

// The screen's colours while a list is compiled and after it.
constexpr uint16_t COMPILING_COLOUR = 0x5D;
constexpr uint16_t COMPILED_COLOUR = 0x70;

template <typename... ARGS>
void show_text(const char* format, ARGS... args)
{
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    screen.show_text(text);
}

// One list into the index; false when it cannot be read.
bool compile_file(const std::string& name, uint8_t file, std::vector<NODELISTIDX>* index)
{
    std::string line_text = "Compiling " + name + "\n";
    screen.show_line(line_text.c_str());
    screen.set_colour(COMPILING_COLOUR);
    std::string host, text;
    size_t stray = 0, first_stray = 0;
    // Nothing has been added to index yet, so after a failure the caller can give the same file
    // number to the next list.
    if (!host_name(name.c_str(), &host) || !read_list_text(host, &text, &stray, &first_stray)) return false;
    if (stray > 0)
        log_error("Nodelist %s holds %zu ^Z before its end (the first at byte %zu): read past", name.c_str(), stray,
                  first_stray);
    // The zone shown starts at 1: an ordinary list begins with its Zone line.
    int shown[3] = {1, 0, 0};
    long counts[3] = {0, 0, 0};
    size_t damaged = 0, first_damaged = 0;
    for_each_line(text, 0, [&](std::string_view line, size_t offset) {
        std::string_view keyword;
        long number;
        // A damaged line is counted and passed over, and the rest of the list is still indexed.
        if (!keyword_of(line, &keyword, &number) || !known_keyword(keyword)) {
            if (damaged++ == 0) first_damaged = offset;
            return true;
        }
        int kind = index_kind(keyword);
        // Ordinary nodes get no entry: a search finds them by reading on from their Host, Region
        // or Zone line. Numbers that do not fit the 16-bit field are left out.
        if (kind < 0 || number < INT16_MIN || number > INT16_MAX) return true;
        // Entries are added in line order, so those of one file lie together and a zone's regions
        // and nets follow it. find_in_file and list_file depend on that.
        index->push_back(
            NODELISTIDX{static_cast<uint8_t>(kind), file, static_cast<int16_t>(number), static_cast<int32_t>(offset)});
        shown[kind] = static_cast<int>(number);
        // A new zone resets the region and net shown, a new region the net.
        for (int below = kind + 1; below < 3; below++) shown[below] = 0;
        counts[kind]++;
        show_text("\rScanning and Compiling: Zone %-5d  Region %-5d  Net %-5d", shown[0], shown[1], shown[2]);
        return true;
    });
    if (damaged > 0)
        log_error("Nodelist %s holds %zu damaged lines (the first at byte %zu): passed over", name.c_str(), damaged,
                  first_damaged);
    std::string dos;
    // check_nodelists takes a set archive bit as a sign of change; clearing it marks this list as
    // compiled.
    if (dos_name(name.c_str(), &dos)) host_set_attributes(dos.c_str(), 0);
    // Padded to 79 columns to cover the progress line that the carriage return goes back over.
    show_text("\r%-79s\n", "Compilation Summary:");
    show_text("Zones  : %ld\n", counts[0]);
    show_text("Regions: %ld\n", counts[1]);
    show_text("Nets   : %ld\n", counts[2]);
    show_text("Total  : %lu\n", static_cast<unsigned long>(counts[0] + counts[1] + counts[2]));
    screen.set_colour(COMPILED_COLOUR);
    return true;
}

std::string read_ctl(bool* ok)
{
    std::string host, text;
    *ok = host_name("nodelist.ctl", &host) && read_list_text(host, &text);
    return text;
}

// Writes a compiled file as a new file renamed into place, so a reader
// never meets half of one.
bool replace_file(const char* name, const std::string& bytes)
{
    std::string host;
    if (!host_name(name, &host)) return false;
    // The temporary file lies beside its target, so the rename stays within one file system and
    // replaces the old file in one step.
    std::string tmp = host + ".new";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log_file_error(host.c_str(), errno);
        return false;
    }
    bool ok = write_all(fd, bytes.data(), bytes.size());
    // close comes first in the expression, so the descriptor is freed even when the write failed.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), host.c_str()) != 0) {
        log_file_error(host.c_str(), errno);
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// The checks of the compiled files against the lists they name: sizes are
// whole records, file numbers name entries, and every index entry points at
// the start of a line with its keyword and number.
bool compiled_files_sound(const std::string& vlf, const std::string& vli)
{
    if (vlf.size() % sizeof(NODELISTFILE) != 0 || vli.size() % sizeof(NODELISTIDX) != 0) return false;
    const size_t files = vlf.size() / sizeof(NODELISTFILE);
    // A list's text is loaded when the first entry names it and kept for the entries that follow.
    std::vector<std::string> texts(files);
    std::vector<bool> loaded(files, false);
    for (size_t i = 0; i < vli.size() / sizeof(NODELISTIDX); i++) {
        NODELISTIDX e;
        // Copied out because the bytes of a string need not be aligned for the struct.
        std::memcpy(&e, vli.data() + i * sizeof e, sizeof e);
        // File numbers start at 1, so 0 is as wrong as one past the last name.
        if (e.file < 1 || e.file > files || e.kind > NODEIDX_HOST || e.line_offset < 0) return false;
        size_t f = e.file - 1;
        if (!loaded[f]) {
            NODELISTFILE entry;
            std::memcpy(&entry, vlf.data() + f * sizeof entry, sizeof entry);
            char name[sizeof entry.name + 1];
            get_text_field(name, sizeof name, entry.name);
            std::string host;
            if (!plain_file_name(name) || !host_name(name, &host) || !read_list_text(host, &texts[f])) return false;
            loaded[f] = true;
        }
        const std::string& text = texts[f];
        size_t off = static_cast<size_t>(e.line_offset);
        // An entry must point at the start of a line: offset 0 or right behind a newline.
        if (off >= text.size() || (off > 0 && text[off - 1] != '\n')) return false;
        size_t end = text.find('\n', off);
        std::string_view line =
            clean_line(std::string_view(text).substr(off, end == std::string::npos ? std::string::npos : end - off));
        std::string_view keyword;
        long number;
        // Reads the line just as compile_file did and compares. This finds a list whose lines have
        // shifted although its archive bit is clear.
        if (!keyword_of(line, &keyword, &number) || index_kind(keyword) != e.kind || number != e.number) return false;
    }
    return true;
}

}  // namespace

std::string find_newest_nodelist(const std::string& base)
{
    std::string host_dir;
    // Longer names are refused because a DOS file name has at most 8 characters before the dot.
    if (base.empty() || base.size() > 8 || !host_name("", &host_dir)) return {};
    while (!host_dir.empty() && host_dir.back() == '/') host_dir.pop_back();
    // An empty path here means that only slashes were there, which is the root.
    DIR* d = opendir(host_dir.empty() ? "/" : host_dir.c_str());
    if (d == nullptr) return {};
    std::string best;
    time_t best_time = 0;
    long best_number = -1;
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        size_t len = std::strlen(name);
        // The name needs the base, a dot and at least one more character, and at most 12 in total
        // (8 + 1 + 3).
        if (len <= base.size() + 1 || len > 12 || name[base.size()] != '.' ||
            strncasecmp(name, base.c_str(), base.size()) != 0)
            continue;
        const char* ext = name + base.size() + 1;
        bool digits = *ext != '\0';
        for (const char* p = ext; *p; p++) digits = digits && std::isdigit(static_cast<unsigned char>(*p));
        // For base "nodelist" this takes nodelist.123 and leaves out nodelist.ctl and
        // nodelist.vli.
        if (!digits) continue;
        struct stat st;
        std::string path = host_dir + "/" + name;
        // lstat does not follow links, so a symbolic link is not a regular file here and is passed
        // over.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        long number = std::strtol(ext, nullptr, 10);
        // The newest file wins whatever its number, so nodelist.005 written after nodelist.362 is
        // chosen. The number decides between files of the same time.
        if (best.empty() || st.st_mtime > best_time || (st.st_mtime == best_time && number > best_number)) {
            best = name;
            best_time = st.st_mtime;
            best_number = number;
        }
    }
    closedir(d);
    return best;
}

int compile_nodelists()
{
    bool ok;
    std::string ctl = read_ctl(&ok);
    if (!ok) {
        std::string host;
        host_name("nodelist.ctl", &host);
        // errno can be 0 when the name could not be turned into a path and no system call failed;
        // the log then gets "not found".
        log_file_error(host.c_str(), errno != 0 ? errno : ENOENT);
        return 1;
    }
    std::string vlf;
    std::vector<NODELISTIDX> index;
    // A private list belongs to the ':' line above it. When that line names no list that can be
    // found, the private lists under it are passed over too.
    bool in_network = false;
    for_each_line(ctl, 0, [&](std::string_view line, size_t) {
        std::string name;
        uint8_t is_nodelist = 0;
        if (line[0] == ':') {
            in_network = false;
            size_t comma = line.find(',');
            if (comma == std::string_view::npos) return true;
            // The part behind the comma is a base name without extension; the newest numbered file
            // of that name is used.
            name = find_newest_nodelist(std::string(clean_line(line.substr(comma + 1))));
            if (name.empty()) return true;
            in_network = true;
            is_nodelist = 1;
        } else if (in_network && starts_nocase(line, "pvtlis") && line.find(' ') != std::string_view::npos) {
            std::string_view rest = line.substr(line.find(' ') + 1);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            // Twelve characters are the longest DOS file name with its extension.
            name = std::string(rest.substr(0, 12));
            if (!plain_file_name(name.c_str())) return true;
        } else {
            return true;
        }
        const size_t count = vlf.size() / sizeof(NODELISTFILE);
        // The index keeps the file number in one byte and counts from 1, so 255 lists fit; the
        // rest of the control file is then not read.
        if (count >= 255) return false;
        // A list that cannot be read gets no name entry, so positions in the name file and file
        // numbers in the index stay in step.
        if (!compile_file(name, static_cast<uint8_t>(count + 1), &index)) return true;
        NODELISTFILE entry = {};
        set_text_field(entry.name, name.c_str());
        entry.is_nodelist = is_nodelist;
        vlf.append(reinterpret_cast<const char*>(&entry), sizeof entry);
        return true;
    });
    std::string vli(reinterpret_cast<const char*>(index.data()), index.size() * sizeof(NODELISTIDX));
    if (!replace_file("nodelist.vli", vli) || !replace_file("nodelist.vlf", vlf)) return 1;
    std::string dos;
    // Reached when both files are in place; after a failure a set bit survives and the next check
    // compiles again.
    if (dos_name("nodelist.ctl", &dos)) host_set_attributes(dos.c_str(), 0);
    return 0;
}

void set_nodelist_screen(const NODELISTSCREEN& to) { screen = to; }

// Returns 1 when a compile was started, whatever its outcome, and 0 when the compiled files were
// kept or there is no control file.
int check_nodelists()
{
    std::string ctl_dos, vlf_host, vli_host;
    if (!dos_name("nodelist.ctl", &ctl_dos) || !host_name("nodelist.vlf", &vlf_host) ||
        !host_name("nodelist.vli", &vli_host))
        return 0;
    screen.show_line("NODELIST.CTL - ");
    int attrib = host_get_attributes(ctl_dos.c_str());
    if (attrib < 0) {
        screen.show_text("Not found");
        // Without a control file the compiled files go as well, so NODELIST::open fails and no
        // search uses old data.
        unlink(vli_host.c_str());
        unlink(vlf_host.c_str());
        return 0;
    }
    if (attrib & FA_ARCH) screen.show_text("Modified");
    std::string vlf, vli;
    // A set archive bit settles the matter before the files are read; vlf and vli are then empty
    // and the checks below are skipped.
    bool recompile = (attrib & FA_ARCH) || !read_whole_file(vlf_host, &vlf) || !read_whole_file(vli_host, &vli);
    // Stops at the first list that is missing or changed, since one is enough to compile
    // everything again.
    for (size_t i = 0; !recompile && i + sizeof(NODELISTFILE) <= vlf.size(); i += sizeof(NODELISTFILE)) {
        NODELISTFILE entry;
        std::memcpy(&entry, vlf.data() + i, sizeof entry);
        char name[sizeof entry.name + 1];
        get_text_field(name, sizeof name, entry.name);
        std::string shown = std::string(name) + " - ";
        screen.show_line(shown.c_str());
        std::string dos;
        int a = dos_name(name, &dos) ? host_get_attributes(dos.c_str()) : -1;
        if (a < 0)
            screen.show_text("Not found");
        else if (a & FA_ARCH)
            screen.show_text("Modified");
        if (a < 0 || (a & FA_ARCH)) recompile = true;
    }
    // The costliest test comes last, as it reads the lists themselves.
    if (!recompile && !compiled_files_sound(vlf, vli)) {
        log_error("The compiled nodelist was damaged and is compiled again");
        recompile = true;
    }
    if (recompile) compile_nodelists();
    return recompile ? 1 : 0;
}

// Fills table from the cost sections and base from the control line of the named nodelist. Returns
// 1 when no prefix entry was found; base may still be set then.
int load_cost_list(const char* nodelist_name, COSTTABLE* table, std::string* base)
{
    *table = COSTTABLE{};
    base->clear();
    bool ok;
    std::string ctl = read_ctl(&ok);
    // Reads the settings up to a "cost" line, then prefixes up to END. From "COUNTRY 1", "COST 10
    // 50", "1-800 0", "END" it takes country 1, 10 inside and 50 outside the country, and the
    // prefix "1-800" at cost 0.
    auto read_costs = [&](const std::string& text) {
        bool prefixes = false;
        for_each_line(text, 0, [&](std::string_view line, size_t) {
            if (!prefixes) {
                if (starts_nocase(line, "country")) {
                    table->country = line.size() > 7 ? std::atoi(std::string(line.substr(7)).c_str()) : 1;
                } else if (starts_nocase(line, "cost")) {
                    std::string rest(line.substr(std::min<size_t>(4, line.size())));
                    // Starts from the present values, so "COST 10" changes the first figure and
                    // leaves the second.
                    int a = table->in_country, b = table->out_of_country;
                    int n = std::sscanf(rest.c_str(), "%d%d", &a, &b);
                    if (n >= 1) table->in_country = a;
                    if (n >= 2) table->out_of_country = b;
                    prefixes = true;
                }
                return true;
            }
            // END must be in capitals, unlike the other words, whose case is ignored.
            if (line.substr(0, 3) == "END") return false;
            size_t blank = line.find(' ');
            if (blank == std::string_view::npos) return true;
            COSTENTRY e;
            e.prefix = std::string(line.substr(0, std::min<size_t>(blank, 31)));
            e.cost = static_cast<int16_t>(std::atoi(std::string(line.substr(blank + 1)).c_str()));
            table->entries.push_back(e);
            return true;
        });
    };
    if (ok) {
        for_each_line(ctl, 0, [&](std::string_view line, size_t) {
            if (starts_nocase(line, "costlist") && line.find(' ') != std::string_view::npos) {
                std::string_view rest = line.substr(line.find(' ') + 1);
                while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
                char host[HOST_PATH_MAX];
                std::string text;
                // The path is used as written in the control file and is not joined to the
                // nodelist directory.
                if (dos_to_host_path(std::string(rest).c_str(), host, sizeof host) == 0 && read_list_text(host, &text))
                    read_costs(text);
            } else if (line[0] == ':' && line.find(',') != std::string_view::npos) {
                size_t comma = line.find(',');
                std::string_view name = line.substr(0, comma);
                // name still begins with its ':', so nodelist_name must be passed with the colon
                // to match.
                if (nodelist_name != nullptr && name.size() == std::strlen(nodelist_name) &&
                    strncasecmp(name.data(), nodelist_name, name.size()) == 0)
                    *base = std::string(clean_line(line.substr(comma + 1)).substr(0, 8));
            }
            return true;
        });
        // Read after the costlist files, so for the same prefix their entries come first, and
        // node_cost takes the first match.
        read_costs(ctl);
    }
    return table->entries.empty() ? 1 : 0;
}

// The phone number is the sixth field, so five commas are skipped; a line with fewer costs 0.
int16_t node_cost(const COSTTABLE& table, std::string_view line)
{
    size_t at = 0;
    for (int i = 0; i < 5; i++) {
        at = line.find(',', at);
        if (at == std::string_view::npos) return 0;
        at++;
    }
    std::string_view phone = line.substr(at);
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%d-", table.country);
    // Two characters are compared: "1-" for country 1, but "49" for country 49.
    int cost = phone.substr(0, 2) == std::string_view(prefix).substr(0, 2) ? table.in_country : table.out_of_country;
    for (const COSTENTRY& e : table.entries) {
        // The first match wins, so a longer prefix must be listed before a shorter one that it
        // begins with. With "1-8" ahead of "1-800", the second is not reached.
        if (phone.substr(0, e.prefix.size()) == e.prefix) {
            cost = e.cost;
            break;
        }
    }
    return static_cast<int16_t>(cost);
}

NODEADDR parse_node_address(const char* text)
{
    NODEADDR a;
    // Parts that are absent keep the defaults of NODEADDR. "2:280/5" sets zone 2, net 280 and node
    // 5 and leaves the point alone.
    std::sscanf(text, "%d:%d/%d.%d", &a.zone, &a.net, &a.node, &a.point);
    return a;
}

bool NODELIST::open()
{
    std::string vlf_host, vli_host, vlf, vli;
    if (!host_name("nodelist.vlf", &vlf_host) || !host_name("nodelist.vli", &vli_host) ||
        !read_whole_file(vlf_host, &vlf) || !read_whole_file(vli_host, &vli))
        return false;
    // The old contents are dropped after both files were read, so a failed open leaves the object
    // as it was.
    files_.clear();
    for (size_t i = 0; i + sizeof(NODELISTFILE) <= vlf.size(); i += sizeof(NODELISTFILE)) {
        LISTTEXT t;
        std::memcpy(&t.entry, vlf.data() + i, sizeof t.entry);
        // The name is used as a C string later, so a field filled to its last byte needs this
        // terminator.
        t.entry.name[sizeof t.entry.name - 1] = '\0';
        files_.push_back(std::move(t));
    }
    index_.resize(vli.size() / sizeof(NODELISTIDX));
    if (!index_.empty()) std::memcpy(index_.data(), vli.data(), index_.size() * sizeof(NODELISTIDX));
    // Indexed by file number from 1, with slot 0 unused; SIZE_MAX marks a list without index
    // entries.
    first_of_file_.assign(files_.size() + 1, SIZE_MAX);
    // Walked backwards so that the lowest index of a file is written last and stays.
    for (size_t i = index_.size(); i-- > 0;)
        if (index_[i].file >= 1 && index_[i].file <= files_.size()) first_of_file_[index_[i].file] = i;
    return true;
}

const std::string& NODELIST::text_of(size_t file)
{
    LISTTEXT& t = files_[file - 1];
    if (!t.loaded) {
        std::string host;
        if (!plain_file_name(t.entry.name) || !host_name(t.entry.name, &host) || !read_list_text(host, &t.text))
            t.text.clear();
        // Set after a failure too: the list then counts as empty and is not tried again until the
        // next open.
        t.loaded = true;
    }
    return t.text;
}

// Finds an address through the index and then the text. For 2:280/5.3 it takes the entry of zone
// 2, the entry of net 280 behind it, reads from that line to node 5 and on through the Point lines
// to 3. *out counts when true is returned; a missing point leaves the node's line in it.
bool NODELIST::find_in_file(size_t file, const NODEADDR& addr, std::string* out, size_t* offset)
{
    size_t i = first_of_file_[file];
    if (i == SIZE_MAX) return false;
    for (; i < index_.size() && index_[i].file == file; i++)
        if (index_[i].kind == NODEIDX_ZONE && index_[i].number == addr.zone) break;
    if (i >= index_.size() || index_[i].file != file) return false;
    // A net with the zone's own number, as in 2:2/0, starts at the Zone line itself.
    if (addr.net != addr.zone) {
        size_t j = i + 1;
        // Stops at the next zone, so the same net number in another zone is not taken. Region and
        // Host entries both match.
        for (; j < index_.size() && index_[j].file == file && index_[j].kind != NODEIDX_ZONE; j++)
            if (index_[j].number == addr.net) break;
        if (j >= index_.size() || index_[j].file != file || index_[j].kind == NODEIDX_ZONE) return false;
        i = j;
    }
    const std::string& text = text_of(file);
    size_t start = static_cast<size_t>(index_[i].line_offset);
    // Also catches a list that text_of could not read, whose text is empty.
    if (start >= text.size()) return false;
    bool found = false, first = true, want_point = false;
    for_each_line(text, start, [&](std::string_view line, size_t at) {
        std::string_view keyword;
        long number;
        if (!keyword_of(line, &keyword, &number) || !known_keyword(keyword)) return true;
        // Follows the lines as they are read, so after a find without a point it is the offset of
        // the node's own line; list_file starts from there.
        if (offset != nullptr) *offset = at;
        if (want_point) {
            // A node's points stand directly below it, so another kind of line means the point
            // does not exist.
            if (!is_keyword(keyword, "Point")) return false;
            if (number == addr.point) {
                *out = std::string(line);
                found = true;
                return false;
            }
            return true;
        }
        if (first) {
            first = false;
            // The first line is the Zone, Region or Host entry itself, which answers for node 0
            // whatever number it carries.
            if (addr.node != 0) return true;
        } else {
            // The next such line starts another net, so the node is not in this one.
            if (index_kind(keyword) >= 0) return false;
            // Passed over before the number is compared, so a point numbered 5 is not mistaken for
            // node 5.
            if (is_keyword(keyword, "Point") || is_keyword(keyword, "Pvt") || is_keyword(keyword, "Down")) return true;
            if (number != addr.node) return true;
        }
        *out = std::string(line);
        if (addr.point == 0) {
            found = true;
            return false;
        }
        // The node is found but a point is asked for, so the walk goes on in the Point lines.
        want_point = true;
        return true;
    });
    return found;
}

size_t NODELIST::network_start(const std::string& base) const
{
    for (size_t f = 0; f < files_.size(); f++) {
        const char* name = files_[f].entry.name;
        const char* dot = std::strchr(name, '.');
        if (!files_[f].entry.is_nodelist || dot == nullptr) continue;
        if (static_cast<size_t>(dot - name) == base.size() && strncasecmp(name, base.c_str(), base.size()) == 0)
            return f;
    }
    // An unknown base falls back to the first list; with no lists the callers' loops do not run.
    return 0;
}

// The punctuation of the pattern picks the level: without ':' the zones, "2:" the regions and nets
// of zone 2, "2:280/" the nodes of that net, "2:280/5." the points of that node. Lines are added
// to out, and the header is set while header_kind is still negative, so the first list with a
// match names it.
void NODELIST::list_file(size_t file, const char* pattern, LISTING* out)
{
    size_t first = first_of_file_[file];
    if (first == SIZE_MAX) return;
    const std::string& text = text_of(file);
    auto line_at = [&](size_t offset) {
        size_t end = text.find('\n', offset);
        return std::string(clean_line(
            std::string_view(text).substr(offset, end == std::string::npos ? std::string::npos : end - offset)));
    };
    auto entries_of_file = [&](size_t i) { return i < index_.size() && index_[i].file == file; };
    NODEADDR a = parse_node_address(pattern);
    if (std::strchr(pattern, ':') == nullptr) {
        if (out->header_kind < 0) out->header_kind = 0;
        for (size_t i = first; entries_of_file(i); i++)
            if (index_[i].kind == NODEIDX_ZONE)
                out->lines.push_back(line_at(static_cast<size_t>(index_[i].line_offset)));
        return;
    }
    size_t zone = first;
    while (entries_of_file(zone) && !(index_[zone].kind == NODEIDX_ZONE && index_[zone].number == a.zone)) zone++;
    if (!entries_of_file(zone)) return;
    const bool has_slash = std::strchr(pattern, '/') != nullptr, has_dot = std::strchr(pattern, '.') != nullptr;
    if (!has_slash) {
        if (out->header_kind < 0) out->header_kind = 1, out->header_value = std::to_string(a.zone);
        for (size_t i = zone + 1; entries_of_file(i) && index_[i].kind != NODEIDX_ZONE; i++) {
            std::string line = line_at(static_cast<size_t>(index_[i].line_offset));
            // Replaces the word and keeps the rest: "Host,280,Name" becomes "NET,280,Name".
            if (index_[i].kind == NODEIDX_HOST && line.size() >= 4) line = "NET" + line.substr(4);
            out->lines.push_back(line);
        }
        return;
    }
    if (has_dot) {
        std::string boss;
        NODEADDR node = a;
        // With the point set to 0 the search ends at the node's own line and gives its offset,
        // where the walk over its points begins.
        node.point = 0;
        size_t at = 0;
        if (!find_in_file(file, node, &boss, &at)) return;
        if (out->header_kind < 0)
            out->header_kind = 5,
            out->header_value = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
        bool first_line = true;
        for_each_line(text, at, [&](std::string_view line, size_t) {
            // Clears the flag and returns true, so the node's own line is not listed among its
            // points.
            if (first_line) return first_line = false, true;
            std::string_view keyword;
            long number;
            if (!keyword_of(line, &keyword, &number) || !known_keyword(keyword)) return true;
            if (!is_keyword(keyword, "Point")) return false;
            out->lines.push_back(std::string(line));
            return true;
        });
        return;
    }
    size_t netidx = zone;
    if (a.net != a.zone) {
        netidx = zone + 1;
        while (entries_of_file(netidx) && index_[netidx].kind != NODEIDX_ZONE && index_[netidx].number != a.net)
            netidx++;
        if (!entries_of_file(netidx) || index_[netidx].kind == NODEIDX_ZONE) return;
    }
    if (out->header_kind < 0) {
        // 2 stands for the zone's own net, 4 for a Host and 3 for a Region.
        out->header_kind = a.net == a.zone ? 2 : index_[netidx].kind == NODEIDX_HOST ? 4 : 3;
        out->header_value = std::to_string(a.net == a.zone ? a.zone : a.net);
    }
    bool first_line = true;
    for_each_line(text, static_cast<size_t>(index_[netidx].line_offset), [&](std::string_view line, size_t) {
        std::string_view keyword;
        long number;
        if (!keyword_of(line, &keyword, &number) || !known_keyword(keyword)) return true;
        // The starting line is itself a Zone, Region or Host, so the stop test must not apply to
        // it.
        if (!first_line && (index_kind(keyword) >= 0 || is_keyword(keyword, "Point"))) return false;
        first_line = false;
        // Private and down nodes are left out of the listing but do not end it.
        if (is_keyword(keyword, "Pvt") || is_keyword(keyword, "Down")) return true;
        out->lines.push_back(std::string(line));
        return true;
    });
}

bool NODELIST::list(const std::string& base, const char* pattern, LISTING* out)
{
    *out = LISTING{};
    const size_t start = network_start(base);
    for (size_t f = start; f < files_.size(); f++) {
        // A nodelist is followed by its private lists; the next entry marked is_nodelist starts
        // another network.
        if (f > start && files_[f].entry.is_nodelist) break;
        // Files are numbered from 1, positions in files_ from 0.
        list_file(f + 1, pattern, out);
    }
    return !out->lines.empty();
}

bool NODELIST::find_node(const std::string& base, const NODEADDR& addr, std::string* line)
{
    const size_t start = network_start(base);
    for (size_t f = start; f < files_.size(); f++) {
        if (f > start && files_[f].entry.is_nodelist) break;
        // The first hit wins, so the nodelist is asked before its private lists.
        if (find_in_file(f + 1, addr, line)) return true;
    }
    return false;
}

// Gives 0 with the line and cost, -1 when the node is not found or its cost is negative, and -2
// when the compiled files cannot be opened.
int lookup_node_cost(const char* nodelist_name, const char* address, std::string* line, int16_t* cost)
{
    COSTTABLE table;
    std::string base;
    // The search goes on without cost entries, because base may have been found all the same.
    if (load_cost_list(nodelist_name, &table, &base) != 0)
        log_error("Unable to load COST table - Assuming 0 cost for all nodes");
    NODELIST list;
    if (!list.open()) return -2;
    if (!list.find_node(base, parse_node_address(address), line)) return -1;
    *cost = node_cost(table, *line);
    return *cost < 0 ? -1 : 0;
}
