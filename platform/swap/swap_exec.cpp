// Swap out, run the child, reload.
#include "platform/swap/swap_exec.h"

#include "platform/host/dos_path.h"
#include "platform/swap/child_spawn.h"
#include "platform/swap/program_search.h"
#include "platform/swap/resident_copy.h"
#include "platform/swap/swap_file.h"
#include "platform/swap/swap_memory.h"
#include "platform/swap/swap_region.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// Runs a child program while the registered region is stored elsewhere. swap_exec_child checks the
// paths, copies the region to XMS, EMS or a disk file, clears it, runs the child and copies the
// region back; spawn_child shares the child-running part but does no swapping. The handles, size
// and path that the reload needs, and the error state callers read afterwards, sit in one static
// stub, so calls must not overlap or nest.
extern char** environ;

const char SWAP_RELOAD_MESSAGE[] = "\r\nVelnor: Unable to reload program.\r\n";
static_assert(sizeof(SWAP_RELOAD_MESSAGE) - 1 == 37);

namespace {

// The longest command tail DOS passes (length byte, 126 characters, CR).
constexpr size_t TAIL_MAX = 126;

// The stub's data that means something on this host.
struct SWAPSTUB {
    int error;
    int kind;
    int child_signal;
    uint32_t swap_size;  // paragraphs
    uint16_t xms_handle;
    uint16_t ems_handle;
    uint16_t ems_pages;
    SWAPFILE file;
    char swap_name[SWAP_NAME_LEN];
    char swap_path[SWAP_PATH_MAX + 1];
};

// No swap file is open yet (-1), and the default name is padded with blanks to its full length,
// without a terminator.
SWAPSTUB stub = {0, 0, 0, 0, 0, 0, 0, {-1, {0}}, {'V', 'E', 'L', 'N', 'O', 'R', ' ', ' '}, {0}};

bool use_startup_env = false;
std::vector<std::string> startup_env;

// ---- swapping out ----

bool swap_out_xms()
{
    if (!xms_present()) return false;
    uint8_t err = 0;
    uint16_t handle = 0;
    // 64 paragraphs make 1 KB, and the added one covers a remainder: 100 paragraphs (1600 bytes)
    // ask for 2 KB. The check keeps the cast to 16 bits below from cutting the size.
    if (stub.swap_size / 64 + 1 > 0xFFFF) return false;
    if (!xms_alloc(uint16_t(stub.swap_size / 64 + 1), &handle, &err)) return false;
    // Handle 0 stands for the region itself; reload_xms makes the same move with the two handles
    // exchanged.
    XMSMOVE m{stub.swap_size * 16, 0, 0, handle, 0};
    if (!xms_move(&m, &err)) {
        xms_free(handle);
        return false;
    }
    stub.xms_handle = handle;
    stub.kind = SWAPKIND_XMS;
    return true;
}

// Copies the region to or from the EMS handle, one 16 KB page at a time
// through physical page 0; the last page takes the remaining bytes.
bool copy_ems_pages(uint8_t* frame, bool out)
{
    // For 2500 paragraphs (40000 bytes) the loop copies 16384, 16384 and 7232 bytes.
    uint32_t total = stub.swap_size * 16;
    for (uint16_t n = 0; uint32_t(n) * EMS_PAGE_SIZE < total; ++n) {
        if (ems_map(stub.ems_handle, n, 0) != 0) return false;
        uint32_t at = uint32_t(n) * EMS_PAGE_SIZE;
        uint32_t len = total - at < EMS_PAGE_SIZE ? total - at : uint32_t(EMS_PAGE_SIZE);
        int r = out ? read_region(at, frame, len) : write_region(at, frame, len);
        if (r != 0) return false;
    }
    return true;
}

bool swap_out_ems()
{
    if (!ems_present()) return false;
    uint8_t* frame = ems_page_frame();
    // 1024 paragraphs fill one 16 KB page, so 2500 take 3 pages.
    uint32_t pages = stub.swap_size / 1024 + 1;
    if (!frame || pages > 0xFFFF || ems_alloc(uint16_t(pages), &stub.ems_handle) != 0) return false;
    stub.ems_pages = uint16_t(pages);
    // The copy maps its own pages into the frame, so the mapping in force is saved first.
    bool ok = ems_save_map(stub.ems_handle) == 0;
    if (ok) {
        ems_set_name(stub.ems_handle, stub.swap_name);
        ok = copy_ems_pages(frame, true);
        // The restore stands first in the condition so that it runs even when the copy failed.
        ok = ems_restore_map(stub.ems_handle) == 0 && ok;
    }
    if (!ok) {
        ems_free(stub.ems_handle);
        return false;
    }
    stub.kind = SWAPKIND_EMS;
    return true;
}

// Tries the allowed kinds of memory first and falls back to disk, which needs no flag. A failed
// attempt frees its handle, so the next one starts clean.
bool swap_out(int flags)
{
    stub.file.fd = -1;
    if ((flags & SWAPF_XMS) && swap_out_xms()) return true;
    if ((flags & SWAPF_EMS) && swap_out_ems()) return true;
    if (write_swap_file(stub.swap_path, stub.swap_name, stub.swap_size, &stub.file) != 0) return false;
    stub.kind = SWAPKIND_DISK;
    return true;
}

// ---- reloading ----

bool reload_xms()
{
    uint8_t err = 0;
    XMSMOVE m{stub.swap_size * 16, stub.xms_handle, 0, 0, 0};
    bool ok = xms_move(&m, &err) != 0;
    // Freed whether or not the move worked, since the handle is not used again.
    xms_free(stub.xms_handle);
    return ok;
}

bool reload_ems()
{
    uint8_t* frame = ems_page_frame();
    bool ok = frame && ems_save_map(stub.ems_handle) == 0;
    if (ok) {
        ok = copy_ems_pages(frame, false);
        ok = ems_restore_map(stub.ems_handle) == 0 && ok;
    }
    ems_free(stub.ems_handle);
    return ok;
}

[[noreturn]] void reload_failure()
{
    ssize_t ignored = write(2, SWAP_RELOAD_MESSAGE, sizeof(SWAP_RELOAD_MESSAGE) - 1);
    (void)ignored;
    // _exit runs no exit handlers or static destructors, which could otherwise work on state that
    // is no longer there.
    _exit(9);
}

void reload()
{
    bool ok = false;
    if (stub.kind == SWAPKIND_XMS)
        ok = reload_xms();
    else if (stub.kind == SWAPKIND_EMS)
        ok = reload_ems();
    // A disk swap gets here with ok still false; a failed XMS or EMS reload also tries the file
    // before giving up.
    if (!ok) ok = read_swap_file(stub.swap_path, stub.swap_name, stub.swap_size, &stub.file) == 0;
    if (!ok) reload_failure();
}

// ---- the child's environment ----

std::vector<std::string> child_environment()
{
    std::vector<std::string> env;
    if (use_startup_env)
        env = startup_env;
    else
        for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    std::string prefix = std::string(SWAP_MARKER_NAME) + "=";
    std::vector<std::string> out;
    // The inherited marker is dropped because build_swap_marker already carries its entries over;
    // keeping both would give the child two variables of one name.
    for (std::string& e : env)
        if (e.compare(0, prefix.size(), prefix) != 0) out.push_back(std::move(e));
    char marker[4096];
    // When the marker does not fit, the child starts without one instead of failing.
    if (build_swap_marker(marker, sizeof marker) == 0) out.push_back(prefix + marker);
    return out;
}

// Length of the arguments joined by single blanks, argv[0] left out: {"sz", "-b", "a.txt"} gives
// 8. argv[0] must not be null, as the scan starts behind it.
size_t tail_length(const char* const* argv)
{
    size_t n = 0;
    for (int i = 1; argv[i]; ++i) n += strlen(argv[i]) + 1;
    return n ? n - 1 : 0;
}

// Step 1: the paths. Returns 0, or the result to give.
int check_paths(const char* program, const SWAPCHILD* child, const char* swap_file_path)
{
    char host[HOST_PATH_MAX];
    if (!swap_file_path || strlen(swap_file_path) > SWAP_PATH_MAX) {
        stub.error = SWAPERR_SWAP_OUT;
        errno = swap_file_path ? ENAMETOOLONG : EINVAL;
        return -1;
    }
    // Just a test that the path can be translated; the host form is dropped and the stub keeps the
    // DOS form.
    if (dos_to_host_path(swap_file_path, host, sizeof host) != 0) {
        stub.error = SWAPERR_SWAP_OUT;
        return -1;
    }
    // Fits because the length was checked above.
    strcpy(stub.swap_path, swap_file_path);
    if (strlen(program) > SWAP_PROGRAM_MAX || tail_length(child->argv) > TAIL_MAX) {
        stub.error = SWAPERR_NOT_STARTED;
        errno = E2BIG;
        return -1;
    }
    return 0;
}

// A DOS error code and an exit code can be the same number, so a result of 2 alone does not say
// whether the child ran; stub.error does.
int run_child(const char* program, const SWAPCHILD* child)
{
    char host[HOST_PATH_MAX];
    int dos_error = locate_program(program, host, sizeof host);
    if (dos_error != 0) {
        stub.error = SWAPERR_NOT_STARTED;
        return dos_error;
    }
    std::vector<std::string> env = child_environment();
    std::vector<char*> envp;
    // These pointers lead into the strings of env, which must stay unchanged until the spawn has
    // returned.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    SPAWNRESULT r = spawn_and_wait(host, child, envp.data());
    if (!r.started) {
        stub.error = SWAPERR_NOT_STARTED;
        errno = r.host_errno;
        return r.dos_error;
    }
    if (r.signal) {
        stub.error = SWAPERR_CHILD_SIGNAL;
        stub.child_signal = r.signal;
        errno = EINTR;
        return -1;
    }
    return r.exit_code;
}

}  // namespace

