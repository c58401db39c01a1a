// The map of the node program, top to bottom: what each layer asks of the
// layers above it, and who answers. Nothing else installs anything.
#include "apps/vlnr/wiring.h"

#include <cstdio>
#include <cstring>

#include "apps/vlnr/menu_commands.h"
#include "extras/bbslist/bbslist.h"
#include "extras/chat/chat.h"
#include "extras/dates/dates.h"
#include "extras/quotes/quotes.h"
#include "extras/settings/user_settings.h"
#include "extras/textfiles/text_files.h"
#include "extras/textstores/text_stores.h"
#include "extras/voting/voting.h"
#include "files/archive/archive_runs.h"
#include "files/archive/archives.h"
#include "files/areas/area_records.h"
#include "files/downloadcmds/download_commands.h"
#include "files/downloads/downloads.h"
#include "files/listings/list_frame.h"
#include "files/maintenance/file_maintenance.h"
#include "files/protocols/protocols.h"
#include "files/tempdir/temp_dir.h"
#include "files/transfer/transfer.h"
#include "files/uploads/uploads.h"
#include "messages/areaedit/area_editor.h"
#include "messages/areaidx/area_choice.h"
#include "messages/areaidx/area_groups.h"
#include "messages/areaidx/group_editor.h"
#include "messages/areaidx/index_check.h"
#include "messages/areas/msg_area_access.h"
#include "messages/editor/editor.h"
#include "messages/fidonode/fidonode.h"
#include "messages/posting/posting.h"
#include "platform/context/console_link.h"
#include "platform/context/session_link.h"
#include "platform/links/console_links.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/terminal.h"
#include "session/console/screen_blanker.h"
#include "session/console/sysop_keys.h"
#include "session/console/sysop_panels.h"
#include "session/doors/door_runner.h"
#include "session/editors/config_editor.h"
#include "session/editors/user_editor.h"
#include "session/events/event_editor.h"
#include "session/events/mailer.h"
#include "session/events/scheduler.h"
#include "session/logon/logon.h"
#include "session/menueditor/menu_editor.h"
#include "session/menus/menus.h"
#include "session/nodes/node_messages.h"
#include "session/nodes/queue_watch.h"
#include "session/paths/program_exit.h"
#include "session/paths/session_util.h"
#include "session/prompts/display_codes.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/providers/caller_questions.h"
#include "session/providers/events.h"
#include "session/providers/file_base.h"
#include "session/providers/menu_engine.h"
#include "session/providers/message_base.h"
#include "session/providers/node_queues.h"
#include "session/providers/program_runner.h"
#include "session/providers/sysop_console.h"
#include "session/search/text_search.h"
#include "session/startup/console_panels.h"
#include "session/stats/wfc_screen.h"
#include "session/stats/wfc_status.h"
#include "store/areaidx/area_index.h"
#include "store/fidomsg/fidomsg.h"
#include "store/logs/logs.h"
#include "store/msgbase/echoinfo.h"
#include "store/msgbase/lastread.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/packing.h"
#include "store/nodelist/nodelist.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"
#include "store/runner/argv_runner.h"
#include "store/users/users.h"

