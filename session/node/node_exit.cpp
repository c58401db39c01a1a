#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/fileio/activity.h"
#include "platform/host/host_stream.h"
#include "platform/input/host_console.h"
#include "platform/modem/modem.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "platform/sound/tone_queue.h"
#include "session/node/node.h"
#include "session/node/node_line.h"
#include "session/node/node_lock.h"
#include "session/prompts/prompt_store.h"
#include "session/runstate.h"

namespace {

// minsp.inf in the current directory keeps the lowest mark of all runs.
void record_stack_mark()
{
    uint16_t mark = get_stack_mark(1);
    FILE* f = std::fopen("minsp.inf", "r+b");
    if (f) {
        uint16_t old = 0;
        if (std::fread(&old, sizeof old, 1, f) == 1 && old < mark) mark = old;
        std::fclose(f);
    }
    f = std::fopen("minsp.inf", "wb");
    if (f) {
        std::fwrite(&mark, sizeof mark, 1, f);
        std::fclose(f);
    }
    std::printf("Min. SP so far is %u\n", unsigned(mark));
}

}  // namespace

void exit_program(int errorlevel, const char* format, ...)
{
    if (screen_hooks.hide_mouse) screen_hooks.hide_mouse();
    win_close_all();
    render_end();
    host_console_restore();
    if (run_state().runopts.flags & OPTF_STACK) record_stack_mark();
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
    std::fflush(stdout);
    std::exit(errorlevel);
}

void exit_cleanup()
{
    free_prompts();
    tone_queue_stop();
    remove_node_driver();
    close_modem_log();
    release_node_lock();
}
