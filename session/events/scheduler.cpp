/*
 * Walks events.dat record by record, works out which events are due from their flags, node, kind
 * of schedule and last_run, and hands those to run_event. That call closes the events file before
 * the job starts, so the loops reopen it afterwards and go on with the next index. An event that
 * takes the other nodes down carries a mark in its record while it runs; the mark goes when the
 * job returns, or through clear_event_down_marks when the program ended first. Logon windows are
 * never run from here as jobs of their own check: check_logon_events only reads them to answer
 * whether a caller may log on.
 */
#include "session/events/scheduler.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layouts/nodequeue.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "platform/input/wait_event.h"
#include "platform/modem/modem.h"
#include "platform/screen/window.h"
#include "session/dispatch/dispatch.h"
#include "session/events/event_times.h"
#include "session/logon/logon.h"
#include "session/paths/program_exit.h"
#include "session/prompts/display_files.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/providers/file_base.h"
#include "session/providers/message_base.h"
#include "session/providers/node_queues.h"
#include "session/providers/program_runner.h"
#include "session/providers/sysop_console.h"
#include "session/sacs/sacs.h"
#include "session/stats/sysstat_file.h"
#include "session/stats/wfc_status.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

constexpr int DEFAULT_ERRORLEVEL = 3;
constexpr int16_t CALLER_ACTIVITY_ABOVE = 4;  // above: a caller is connected or on
constexpr char NODES_BACK_UP[] = "2";

bool numbered_node() { return run_state().node_number != 0; }

// Node number 0 neither marks records nor sends other nodes down, whatever the event's flag says.
bool downs_nodes(const EVENTREC& e) { return (e.flags & EVENTF_DOWN) && numbered_node(); }

// The node that set a down mark, kept beside it: an event of any node may
// be run by any of them, and the one that was stopped while it ran must
// know the mark for its own at its next start.
uint8_t own_mark() { return uint8_t(run_state().node_number & 0xFF); }
bool marked_by_this_node(const EVENTREC& e)
{
    // An event bound to one node is known by its node field alone. One open to all nodes has 0
    // there, so the reserved byte decides: node 3 running it stores 3, and only a node with that
    // mark takes it for its own.
    if (!(e.flags & EVENTF_DOWN_NOW)) return false;
    return e.node == uint16_t(run_state().node_number) || (e.node == 0 && e.reserved == own_mark());
}

// The menu event: "number data" runs that one command.
void run_event_menu_command(const char* run)
{
    char* end = nullptr;
    unsigned long number = std::strtoul(run, &end, 10);
    // end == run means no digits were found; a number above 0xFFFF would be cut to another command
    // by the 16-bit field. "12 abc" runs command 12 with the data "abc".
    if (end == run || number > 0xFFFF) {
        log_error("Event menu command \"%s\" names no command", run);
        return;
    }
    while (*end == ' ') end++;
    char data[EVENT_RUN_MAX + 1];
    std::snprintf(data, sizeof data, "%s", end);
    MENUCMD command{};
    command.command = uint16_t(number);
    // The command only points at this local buffer, which lasts until run_menu_command has
    // returned.
    command.data = data;
    command.data_len = uint16_t(std::strlen(data));
    run_menu_command(&command, 0);
}

// Does not return, so the steps after the switch in run_event are not reached for an exit event.
// Its down mark therefore stays in the file until clear_event_down_marks runs.
[[noreturn]] void leave_for_event(const char* run)
{
    update_sysstat(1);
    close_com_port();
    exit_program(event_errorlevel(run), "%s", "");
}

// Step 9 of an event that took the other nodes down.
void bring_nodes_back(int index)
{
    EVENTSFILE file;
    if (open_events_file(file, "r+b")) {
        // The record is read afresh, since the file was closed while the job ran: only the mark is
        // taken out and changes made meanwhile to other fields are kept.
        EVENTREC e{};
        if (read_event(file, index, e)) {
            e.flags = uint8_t(e.flags & ~EVENTF_DOWN_NOW);
            e.reserved = 0;
            write_event(file, index, e);
        }
        close_events_file(file);
    }
    // Sent even when the file could not be opened, so that the other nodes are still told. The
    // size includes the text's terminating zero.
    node_queues().send_message(NODE_ALL_OTHERS, NODEMSG_EVENT_STATE, NODES_BACK_UP, sizeof NODES_BACK_UP);
}

bool logoff_condition_holds(const EVENTREC& e)
{
    const SESSION& s = run_state().session;
    switch (e.on) {
    case EVENT_ON_POSTED: return (s.mode & MODE_POSTED) != 0;
    case EVENT_ON_UPLOADED: return (s.mode & MODE_UPLOADED) != 0;
    case EVENT_ON_DOWNLOADED: return (s.mode2 & MODE2_DOWNLOADED) != 0;
    case EVENT_ON_VOTED: return (s.mode & MODE_VOTED) != 0;
    // A value without a case sets no condition, so such an event runs after a call whatever the
    // caller did.
    default: return true;
    }
}

bool is_active(const EVENTREC& e) { return (e.flags & EVENTF_ACTIVE) != 0; }

