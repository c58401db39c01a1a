/*
 * Supplies the console functions in use until a table is installed: requested editors report that
 * they are not available, panel calls do nothing and keys are handed back. The exception is a
 * missing configuration, which asks the session link to end the program.
 */
#include "session/providers/sysop_console.h"

#include <cstdio>

#include "platform/context/session_link.h"
#include "platform/screen/window.h"
#include "session/paths/not_available.h"

namespace {

void no_config_editor(int missing, const char* why)
{
    // Without the editor a missing configuration ends the run as leaving
    // the editor without saving would, and a start-up without a
    // configuration has failed.
    if (missing) {
        char text[300];
        // A null reason becomes an empty text, because %s must not receive null. The buffer holds
        // 298 characters of reason plus newline and terminator; a longer reason is cut and loses
        // its newline.
        std::snprintf(text, sizeof text, "%s\n", why ? why : "");
        session_link().exit_program(1, text);
        return;
    }
    report_not_available("The configuration editor");
}
void no_menu_editor() { report_not_available("The menu editor"); }
void nothing() {}
const USERREC* no_editor_record(long) { return nullptr; }
// Handing the key back unchanged marks it as unused, so the window can go on with it.
int key_unused(int key) { return key; }
int no_blanker(int) { return EVT_NONE; }

constexpr SYSOPCONSOLE NOT_BUILT = {
    .run_config_editor = no_config_editor,
    .edit_menus = no_menu_editor,
    .show_user_panel = nothing,
    .detach_user_panel = nothing,
    .arrange_panels = nothing,
    .editor_record = no_editor_record,
    .refind_editor_record = nothing,
    .close_capture = nothing,
    .window_key = key_unused,
    .blanker_msg = no_blanker,
};

SYSOPCONSOLE installed = NOT_BUILT;

}  // namespace

const SYSOPCONSOLE SYSOPCONSOLE_NOT_BUILT = NOT_BUILT;

const SYSOPCONSOLE& sysop_console() { return installed; }
void install_sysop_console(const SYSOPCONSOLE& table) { installed = table; }
