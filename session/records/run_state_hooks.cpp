/*
 * Connects the file layer to the run state through four small functions. Each looks up run_state()
 * when it is called, so a switch to another state is followed without installing again.
 */
#include "session/records/run_state_hooks.h"

#include "platform/fileio/fileio_hooks.h"
#include "session/runstate.h"

namespace {

int run_node_number() { return run_state().node_number; }

int16_t run_activity() { return run_state().runopts.activity; }

void store_run_activity(int16_t code) { run_state().runopts.activity = code; }

void request_run_redisplay() { run_state().runopts.flags |= OPTF_REDRAW_INPUT; }

}  // namespace

void install_run_state_file_hooks()
{
    // Starts from a copy of the installed hooks, so those not assigned below survive when the
    // whole set is written back.
    FILEIOHOOKS h = fileio_hooks();
    h.node_number = run_node_number;
    h.get_activity = run_activity;
    h.store_activity = store_run_activity;
    h.request_redisplay = request_run_redisplay;
    set_fileio_hooks(&h);
}