SWAPCHILD make_swap_child(const char* const* argv)
{
    // The values follow the field order of SWAPCHILD. The argv pointer is stored as it is, so the
    // array must outlive the result.
    return SWAPCHILD{argv, -1, -1, -1, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr};
}

int swap_exec(const char* program, const char* const* args, const char* swap_file_path, int flags)
{
    const char* alone[] = {program, nullptr};
    SWAPCHILD child = make_swap_child(args ? args : alone);
    return swap_exec_child(program, &child, swap_file_path, flags);
}

int swap_exec_child(const char* program, const SWAPCHILD* child, const char* swap_file_path, int flags)
{
    stub.error = SWAPERR_NONE;
    stub.kind = SWAPKIND_DISK;
    stub.child_signal = 0;
    if (!program || !child || !child->argv || !child->argv[0]) {
        stub.error = SWAPERR_NOT_STARTED;
        errno = EINVAL;
        return -1;
    }
    int result = check_paths(program, child, swap_file_path);
    // Nothing has been swapped or cleared so far, so there is nothing to bring back.
    if (result != 0) return result;
    // The reload works with this same size, so blocks must not be registered or unregistered until
    // it is done.
    stub.swap_size = region_paragraphs();
    if (!swap_out(flags)) {
        stub.error = SWAPERR_SWAP_OUT;
        return -1;
    }
    // The region's memory belongs to the child now; the reload must bring
    // every byte back.
    clear_region();
    // program, child and the strings they point at are read after the clearing, so none of them
    // may lie in the swappable region. The swap path was copied into the stub beforehand.
    result = run_child(program, child);
    // The reload makes calls of its own that may change errno, and the caller needs the reason
    // from the child's start.
    int saved_errno = errno;
    reload();
    errno = saved_errno;
    return result;
}

