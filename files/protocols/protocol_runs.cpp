// Outside protocol programs: the command run in the temporary directory,
// and afterwards what its log (or its exit code) says of each file. The
// log and every name in it come from the outside program, which a caller
// steers: lines and fields are bounded, a name is only ever taken as a
// plain file name inside the temporary directory, and no more entries are
// read than the transfer can have files.
#include "files/protocols/protocols.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "files/tempdir/temp_dir.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "session/doors/door_command.h"
#include "session/doors/door_runner.h"
#include "session/logon/logon.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr size_t LOG_LINE_MAX = 256;
constexpr size_t LOG_FIELD_MAX = 80;
constexpr size_t LOG_NAME_MAX = 80;
constexpr int16_t DIRECTION_UPLOAD = 0;
constexpr int16_t DIRECTION_DOWNLOAD = 1;
constexpr int16_t DIRECTION_BOTH = 2;
constexpr int HOST_PATH_SIZE = 4096;

using LOGENTRY = std::vector<std::string>;

bool local_call() { return (run_state().session.mode & MODE_LOCAL) != 0; }

void hang_up_unless_ending()
{
    if (!run_state().session.logged_off) logoff_hung_up();
}

std::string host_of(const char* dos)
{
    char host[HOST_PATH_SIZE];
    return dos_to_host_path(dos, host, sizeof host) == 0 ? std::string(host) : std::string();
}

std::string dir_of_kind(int kind)
{
    char dos[DOS_PATH_SIZE];
    if (make_path(dos, "", kind) != 0) return "";
    std::string h = host_of(dos);
    char real[PATH_MAX];
    return !h.empty() && realpath(h.c_str(), real) != nullptr ? std::string(real) : std::string();
}

// One line of at most LOG_LINE_MAX characters, its line end removed; the
// rest of a longer line is passed over. false at the end of the file.
bool read_log_line(FILE* f, std::string* line)
{
    line->clear();
    int c;
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line->size() < LOG_LINE_MAX) line->push_back(static_cast<char>(c));
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any;
}

// log_lines lines; false at the end of the file or when the entry's first
// line is empty.
bool read_log_entry(FILE* f, int16_t lines, LOGENTRY* entry)
{
    entry->assign(static_cast<size_t>(lines < 1 ? 1 : lines), std::string());
    for (size_t i = 0; i < entry->size(); ++i)
        if (!read_log_line(f, &(*entry)[i]) && i == 0) return false;
    return !(*entry)[0].empty();
}

std::string entry_field(const LOGENTRY& entry, int16_t line, int16_t field)
{
    char out[LOG_FIELD_MAX + 1];
    out[0] = '\0';
    if (line >= 0 && static_cast<size_t>(line) < entry.size()) get_log_field(entry[line].c_str(), field, out);
    return out;
}

// The name part of a logged name (after its last "/", "\" or ":"), when it
// is one plain file name; else empty.
std::string logged_base_name(const std::string& logged)
{
    size_t cut = logged.find_last_of("/\\:");
    std::string base = cut == std::string::npos ? logged : logged.substr(cut + 1);
    return plain_file_name(base.c_str()) ? base : std::string();
}

