// What the paths, logs and session utilities need from layers above them or
// not built yet. The owning layers install their functions at start-up; a
// null member means the default given beside it.
#pragma once

#include <cstdint>

struct SESSUTILHOOKS {
    // End the program: print text on the console and exit with errorlevel
    // (exit_program). Default: nothing; the caller goes on.
    void (*exit_program)(int errorlevel, const char* text);
    // Show a message on the local console and wait for a key. Default: the
    // text goes to the standard error stream, no wait.
    void (*console_alert)(const char* text);
    // 1 when the current caller passes the co-sysop SACS. Default 0.
    int (*is_cosysop)();
    // 1 when the sysop is available for chat now. Default 0.
    int (*is_sysop_available)();
    // Yes/no question by prompt number with a default answer; gives
    // 0 no, 1 yes, 2 non-stop (prompt_yes_no). Default: the default answer.
    int (*prompt_yes_no)(int prompt, int default_answer);
    // Discard output not yet sent to the caller when the transmitter is
    // still busy (FOSSIL purge). Default: nothing.
    void (*discard_unsent_output)();
    // Free bytes on a DOS drive. Default: the host file system behind the
    // drive map (0 for an unmapped letter).
    uint64_t (*disk_free)(char drive);
};

// Installs hooks (null members keep their defaults); null restores all.
void set_sessutil_hooks(const SESSUTILHOOKS* hooks);
const SESSUTILHOOKS& sessutil_hooks();