namespace {

// ---- the platform ----------------------------------------------------------

// The session as the platform sees it. Services of layers that are
// installed after this table are reached through their providers.
const SESSIONLINK SESSION_FOR_PLATFORM = {
    .exit_program = exit_with_text,
    .handle_page_full = handle_page_full,
    .reset_paging = reset_paging,
    .clear_page_below = clear_page_below,
    .set_color = set_color,
    .logoff_hung_up = logoff_hung_up,
    .logoff_timed_out = logoff_timed_out,
    .run_display_code = run_display_code,
    .highlight_terms = highlight_terms,
    .print_prompt = print_prompt,
    .make_path = make_dir_path,
    .run_due_events = [](int caller_on) { events().run_due_events(caller_on); },
    .poll_node_queue = [] { return node_queues().poll_queue(); },
    .set_node_status = [](int16_t code, const char* text) { node_queues().set_node_status(code, text); },
    .show_wfc_status = show_wfc_status,
    .log_file_error = log_file_error,
    .window_key = [](int key) { return sysop_console().window_key(key); },
    .blanker_msg = [](int event) { return sysop_console().blanker_msg(event); },
    .label_colors = editor_label_colors,
};

// ---- the layers above the session engine -----------------------------------

// The message system, as far as it is built.
MESSAGEBASE message_base_built()
{
    MESSAGEBASE t = MESSAGEBASE_NOT_BUILT;
    t.reset_lastread = [](int area, uint16_t user_number) {
        if (area >= 0 && area <= MSG_AREA_MAX)
            reset_lastread(static_cast<int16_t>(area), user_number);
        else
            clear_user_lastreads(1, user_number);
    };
    t.is_msg_area_sponsor = is_msg_area_sponsor;
    t.get_msg_area_name = get_current_msg_area_name;
    t.get_msg_menu_name = get_msg_menu_name;
    t.read_area_default = read_area_default;
    t.export_fido_msgs = node_export_fido_msgs;
    t.import_fido_msgs = node_import_fido_msgs;
    t.check_nodelist = node_check_nodelist;
    t.set_start_areas = [](int which) { set_start_areas(which); };
    t.get_group_name = get_group_name;
    t.select_area = [](int kind, const char* data, int number) { select_area(kind, data, number); };
    t.select_group = select_group;
    t.edit_groups = edit_group_list;
    t.rebuild_area_index = check_area_index;
    t.edit_area_list = edit_area_list;
    t.build_group_access_map = [](int kind, uint8_t* bits) {
        GROUPMAP map;
        build_group_access_map(kind, &map);
        memcpy(bits, map.bits, sizeof map.bits);
    };
    t.update_area_index = update_area_index;
    t.pack_msg_bases = pack_msg_bases;
    t.check_echo_posted = check_echo_posted;
    t.post_message = post_message;
    t.edit_new_message_file = edit_new_message_file;
    t.edit_message_file = edit_message_file;
    return t;
}

// The file areas and transfers, as far as they are built.
FILEBASE file_areas()
{
    FILEBASE t = FILEBASE_NOT_BUILT;
    t.calc_file_ratio = calc_file_ratio;
    t.calc_kb_ratio = calc_kb_ratio;
    t.is_file_area_sponsor = is_file_area_sponsor;
    t.get_file_area_name = get_file_area_name;
    t.get_xfer_menu_name = get_xfer_menu_name;
    t.get_protocol_name = get_protocol_name;
    t.clear_temp_dir = clear_temp_dir;
    t.clear_batch_queue = clear_batch_queue;
    t.run_redirected = run_redirected;
    t.receive_internal = receive_uploads;
    t.edit_protocols = edit_protocols;
    t.edit_archivers = edit_archivers;
    t.ask_protocol_key = ask_protocol_key;
    t.pack_ext_descs = pack_ext_descs;
    t.upload_files = upload_files;
    t.download_directory = download_directory;
    t.take_in_received_files = take_in_received_files;
    return t;
}

// What the file list pause's T, V, E and D keys run: the downloads'.
LISTPAUSEKEYS list_pause_keys()
{
    return {
        .tag_files =
            [](int16_t area) {
                tag_files(area);
                return true;
            },
        .view_file =
            [](int16_t area) {
                view_file_by_number(area);
                return true;
            },
        .edit_queue =
            [] {
                edit_batch_queue();
                return true;
            },
        .download =
            [] {
                download_files();
                return true;
            },
    };
}

// The caller extras, as far as they are built.
CALLEREXTRAS caller_extras_built()
{
    CALLEREXTRAS t = CALLEREXTRAS_NOT_BUILT;
    t.is_sysop_available = is_sysop_available;
    t.calc_age = calc_age;
    t.format_phone = format_phone;
    t.get_quote_line = get_quote_line;
    t.change_user_setting = change_user_setting;
    t.append_msgtmp = append_msgtmp;
    t.remove_user_votes = remove_user_votes;
    t.pack_text_store = pack_text_store;
    t.run_sysop_chat = run_sysop_chat;
    t.close_page_window = close_page_window;
    t.sysop_chat_key = sysop_chat_key;
    t.edit_stored_text = edit_stored_text;
    t.caller_signature = caller_stored_signature;
    return t;
}

// The program runner: doors, batch hooks and every other outside program.
PROGRAMRUNNER program_runner_built()
{
    PROGRAMRUNNER t = PROGRAMRUNNER_NOT_BUILT;
    t.run_command = run_command;
    t.run_argv = run_argv_program;
    return t;
}

// The node queues: messages between the nodes, who is on where, events.
NODEQUEUES node_queues_built()
{
    return {
        .create_queue = create_node_queue,
        .remove_queue = remove_node_queue,
        .drain_queue = drain_node_queue,
        .poll_queue = poll_node_queue,
        .handle_message = [] { poll_node_queue(); },
        .send_message = send_node_msg,
        .is_user_online = is_user_online,
        .set_node_status = set_node_status,
        .go_down_for_event = go_down_for_event,
        .watch_queue = watch_node_queue,
    };
}

// The scheduler over events.dat, its editor and the front-end mailer.
const EVENTS EVENTS_BUILT = {
    .run_due_events = run_due_events,
    .check_logon_events = check_logon_events,
    .run_logoff_events = run_logoff_events,
    .clear_down_marks = clear_event_down_marks,
    .edit_events = edit_events,
    .run_mailer = run_mailer,
};

// The sysop's console, as far as it is built.
SYSOPCONSOLE sysop_console_built()
{
    SYSOPCONSOLE t = SYSOPCONSOLE_NOT_BUILT;
    t.blanker_msg = handle_blanker_msg;
    t.window_key = handle_sysop_key;
    t.close_capture = close_capture;
    t.run_config_editor = run_config_editor;
    t.edit_menus = edit_menus;
    t.show_user_panel = show_user_panel;
    t.detach_user_panel = detach_user_panel;
    t.editor_record = editor_record;
    t.refind_editor_record = refind_editor_record;
    t.arrange_panels = arrange_console_panels;
    return t;
}

// What the nodelist compiler and the start-up check show: the check's row
// and the line the terminal is at.
const NODELISTSCREEN NODELIST_ON_SCREEN = {
    .show_line = show_nodelist_check_line,
    .show_text = show_fido_text,
    .set_colour = set_attr,
};

// "provider.member" for every member still at its not-built default.
template <typename TABLE, size_t N>
void add_unbuilt(std::vector<std::string>& out, const char* provider, const TABLE& installed, const TABLE& not_built,
                 const char* const (&names)[N])
{
    constexpr size_t SLOT_SIZE = sizeof(void (*)());
    for (size_t i = 0; i < N; i++) {
        const char* a = reinterpret_cast<const char*>(&installed) + i * SLOT_SIZE;
        const char* b = reinterpret_cast<const char*>(&not_built) + i * SLOT_SIZE;
        if (std::memcmp(a, b, SLOT_SIZE) == 0) out.push_back(std::string(provider) + "." + names[i]);
    }
}

}  // namespace

