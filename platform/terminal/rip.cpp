/*
 * Recognises callers whose terminal speaks RIP and sends them command lines and files. rip_detect
 * fills the session's rip_version, whose first byte then decides how later calls treat the caller.
 * Text goes out between begin_rip_output and end_rip_output, which change the shared output state
 * for the length of one send.
 */
#include "platform/terminal/rip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/context/session_link.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "platform/textconv/textconv.h"

namespace {

constexpr char RIP_QUERY[] = "\033[!";
constexpr char RIP_SIGNATURE[] = "RIPSCRIP";
constexpr int SIGNATURE_LENGTH = 8;
constexpr int VERSION_LENGTH = 6;
constexpr int PATH_SIZE = 82;
// How long rip_detect sleeps between looks at the line while nothing waits.
constexpr int DETECT_POLL_MS = 20;

bool has_rip() { return term_session().rip_version[0] != 0; }

// RIP lines are never wrapped and never counted for paging.
struct RIPOUTPUT {
    uint8_t wrap_col;
};

RIPOUTPUT begin_rip_output()
{
    RIPOUTPUT saved = {out_state.wrap_col};
    out_state.wrap_col = 0;
    out_state.flags |= OUTF_NO_LINE_COUNT;
    return saved;
}

// Clears the flag outright, so begin and end pairs must not nest.
void end_rip_output(const RIPOUTPUT& saved)
{
    out_state.wrap_col = saved.wrap_col;
    out_state.flags &= static_cast<uint16_t>(~OUTF_NO_LINE_COUNT);
}

}  // namespace

// The line feed goes to the caller alone. The local window only returns to the first column and
// erases its row, so RIP text does not scroll it.
void rip_newline()
{
    out_char('\r');
    if (!(term_session().mode & MODE_LOCAL)) fossil_send_wait('\n');
    win_printf(term_window_id(), "\033[K");
}

void rip_send_line(const char* text)
{
    if (!has_rip()) return;
    RIPOUTPUT saved = begin_rip_output();
    // The fixed format keeps percent signs literal and avoids out_printf's length limit.
    out_printf("%s", text);
    rip_newline();
    end_rip_output(saved);
}

void rip_send_file(const char* path)
{
    FILE* f = shared_open(path, "rb");
    if (!f) return;
    RIPOUTPUT saved = begin_rip_output();
    rip_newline();
    char* line = nullptr;
    for (;;) {
        read_text_line(&line, f);
        if (!line) break;
        out_printf("%s", line);
        rip_newline();
        if (term_session().logged_off) break;
    }
    // Null after the last line, as read_text_line frees the buffer itself; still allocated after a
    // logoff.
    std::free(line);
    end_rip_output(saved);
    std::fclose(f);
}

void rip_detect()
{
    SESSION& s = term_session();
    out_printf("%s", RIP_QUERY);
    time_t start = host_now();
    int p = 0;
    // A call that ended stops the wait: no key would be read from then on.
    while (!s.logged_off) {
        if (is_key_waiting()) {
            char c = static_cast<char>(get_char());
            // p counts matched signature characters up to 8, then version characters. With
            // RIPSCRIP015400 the first 0 arrives at p 8 and goes to rip_version[0]; the last makes
            // p 14 and ends the wait.
            if (p < SIGNATURE_LENGTH) {
                p = c == RIP_SIGNATURE[p] ? p + 1 : 0;
            } else {
                s.rip_version[p - SIGNATURE_LENGTH] = c;
                if (++p == SIGNATURE_LENGTH + VERSION_LENGTH) return;
            }
            continue;
        }
        time_t now = host_now();
        if (now >= start && now - start >= RIP_DETECT_SECONDS) break;
        host_sleep_ms(DETECT_POLL_MS);
    }
    // Also voids a partly received version, since has_rip looks at the first byte alone.
    s.rip_version[0] = 0;
}

void rip_reset_screen()
{
    if (has_rip()) {
        rip_send_line(RIP_RESET_LINE);
        term_runopts().term_rows = RIP_TERM_ROWS;
        return;
    }
    term_runopts().term_rows = term_session().user.screen_lines;
}

void rip_prompt_file(char* destination)
{
    if (!has_rip()) return;
    char path[PATH_SIZE] = {};
    session_link().make_path(path, DIR_SYSTEM, "prompts.rip");
    path[PATH_SIZE - 1] = 0;
    // destination must have room for 82 bytes and keeps its content when no file is found.
    if (path[0] && host_exists(path)) std::strcpy(destination, path);
}

int rip_prompts_exist()
{
    char path[PATH_SIZE] = {};
    session_link().make_path(path, DIR_SYSTEM, "prompts.rip");
    path[PATH_SIZE - 1] = 0;
    return path[0] && host_exists(path) ? 1 : 0;
}
