// The two drivers of the built-in protocols: the download batch queue sent,
// uploads received into the node's temporary directory. One table row per
// transfer type holds what runs it; a type whose protocol is not built
// reports so and transfers nothing.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/areas/file_areas.h"
#include "files/transfer/serial_line.h"
#include "files/transfer/transfer.h"
#include "files/transfer/transfer_window.h"
#include "layouts/config.h"
#include "layouts/prompt_numbers.h"
#include "platform/context/run_records.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/serial/fossil.h"
#include "session/paths/paths.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"

namespace {

constexpr int32_t SETTLE_MS = 1000;
constexpr int PATH_SIZE = 4096;

int32_t error_count;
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
    if (path[0] != '\0' && path[1] == ':') return path + 2;
    return path;
}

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
    std::vector<ZMSENDFILE> files;
    for (size_t i = 0; i < entries.size(); ++i) files.push_back({hosts[i].c_str(), names[i].c_str(), 0, 0});
    pending = &names;
    int r = zmodem_send(s.get(), files.data(), static_cast<int>(files.size()));
    pending = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!files[i].sent) continue;
        entries[i]->state |= BATCH_SENT;
        entries[i]->result = files[i].rate;
    }
    return static_cast<int16_t>(r < 0 ? -1 : 0);
}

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
    std::string dir = h.substr(0, slash), name = h.substr(slash + 1);
    char real[PATH_MAX];
    if (realpath(dir.empty() ? "/" : dir.c_str(), real) == nullptr || temp != real || name.empty() || name == "." ||
        name == "..")
        return "";
    return std::string(real) + "/" + name;
}

int16_t zmodem_receive_files(RECVFILE** list, const char* path)
{
    std::string temp = temp_dir_host();
    if (temp.empty()) {
        show_transfer_status("No temporary directory");
        return -1;
    }
    std::string single;
    if (path != nullptr && path[0] != '\0') {
        single = single_path_in(temp, path);
        if (single.empty()) {
            show_transfer_status("Outside the temporary directory");
            return -1;
        }
    }
    std::unique_ptr<ZMSTATE> s = new_zmodem_state();
    if (s == nullptr) return -1;
    int dir_fd = single.empty() ? open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (single.empty() && dir_fd < 0) return -1;
    RECEIVELIST got{list, 0};
    ZMRECEIVE where{dir_fd, single.empty() ? nullptr : single.c_str(), note_received, &got};
    int r = zmodem_receive(s.get(), where);
    if (dir_fd >= 0) close(dir_fd);
    return r < 0 && got.count == 0 ? -1 : got.count;
}

int16_t send_not_built(BATCHENTRY*)
{
    show_transfer_status("Protocol not available");
    return -1;
}

int16_t receive_not_built(RECVFILE**, const char*)
{
    show_transfer_status("Protocol not available");
    return -1;
}

struct TRANSFERKIND {
    int16_t (*send)(BATCHENTRY* queue);
    int16_t (*receive)(RECVFILE** list, const char* path);
};

// By transfer type 0..6 (X C K Y B G Z).
constexpr TRANSFERKIND KINDS[] = {
    {.send = send_not_built, .receive = receive_not_built},
    {.send = send_not_built, .receive = receive_not_built},
    {.send = send_not_built, .receive = receive_not_built},
    {.send = send_not_built, .receive = receive_not_built},
    {.send = send_not_built, .receive = receive_not_built},
    {.send = send_not_built, .receive = receive_not_built},
    {.send = zmodem_send_queue, .receive = zmodem_receive_files},
};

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
    if (open_transfer_window(type, 0) != 0) {
        print_prompt(PROMPT_NO_MEMORY);
        return;
    }
    error_count = 0;
    print_prompt_fmt(PROMPT_READY_TO_SEND, "%s", text);
    KINDS[type].send(queue);
    end_transfer(pause);
}

int16_t receive_internal(RECVFILE** list, int16_t type, const char* path, const char* text)
{
    bool named = path != nullptr && path[0] != '\0';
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
    int16_t got = KINDS[type].receive(list, path);
    end_transfer(1);
    return got;
}

int16_t receive_uploads(int16_t type, const char* path, const char* text)
{
    RECVFILE* list = nullptr;
    int16_t got = receive_internal(&list, type, path, text);
    free_received_files(&list);
    return got;
}