int spawn_child(const char* program, const SWAPCHILD* child)
{
    stub.error = SWAPERR_NONE;
    stub.child_signal = 0;
    if (!program || !child || !child->argv || !child->argv[0]) {
        stub.error = SWAPERR_NOT_STARTED;
        errno = EINVAL;
        return -1;
    }
    if (strlen(program) > SWAP_PROGRAM_MAX || tail_length(child->argv) > TAIL_MAX) {
        stub.error = SWAPERR_NOT_STARTED;
        errno = E2BIG;
        return -1;
    }
    return run_child(program, child);
}

int get_swap_error() { return stub.error; }
int get_swap_kind() { return stub.kind; }
int get_swap_child_signal() { return stub.child_signal; }

void set_swap_name(const char* name)
{
    size_t i = 0;
    // A longer name is cut at eight characters, and null gives a name of blanks.
    for (; name && i < SWAP_NAME_LEN && name[i]; ++i) stub.swap_name[i] = name[i];
    for (; i < SWAP_NAME_LEN; ++i) stub.swap_name[i] = ' ';
}

// Points into the stub, so a later set_swap_name changes what the caller sees; read SWAP_NAME_LEN
// bytes, as no terminator follows.
const char* get_swap_name() { return stub.swap_name; }

void swap_use_startup_environment()
{
    startup_env.clear();
    // The strings are copied, so later changes to the environment do not reach the children.
    for (char** e = environ; e && *e; ++e) startup_env.emplace_back(*e);
    use_startup_env = true;
}

void swap_use_current_environment()
{
    use_startup_env = false;
    startup_env.clear();
}
