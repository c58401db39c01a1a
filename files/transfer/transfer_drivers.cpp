// The two drivers of the built-in protocols: the download batch queue sent,
// uploads received into the node's temporary directory. One table row per
// transfer type holds what runs it.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/transfer/serial_line.h"
#include "files/transfer/transfer.h"
#include "files/transfer/transfer_window.h"
#include "files/xymodem/xymodem.h"
#include "layouts/config.h"
#include "layouts/prompt_numbers.h"
#include "platform/context/run_records.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/serial/fossil.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "store/fileareas/file_areas.h"
#include "store/paths/paths.h"

namespace {

// Wait at the end of a transfer before the remaining input is purged; see end_transfer.
constexpr int32_t SETTLE_MS = 1000;
constexpr int PATH_SIZE = 4096;

// Errors of the running transfer: set to 0 by both drivers once the window is open, counted up by
// report_error.
int32_t error_count;
// Points at a local vector of the running send function, which must set it back to null before it
// returns. During a receive it is null and report_pending draws nothing.
std::vector<std::string>* pending;  // names of the send in progress

void report_file(void*, const char* name, int32_t size) { show_transfer_file(name, size); }
void report_progress(void*, int32_t size, int32_t done, uint32_t rate) { show_transfer_progress(size, done, rate); }
void report_status(void*, const char* text) { show_transfer_status("%s", text); }
void report_error(void*) { count_transfer_error(&error_count); }
void report_kind(void*, int kind) { show_check_kind(static_cast<int16_t>(kind)); }
void report_pending(void*, int index)
{
    if (pending == nullptr) return;
    std::vector<const char*> names;
    for (const std::string& n : *pending) names.push_back(n.c_str());
    // The list starts after the entry now being sent: index 0 shows the names from the second one
    // on.
    show_pending_names(names.data(), static_cast<int>(names.size()), index + 1);
}

const ZMREPORT WINDOW_REPORT = {
    .show_file = report_file,
    .show_progress = report_progress,
    .show_status = report_status,
    .count_error = report_error,
    .show_check_kind = report_kind,
    .show_pending = report_pending,
    .ctx = nullptr,
};

// Makes an engine state tied to the serial line, the status window and the DOS file times; null
// when memory is short. This line does not watch the node's own keyboard, unlike the one in
// new_xymodem_state.
std::unique_ptr<ZMSTATE> new_zmodem_state()
{
    std::unique_ptr<ZMSTATE> s(new (std::nothrow) ZMSTATE);
    if (s == nullptr) return s;
    zm_state_init(s.get(), ZMLINE_SERIAL, WINDOW_REPORT, run_session().connect_rate);
    s->file_time_of = file_time_to_unix;
    s->set_file_time = set_file_time;
    return s;
}

// The name offered for a DOS path: after its last backslash, else after a
// drive's colon, else the whole path.
const char* offered_name(const char* path)
{
    if (const char* slash = strrchr(path, '\\')) return slash + 1;
    // The test for an empty path comes first, so path[1] is read only when it lies within the
    // string. "C:A.ZIP" gives "A.ZIP".
    if (path[0] != '\0' && path[1] == ':') return path + 2;
    return path;
}

// Hands all unsent entries to the engine in one call, then copies each file's sent mark and rate
// back to its queue entry. A failed session returns -1, but the entries finished before the
// failure are still marked.
int16_t zmodem_send_queue(BATCHENTRY* queue)
{
    std::unique_ptr<ZMSTATE> s = new_zmodem_state();
    if (s == nullptr) return -1;
    std::vector<BATCHENTRY*> entries;
    std::vector<std::string> hosts, names;
    for (BATCHENTRY* e = queue; e != nullptr; e = e->next) {
        if (e->state & BATCH_SENT) continue;
        char host[PATH_SIZE];
        // A path that names no host file is offered as it is and is then
        // reported as not openable.
        if (dos_to_host_path(e->entry.path, host, sizeof host) != 0) snprintf(host, sizeof host, "%s", e->entry.path);
        entries.push_back(e);
        hosts.push_back(host);
        names.push_back(offered_name(e->entry.path));
    }
    // Filled only after hosts and names are complete: the records hold c_str() pointers, and a
    // later push_back could move the strings and leave those pointers dangling.
    std::vector<ZMSENDFILE> files;
    for (size_t i = 0; i < entries.size(); ++i) files.push_back({hosts[i].c_str(), names[i].c_str(), 0, 0});
    pending = &names;
    int r = zmodem_send(s.get(), files.data(), static_cast<int>(files.size()));
    pending = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        // files and entries were filled in the same order, so index i means the same file in both.
        if (!files[i].sent) continue;
        entries[i]->state |= BATCH_SENT;
        entries[i]->result = files[i].rate;
    }
    return static_cast<int16_t>(r < 0 ? -1 : 0);
}

