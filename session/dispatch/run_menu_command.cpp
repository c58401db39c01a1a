// run_menu_command: each command number to its feature.

#include <cstdlib>
#include <cstring>

#include "extras/bbslist/bbslist.h"
#include "extras/chat/chat.h"
#include "extras/questionnaires/questionnaires.h"
#include "extras/quotes/quotes.h"
#include "extras/settings/user_settings.h"
#include "extras/textfiles/text_files.h"
#include "extras/voting/voting.h"
#include "files/archive/archives.h"
#include "files/downloads/downloads.h"
#include "files/listcmds/file_list_cmds.h"
#include "files/protocols/protocols.h"
#include "files/uploads/uploads.h"
#include "platform/fileio/activity.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch_internal.h"
#include "session/localscreens/local_screens.h"
#include "session/logon/logon.h"
#include "session/paths/logs.h"
#include "session/paths/paging.h"
#include "session/paths/paths.h"
#include "session/paths/session_util.h"
#include "session/prompts/display_files.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/runstate.h"
#include "layouts/sysstat.h"
#include "session/users/user_vars.h"
#include "session/users/users.h"

namespace {

char shared_empty[1] = "";

// The returned-to-the-loop marker of handle_command.
constexpr int RETURN_NUMBER = -1000;

SESSION& session() { return run_state().session; }

// Command 5: the data's output captured in view.asc of the temporary
// directory, shown and deleted.
void view_command_output(const char* data)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "view.asc", DIR_TEMP) != 0) return;
    run_redirected(data, path, nullptr, 1);
    display_file(path, 1);
    host_unlink(path);
}

// Command 18: registration from the logon menu or by a guest.
void register_caller()
{
    bool guest = (session().user.flags & USERF_GUEST) != 0;
    if (get_activity() != ACT_LOGON_MENU && !guest) return;
    reset_session_user();
    clear_help_flags();
    new_user();
}

void step_chat_avail(const char* data)
{
    SYSSTAT& st = run_state().sysstat;
    uint8_t v = st.chat_avail & 0x03;
    switch (data[0]) {
    case '2': v = 2; break;
    case '1': v = 1; break;
    case '0': v = 0; break;
    default: v = static_cast<uint8_t>((v + 1) % 3); break;
    }
    st.chat_avail = static_cast<uint8_t>((st.chat_avail & ~0x03) | v);
    out_printf("\nSysop chat available is now %s", is_sysop_available() ? "On" : "Off");
}

void set_color_from(const char* data)
{
    char* end = nullptr;
    unsigned long n = std::strtoul(data, &end, 10);
    // No number: the command is ignored.
    if (end != data && n <= 28) set_color(static_cast<int>(n));
}

void toggle_quit_after_call(const char* data)
{
    char* end = nullptr;
    long v = std::strtol(data, &end, 10);
    if (end == data) v = -1;
    uint16_t& mode = session().mode;
    if (v == 0)
        mode &= static_cast<uint16_t>(~MODE_QUIT_AFTER_CALL);
    else if (v == 1)
        mode |= MODE_QUIT_AFTER_CALL;
    else
        mode ^= MODE_QUIT_AFTER_CALL;
}

void do_not_disturb()
{
    uint16_t& flags = session().user.flags;
    if (prompt_yes_no(275, 0) == 1)
        flags |= USERF_DO_NOT_DISTURB;
    else
        flags &= static_cast<uint16_t>(~USERF_DO_NOT_DISTURB);
    save_user(0);
}

void vote_notice(const char* data)
{
    if (check_unvoted_questions()) out_printf("%s", data);
}

int files_command(uint16_t n, const char* d)
{
    switch (n) {
    case 401: scan_file_lists(d, 0); return 1;
    case 402: scan_file_lists(d, 1); return 1;
    case 403: list_file_area(d); return 1;
    case 404: scan_file_lists(d, 3); return 1;
    case 406: upload_files(d); return 1;
    case 407: download_files(); return 1;
    case 408: search_file_lists(d); return 1;
    case 409: add_files(d); return 1;
    case 410: delete_file_entries(d); return 1;
    case 411: delete_own_uploads(d); return 1;
    case 412: sort_file_lists(d); return 1;
    case 413: edit_file_area(d); return 1;
    case 424: edit_file_entry(d); return 1;
    case 425: rebuild_file_list(d); return 1;
    case 426: move_files(d); return 1;
    case 427: tag_files(static_cast<int16_t>(session().file_area)); return 1;
    case 428: show_batch_queue(); return 1;
    case 429: edit_batch_queue(); return 1;
    case 430: generate_file_lists(d); return 1;
    case 431: clear_batch_queue(); return 1;
    case 432: validate_files(0); return 1;
    case 433: validate_files(1); return 1;
    case 434: download_named_files(); return 1;
    case 435: download_by_path(d); return 1;
    case 436: resync_file_lists(d); return 1;
    case 450: edit_archivers(); return 1;
    case 451: view_archives(d); return 1;
    case 452: repack_area_file(d); return 1;
    case 454: merge_duplicates(d); return 1;
    case 458: browse_area_archive(d); return 1;
    case 459: test_all_archives(d); return 1;
    case 460: test_area_archives(static_cast<int16_t>(session().file_area), d); return 1;
    default: return 0;
    }
}