// The result of one entry: 0 success (2 directions: 0 a file sent, 1 a
// file received), -1 error, -2 carrier lost, -4 upload error.
int16_t parse_log_entry(const LOGENTRY& entry, const PROTOCOL* p, std::string* name, int16_t direction, uint16_t* rate)
{
    long cps = strtol(entry_field(entry, p->cps_line, p->cps_field).c_str(), nullptr, 10);
    *rate = static_cast<uint16_t>(cps < 0 ? 0 : cps > 65535 ? 65535 : cps);
    *name = entry_field(entry, p->name_line, p->name_field).substr(0, LOG_NAME_MAX);
    for (char& c : *name)
        if (c == '/') c = '\\';
    if (match_log_codes(entry_field(entry, p->carrier_line, p->carrier_field).c_str(), p->carrier_codes)) {
        hang_up_unless_ending();
        return -2;
    }
    std::string error = entry_field(entry, p->error_line, p->error_field);
    std::string ok = entry_field(entry, p->ok_line, p->ok_field);
    if (direction == DIRECTION_UPLOAD) {
        if (match_log_codes(error.c_str(), p->ul_error_codes)) return -1;
        return match_log_codes(ok.c_str(), p->ul_ok_codes) ? 0 : -1;
    }
    if (direction == DIRECTION_DOWNLOAD) {
        if (match_log_codes(error.c_str(), p->dl_error_codes)) return -1;
        return match_log_codes(ok.c_str(), p->dl_ok_codes) ? 0 : -1;
    }
    if (match_log_codes(error.c_str(), p->dl_error_codes)) return -1;
    if (match_log_codes(error.c_str(), p->ul_error_codes)) return -4;
    if (match_log_codes(ok.c_str(), p->dl_ok_codes)) return 0;
    return match_log_codes(ok.c_str(), p->ul_ok_codes) ? 1 : -1;
}