// Context that zmodem_receive_files passes through the engine to note_received: the caller's list
// and the number of nodes added to it.
struct RECEIVELIST {
    RECVFILE** list;
    int16_t count;
};

void note_received(void* ctx, const char* name, uint16_t rate)
{
    RECEIVELIST* got = static_cast<RECEIVELIST*>(ctx);
    if (add_received_file(got->list, name, rate) != nullptr) ++got->count;
}

// Host path of the node's temporary directory, resolved; empty on failure.
std::string temp_dir_host()
{
    char dos[DOS_PATH_SIZE];
    char host[PATH_SIZE];
    if (make_path(dos, "", DIR_TEMP) != 0 || dos_to_host_path(dos, host, sizeof host) != 0) return "";
    char real[PATH_MAX];
    // Resolving the links here lets single_path_in compare directories as plain strings. It fails
    // when the directory does not exist.
    if (realpath(host, real) == nullptr) return "";
    return real;
}

// A path given for the one file, as a host path inside the temporary
// directory; empty when it lies anywhere else.
std::string single_path_in(const std::string& temp, const char* dos_path)
{
    char host[PATH_SIZE];
    if (dos_to_host_path(dos_path, host, sizeof host) != 0) return "";
    std::string h = host;
    size_t slash = h.rfind('/');
    if (slash == std::string::npos) return "";
    // The directory and the name are split because only the directory has to exist already. For
    // "/a" the directory part is empty and stands for the root.
    std::string dir = h.substr(0, slash), name = h.substr(slash + 1);
    char real[PATH_MAX];
    // Both sides of the comparison are resolved, so ".." or a symbolic link in the given directory
    // is followed before it is judged. A subdirectory of the temporary directory does not match
    // either.
    if (realpath(dir.empty() ? "/" : dir.c_str(), real) == nullptr || temp != real || name.empty() || name == "." ||
        name == "..")
        return "";
    return std::string(real) + "/" + name;
}

// Where received files go: the one path given (which must lie in the
// temporary directory) or the temporary directory itself, opened. false
// (the status line says why) when neither can be had.
struct RECEIVETARGET {
    // Host path of the one file; empty when files are to be received under their senders' names.
    std::string single;
    // Owned by this struct and closed by its destructor; -1 while nothing is open. It must
    // therefore stay in scope until the engine has returned.
    int dir_fd = -1;
    ~RECEIVETARGET()
    {
        if (dir_fd >= 0) close(dir_fd);
    }
};

bool open_receive_target(const char* path, RECEIVETARGET* target)
{
    std::string temp = temp_dir_host();
    if (temp.empty()) {
        show_transfer_status("No temporary directory");
        return false;
    }
    if (path != nullptr && path[0] != '\0') {
        target->single = single_path_in(temp, path);
        if (target->single.empty()) {
            show_transfer_status("Outside the temporary directory");
            return false;
        }
    }
    // Opened even when a single path was given, because the later files of a batch still go into
    // the directory.
    target->dir_fd = open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return target->dir_fd >= 0;
}

int16_t zmodem_receive_files(RECVFILE** list, const char* path)
{
    RECEIVETARGET target;
    if (!open_receive_target(path, &target)) return -1;
    std::unique_ptr<ZMSTATE> s = new_zmodem_state();
    if (s == nullptr) return -1;
    RECEIVELIST got{list, 0};
    bool single = !target.single.empty();
    // The engine is given either the path or the directory, with -1 or null in place of the other.
    ZMRECEIVE where{single ? -1 : target.dir_fd, single ? target.single.c_str() : nullptr, note_received, &got};
    int r = zmodem_receive(s.get(), where);
    // A session that breaks off after two files still returns 2, since both are already in the
    // caller's list.
    return r < 0 && got.count == 0 ? -1 : got.count;
}

