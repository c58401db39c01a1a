#include "session/waiting/wait_for_call.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_shutdown.h"
#include "platform/host/poll_memo.h"
#include "platform/input/timers.h"
#include "platform/input/wait_event.h"
#include "platform/links/line_port.h"
#include "platform/modem/modem.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/rip.h"
#include "platform/terminal/terminal.h"
#include "session/answer/answer.h"
#include "session/logon/session_reset.h"
#include "session/menus/menus.h"
#include "session/prompts/prompt_store.h"
#include "session/providers/events.h"
#include "session/providers/file_base.h"
#include "session/providers/message_base.h"
#include "session/providers/node_queues.h"
#include "session/providers/program_runner.h"
#include "session/providers/sysop_console.h"
#include "session/startup/console_panels.h"
#include "session/stats/manual_modem.h"
#include "session/stats/sysstat_file.h"
#include "session/stats/wfc_status.h"
#include "store/logs/call_log.h"
#include "store/records/runstate.h"

namespace {

bool mailer_timer_set = false;
uint16_t remembered_down = 0;

constexpr uint16_t EVENT_DOWN_BITS = MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK;

int wfc_id() { return console_windows[CONSOLE_SLOT_WFC]; }

bool event_down() { return (run_state().session.mode & EVENT_DOWN_BITS) != 0; }

// The tick's slot counts seconds between its runs: once a second while
// anything needs that (the clock on a console), else up to the next thing
// that falls due on the clock. What else gives it work wakes the sleep on a
// descriptor and makes it due at once (hasten_tick).
int32_t tick_every = 1;
// This node's queue watch (NODEQUEUES watch_queue) as the last tick left
// it, registered with the idle loop while the loop waits; -1 none.
int queue_watch = -1;

int wfc_tick();

bool clock_shown() { return render_active() != 0; }

time_t next_local_midnight(time_t now)
{
    tm t{};
    localtime_r(&now, &t);
    t.tm_hour = 0;
    t.tm_min = 0;
    t.tm_sec = 0;
    t.tm_mday += 1;
    t.tm_isdst = -1;
    time_t midnight = mktime(&t);
    return midnight > now ? midnight : now + 1;
}

// Seconds from now to the tick's next work. Once a second while a console
// shows the clock, while the node is down for an event (the way back up is
// looked for), and while nothing watches the queue; else at the next
// event's time or the next local midnight (the day's counters start anew),
// whichever comes first.
int32_t tick_seconds(time_t now)
{
    const RUNSTATE& rs = run_state();
    if (clock_shown() || event_down() || (rs.node_number != 0 && queue_watch < 0)) return 1;
    time_t due = next_local_midnight(now);
    if (rs.session.event_time >= 0 && time_t(rs.session.event_time) < due) due = time_t(rs.session.event_time);
    return due > now ? int32_t(due - now) : 1;
}

// Once a second keeps the slot's own rhythm, as the clock has always gone;
// a later time is counted from now.
void schedule_tick()
{
    tick_every = tick_seconds(host_now());
    win_set_timer(wfc_id(), WFC_TIMER_TICK, tick_every, tick_every == 1 ? 0 : 1, wfc_tick);
}

bool tick_armed()
{
    const WINDOW* w = win_find(wfc_id());
    return w != nullptr && w->timer_count >= WFC_TIMER_TICK && w->timers[WFC_TIMER_TICK - 1].callback != nullptr;
}

bool queue_news()
{
    if (queue_watch < 0 || fd_known_quiet(queue_watch)) return false;
    if (fd_known_ready(queue_watch)) return true;
    pollfd p{queue_watch, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Looked at on every pass of the loop: what makes the tick's work due
// before its time. The tick does what it does every time; only when is new.
void hasten_tick()
{
    if (!tick_armed()) return;  // the loop's timers are down (a key's dialogue)
    bool due = shutdown_requested() || (run_state().session.mode & MODE_QUIT_AFTER_CALL) ||
               (tick_every != 1 && clock_shown()) || queue_news();
    if (!due) return;
    tick_every = 1;
    win_set_timer(wfc_id(), WFC_TIMER_TICK, 1, -1, wfc_tick);
}

// The watch the queue gives before each look at it, registered in step.
void renew_queue_watch()
{
    int fd = node_queues().watch_queue();
    if (queue_watch >= 0 && fd != queue_watch) wait_remove_fd(queue_watch);
    queue_watch = fd;
    if (queue_watch >= 0 && wait_add_fd(queue_watch, POLLIN) != 0) queue_watch = -1;
}

void unregister_queue_watch()
{
    // Nobody empties it outside the wait: a notice would wake every sleep.
    if (queue_watch >= 0) wait_remove_fd(queue_watch);
}

int poll_wfc_ring()
{
    hasten_tick();
    if (event_down()) {
        fossil_purge_input();
        return EVT_NONE;
    }
    if (fossil_char_ready()) return WFC_RING;
    if (type_ahead[0] != '\0') {
        int key = uint8_t(type_ahead[0]);
        std::memmove(type_ahead, type_ahead + 1, std::strlen(type_ahead));
        return key;
    }
    return EVT_NONE;
}

int redraw_wfc_stats()
{
    draw_wfc_screen(0);
    return EVT_NONE;
}

// Whether the line may take a caller from the port's queue: only while the
// loop waits for an event, and not while the node is down for an event.
void set_waiting(bool waiting) { set_line_waiting_for_call(run_state().config.port, waiting); }

int reinit_modem_now()
{
    // A caller taken now would be hung up by the initialisation.
    bool was = set_line_waiting_for_call(run_state().config.port, false);
    modem_hangup();
    modem_init();
    set_waiting(was);
    return EVT_NONE;
}

int mailer_hours_due() { return WAIT_AGAIN; }

constexpr char LOGON_FRONT_MENU[] = "LOGON FRONT";

// The notice a supervisor (a script, a test) waits for: a line on standard
// error each time the node is ready for the next call.
void announce_waiting()
{
    if (isatty(2)) return;  // the sysop's console shows the screen itself
    std::fprintf(stderr, "VLNR node %d waiting for calls on telnet port %u\n", int(run_state().node_number),
                 telnet_port_of(run_state().config.port));
}

void go_down(int state) { node_queues().go_down_for_event(state); }

time_t show_wfc_clock()
{
    time_t now = host_now();
    char text[40];
    char when[26];
    ctime_r(&now, when);
    std::snprintf(text, sizeof text, "WFC-Time:%.24s", when);
    write_wfc_status(text);
    return now;
}

int wfc_tick()
{
    RUNSTATE& rs = run_state();
    if (shutdown_requested()) return WAIT_END_PROGRAM;
    uint16_t before = rs.session.mode & EVENT_DOWN_BITS;
    // A copy of the screen that a message asks for shows the time of now.
    if (!event_down()) show_wfc_clock();
    if (rs.node_number != 0) {
        renew_queue_watch();
        node_queues().handle_message();
    }
    if (event_down()) {
        if (before == 0 && remembered_down == 0) go_down(2);
        remembered_down = rs.session.mode & EVENT_DOWN_BITS;
        schedule_tick();
        return EVT_NONE;
    }
    time_t now = show_wfc_clock();
    update_sysstat(0);
    if (rs.session.event_time >= 0 && now >= rs.session.event_time) {
        events().run_due_events(0);
        reinit_modem_now();
        reset_session();
    }
    if (rs.session.mode & MODE_QUIT_AFTER_CALL) return WAIT_END_PROGRAM;
    if (remembered_down & MODE_EVENT_DOWN_OFFHOOK) reinit_modem_now();
    remembered_down = 0;
    schedule_tick();
    return EVT_NONE;
}

// Puts the callbacks of slots 1, 2, 3 and 5 back, keeping intervals and starts
// (slot 3 counts to its next work anew).
void refresh_timers()
{
    int id = wfc_id();
    win_set_timer(id, WFC_TIMER_RING, -1, 0, poll_wfc_ring);
    win_set_timer(id, WFC_TIMER_STATS, -1, 0, redraw_wfc_stats);
    schedule_tick();
    if (mailer_timer_set) win_set_timer(id, WFC_TIMER_MAILER, -1, 0, mailer_hours_due);
    set_reinit_timer(0);
}

// Takes the callbacks off (keep_ring: slot 1 stays).
void clear_wait_timers(bool keep_ring)
{
    int id = wfc_id();
    for (int slot = WFC_TIMER_RING; slot <= WFC_TIMER_MAILER; slot++)
        if (!(keep_ring && slot == WFC_TIMER_RING)) win_set_timer(id, -slot, -1, 0, nullptr);
}

void mark_local()
{
    SESSION& s = run_state().session;
    s.mode = uint16_t((s.mode | MODE_LOCAL) & ~(MODE_CALLER_INPUT | MODE_CALLER_OUTPUT));
}

void mark_remote(uint32_t rate)
{
    SESSION& s = run_state().session;
    s.connect_rate = rate;
    s.mode = uint16_t((s.mode & ~MODE_LOCAL) | MODE_CALLER_INPUT | MODE_CALLER_OUTPUT);
}

int greet_then_front()
{
    if (greet_caller() != 0) return WAIT_END_PROGRAM;
    return run_logon_front() == 1 ? WAIT_CALL_READY : WAIT_END_PROGRAM;
}

void ready_session()
{
    file_base().clear_temp_dir();
    file_base().clear_batch_queue();
    if (console_windows[0] > 0) win_clear_timers(console_windows[0]);
    // The terminal window lies under the waiting-for-call window and shows
    // beside it: what the last call left there must not.
    clear_terminal_window();
    set_activity(1);
    reset_session();
}

// The front-end mailer loop: a result to return, or 0 to go on waiting.
int run_mailer_loop()
{
    RUNSTATE& rs = run_state();
    while (!(rs.runopts.flags & OPTF_NO_MAILER)) {
        reset_session();
        update_sysstat(0);
        int32_t start = 0;
        int r = events().run_mailer(&start);
        switch (r) {
        case -1:
        case 4: rs.runopts.flags |= OPTF_NO_MAILER; break;
        case -2:
            mailer_timer_set = true;
            win_set_timer(wfc_id(), WFC_TIMER_MAILER, int32_t(start - host_now()), 1, mailer_hours_due);
            return 0;
        case 0: modem_hangup(); break;
        case 1: return WAIT_END_PROGRAM;
        case 2: events().run_due_events(0); break;
        case 3:
            mark_local();
            if (greet_caller() == 0 && run_logon_front() == 1) return WAIT_CALL_READY;
            modem_hangup();
            break;
        default:
            set_port_baud(uint32_t(r));
            mark_remote(uint32_t(r));
            if (greet_caller() == 0 && run_logon_front() == 1) return WAIT_CALL_READY;
            modem_hangup();
            break;
        }
    }
    return 0;
}

int ask_status_key(const char* text)
{
    show_wfc_status(text);
    int key = wait_event();
    return key > 0 && key < 256 ? std::toupper(key) : 0;
}

int answer_by_hand()
{
    RUNSTATE& rs = run_state();
    int connected = 0;
    if (rs.config.flags2 & CFGF2_MODEM_DIAG) {
        connected = manual_modem_terminal();
    } else {
        modem_answer();
        connected = answer_call(ANSWER_SENT);
    }
    if (connected && greet_caller() == 0) return WAIT_CALL_READY;
    log_connection_ended();
    return 0;
}

int logon_key()
{
    int key = ask_status_key("Logon?(Y/N/F)");
    if (key != 'Y' && key != 'F') return 0;
    mark_local();
    show_wfc_status("Logging on Locally");
    if (greet_caller() != 0) return WAIT_END_PROGRAM;
    if (key == 'F') return WAIT_FAST_LOCAL;
    return run_logon_front() == 1 ? WAIT_CALL_READY : 0;
}

int run_menu_key(int key)
{
    RUNSTATE& rs = run_state();
    switch (key) {
    case 'A': return answer_by_hand();
    case 'I': return 0;
    case 'L': return logon_key();
    case 'Q': return ask_status_key("Quit?(Y/N)") == 'Y' ? WAIT_END_PROGRAM : 0;
    case 'T':
        if (rs.config.terminal_program[0]) {
            char command[82];
            get_text_field(command, sizeof command, rs.config.terminal_program);
            program_runner().run_command(command, 0);
        }
        return 0;
    case 'W':
        set_activity(ACT_WFC_MENU);
        run_named_menu("WAITING FOR CALLER");
        return 0;
    case 'B': message_base().edit_area_list(0); return 0;
    case 'F': message_base().edit_area_list(1); return 0;
    case 'G': message_base().edit_groups(0); return 0;
    case 'O': message_base().edit_groups(1); return 0;
    case 'C': sysop_console().run_config_editor(0, ""); return 0;
    case 'E': events().edit_events(); return 0;
    case 'M': sysop_console().edit_menus(); return 0;
    case 'P': file_base().edit_protocols(); return 0;
    case 'R': file_base().edit_archivers(); return 0;
    default: return 0;
    }
}

bool raises_terminal(int key) { return std::strchr("ABCEFMPRWGO", key) != nullptr; }

int handle_key(int key)
{
    RUNSTATE& rs = run_state();
    key = std::toupper(key);
    if (event_down() && key != 'Q') return 0;
    if (!std::strchr(WFC_MENU_KEYS, key)) {
        if (wfc_id() > 0) {
            win_raise(wfc_id());
            win_select(wfc_id());
        }
        return 0;
    }
    set_session_emulation(rs.session, MODE_EMU_ANSI);
    if (raises_terminal(key) && console_windows[0] > 0) {
        win_raise(console_windows[0]);
        win_select(console_windows[0]);
    }
    if (key != 'A' && (rs.config.flags2 & CFGF2_LOCAL_OFFHOOK)) modem_offhook();
    clear_wait_timers(key == 'L' || key == 'Q');
    int result = run_menu_key(key);
    if (!std::strchr("ALQI", key)) modem_hangup();
    if (result < 0) return result;
    reset_session();
    if (console_windows[0] > 0) win_clear_timers(console_windows[0]);
    if (wfc_id() > 0) {
        win_select(wfc_id());
        win_raise(wfc_id());
    }
    set_activity(1);
    if (key == 'I' || key == 'A') set_reinit_timer(-1);
    return 0;
}

int handle_ring()
{
    // A ring opens a blanked console that no password locks.
    if (console_windows[CONSOLE_SLOT_BLANKER] >= 0 && run_state().config.bbs_password == 0)
        sysop_console().blanker_msg(EVT_CLOSE);
    if (answer_call(0)) {
        clear_wait_timers(false);
        if (greet_caller() == 0 && run_logon_front() == 1) return WAIT_CALL_READY;
    }
    // The call ended before a logon (the caller hung up or kept silent
    // through the terminal questions). The greeting took down the waiting
    // timers, so the wait starts again whole: screen, modem, timers.
    log_connection_ended();
    reset_session();
    set_activity(1);
    return WAIT_AGAIN;
}

}  // namespace

int run_logon_front()
{
    if (!menu_exists(LOGON_FRONT_MENU)) return 1;
    set_activity(ACT_LOGON_MENU);
    run_named_menu(LOGON_FRONT_MENU);
    return run_state().session.logged_off ? 0 : 1;
}

void set_reinit_timer(int mode)
{
    RUNSTATE& rs = run_state();
    if (mode == -1) {
        reinit_modem_now();
        mode = 2;
    }
    if (rs.config.reinit_time == 0 || wfc_id() <= 0) return;
    int32_t interval = int32_t(rs.config.reinit_time) * 60;
    int start = mode == 0 ? 0 : 1;
    win_set_timer(wfc_id(), WFC_TIMER_REINIT, interval, start, reinit_modem_now);
}

int prepare_wait()
{
    RUNSTATE& rs = run_state();
    if (shutdown_requested()) return WAIT_END_PROGRAM;
    ready_session();
    if (rs.runopts.flags & OPTF_LOCAL_LOGON) {
        mark_local();
        return greet_then_front();
    }
    if (rs.runopts.flags & OPTF_HANDED_CALL) {
        rs.session.connect_rate = rs.runopts.caller_rate ? rs.runopts.caller_rate : rs.session.connect_rate;
        if (rs.runopts.flags2 & OPTF2_HANDED_ARQ) rs.session.mode2 |= MODE2_ARQ;
        if (rs.runopts.caller_rate) set_port_baud(rs.runopts.caller_rate);
        mark_remote(rs.session.connect_rate);
        return greet_then_front();
    }
    if (rs.session.mode & MODE_SYSOP_NEXT) {
        rs.session.mode &= uint16_t(~MODE_SYSOP_NEXT);
        mark_local();
        greet_caller();
        return WAIT_CALL_READY;
    }
    int mailer = run_mailer_loop();
    if (mailer < 0) return mailer;
    if (rs.config.flags & CFGF_HD_PARK) park_disk_heads();
    start_wfc_window_keys();
    layout_console_panels();
    draw_wfc_screen(1);
    // A console password locks the console behind the screen blanker. It
    // opens after the waiting-for-call screen is drawn, which selects that
    // screen: the blanker must be the selected window, or keys typed at the
    // locked console would reach the waiting-for-call commands.
    if (rs.config.bbs_password != 0 && console_windows[CONSOLE_SLOT_BLANKER] < 0) sysop_console().blanker_msg(EVT_INIT);
    events().run_due_events(0);
    modem_init();
    set_reinit_timer(2);
    fossil_purge_input();
    reset_session();
    int id = wfc_id();
    win_set_timer(id, WFC_TIMER_RING, 0, 1, poll_wfc_ring);
    win_set_timer(id, WFC_TIMER_STATS, 60, 1, redraw_wfc_stats);
    win_set_timer(id, WFC_TIMER_TICK, 1, 1, wfc_tick);
    handle_wfc_key(EVT_INIT);
    announce_waiting();
    if (event_down()) go_down(2);
    return 0;
}

int wait_for_call()
{
    RUNSTATE& rs = run_state();
    log_connection_ended();
    if (rs.session.rip_version[0] != '\0' && rip_prompts_exist()) {
        rs.session.rip_version[0] = '\0';
        set_activity(2);
        reload_prompts();
    }
    int result = prepare_wait();
    if (result < 0) return result;
    for (;;) {
        refresh_timers();
        set_waiting(!event_down());
        if (queue_watch >= 0) wait_add_fd(queue_watch, POLLIN);
        int event = wait_event();
        unregister_queue_watch();
        set_waiting(false);
        if (event > 0 && event < 256) {
            result = handle_key(event);
        } else if (event == WFC_RING) {
            result = handle_ring();
        } else if (event == WAIT_END_PROGRAM || event == WAIT_AGAIN) {
            result = event;
        }
        if (result < 0) break;
    }
    clear_wait_timers(false);
    mailer_timer_set = false;
    return result;
}
