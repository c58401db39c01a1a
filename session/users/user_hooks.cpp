#include "session/users/user_hooks.h"

namespace {

void no_node_msg(int, int, const void*, int) {}
const USERREC* no_editor_record(long) { return nullptr; }
void nothing() {}
void no_lastreads(uint16_t) {}
void no_status(const char*) {}

// The values go by position and must follow the member order of USERHOOKS.
const USERHOOKS default_hooks = {
    no_node_msg, no_editor_record, nothing, no_lastreads, no_status,
};

USERHOOKS hooks = default_hooks;

}  // namespace

void set_user_hooks(const USERHOOKS* h)
{
    if (!h) {
        hooks = default_hooks;
        return;
    }
    if (h->send_node_msg) hooks.send_node_msg = h->send_node_msg;
    if (h->editor_record) hooks.editor_record = h->editor_record;
    if (h->refind_editor_record) hooks.refind_editor_record = h->refind_editor_record;
    if (h->reset_user_lastreads) hooks.reset_user_lastreads = h->reset_user_lastreads;
    if (h->show_wfc_status) hooks.show_wfc_status = h->show_wfc_status;
}

// The reference is to the live table, so later installs show through it.
const USERHOOKS& user_hooks() { return hooks; }