// A decimal exit code among the comma-separated entries of list; entries
// that are not numbers are passed over.
bool code_listed(const char* list, int16_t code)
{
    const char* p = list;
    while (*p) {
        const char* end = strchr(p, ',');
        std::string entry(p, end ? static_cast<size_t>(end - p) : strlen(p));
        char* stop = nullptr;
        long value = strtol(entry.c_str(), &stop, 10);
        if (!entry.empty() && stop != nullptr && *stop == '\0' && value == code) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

// The regular files of the temporary directory in directory order.
std::vector<std::string> temp_files(const std::string& temp)
{
    std::vector<std::string> out;
    DIR* d = opendir(temp.c_str());
    if (d == nullptr) return out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (name == "." || name == ".." || lstat((temp + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        out.push_back(name);
    }
    closedir(d);
    return out;
}

// The file of that base name in the temporary directory, found without
// regard to case; empty when there is none.
std::string temp_file_named(const std::string& temp, const std::string& base)
{
    if (base.empty()) return "";
    for (const std::string& n : temp_files(temp))
        if (strcasecmp(n.c_str(), base.c_str()) == 0) return n;
    return "";
}

void end_protocol_run()
{
    set_page_length(0, 0);
    clear_screen();
    pause_prompt(0);
}

// Every file of the temporary directory, as the upload code takes them
// (names it can hold: plain, at most 12 characters).
void list_every_temp_file(const std::string& temp, RECVFILE** list)
{
    for (const std::string& n : temp_files(temp))
        if (n.size() <= 12 && plain_file_name(n.c_str())) add_received_file(list, n.c_str(), 0);
}

FILE* open_log(PROTOCOL* p, std::string* host)
{
    if (log_file_path(p) != 0) return nullptr;
    *host = host_of(p->log_file);
    return host->empty() ? nullptr : fopen(host->c_str(), "rb");
}

}  // namespace

void get_log_field(const char* line, int16_t field, char* out)
{
    out[0] = '\0';
    if (field < 0) return;
    const char* p = line;
    for (int16_t i = 0;; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') return;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        if (i == field) {
            size_t n = static_cast<size_t>(p - start);
            if (n > LOG_FIELD_MAX) n = LOG_FIELD_MAX;
            memcpy(out, start, n);
            out[n] = '\0';
            return;
        }
    }
}

int16_t match_log_codes(const char* field, const char* list)
{
    if (list[0] == '\0') return 1;
    const char* p = list;
    for (;;) {
        const char* end = strchr(p, ',');
        size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        if (strncmp(field, p, n) == 0) return 1;
        if (!end) return 0;
        p = end + 1;
    }
}

int16_t lookup_exit_code(const PROTOCOL* p, int16_t code, int16_t download)
{
    const char* ok = download ? p->dl_ok_codes : p->ul_ok_codes;
    const char* error = download ? p->dl_error_codes : p->ul_error_codes;
    if (code_listed(ok, code)) return 0;
    if (code_listed(p->carrier_codes, code)) return 2;
    if (code_listed(error, code)) return 1;
    // A sysop who lists the codes of success has said what success is:
    // any other code is then a failure, never a silent success.
    for (const char* c = ok; *c; ++c)
        if (std::isdigit(static_cast<unsigned char>(*c))) return 1;
    return 0;
}

int16_t log_file_path(PROTOCOL* p)
{
    char name[sizeof p->log_file];
    get_text_field(name, sizeof name, p->log_file);
    if (name[0] == '\0') return -1;
    if (char* q = strchr(name, '?')) {
        std::string n = std::string(name, q) + std::to_string(run_state().node_number) + (q + 1);
        if (n.size() >= sizeof name) return -1;
        memcpy(name, n.c_str(), n.size() + 1);
    }
    char dos[DOS_PATH_SIZE];
    if (resolve_path(name, dos, DIR_SYSTEM) != 0) return -1;
    // Uploads arrive in the temporary directory: a log there could be a
    // file the caller sent.
    std::string temp = dir_of_kind(DIR_TEMP);
    std::string host = host_of(dos);
    size_t cut = host.find_last_of('/');
    char real[PATH_MAX];
    std::string dir = cut == std::string::npos ? "." : host.substr(0, cut);
    if (!temp.empty() && realpath(dir.empty() ? "/" : dir.c_str(), real) != nullptr && temp == real) {
        const char* base = strrchr(dos, '\\');
        if (make_path(dos, base ? base + 1 : dos, DIR_SYSTEM) != 0) return -1;
    }
    if (strlen(dos) >= sizeof p->log_file) return -1;
    set_text_field(p->log_file, dos);
    return 0;
}

namespace {

// A path of the data tree in DOS form (a drive letter, ":" and "\\") as
// the host names it; any other text as it is. false when the path lies on
// no mapped drive.
bool host_form(const char* text, std::string* out)
{
    *out = text != nullptr ? text : "";
    if (out->size() < 3 || !isalpha(static_cast<unsigned char>((*out)[0])) || (*out)[1] != ':' || (*out)[2] != '\\')
        return true;
    *out = host_of(text);
    return !out->empty();
}

}  // namespace

void report_protocol_failure(const PROTOCOL* p, int16_t mode, int16_t code, size_t missed)
{
    char name[sizeof p->name];
    get_text_field(name, sizeof name, p->name);
    const char* what = mode == 1 ? "Download" : "Upload";
    if (code < 0)
        log_error("%s with %s failed: the program did not run", what, name);
    else if (missed > 0)
        log_error("%s with %s failed: %u file(s) not sent, exit code %d", what, name, static_cast<unsigned>(missed),
                  code);
    else
        log_error("%s with %s failed: exit code %d", what, name, code);
    out_printf("\r\n%s with %s failed; the sysop has been told.\r\n", what, name);
}

int16_t run_protocol(PROTOCOL* p, const char* text1, int16_t mode)
{
    std::string first;
    // The outside program opens what %1 names on the host.
    if (!host_form(text1, &first)) return -1;
    if (text1 != nullptr) text1 = first.c_str();
    char command[sizeof p->upload_cmd];
    get_text_field(command, sizeof command, mode == 1 ? p->download_cmd : p->upload_cmd);
    std::string log_host;
    if (p->log_file[0] != '\0') {
        if (log_file_path(p) != 0) return -1;
        log_host = host_of(p->log_file);
        if (!log_host.empty()) unlink(log_host.c_str());
    }
    // Only %1 and %2 are this command's codes: every other "%" stays as it
    // is written, so the runner's own codes are escaped here.
    std::string escaped;
    for (const char* c = command; *c; ++c) {
        if (*c == '%' && (c[1] == '1' || c[1] == '2')) {
            escaped += *c;
            continue;
        }
        escaped += *c;
        if (*c == '%') escaped += '%';
    }
    char name[sizeof p->name];
    get_text_field(name, sizeof name, p->name);
    print_prompt_fmt(mode == 1 ? PROMPT_READY_TO_SEND : PROMPT_READY_TO_RECEIVE, "%s", name);
    char saved[PATH_MAX];
    bool moved = false;
    if (mode != 2) {
        std::string temp = dir_of_kind(DIR_TEMP);
        if (temp.empty() || getcwd(saved, sizeof saved) == nullptr || chdir(temp.c_str()) != 0) return -1;
        moved = true;
    }
    usleep(100 * 1000);
    int result = 0;
    if (!local_call()) {
        size_t blank = escaped.find(' ');
        std::string program = escaped.substr(0, blank);
        std::string arguments = blank == std::string::npos ? "" : escaped.substr(blank + 1);
        result = run_program(RUNF_EXE_ONLY | RUNF_PROTECT, program.c_str(), arguments.c_str(), text1,
                             log_host.empty() ? nullptr : log_host.c_str());
    }
    if (moved) {
        int saved_errno = errno;
        if (chdir(saved) != 0) log_file_error(saved, errno);
        errno = saved_errno;
    }
    return static_cast<int16_t>(result < 0 ? -1 : result > INT16_MAX ? INT16_MAX : result);
}

int16_t scan_received_files(PROTOCOL* p, int16_t code, RECVFILE** list)
{
    bool quiet = code < 0;
    if (quiet) code = static_cast<int16_t>(-code);
    std::string temp = dir_of_kind(DIR_TEMP);
    if (temp.empty()) return -1;
    std::string log_host;
    FILE* log = nullptr;
    if (p->log_file[0] != '\0' && !local_call()) {
        log = open_log(p, &log_host);
        if (log == nullptr) {
            if (!quiet) clear_temp_dir();
            return -1;
        }
    }
    if (log == nullptr) {
        int16_t r = local_call() ? 0 : lookup_exit_code(p, code, 0);
        if (r == 0) {
            list_every_temp_file(temp, list);
            end_protocol_run();
            return 0;
        }
        if (!quiet) clear_temp_dir();
        if (r == 2) hang_up_unless_ending();
        return -1;
    }
    // No more entries than files that arrived: a longer log is not read.
    size_t batch = temp_files(temp).size();
    LOGENTRY entry;
    for (size_t n = 0; n < batch && read_log_entry(log, p->log_lines, &entry); ++n) {
        std::string logged;
        uint16_t rate;
        int16_t r = parse_log_entry(entry, p, &logged, DIRECTION_UPLOAD, &rate);
        std::string file = temp_file_named(temp, logged_base_name(logged));
        if (file.empty()) continue;
        if (r == 0 && file.size() <= 12 && add_received_file(list, file.c_str(), rate) != nullptr) continue;
        unlink((temp + "/" + file).c_str());
    }
    fclose(log);
    unlink(log_host.c_str());
    end_protocol_run();
    return 0;
}

namespace {

// The name part of a DOS path (after its last "\\" or ":").
std::string dos_base_name(const std::string& path)
{
    size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void mark_all_sent(BATCHENTRY* queue)
{
    for (BATCHENTRY* e = queue; e != nullptr; e = e->next) {
        e->state |= BATCH_SENT;
        e->result = 0;
    }
}

}  // namespace

bool find_in_log(FILE* log, const PROTOCOL* p, size_t most, const char* path, uint16_t* rate)
{
    std::string base = dos_base_name(path);
    rewind(log);
    LOGENTRY entry;
    for (size_t n = 0; n < most && read_log_entry(log, p->log_lines, &entry); ++n) {
        std::string logged;
        uint16_t logged_rate;
        if (parse_log_entry(entry, p, &logged, DIRECTION_DOWNLOAD, &logged_rate) != 0) continue;
        if (strcasecmp(dos_base_name(logged).c_str(), base.c_str()) != 0) continue;
        *rate = logged_rate;
        return true;
    }
    return false;
}

void mark_bidir_results(PROTOCOL* p, BATCHENTRY* queue, RECVFILE** list, int16_t pause)
{
    std::string host;
    if (local_call()) {
        mark_all_sent(queue);
        if (p->log_file[0] != '\0' && log_file_path(p) == 0 && !(host = host_of(p->log_file)).empty())
            unlink(host.c_str());
        return;
    }
    std::string temp = dir_of_kind(DIR_TEMP);
    FILE* log = temp.empty() ? nullptr : open_log(p, &host);
    if (log == nullptr) return;
    // No more entries than files could have gone both ways.
    size_t most = temp_files(temp).size();
    for (BATCHENTRY* e = queue; e != nullptr; e = e->next) ++most;
    bool received = false;
    LOGENTRY entry;
    for (size_t n = 0; n < most && read_log_entry(log, p->log_lines, &entry); ++n) {
        std::string logged;
        uint16_t rate;
        int16_t r = parse_log_entry(entry, p, &logged, DIRECTION_BOTH, &rate);
        std::string base = dos_base_name(logged);
        if (r == 0) {
            for (BATCHENTRY* e = queue; e != nullptr; e = e->next)
                if (!(e->state & BATCH_SENT) && strcasecmp(dos_base_name(e->entry.path).c_str(), base.c_str()) == 0) {
                    e->state |= BATCH_SENT;
                    e->result = rate;
                    break;
                }
            continue;
        }
        std::string file = temp_file_named(temp, logged_base_name(logged));
        if (r == 1 && !file.empty() && file.size() <= 12) {
            if (add_received_file(list, file.c_str(), rate) != nullptr) received = true;
        } else if ((r == -2 || r == -4) && !file.empty()) {
            unlink((temp + "/" + file).c_str());
        }
        if (r == -2) break;
    }
    fclose(log);
    unlink(host.c_str());
    if (received || pause) end_protocol_run();
}

void mark_download_results(PROTOCOL* p, int16_t code, BATCHENTRY* queue, int16_t pause)
{
    size_t batch = 0;
    for (BATCHENTRY* e = queue; e != nullptr; e = e->next) ++batch;
    if (local_call()) {
        for (BATCHENTRY* e = queue; e != nullptr; e = e->next) {
            e->state |= BATCH_SENT;
            e->result = 0;
        }
        std::string host;
        if (p->log_file[0] != '\0' && log_file_path(p) == 0 && !(host = host_of(p->log_file)).empty())
            unlink(host.c_str());
        return;
    }
    if (p->log_file[0] != '\0') {
        std::string host;
        FILE* log = open_log(p, &host);
        if (log == nullptr) return;
        // One reading of the log for the whole queue: each entry takes the
        // first success logged under its base name, as find_in_log would.
        std::vector<std::pair<std::string, uint16_t>> sent;
        LOGENTRY entry;
        for (size_t n = 0; n < batch && read_log_entry(log, p->log_lines, &entry); ++n) {
            std::string logged;
            uint16_t rate;
            if (parse_log_entry(entry, p, &logged, DIRECTION_DOWNLOAD, &rate) == 0)
                sent.emplace_back(dos_base_name(logged), rate);
        }
        for (BATCHENTRY* e = queue; e != nullptr; e = e->next) {
            std::string base = dos_base_name(e->entry.path);
            for (const auto& [name, rate] : sent)
                if (strcasecmp(name.c_str(), base.c_str()) == 0) {
                    e->state |= BATCH_SENT;
                    e->result = rate;
                    break;
                }
        }
        fclose(log);
        unlink(host.c_str());
        if (pause) end_protocol_run();
        return;
    }
    int16_t r = lookup_exit_code(p, code, 1);
    if (r == 0) mark_all_sent(queue);
    if (r == 2) hang_up_unless_ending();
    if (pause) end_protocol_run();
}
