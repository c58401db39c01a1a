/*
 * Takes the process from its command line to its exit. The options are parsed first, since the
 * lock's name and the configuration are found through them; then come the lock, the console, the
 * exit handler, the configuration with the serial port, and the node's queue. The call loop
 * alternates between waiting and serving one caller, and its result decides how the run is shut
 * down. The steps share the run state, so code that needs the configuration or an open port has to
 * come after load_system.
 */
#include "session/logon/logon.h"
#include "session/menus/menus.h"
#include "session/node/node.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_shutdown.h"
#include "platform/input/host_console.h"
#include "platform/input/mouse.h"
#include "platform/input/wait_event.h"
#include "platform/modem/modem.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/sound/tone_queue.h"
#include "platform/swap/resident_copy.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/checks/install_checks.h"
#include "session/logon/session_reset.h"
#include "session/node/node_line.h"
#include "session/node/node_lock.h"
#include "session/prompts/prompt_store.h"
#include "session/providers/events.h"
#include "session/providers/file_base.h"
#include "session/providers/message_base.h"
#include "session/providers/node_queues.h"
#include "session/providers/sysop_console.h"
#include "session/startup/console_panels.h"
#include "session/startup/run_options.h"
#include "session/stats/sysstat_file.h"
#include "session/users/users.h"
#include "session/waiting/wait_for_call.h"
#include "store/logs/call_log.h"
#include "store/logs/stale_temps.h"
#include "store/paths/paths.h"
#include "store/records/config_file.h"
#include "store/records/runstate.h"
#include "store/records/session_file.h"

namespace {

constexpr int TONE_QUEUE_ENTRIES = 512;

// 2 October 1989: a clock before this was never set.
constexpr time_t EARLIEST_TIME = 623050311;

void missing_config(const char* why)
{
    set_session_emulation(run_state().session, MODE_EMU_ANSI);
    sysop_console().run_config_editor(1, why);
}

void load_config_file()
{
    RUNSTATE& rs = run_state();
    CONFIG partial{};
    size_t length = 0;
    int r = load_config(rs.runopts.config_path, rs.config, CONFIG_RULE_NODE, &partial, &length);
    note_config_in_force();
    if (r == REC_OK) return;
    char why[200];
    format_config_error(r, rs.runopts.config_path, length, why, sizeof why);
    // A short file still yields the fields it holds, so the editor starts from those; for other
    // errors the partial record is dropped.
    if (r == REC_SHORT) rs.config = partial;
    missing_config(why);
}

// A statistics file that cannot be read does not stop the start: the counters begin at zero and
// the period they cover begins now.
void load_sysstat()
{
    RUNSTATE& rs = run_state();
    char path[DOS_PATH_SIZE];
    make_node_path(path, "sysstat.dat", DIR_SYSTEM);
    if (read_sysstat_file(path, rs.sysstat) == REC_OK) {
        update_sysstat(0);
        return;
    }
    std::memset(&rs.sysstat, 0, sizeof rs.sysstat);
    rs.sysstat.stats_since = int32_t(host_now());
    update_sysstat(1);
}

void open_console()
{
    if (host_console_open(0, 1, 1) == 1) host_console_set_restore_text(render_restore_text());
    render_begin();
    mouse_init();
    // After the console's own handlers: SIGTERM and SIGHUP end the run in
    // order instead of at once.
    install_shutdown_signals();
    wait_add_fd(shutdown_wake_fd(), POLLIN);
}

void refuse_second_copy()
{
    int r = take_node_lock();
    if (r == 1) exit_program(NODE_BUSY_ERRORLEVEL, "Node %d is already running\n", int(run_state().node_number));
}

void end_call()
{
    // The logoff hangs up itself, and a caller who hung up took the carrier
    // along: a modem without carrier is not hung up a second time.
    const SESSION& s = run_state().session;
    if ((s.mode & MODE_CALLER_OUTPUT) && fossil_no_carrier() == 0) modem_hangup();
}

// WAIT_END_PROGRAM gives errorlevel 0 and a modem reset. Another result, such as the 0 passed
// after an import or an events run, gives the exit code from the run options and leaves the modem
// as it is.
[[noreturn]] void shut_down(int result)
{
    RUNSTATE& rs = run_state();
    log_connection_ended();
    bool single = (rs.runopts.flags & OPTF_SINGLE_CALL) != 0;
    if (result != WAIT_END_PROGRAM && single) {
        set_activity(1);
        if (rs.session.mode & (MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK)) {
            node_queues().go_down_for_event(2);
            // An event-state message from the queue is what clears the down marks, so the queue is
            // drained until they are gone. The bound ends the wait if that message does not come;
            // it counts turns, not time.
            for (int i = 0; i < 100000 && (rs.session.mode & (MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK)); i++)
                node_queues().drain_queue();
        }
    }
    // Node 0 has no queue, as run_node creates none for it.
    if (rs.node_number != 0 && !(rs.runopts.flags2 & OPTF2_KEEP_QUEUE)) node_queues().remove_queue();
    sysop_console().close_capture();
    update_sysstat(1);
    // The reset talks to the modem through the port, so it has to come before the close.
    if (result == WAIT_END_PROGRAM) modem_reset();
    close_com_port();
    exit_program(result == WAIT_END_PROGRAM ? 0 : rs.runopts.exit_code, "%s", "");
}

}  // namespace

