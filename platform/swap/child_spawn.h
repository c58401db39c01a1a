// Starting the child and waiting for it.
#pragma once

#include "platform/swap/swap_exec.h"

struct SPAWNRESULT {
    int started;     // 1 when the child ran
    int dos_error;   // when not started: DOS error code of the start
    int host_errno;  // when not started: the host's reason
    int exit_code;   // when it ran and exited: 0-255
    int signal;      // when it ran and a signal ended it
};

// Spawns host_program with the child's argv and streams and envp, then
// waits for it.
SPAWNRESULT spawn_and_wait(const char* host_program, const SWAPCHILD* child, char* const* envp);

// DOS error code of a failed program start for a host errno.
int dos_start_error(int host_errno);
