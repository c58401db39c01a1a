/*
 * Keeps the one table of functions through which the logon code reaches prompts, menus, panels and
 * the modem. The table starts as a copy of the defaults, and installed members are laid over it
 * one at a time, so no member is ever null and a caller may use any of them without a test.
 * logon_hooks hands out a reference to the live table, so a later install shows through a
 * reference taken earlier.
 */
#include "session/logon/logon_hooks.h"

#include "platform/modem/modem.h"
#include "platform/terminal/terminal_hooks.h"
#include "session/paths/paths.h"
#include "session/prompts/display_files.h"
#include "session/prompts/prompt_output.h"
#include "session/records/session_file.h"
#include "session/runstate.h"

namespace {

void prompt(int n) { print_input_prompt(static_cast<uint16_t>(n)); }
void prompt_value(int n, long v) { print_prompt_fmt(static_cast<uint16_t>(n), "%ld", v); }
void screen_file(const char* name) { display_file(name, 0); }
int no_menu(const char*) { return 0; }
void no_run(const char*) {}
int logon_events(int mode) { return mode == 0 ? 0 : 1; }
int not_online(const char*) { return 0; }
void no_post(const char*, int) {}
int16_t no_setting(const char*, uint16_t) { return 0; }
void rows(int n) { run_state().runopts.term_rows = static_cast<int16_t>(n); }
int local_rows() { return 25; }
void no_areas(int) {}
void nothing() {}
int not_open() { return 0; }
void hang_up() { modem_hangup(); }
int not_saved() { return 0; }
int16_t no_msgtmp(FILE*, int16_t) { return -1; }

// The flag is ignored; when no path can be made, the statistics are not written.
void write_sysstat(int)
{
    char path[DOS_PATH_SIZE];
    if (make_node_path(path, "sysstat.dat", DIR_SYSTEM) == 0) write_sysstat_file(path, run_state().sysstat);
}

// Filled by position, so the order must follow LOGONHOOKS member for member; several neighbours
// share one signature, and swapping them would still compile.
const LOGONHOOKS default_hooks = {
    prompt,     prompt_value, screen_file, no_menu,       no_run,  logon_events, not_online, no_post,
    no_setting, rows,         local_rows,  no_areas,      nothing, nothing,      nothing,    nothing,
    not_open,   nothing,      hang_up,     write_sysstat, nothing, nothing,      not_saved,  no_msgtmp,
};

LOGONHOOKS hooks = default_hooks;

// A null given leaves the slot alone, which lets layers install in turn without undoing each
// other.
template <typename T>
void take(T& slot, T given)
{
    if (given) slot = given;
}

}  // namespace

void set_logon_hooks(const LOGONHOOKS* h)
{
    if (!h) {
        hooks = default_hooks;
        return;
    }
    // A member added to LOGONHOOKS needs its own line here, or a function installed for it would
    // be dropped without notice.
    take(hooks.print_input_prompt, h->print_input_prompt);
    take(hooks.print_prompt_value, h->print_prompt_value);
    take(hooks.display_file, h->display_file);
    take(hooks.has_menu, h->has_menu);
    take(hooks.run_menu, h->run_menu);
    take(hooks.check_logon_events, h->check_logon_events);
    take(hooks.is_user_online, h->is_user_online);
    take(hooks.post_message, h->post_message);
    take(hooks.change_user_setting, h->change_user_setting);
    take(hooks.set_screen_rows, h->set_screen_rows);
    take(hooks.local_screen_rows, h->local_screen_rows);
    take(hooks.set_start_areas, h->set_start_areas);
    take(hooks.show_user_panel, h->show_user_panel);
    take(hooks.detach_user_panel, h->detach_user_panel);
    take(hooks.arrange_panels, h->arrange_panels);
    take(hooks.redraw_wfc_stats, h->redraw_wfc_stats);
    take(hooks.close_page_window, h->close_page_window);
    take(hooks.free_gosub_stack, h->free_gosub_stack);
    take(hooks.hang_up, h->hang_up);
    take(hooks.update_sysstat, h->update_sysstat);
    take(hooks.export_fido_msgs, h->export_fido_msgs);
    take(hooks.drain_node_queue, h->drain_node_queue);
    take(hooks.edit_new_message_file, h->edit_new_message_file);
    take(hooks.append_msgtmp, h->append_msgtmp);
}

const LOGONHOOKS& logon_hooks() { return hooks; }
