// Running a child program with the program's long-lived state swapped out.
//
// The state that lives for the whole run (CONFIG, SESSION, RUNOPTS, SYSSTAT
// and whatever else start-up registers) is the swappable region. Around a
// child it is copied out to emulated XMS, emulated EMS or a disk swap file,
// cleared (the memory belongs to the child while it runs), and copied back
// when the child has ended. A failed reload ends the program at once with
// errorlevel 9, because the program's own state is gone.
//
// The child is started with posix_spawn from an argv: every argument reaches
// it as one word, unchanged, and nothing is run through a shell. It sees the
// current environment (variables set while running included) plus the
// resident-copy marker.
#pragma once

#include <cstddef>
#include <cstdint>

// Caller's flags of swap_exec.
constexpr int SWAPF_EMS = 0x01;  // EMS may be used
constexpr int SWAPF_XMS = 0x02;  // XMS may be used

// Error code kept by the stub after each call (get_swap_error).
enum SWAPERROR : int {
    SWAPERR_NONE = 0,
    SWAPERR_BLOCK = 1,         // swappable region not as expected
    SWAPERR_SWAP_OUT = 2,      // swap out failed or swap path invalid
    SWAPERR_NOT_STARTED = 3,   // child not started
    SWAPERR_CHILD_SIGNAL = 4,  // child ended by a signal (result -1)
};

// Where the image went on the last call (get_swap_kind).
enum SWAPKIND : int {
    SWAPKIND_DISK = 0,
    SWAPKIND_EMS = 1,
    SWAPKIND_XMS = 2,
};

// Lengths the stub keeps.
constexpr size_t SWAP_NAME_LEN = 8;
constexpr size_t SWAP_HEADER_LEN = 19;    // name, " SWAP FILE", 1Ah
constexpr size_t SWAP_PATH_MAX = 80;      // swap file path, DOS form
constexpr size_t SWAP_PROGRAM_MAX = 127;  // program path

// The message written to standard error before errorlevel 9.
extern const char SWAP_RELOAD_MESSAGE[];  // 37 bytes

// How the child's standard streams are set up. Every redirection is made in
// the child between fork and exec, so the program's own descriptors never
// change. A descriptor of -1 and a null path leave the stream inherited; a
// path wins over a descriptor.
struct SWAPCHILD {
    const char* const* argv;  // argv[0] is the name the child sees; null-terminated
    int stdin_fd;
    int stdout_fd;
    int stderr_fd;
    const char* stdin_path;  // DOS paths, opened by the child
    const char* stdout_path;
    const char* stderr_path;  // the same path as stdout_path shares its descriptor
    int append_output;        // 1: output paths are appended to, else truncated
    const char* work_dir;     // DOS path made current in the child; null: inherit
    // 1: the child leads a process group of its own (its id is the group's),
    // so whatever it starts can be ended with it.
    int own_group;
    // Called once the child has started, before the wait for it: it runs
    // for as long as it likes (relaying the caller's line, ending the
    // group) and must leave the child to be reaped by the wait. Null: none.
    // While it runs the swappable region is cleared: it may use only what
    // ctx points at.
    void (*watch)(int pid, void* ctx);
    void* watch_ctx;
};

// A SWAPCHILD with every stream inherited.
SWAPCHILD make_swap_child(const char* const* argv);

// Runs program (found as locate_program finds it) with args as its whole
// argv (args[0] included; null args gives argv = { program }). Returns the
// child's exit code 0-255; the DOS error code of the start (2 program not
// found, 5 not allowed, 8 no memory, 11 bad format) with errno set when the
// child could not be started; -1 when the swap path is invalid, no way of
// swapping out works, or the child was ended by a signal.
int swap_exec(const char* program, const char* const* args, const char* swap_file_path, int flags);
int swap_exec_child(const char* program, const SWAPCHILD* child, const char* swap_file_path, int flags);

// Runs the child the same way (search, environment, marker, streams) while
// the program stays in memory: nothing is swapped out or cleared. Results
// as swap_exec, without the -1 of swapping.
int spawn_child(const char* program, const SWAPCHILD* child);

// The stub's state after the last call.
int get_swap_error();
int get_swap_kind();
// Signal number that ended the last child (0 when it exited).
int get_swap_child_signal();

// Copies up to 8 characters of name into the swap name, padded with blanks.
void set_swap_name(const char* name);
// The 8-character swap name (not terminated).
const char* get_swap_name();

// The swappable region: blocks of long-lived state, swapped in the order
// they were registered. A block may be registered once; the table holds
// SWAP_MAX_REGIONS. Returns 0, or -1 (table full, null, empty or already
// registered).
constexpr int SWAP_MAX_REGIONS = 32;
int swap_register_region(void* start, size_t bytes);
void swap_unregister_region(void* start);
void swap_clear_regions();
// Bytes in all registered blocks.
size_t swap_region_bytes();

// Children get the environment of the moment (VLNR's rule) unless a
// companion program calls this at start: from then on children get the
// environment as it was at this call.
void swap_use_startup_environment();
// Back to the environment of the moment.
void swap_use_current_environment();
