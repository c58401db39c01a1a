/*
 * Connects menu commands to the functions that carry them out. Each handler receives the menu
 * entry, usually passes its data text on, and returns a code to the menu loop: FEATURE_TO_LOOP
 * from back_to_loop and add_new_user_command, FEATURE_DONE from the others. The code does not
 * report whether the work succeeded. A few handlers change shared run state themselves, namely the
 * session mode, the user's flags and the chat setting.
 */
#include "session/commands/session_commands.h"

#include <cstdlib>

#include "layouts/prompt_numbers.h"
#include "platform/fileio/activity.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/terminal.h"
#include "session/localscreens/local_screens.h"
#include "session/logon/logon.h"
#include "session/paths/session_util.h"
#include "session/prompts/display_files.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/screen_lists.h"
#include "session/providers/caller_extras.h"
#include "session/providers/file_base.h"
#include "session/providers/message_base.h"
#include "session/users/user_vars.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

SESSION& session() { return run_state().session; }

// Tells message areas and groups (0) from those of any other command (1), so one handler can serve
// both kinds by the command number it was called with.
int kind_of(const MENUCMD* c)
{
    return c->command == CMD_SELECT_MSG_AREA || c->command == CMD_SELECT_MSG_GROUP ? 0 : 1;
}

}  // namespace

int back_to_loop(MENUCMD*) { return FEATURE_TO_LOOP; }

int show_display_command(MENUCMD* c)
{
    show_screen_list(c->data);
    return FEATURE_DONE;
}

int show_prompt_command(MENUCMD* c)
{
    print_named_prompt(c->data);
    return FEATURE_DONE;
}

// The data's output captured in view.asc of the temporary directory, shown
// and deleted.
int view_output_command(MENUCMD* c)
{
    char path[DOS_PATH_SIZE];
    // If the path cannot be built, the data is not run at all.
    if (make_path(path, "view.asc", DIR_TEMP) != 0) return FEATURE_DONE;
    file_base().run_redirected(c->data, path, nullptr, 1);
    display_file(path, 1);
    host_unlink(path);
    return FEATURE_DONE;
}

// The new user's record is stored; the loop starts its menu again.
int add_new_user_command(MENUCMD* c)
{
    set_help_shown(0);
    add_new_user_cmd(c->data);
    return FEATURE_TO_LOOP;
}

int logon_as_command(MENUCMD*)
{
    logon_as_user();
    return FEATURE_DONE;
}

int edit_protocols_command(MENUCMD*)
{
    file_base().edit_protocols();
    return FEATURE_DONE;
}

int log_text_command(MENUCMD* c)
{
    // The menu's text is passed as an argument, not as the format, so percent signs in it are
    // logged as they stand.
    log_caller("%s", c->data);
    return FEATURE_DONE;
}

// Registration from the logon menu or by a guest.
int register_command(MENUCMD*)
{
    bool guest = (session().user.flags & USERF_GUEST) != 0;
    // A caller who is neither at the logon menu nor a guest is turned away here, before the
    // session's user data is reset.
    if (get_activity() != ACT_LOGON_MENU && !guest) return FEATURE_DONE;
    reset_session_user();
    clear_help_flags();
    new_user();
    return FEATURE_DONE;
}

int logoff_menu_command(MENUCMD* c)
{
    logoff_command(c->data);
    return FEATURE_DONE;
}

int write_file_command(MENUCMD* c)
{
    write_text_file(c->data);
    return FEATURE_DONE;
}

// A colour number 0..28; data without a number is ignored.
int set_color_command(MENUCMD* c)
{
    char* end = nullptr;
    unsigned long n = std::strtoul(c->data, &end, 10);
    // The end pointer tells a real 0 from data without a number. A negative number such as "-1"
    // wraps to a huge unsigned value and fails the upper limit.
    if (end != c->data && n <= 28) set_color(static_cast<int>(n));
    return FEATURE_DONE;
}

int print_text_command(MENUCMD* c)
{
    out_printf("%s", c->data);
    return FEATURE_DONE;
}

int pause_command(MENUCMD*)
{
    pause_prompt(0);
    return FEATURE_DONE;
}

// "2" forced on, "1" forced off, "0" by chathour.ctl, else the next of the
// three in turn.
int chat_available_command(MENUCMD* c)
{
    SYSSTAT& st = run_state().sysstat;
    // The setting takes the two low bits; the others are kept when it is written back.
    uint8_t v = st.chat_avail & 0x03;
    switch (c->data[0]) {
    case '2': v = 2; break;
    case '1': v = 1; break;
    case '0': v = 0; break;
    // The turn runs 0, 1, 2 and back to 0.
    default: v = static_cast<uint8_t>((v + 1) % 3); break;
    }
    st.chat_avail = static_cast<uint8_t>((st.chat_avail & ~0x03) | v);
    // Asked after the new value is stored. The text shows the resulting availability, not the
    // setting, so with 0 it may be either.
    out_printf("\nSysop chat available is now %s", caller_extras().is_sysop_available() ? "On" : "Off");
    return FEATURE_DONE;
}

int show_version_command(MENUCMD*)
{
    show_version();
    return FEATURE_DONE;
}

int select_area_command(MENUCMD* c)
{
    message_base().select_area(kind_of(c), c->data, 0);
    clear_help_queue();
    return FEATURE_DONE;
}

int select_group_command(MENUCMD* c)
{
    message_base().select_group(kind_of(c), c->data);
    return FEATURE_DONE;
}

int set_variable_command(MENUCMD* c)
{
    assign_var(c->data);
    return FEATURE_DONE;
}

int ask_variable_command(MENUCMD* c)
{
    choose_into_variable(c->data);
    return FEATURE_DONE;
}

int input_variable_command(MENUCMD* c)
{
    input_var(c->data);
    return FEATURE_DONE;
}

int change_setting_command(MENUCMD* c)
{
    // One handler serves a run of command numbers: the distance from CMD_USER_SETTING selects the
    // setting, 0 for the first, so the order of those numbers matters.
    caller_extras().change_user_setting(c->data, static_cast<uint16_t>(c->command - CMD_USER_SETTING));
    return FEATURE_DONE;
}

int pack_users_command(MENUCMD*)
{
    pack_users();
    return FEATURE_DONE;
}

// A signed number: 0 clears, 1 sets, anything else (none too) toggles.
int quit_after_call_command(MENUCMD* c)
{
    char* end = nullptr;
    long v = std::strtol(c->data, &end, 10);
    // strtol returns 0 when it finds no digits, which would clear the flag; -1 sends that case to
    // the toggle.
    if (end == c->data) v = -1;
    // A reference, so the changes below act on the session itself.
    uint16_t& mode = session().mode;
    if (v == 0)
        mode &= static_cast<uint16_t>(~MODE_QUIT_AFTER_CALL);
    else if (v == 1)
        mode |= MODE_QUIT_AFTER_CALL;
    else
        mode ^= MODE_QUIT_AFTER_CALL;
    return FEATURE_DONE;
}

int do_not_disturb_command(MENUCMD*)
{
    uint16_t& flags = session().user.flags;
    // Only an answer of 1 sets the flag; any other result clears it. The record is saved in both
    // cases.
    if (prompt_yes_no(PROMPT_DO_NOT_DISTURB, 0) == 1)
        flags |= USERF_DO_NOT_DISTURB;
    else
        flags &= static_cast<uint16_t>(~USERF_DO_NOT_DISTURB);
    save_user(0);
    return FEATURE_DONE;
}