// The counterpart of new_zmodem_state for the block protocols. Its line also watches the node's
// own keyboard, so a read ends with ZM_ABORTED when ESC is pressed there.
std::unique_ptr<XYSTATE> new_xymodem_state()
{
    std::unique_ptr<XYSTATE> s(new (std::nothrow) XYSTATE);
    if (s == nullptr) return s;
    xy_state_init(s.get(), ZMLINE_SERIAL_LOCAL_ESC, WINDOW_REPORT, run_session().connect_rate);
    s->file_time_of = file_time_to_unix;
    s->set_file_time = set_file_time;
    return s;
}

// Sends the queue's unsent entries with the block protocols' options; a
// batch (end_batch) is closed by the end-of-batch header after its last
// entry when that was sent.
int16_t xymodem_send_queue(BATCHENTRY* queue, int options, bool end_batch)
{
    std::unique_ptr<XYSTATE> s = new_xymodem_state();
    if (s == nullptr) return -1;
    std::vector<std::string> names;
    for (BATCHENTRY* e = queue; e != nullptr; e = e->next)
        if (!(e->state & BATCH_SENT)) names.push_back(offered_name(e->entry.path));
    pending = &names;
    int index = 0;
    int16_t result = 0;
    for (BATCHENTRY* e = queue; e != nullptr && !run_session().logged_off; e = e->next) {
        if (e->state & BATCH_SENT) continue;
        // index counts only the unsent entries, as names does, so the two stay in step when the
        // queue holds entries already sent.
        report_pending(nullptr, index++);
        char host[PATH_SIZE];
        int r = dos_to_host_path(e->entry.path, host, sizeof host) != 0
                    ? -1
                    : xy_send_file(s.get(), host, offered_name(e->entry.path), options);
        if (r < 0) {
            // The first failure ends the loop; this entry and those after it stay unmarked in the
            // queue.
            result = -1;
            break;
        }
        e->state |= BATCH_SENT;
        // A result that is not negative is the rate, stored for the entry.
        e->result = static_cast<uint16_t>(r);
        if (end_batch && e->next == nullptr) xy_send_file(s.get(), nullptr, "", options);
    }
    pending = nullptr;
    return result;
}

// The five senders below differ only in their option bits and in whether a batch is closed at the
// end.
int16_t xmodem_send(BATCHENTRY* queue) { return xymodem_send_queue(queue, 0, false); }
int16_t xmodem_1k_send(BATCHENTRY* queue) { return xymodem_send_queue(queue, XY_SEND_1K, false); }
int16_t ymodem_send(BATCHENTRY* queue) { return xymodem_send_queue(queue, XY_SEND_HEADER | XY_SEND_1K, false); }
int16_t ymodem_batch_send(BATCHENTRY* queue) { return xymodem_send_queue(queue, XY_SEND_HEADER | XY_SEND_1K, true); }
int16_t ymodem_g_send(BATCHENTRY* queue)
{
    return xymodem_send_queue(queue, XY_SEND_HEADER | XY_SEND_1K | XY_SEND_STREAM, true);
}

// Receives with the block protocols' options: one file, or (batch) files
// until the sender's end-of-batch header. With a path the first file goes
// to it, later ones of a batch under their own safe names.
int16_t xymodem_receive_files(RECVFILE** list, const char* path, int options, bool batch)
{
    RECEIVETARGET target;
    if (!open_receive_target(path, &target)) return -1;
    std::unique_ptr<XYSTATE> s = new_xymodem_state();
    if (s == nullptr) return -1;
    int16_t count = 0;
    do {
        // Only the first file may take the given path: a second one of the batch would be aimed at
        // the same name.
        bool single = count == 0 && !target.single.empty();
        XYRECEIVE where{single ? -1 : target.dir_fd, single ? target.single.c_str() : nullptr, {}};
        int r = xy_receive_file(s.get(), &where, options);
        if (r < 0) break;
        const char* name = single ? target.single.c_str() : where.name;
        // An empty name means that no file came, as at the end of a batch, so nothing is added to
        // the list.
        if (name[0] == '\0') break;
        // The single target is a full host path; the list takes only the part after its last
        // slash.
        const char* slash = strrchr(name, '/');
        if (add_received_file(list, slash ? slash + 1 : name, static_cast<uint16_t>(r)) != nullptr) ++count;
    } while (batch && !run_session().logged_off);
    // An error after two files of a batch still returns 2; -1 means that no node was added.
    return count == 0 ? -1 : count;
}

