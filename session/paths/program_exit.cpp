/*
 * Ends the process: exit_with_text feeds exit_program, which gives the screen back to the host
 * console, saves the stack mark when its option is set, and only then prints the last text.
 */
#include "session/paths/program_exit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/context/console_link.h"
#include "platform/fileio/activity.h"
#include "platform/input/host_console.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "store/records/runstate.h"

namespace {

// minsp.inf in the current directory keeps the lowest mark of all runs.
void record_stack_mark()
{
    uint16_t mark = get_stack_mark(1);
    FILE* f = std::fopen("minsp.inf", "r+b");
    if (f) {
        uint16_t old = 0;
        // The lower value wins: with 900 stored and 1200 now, 900 is written back. A missing or
        // too short file leaves this run's mark standing.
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
    console_link().hide_mouse();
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

// The text goes through "%s", so a percent sign in it is printed and not read as a format; null
// prints nothing.
void exit_with_text(int errorlevel, const char* text) { exit_program(errorlevel, "%s", text ? text : ""); }