// Truncated to the whole minute, as every occurrence lies on one.
time_t whole_minute(time_t t) { return t - t % 60; }

// The end of a logon window: the "%u:%u" at the start of its run text
// (none: the start).
void window_end(const EVENTREC& e, int16_t* hour, int16_t* minute)
{
    // "23:30 s50" ends the window at 23:30. An hour above 23 or a minute above 59 counts as no end
    // given, and the start time is used.
    unsigned h = 0;
    unsigned m = 0;
    if (std::sscanf(e.run, "%u:%u", &h, &m) == 2 && h <= 23 && m <= 59) {
        *hour = int16_t(h);
        *minute = int16_t(m);
        return;
    }
    *hour = int16_t(e.hour);
    *minute = int16_t(e.minute);
}

}  // namespace

int event_errorlevel(const char* run)
{
    while (*run == ' ') run++;
    // The digit test comes before strtoul, which would also take a sign: "-1" gives 3. Text after
    // the number is ignored, so "5 nightly" gives 5.
    if (!std::isdigit(uint8_t(*run))) return DEFAULT_ERRORLEVEL;
    char* end = nullptr;
    unsigned long level = std::strtoul(run, &end, 10);
    if (level > 255) {
        log_error("Event errorlevel %lu is outside 0..255; %d is used", level, DEFAULT_ERRORLEVEL);
        return DEFAULT_ERRORLEVEL;
    }
    return int(level);
}

void run_maintenance_event(const char* run)
{
    // The switches are looked for anywhere in the text and in capitals only; "/NM/NS" leaves just
    // the extended descriptions to pack.
    if (!std::strstr(run, "/NM")) message_base().pack_msg_bases();
    if (!std::strstr(run, "/NS")) {
        show_wfc_status("Packing Signs, Anns, Resumes");
        for (int16_t kind = 1; kind <= 4; kind++) caller_extras().pack_text_store(kind);
    }
    if (!std::strstr(run, "/NE")) {
        show_wfc_status("Packing Ext. File Desc.");
        file_base().pack_ext_descs();
    }
}

void run_event(const EVENTREC* event, EVENTSFILE& file, int index)
{
    // The caller is logged off before anything else, also when there is no event and only the
    // run's end time has come.
    if (get_activity() > CALLER_ACTIVITY_ABOVE) {
        print_prompt(PROMPT_EVENT_OCCURING);
        logoff("had event log off");
    }
    if (!event) {
        close_events_file(file);
        return;
    }
    // The mark goes into a copy, so the caller's record keeps its flags as read.
    EVENTREC e = *event;
    set_activity(ACT_EVENT);
    if (downs_nodes(e)) {
        e.flags |= EVENTF_DOWN_NOW;
        e.reserved = own_mark();
    }
    // Stored before the job starts, together with the last_run the caller has set: a job that ends
    // the program, such as an exit event, would otherwise be due again at the next start.
    write_event(file, index, e);
    close_events_file(file);
    // A blanker that a console password locks stays: an event must not
    // open the console to whoever stands at it.
    if (console_windows[CONSOLE_SLOT_BLANKER] >= 0 && run_state().config.bbs_password == 0)
        sysop_console().blanker_msg(EVT_CLOSE);
    log_caller("Running Event:%s", e.name);
    if (e.flags & EVENTF_OFFHOOK) modem_offhook();
    // The other nodes are sent down ahead of the job, after the record already shows the mark.
    if (downs_nodes(e)) node_queues().go_down_for_event((e.flags & EVENTF_OFFHOOK) ? 1 : 0);
    switch (e.type) {
    case EVENT_MAINTENANCE: run_maintenance_event(e.run); break;
    case EVENT_EXIT: leave_for_event(e.run);
    case EVENT_PROGRAM: program_runner().run_command(e.run, 0); break;
    case EVENT_MENU: run_event_menu_command(e.run); break;
    case EVENT_LOGON: return;
    default: log_error("Event \"%s\" has the unknown type %u", e.name, unsigned(e.type)); break;
    }
    if (e.flags & EVENTF_OFFHOOK) modem_hangup();
    if (downs_nodes(e)) bring_nodes_back(index);
}