void wire_node_program()
{
    // The run's records, which the platform reads and sets as well.
    share_run_state();

    // The platform: its lower modules reach its upper ones, and the session.
    install_console_link(CONSOLELINK_PLATFORM);
    install_session_link(SESSION_FOR_PLATFORM);
    // The local keyboard's keys count wherever the platform asks whether a
    // key waits (the transfers' ESC, a page's sound, the more prompt).
    set_local_key_probe([] { return console_link().local_key_ready(); });

    // The data tree's user file: lookups by name give the record the sysop
    // is editing at the console.
    install_user_file_link({.edited_record = [](long index) { return sysop_console().editor_record(index); }});

    // The services of the session engine that are built later.
    install_caller_questions({.yes_no = prompt_yes_no, .pause = pause_prompt});
    install_program_runner(program_runner_built());
    install_node_queues(node_queues_built());
    install_events(EVENTS_BUILT);
    install_sysop_console(sysop_console_built());
    // The waiting-for-call window's keys: its menu bar and its commands.
    install_wfc_window_handler(handle_wfc_key);
    install_menu_engine({.run_named_menu = run_named_menu, .free_gosub_stack = free_gosub_stack});

    // The message system, the file areas and the caller extras.
    install_message_base(message_base_built());
    install_file_base(file_areas());
    install_list_pause_keys(list_pause_keys());
    install_caller_extras(caller_extras_built());

    // What the FidoNet mail libraries show as they go.
    set_nodelist_screen(NODELIST_ON_SCREEN);
    set_fido_progress(show_fido_progress_line);

    // The menu commands, by number.
    install_menu_commands(MENU_COMMANDS, MENU_COMMAND_COUNT);
}

std::vector<std::string> list_unbuilt()
{
    std::vector<std::string> out;
    add_unbuilt(out, "session_link", session_link(), SESSIONLINK_ABSENT, SESSIONLINK_MEMBERS);
    add_unbuilt(out, "program_runner", program_runner(), PROGRAMRUNNER_NOT_BUILT, PROGRAMRUNNER_MEMBERS);
    add_unbuilt(out, "node_queues", node_queues(), NODEQUEUES_NOT_BUILT, NODEQUEUES_MEMBERS);
    add_unbuilt(out, "events", events(), EVENTS_NOT_BUILT, EVENTS_MEMBERS);
    add_unbuilt(out, "menu_engine", menu_engine(), MENUENGINE_NOT_BUILT, MENUENGINE_MEMBERS);
    add_unbuilt(out, "sysop_console", sysop_console(), SYSOPCONSOLE_NOT_BUILT, SYSOPCONSOLE_MEMBERS);
    add_unbuilt(out, "message_base", message_base(), MESSAGEBASE_NOT_BUILT, MESSAGEBASE_MEMBERS);
    add_unbuilt(out, "file_base", file_base(), FILEBASE_NOT_BUILT, FILEBASE_MEMBERS);
    add_unbuilt(out, "caller_extras", caller_extras(), CALLEREXTRAS_NOT_BUILT, CALLEREXTRAS_MEMBERS);
    add_unbuilt(out, "caller_questions", caller_questions(), CALLERQUESTIONS_NOT_BUILT, CALLERQUESTIONS_MEMBERS);
    size_t count = 0;
    const MENUCOMMAND* table = menu_command_table(&count);
    for (size_t i = 0; i < count; i++) {
        if (table[i].feature != FEATURE_NOT_BUILT) continue;
        char line[80];
        std::snprintf(line, sizeof line, "menu %u %s", unsigned(table[i].first), table[i].name);
        out.push_back(line);
    }
    return out;
}
