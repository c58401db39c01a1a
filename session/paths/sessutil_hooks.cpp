/*
 * Holds one shared table of function pointers through which lower code reaches upper layers; it
 * starts with defaults, set_sessutil_hooks replaces them, and sessutil_hooks hands out a reference
 * to the live table.
 */
#include "session/paths/sessutil_hooks.h"

#include <cstdio>
#include <sys/statvfs.h>

#include "platform/host/dos_path.h"

namespace {

void no_exit(int, const char*) {}

void alert_to_stderr(const char* text) { fputs(text, stderr); }

int no() { return 0; }

int default_answer(int, int answer) { return answer; }

uint64_t host_disk_free(char drive)
{
    const char* root = get_drive_root(drive);
    struct statvfs vfs;
    if (!root || statvfs(root, &vfs) != 0) return 0;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

void nothing() {}

// The entries follow the member order of SESSUTILHOOKS, as nothing else ties them to their slots;
// no stands twice, for is_cosysop and is_sysop_available.
const SESSUTILHOOKS default_hooks = {
    no_exit, alert_to_stderr, no, no, default_answer, nothing, host_disk_free,
};

SESSUTILHOOKS hooks = default_hooks;

template <typename F>
void take(F& slot, F given)
{
    if (given) slot = given;
}

}  // namespace

void set_sessutil_hooks(const SESSUTILHOOKS* h)
{
    // Starting from the defaults each time means a member left null now drops the function an
    // earlier call installed.
    hooks = default_hooks;
    if (!h) return;
    take(hooks.exit_program, h->exit_program);
    take(hooks.console_alert, h->console_alert);
    take(hooks.is_cosysop, h->is_cosysop);
    take(hooks.is_sysop_available, h->is_sysop_available);
    take(hooks.prompt_yes_no, h->prompt_yes_no);
    take(hooks.discard_unsent_output, h->discard_unsent_output);
    take(hooks.disk_free, h->disk_free);
}

const SESSUTILHOOKS& sessutil_hooks() { return hooks; }