void run_due_events(int caller_on)
{
    RUNSTATE& rs = run_state();
    EVENTSFILE file;
    if (!open_events_file(file, "r+b")) return;
    // Starts from none, or from the run's end time when there is one; the loop below then only
    // moves it to an earlier time.
    rs.session.event_time = EVENT_TIME_NONE;
    if (rs.runopts.end_time >= 0) {
        rs.session.event_time = rs.runopts.end_time;
        if (host_now() >= rs.runopts.end_time) {
            // run_event closes the file for a null event too, which is why this path returns
            // without closing it.
            run_event(nullptr, file, 0);
            return;
        }
    }
    for (int i = 0; i < file.count; i++) {
        EVENTREC e{};
        if (!read_event(file, i, e)) break;
        if (!is_active(e) || e.when == EVENT_AT_LOGOFF) continue;
        time_t now = host_now();
        bool forced = (e.flags & EVENTF_FORCED) != 0;
        // These events wait for posted messages, not for a time. They run only without a caller,
        // forced or not, and never count towards event_time.
        if (e.when == EVENT_ECHO_POSTED || e.when == EVENT_INT_ECHO_POSTED) {
            int kind = e.when == EVENT_ECHO_POSTED ? 0 : 1;
            if (!caller_on && event_is_for_node(e.node) && message_base().check_echo_posted(int(e.on), kind)) {
                e.last_run = uint32_t(now);
                run_event(&e, file, i);
                if (!open_events_file(file, "r+b")) return;
            }
            continue;
        }
        // Occurrences lie on whole minutes, so 14:05:40 must become 14:05:00 for the comparison
        // with next to find one that is due now.
        now = whole_minute(now);
        bool may_run = event_is_for_node(e.node) && (!caller_on || forced);
        // Catches up on an occurrence that was missed. With an event daily at 03:00 that last ran
        // yesterday at 03:00, a scan at 08:00 finds today's 03:00 later than last_run and runs it.
        // last_run is then 08:00, so the next scan leaves it alone.
        if (may_run && prev_event_time(e, now) > time_t(e.last_run)) {
            e.last_run = uint32_t(now);
            run_event(&e, file, i);
            if (!open_events_file(file, "r+b")) return;
        }
        // An event just caught up on has last_run equal to now, so its search starts a minute
        // later and the block below does not run it twice.
        time_t next = next_event_time(e, now);
        if (next == now && may_run) {
            e.last_run = uint32_t(now);
            run_event(&e, file, i);
            if (!open_events_file(file, "r+b")) return;
            // Worked out again with the new last_run; the old value would leave event_time at the
            // present minute.
            next = next_event_time(e, now);
        }
        // With a caller on, only forced events may shorten the session; the earliest time wins.
        if (next != 0 && (forced || !caller_on) &&
            (rs.session.event_time == EVENT_TIME_NONE || rs.session.event_time > next))
            rs.session.event_time = int32_t(next);
    }
    close_events_file(file);
}

int check_logon_events(int test)
{
    const SESSION& s = run_state().session;
    // A requirement already held by the session goes before the events file, which is then not
    // opened.
    if (s.logon_sacs[0]) {
        if (test == 0) return 1;
        char sacs[sizeof s.logon_sacs + 1];
        // The field may be full without a terminator, so the copy is bounded by its size and has
        // one byte more.
        std::snprintf(sacs, sizeof sacs, "%.*s", int(sizeof s.logon_sacs), s.logon_sacs);
        return sacs_test(sacs, 1);
    }
    EVENTSFILE file;
    if (!open_events_file(file, "rb")) return test;
    int32_t now = int32_t(host_now());
    // Declared outside the loop because the matching record is still needed after the file is
    // closed. The first open window in record order decides.
    EVENTREC e{};
    bool found = false;
    for (int i = 0; i < file.count && read_event(file, i, e); i++) {
        if (e.type != EVENT_LOGON || !is_active(e) || !event_is_for_node(e.node) || !event_time_is_valid(e)) continue;
        int16_t end_hour = 0;
        int16_t end_minute = 0;
        window_end(e, &end_hour, &end_minute);
        if (time_in_window(now, int16_t(e.hour), int16_t(e.minute), end_hour, end_minute)) {
            found = true;
            break;
        }
    }
    close_events_file(file);
    // Without an open window the answer is test itself: 0 says that no window is in force, 1 lets
    // the caller on.
    if (!found) return test;
    if (test == 0) return 1;
    // The access requirement follows the first blank: "23:30 s50" tests "s50".
    const char* blank = std::strchr(e.run, ' ');
    return sacs_test(blank ? blank + 1 : "", 1);
}

void run_logoff_events()
{
    EVENTSFILE file;
    if (!open_events_file(file, "r+b")) return;
    for (int i = 0; i < file.count; i++) {
        EVENTREC e{};
        if (!read_event(file, i, e)) break;
        if (!is_active(e) || e.when != EVENT_AT_LOGOFF || !event_is_for_node(e.node)) continue;
        if (!logoff_condition_holds(e)) continue;
        // last_run is passed on as read, since these events go by what the call did and not by the
        // time.
        run_event(&e, file, i);
        if (!open_events_file(file, "r+b")) return;
    }
    close_events_file(file);
}

void clear_event_down_marks()
{
    if (!numbered_node()) return;
    EVENTSFILE file;
    if (!open_events_file(file, "r+b")) return;
    bool cleared = false;
    for (int i = 0; i < file.count; i++) {
        EVENTREC e{};
        if (!read_event(file, i, e)) break;
        // Marks of other nodes are left alone, as their events may still be running.
        if (!marked_by_this_node(e)) continue;
        e.flags = uint8_t(e.flags & ~EVENTF_DOWN_NOW);
        e.reserved = 0;
        write_event(file, i, e);
        cleared = true;
    }
    close_events_file(file);
    // One message is enough for any number of marks, and it goes out once the file is closed.
    if (cleared) node_queues().send_message(NODE_ALL_OTHERS, NODEMSG_EVENT_STATE, NODES_BACK_UP, sizeof NODES_BACK_UP);
}