// The configuration has to be loaded before the connect rate is set and the port is opened, as
// both are taken from it.
void load_system()
{
    RUNSTATE& rs = run_state();
    out_state = OUTSTATE{};
    std::srand(unsigned(host_now()));
    clear_terminal_window();
    // Checked before load_sysstat, which may stamp new statistics with the current time.
    if (host_now() < EARLIEST_TIME) exit_program(1, "Set time and date.");
    type_ahead[0] = '\0';
    rs.session.record_index = NO_USER_INDEX;
    load_config_file();
    load_sysstat();
    rs.session.connect_rate = rs.config.baud_rate;
    // A run that just edits the configuration ends here, before the serial port is touched.
    if (rs.runopts.flags & OPTF_CONFIG) {
        set_session_emulation(rs.session, MODE_EMU_ANSI);
        sysop_console().run_config_editor(0, "");
        exit_program(0, "%s", "");
    }
    int r = open_node_line();
    // -2 means that the internal driver could not be installed. Another failure ends with the same
    // errorlevel but no text.
    if (r == -2) exit_program(1, "No memory to run board\n");
    if (r != 0) exit_program(1, "%s", "");
    init_console(0);
}

int run_call_loop()
{
    RUNSTATE& rs = run_state();
    int result = 0;
    for (;;) {
        // run_node sets this flag for the start-up output; each round clears it before a caller
        // can be served.
        out_state.flags &= uint16_t(~OUTF_CODES_AS_TEXT);
        // Another node's sysop may have saved the configuration: the
        // waiting screen and the next call use it as the file holds it.
        do {
            refresh_config_in_force();
            result = wait_for_call();
        } while (result == WAIT_AGAIN);
        refresh_config_in_force();
        clear_screen();
        if (result != WAIT_END_PROGRAM) {
            // A logon that does not return 1 skips the menus, but the logoff events and the
            // hang-up still follow.
            if (logon(result) == 1) run_menu_loop(MENU_LOOP_SESSION);
            events().run_logoff_events();
            end_call();
        }
        if (console_windows[0] > 0) win_set_footer(console_windows[0], nullptr, 0);
        set_screen_rows(25);
        events().run_due_events(0);
        // A take-down order that arrives during a call just sets a mode bit. It is looked at here,
        // after the logoff and the due events, so the order itself does not cut the caller off.
        if (rs.session.mode & MODE_QUIT_AFTER_CALL) result = WAIT_END_PROGRAM;
        if (shutdown_requested()) result = WAIT_END_PROGRAM;
        // A single-call run returns the waiting result unchanged, so shut_down can tell it from a
        // run that was ended on request.
        if (result == WAIT_END_PROGRAM || (rs.runopts.flags & OPTF_SINGLE_CALL)) return result;
    }
}

void run_node(int argc, const char* const* argv)
{
    RUNSTATE& rs = run_state();
    detect_idle_service();
    get_stack_mark(0);
    detect_cdrom_drives();
    save_text_mode();
    RUNOPTSERROR error{};
    parse_run_options(argc, argv, &error);
    // Bad options end the run before a lock is taken or the console is opened.
    if (error.errorlevel) exit_program(error.errorlevel, "%s", error.text);
    tzset();
    out_state.flags |= OUTF_CODES_AS_TEXT;
    if (find_resident_copy()) exit_program(0, "Velnor is already running. Type 'EXIT' to return.\n");
    refuse_second_copy();
    detect_desqview();
    if (desqview_version == 0) tone_queue_alloc(TONE_QUEUE_ENTRIES);
    open_console();
    init_console(1);
    // Registered after the lock is won: a process refused as a second copy exits without this
    // cleanup and so leaves the running node's files alone.
    std::atexit(exit_cleanup);
    load_system();
    // What a node killed in the middle of a write left behind.
    remove_node_record_temps(0);
    check_install();
    // Also removes what a pack cut short left and rebuilds an index that
    // names other records than the user file holds.
    check_user_index();
    load_prompts();
    // What a node stopped after a transfer left waiting.
    file_base().take_in_received_files();
    // Comes before the first set_activity, so that the node has its queue by the time it starts to
    // report what it does.
    if (rs.node_number != 0) node_queues().create_queue();
    rs.runopts.activity = 1;
    set_activity(1);
    layout_console_panels();
    if (rs.runopts.flags2 & OPTF2_EVENTS)
        events().run_due_events(0);
    else
        rs.session.event_time = EVENT_TIME_NONE;
    if (rs.config.flags2 & CFGF2_MODEM_DIAG) {
        char path[DOS_PATH_SIZE];
        make_node_path(path, "modem.log", DIR_SYSTEM);
        open_modem_log(path);
    }
    events().clear_down_marks();
    if (rs.runopts.flags & OPTF_IMPORT) {
        message_base().import_fido_msgs();
        shut_down(0);
    }
    // An events run did its work in run_due_events above and ends without waiting for a call.
    if (rs.runopts.flags2 & OPTF2_EVENTS) shut_down(0);
    shut_down(run_call_loop());
}
