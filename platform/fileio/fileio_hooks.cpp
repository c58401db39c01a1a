/*
 * Holds the single table of callbacks through which the file layer reaches the layers above it.
 * The table starts as a copy of the defaults, set_fileio_hooks overwrites it, and fileio_hooks
 * hands out a reference to it, so a later installation shows through references already held. No
 * entry is ever null, so callers can call through it without a check.
 */
#include "platform/fileio/fileio_hooks.h"

namespace {

// Until the session layer installs its run options, the activity code lives
// here so set_activity and the waiting rules still agree with each other.
int16_t own_activity = 0;

int no_node() { return 0; }
int16_t read_own_activity() { return own_activity; }
void write_own_activity(int16_t code) { own_activity = code; }
void no_redisplay() {}
void no_print(const char*, int) {}
int no_key_waiting() { return 0; }
int no_key() { return -1; }
void no_node_status(int16_t, const char*) {}

// The order must match the member order of FILEIOHOOKS, because the entries are positional and
// several share a signature, so a swap could still compile.
const FILEIOHOOKS default_hooks = {
    no_node,      read_own_activity, write_own_activity,
    no_redisplay, no_print,          no_key_waiting,
    no_key,       no_key_waiting,    no_key,
    no_key,       no_node_status,
};

FILEIOHOOKS hooks = default_hooks;

template <typename F>
void take(F& dst, F src, F fallback)
{
    dst = src ? src : fallback;
}

}  // namespace

void set_fileio_hooks(const FILEIOHOOKS* h)
{
    if (!h) {
        hooks = default_hooks;
        return;
    }
    // A null member goes back to the default even if an earlier call installed something there.
    // The two activity hooks belong together: replacing only one leaves the other on own_activity,
    // and stores are no longer seen by reads.
    take(hooks.node_number, h->node_number, default_hooks.node_number);
    take(hooks.get_activity, h->get_activity, default_hooks.get_activity);
    take(hooks.store_activity, h->store_activity, default_hooks.store_activity);
    take(hooks.request_redisplay, h->request_redisplay, default_hooks.request_redisplay);
    take(hooks.print, h->print, default_hooks.print);
    take(hooks.is_key_waiting, h->is_key_waiting, default_hooks.is_key_waiting);
    take(hooks.get_char, h->get_char, default_hooks.get_char);
    take(hooks.local_key_ready, h->local_key_ready, default_hooks.local_key_ready);
    take(hooks.read_local_key, h->read_local_key, default_hooks.read_local_key);
    take(hooks.read_line_byte, h->read_line_byte, default_hooks.read_line_byte);
    take(hooks.set_node_status, h->set_node_status, default_hooks.set_node_status);
}

const FILEIOHOOKS& fileio_hooks() { return hooks; }