int extras_command(uint16_t n, const char* d)
{
    switch (n) {
    case 150: answer_questionnaire(d); return 1;
    case 151: view_quest_answers(d); return 1;
    case 160: edit_file_fullscreen(d); return 1;
    case 161: delete_disk_files(d); return 1;
    case 162: purge_inactive_users(d); return 1;
    case 163: add_dated_entry(d); return 1;
    case 170: vote_on_question(d); return 1;
    case 171: show_vote_results(d); return 1;
    case 172: create_vote_question(d); return 1;
    case 173: delete_vote_choice(d); return 1;
    case 174: modify_vote_question(d, 0); return 1;
    case 175: modify_vote_question(d, 1); return 1;
    case 176: modify_vote_question(d, 2); return 1;
    case 177: modify_vote_question(d, 3); return 1;
    case 178: vote_notice(d); return 1;
    case 179: delete_vote_question(); return 1;
    case 600: list_bbslist(d); return 1;
    case 601: browse_bbslist(d); return 1;
    case 602: add_bbslist_entry(); return 1;
    default: return 0;
    }
}

// Commands of the session engine itself. RETURN_NUMBER: hand the number
// back to the loop; 0: not one of these.
int session_command(MENUCMD* c, const char* d)
{
    switch (c->command) {
    case CMD_MENU_PROMPT: return RETURN_NUMBER;
    case CMD_DISPLAY_FILE: show_display_spec(d); return 1;
    case CMD_SHOW_PROMPT: print_named_prompt(d); return 1;
    case CMD_VIEW_FILE: view_command_output(d); return 1;
    case CMD_ADD_NEW_USER:
        set_help_shown(0);
        add_new_user_cmd(d);
        return RETURN_NUMBER;
    case CMD_ADD_HELP: queue_help_screen(d); return 1;
    case CMD_LOGON_AS: logon_as_user(); return 1;
    case CMD_PROTOCOL_EDITOR: edit_protocols(); return 1;
    case CMD_LOG_TEXT: log_caller("%s", d); return 1;
    case CMD_REGISTER: register_caller(); return 1;
    case CMD_ADD_QUOTE: add_quote(d); return 1;
    case CMD_GOTO_MENU: return RETURN_NUMBER;
    case CMD_LOGOFF: logoff_command(d); return 1;
    case CMD_PAGE_SYSOP: page_sysop(d); return 1;
    case CMD_WRITE_FILE: write_text_file(d); return 1;
    case CMD_SET_COLOR: set_color_from(d); return 1;
    case CMD_PRINT_TEXT: out_printf("%s", d); return 1;
    case CMD_PAUSE: pause_prompt(0); return 1;
    case CMD_CHAT_AVAIL: step_chat_avail(d); return 1;
    case CMD_VERSION: show_version(); return 1;
    case CMD_SELECT_MSG_AREA:
        call_select_area(0, d, 0);
        clear_help_queue();
        return 1;
    case CMD_SELECT_MSG_GROUP: call_select_group(0, d); return 1;
    case 200: assign_var(d); return 1;
    case 201: choose_into_variable(d); return 1;
    case 202: input_var(d); return 1;
    case 381: pack_users(); return 1;
    case CMD_SELECT_FILE_AREA:
        call_select_area(1, d, 0);
        clear_help_queue();
        return 1;
    case CMD_SELECT_FILE_GROUP: call_select_group(1, d); return 1;
    case CMD_QUIT_AFTER_CALL: toggle_quit_after_call(d); return 1;
    case CMD_DO_NOT_DISTURB: do_not_disturb(); return 1;
    default: return 0;
    }
}

// The help commands 10 and 11. RETURN_NUMBER for 11 with nothing queued.
int help_command(MENUCMD* c)
{
    if (c->command == CMD_SHOW_HELP_ONCE) {
        if ((session().user.flags & USERF_EXPERT) || help_shown()) {
            mark_help_taken();
            return 1;
        }
        if (session().logged_off) return 1;
    }
    return show_help_queue() ? 1 : (c->command == CMD_SHOW_HELP ? RETURN_NUMBER : 1);
}

}  // namespace

int run_menu_command(MENUCMD* c, int automatic)
{
    uint16_t n = c->command;
    if (n >= 700 && n <= 799 && run_state().node_number == 0) return DISPATCH_SINGLE_NODE;
    if (!c->data) c->data = shared_empty;
    const char* d = c->data;
    int r = 0;
    if (n >= CMD_USER_SETTING && n <= CMD_USER_SETTING_LAST) {
        change_user_setting(d, static_cast<uint16_t>(n - CMD_USER_SETTING));
        r = 1;
    } else if (n == CMD_SHOW_HELP_ONCE || n == CMD_SHOW_HELP) {
        r = help_command(c);
    } else {
        r = session_command(c, d);
        if (r == 0) r = files_command(n, d);
        if (r == 0) r = extras_command(n, d);
        if (r == 0) r = run_pending_feature(n, d);
    }
    if (r == RETURN_NUMBER) return n;
    if (r == 0) {
        // Loop-level numbers and numbers without a feature.
        set_help_shown(0);
        return n;
    }
    if (n != CMD_SHOW_HELP_ONCE && n != CMD_SHOW_HELP && !automatic) set_help_shown(0);
    return DISPATCH_DONE;
}