int16_t xmodem_checksum_receive(RECVFILE** list, const char* path)
{
    return xymodem_receive_files(list, path, 0, false);
}
int16_t xmodem_crc_receive(RECVFILE** list, const char* path)
{
    return xymodem_receive_files(list, path, XY_RECV_CRC, false);
}
int16_t ymodem_receive(RECVFILE** list, const char* path)
{
    return xymodem_receive_files(list, path, XY_RECV_CRC | XY_RECV_HEADER, false);
}
int16_t ymodem_batch_receive(RECVFILE** list, const char* path)
{
    return xymodem_receive_files(list, path, XY_RECV_CRC | XY_RECV_HEADER, true);
}
int16_t ymodem_g_receive(RECVFILE** list, const char* path)
{
    return xymodem_receive_files(list, path, XY_RECV_CRC | XY_RECV_HEADER | XY_RECV_STREAM, true);
}

// What runs one transfer type. The position of a row in KINDS is the type number, so the rows must
// keep the order of INTERNAL_PROTOCOL_LETTERS.
struct TRANSFERKIND {
    int16_t (*send)(BATCHENTRY* queue);
    int16_t (*receive)(RECVFILE** list, const char* path);
};

// By transfer type 0..6 (X C K Y B G Z).
constexpr TRANSFERKIND KINDS[] = {
    {.send = xmodem_send, .receive = xmodem_checksum_receive},    {.send = xmodem_send, .receive = xmodem_crc_receive},
    {.send = xmodem_1k_send, .receive = xmodem_crc_receive},      {.send = ymodem_send, .receive = ymodem_receive},
    {.send = ymodem_batch_send, .receive = ymodem_batch_receive}, {.send = ymodem_g_send, .receive = ymodem_g_receive},
    {.send = zmodem_send_queue, .receive = zmodem_receive_files},
};

// The sleep comes before the purge so that late bytes from the other side have arrived and are
// thrown away; otherwise the pause prompt could read them as the caller's keys. The prompt is left
// out once the caller has logged off.
void end_transfer(int16_t pause)
{
    host_sleep_ms(SETTLE_MS);
    fossil_purge_input();
    close_transfer_window();
    if (pause && !run_session().logged_off) pause_prompt(0);
}

}  // namespace

void send_internal(BATCHENTRY* queue, int16_t type, const char* text, int16_t pause)
{
    // The window also refuses a type outside 0..6, so such a type ends here with the same prompt
    // as a lack of memory.
    if (open_transfer_window(type, 0) != 0) {
        print_prompt(PROMPT_NO_MEMORY);
        return;
    }
    error_count = 0;
    print_prompt_fmt(PROMPT_READY_TO_SEND, "%s", text);
    if (type >= 0 && type < static_cast<int16_t>(std::size(KINDS))) KINDS[type].send(queue);
    end_transfer(pause);
}

int16_t receive_internal(RECVFILE** list, int16_t type, const char* path, const char* text)
{
    bool named = path != nullptr && path[0] != '\0';
    // Types 0..2 (X, C, K) receive without a header, so the sender gives no file name. Without a
    // path there is nothing to write to, and the request is refused before a window opens.
    if (type >= 0 && type <= 2 && !named) {
        print_prompt(PROMPT_WRITE_ERROR);
        return -1;
    }
    if (open_transfer_window(type, 1) != 0) {
        print_prompt(PROMPT_NO_MEMORY);
        return -1;
    }
    error_count = 0;
    print_prompt_fmt(PROMPT_READY_TO_RECEIVE, "%s", text);
    int16_t got = type >= 0 && type < static_cast<int16_t>(std::size(KINDS)) ? KINDS[type].receive(list, path) : -1;
    end_transfer(1);
    return got;
}

int16_t receive_uploads(int16_t type, const char* path, const char* text)
{
    RECVFILE* list = nullptr;
    int16_t got = receive_internal(&list, type, path, text);
    // Only the nodes are freed; the received files stay on disk, in the temporary directory or in
    // the holding place add_received_file moved them to.
    free_received_files(&list);
    return got;
}
