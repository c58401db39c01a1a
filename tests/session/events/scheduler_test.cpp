// The scheduler over events.dat on a node with an injected clock: what
// runs when, what is written back, and what the session's event time
// becomes.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "layouts/command_numbers.h"
#include "layouts/prompt_numbers.h"
#include "platform/input/wait_event.h"
#include "platform/screen/window.h"
#include "session/events/scheduler.h"
#include "session/providers/sysop_console.h"
#include "tests/session/events/events_board.h"
#include "tests/support/killed_at.h"
#include "tests/support/killed_randomly.h"

namespace {

// Programs are recorded here as well, so an event's command is never started and seen_calls holds
// provider calls and commands in one order.
class Scheduler : public EventsBoard {
protected:
    void SetUp() override
    {
        EventsBoard::SetUp();
        watch_providers();
        watch_programs();
    }
};

TEST_F(Scheduler, MaintenanceDueNowRunsOnceAndStampsItsRun)
{
    time_t now = at(2027, 1, 6, 3, 0, 20);
    set_now(now);
    // The event is set for 3:00 and last ran the day before, so it is due at 3:00:20. Its run text
    // is empty, which leaves every maintenance job switched on.
    write_events({event("Nightly", EVENT_MAINTENANCE, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0))});
    run_due_events(0);
    EXPECT_EQ(seen_calls, (std::vector<std::string>{"pack messages", "pack store 1", "pack store 2", "pack store 3",
                                                    "pack store 4", "pack descs"}));
    EXPECT_TRUE(logged("Running Event:Nightly"));
    ASSERT_EQ(read_events().size(), 1u);
    // The stamp is 3:00:00 and not 3:00:20. The check for a run in the same minute further down
    // depends on it.
    EXPECT_EQ(time_t(read_events()[0].last_run), at(2027, 1, 6, 3, 0)) << "the whole minute";
    EXPECT_EQ(state.session.event_time, int32_t(at(2027, 1, 7, 3, 0)));
    seen_calls.clear();
    // 3:00:50 is still the minute of the run, so the stamp has to hold the event back.
    set_now(now + 30);
    run_due_events(0);
    EXPECT_TRUE(seen_calls.empty()) << "not twice in its minute";
}

TEST_F(Scheduler, MaintenanceSwitchesLeaveJobsOut)
{
    set_now(at(2027, 1, 6, 3, 0));
    // /NM leaves out the message bases and /NE the descriptions, so the four text stores are what
    // remains.
    write_events({event("Stores", EVENT_MAINTENANCE, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0),
                        EVENTF_ACTIVE, "/NM /NE")});
    run_due_events(0);
    EXPECT_EQ(seen_calls, (std::vector<std::string>{"pack store 1", "pack store 2", "pack store 3", "pack store 4"}));
}

// The run due on Wednesday at 3:00 was missed, and at 5:00 it is made up for instead of waiting
// for the next chosen day.
TEST_F(Scheduler, AMissedRunHappensAtOnce)
{
    time_t now = at(2027, 1, 6, 5, 0);
    set_now(now);
    // Bit n is a weekday counted from Sunday as 0, so bits 1 and 3 are Monday and Wednesday. The
    // last run, 4 January 2027, was a Monday.
    uint32_t mon_wed = (1u << 1) | (1u << 3);
    write_events({event("Shell", EVENT_PROGRAM, EVENT_WEEKLY, mon_wed, 3, 0, at(2027, 1, 4, 3, 0), EVENTF_ACTIVE,
                        "C:\\TOOLS\\NIGHTLY A B")});
    run_due_events(0);
    EXPECT_EQ(seen_calls, std::vector<std::string>{"run 0 C:\\TOOLS\\NIGHTLY A B"});
    EXPECT_EQ(time_t(read_events()[0].last_run), now);
    // With Wednesday's run made up, the next chosen day is Monday the 11th, and the time goes back
    // to the event's own 3:00.
    EXPECT_EQ(state.session.event_time, int32_t(at(2027, 1, 11, 3, 0)));
}

TEST_F(Scheduler, InactiveAndOtherNodesEventsDoNotRun)
{
    state.node_number = 2;
    set_now(at(2027, 1, 6, 3, 0));
    // A last run of 1 is one second into 1970, so these events are overdue by any measure, and
    // only the flag or the node can hold them back.
    EVENTREC inactive = event("Off", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, 1, 0, "OFF");
    EVENTREC other = event("Node 3", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 4, 0, 1, EVENTF_ACTIVE, "THREE");
    other.node = 3;
    EVENTREC mine = event("Node 2", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, 1, EVENTF_ACTIVE, "TWO");
    mine.node = 2;
    write_events({inactive, other, mine});
    run_due_events(0);
    EXPECT_EQ(seen_calls, std::vector<std::string>{"run 0 TWO"});
    // The stamp of another node's event is left as it was, since that node still has to run it.
    EXPECT_EQ(read_events()[1].last_run, 1u);
    // Another node's event still sets when the scheduler looks again.
    EXPECT_EQ(state.session.event_time, int32_t(at(2027, 1, 6, 4, 0)));
}

// The argument 1 means a caller is on and 0 means the node is between calls. The same file gives a
// different event time for each.
TEST_F(Scheduler, WithACallerOnOnlyForcedEventsCount)
{
    state.runopts.activity = ACT_MENU;
    set_now(at(2027, 1, 6, 2, 0));
    // The last run, on the 5th at 3:00, is later than that day's 2:30, so nothing was missed and
    // the next run is 2:30 on the 6th. It comes before the forced one, which makes the two passes
    // differ.
    write_events({event("Later", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 2, 30, at(2027, 1, 5, 3, 0),
                        EVENTF_ACTIVE, "LATER"),
                  event("Forced", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0),
                        EVENTF_ACTIVE | EVENTF_FORCED, "FORCED")});
    run_due_events(1);
    EXPECT_TRUE(seen_calls.empty());
    EXPECT_EQ(state.session.event_time, int32_t(at(2027, 1, 6, 3, 0))) << "the forced one";
    run_due_events(0);
    EXPECT_EQ(state.session.event_time, int32_t(at(2027, 1, 6, 2, 30))) << "between calls, every one";
}

// A forced event that comes due during a call shows the prompt, logs the caller off and then runs
// in the same pass.
TEST_F(Scheduler, AForcedEventLogsTheCallerOffFirst)
{
    // The prompts are loaded as numbers so that shown_prompts can tell which one appeared.
    load_numbered_prompts();
    state.runopts.activity = ACT_MENU;
    set_now(at(2027, 1, 6, 3, 0));
    write_events({event("Forced", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0),
                        EVENTF_ACTIVE | EVENTF_FORCED, "FORCED")});
    run_due_events(1);
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_EVENT_OCCURING});
    EXPECT_EQ(state.session.logged_off, 1);
    EXPECT_TRUE(logged("had event log off"));
    EXPECT_EQ(seen_calls, std::vector<std::string>{"run 0 FORCED"});
}

// The end time of the run works like a forced event without a record: it becomes the event time,
// and once it is reached the caller is logged off.
TEST_F(Scheduler, TheRunsEndTimeLogsTheCallerOff)
{
    load_numbered_prompts();
    state.runopts.activity = ACT_MENU;
    time_t now = at(2027, 1, 6, 3, 0);
    set_now(now);
    state.runopts.end_time = int32_t(now + 120);
    // A file with a count of 0 and no records, so the end time is the only thing that can set the
    // event time.
    write_events({});
    run_due_events(1);
    EXPECT_EQ(state.session.event_time, int32_t(now + 120));
    EXPECT_EQ(state.session.logged_off, 0);
    // The clock stands exactly on the end time, 3:02:00, and that is already enough.
    set_now(now + 120);
    run_due_events(1);
    EXPECT_EQ(state.session.logged_off, 1);
    // One prompt over both passes: the first, two minutes early, shows nothing.
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_EVENT_OCCURING});
}

TEST_F(Scheduler, AMenuEventRunsItsOneCommand)
{
    set_now(at(2027, 1, 6, 3, 0));
    // A menu event's run text is a command number followed by that command's text. This command
    // writes its text to the caller's log, where the test looks for it.
    std::string run = std::to_string(CMD_LOG_TEXT) + " menu event was here";
    write_events({event("Menu", EVENT_MENU, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0), EVENTF_ACTIVE,
                        run.c_str())});
    run_due_events(0);
    EXPECT_TRUE(logged("menu event was here"));
}

// The order is the point: the other nodes go down, the event runs with its mark in the file, and
// only then are they told to come back.
TEST_F(Scheduler, ADownEventTakesTheOtherNodesDownAndBringsThemBack)
{
    state.node_number = 2;
    set_now(at(2027, 1, 6, 3, 0));
    write_events({event("Down", EVENT_MAINTENANCE, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0),
                        EVENTF_ACTIVE | EVENTF_DOWN, "/NS /NE")});
    MESSAGEBASE mb = message_base();
    // While the event runs its record carries the mark.
    static EventsBoard* self;
    self = this;
    mb.pack_msg_bases = [] {
        // Read from the file during the job, so the mark must have been written before the job
        // began and not merely be held in memory.
        uint8_t flags = self->read_events()[0].flags;
        seen_calls.push_back((flags & EVENTF_DOWN_NOW) ? "pack while marked" : "pack unmarked");
    };
    install_message_base(mb);
    run_due_events(0);
    // The text "2" in the message is not this node's number: the start-up test expects the same
    // text from node 3.
    EXPECT_EQ(seen_calls, (std::vector<std::string>{"go down 0", "pack while marked", "send -1 14 2"}));
    EXPECT_EQ(read_events()[0].flags & EVENTF_DOWN_NOW, 0);
}

TEST_F(Scheduler, StartUpClearsThisNodesDownMarks)
{
    state.node_number = 3;
    EVENTREC mine = event("Mine", EVENT_EXIT, EVENT_WEEKLY, 0, 3, 0, 1, EVENTF_ACTIVE | EVENTF_DOWN | EVENTF_DOWN_NOW);
    mine.node = 3;
    // A copy that differs only in its node. Node 0 is any node, and the test wrote this mark
    // itself, so nothing ties it to a run of node 3.
    EVENTREC any = mine;
    any.node = 0;
    write_events({mine, any});
    clear_event_down_marks();
    EXPECT_EQ(read_events()[0].flags, EVENTF_ACTIVE | EVENTF_DOWN);
    EXPECT_EQ(read_events()[1].flags, EVENTF_ACTIVE | EVENTF_DOWN | EVENTF_DOWN_NOW) << "not this node's own";
    // One message for the one mark that was cleared, so nodes left down by a stopped event come
    // back.
    EXPECT_EQ(seen_calls, std::vector<std::string>{"send -1 14 2"});
    seen_calls.clear();
    clear_event_down_marks();
    // With no mark of its own left, the node must not send the message again at every start.
    EXPECT_TRUE(seen_calls.empty());
}

TEST_F(Scheduler, EchoPostedEventsAskTheExportList)
{
    set_now(at(2027, 1, 6, 3, 0, 30));
    // Here "on" is 7, the group the export list is asked about. The hour, minute and last run are
    // all 0 and play no part.
    write_events({event("Mail", EVENT_PROGRAM, EVENT_ECHO_POSTED, 7, 0, 0, 0, EVENTF_ACTIVE, "TOSS")});
    run_due_events(0);
    EXPECT_EQ(seen_calls, std::vector<std::string>{"echo 7 0"});
    // Such an event has no time of its own, so it must not set when the scheduler looks again.
    EXPECT_EQ(state.session.event_time, EVENT_TIME_NONE);
    seen_calls.clear();
    echo_posted_answer = 1;
    run_due_events(0);
    EXPECT_EQ(seen_calls, (std::vector<std::string>{"echo 7 0", "run 0 TOSS"}));
    // The stamp keeps its seconds, 3:00:30, where a weekly event run on time is stamped with the
    // whole minute.
    EXPECT_EQ(time_t(read_events()[0].last_run), at(2027, 1, 6, 3, 0, 30));
    seen_calls.clear();
    run_due_events(1);
    // The answer is still 1 here, so an empty list shows that with a caller on the export list is
    // not even asked.
    EXPECT_TRUE(seen_calls.empty()) << "not while a caller is on";
}

// Each event's "on" names what the caller must have done. Posting and downloading are set in the
// session's modes and voting is not, so the last of the four stays out.
TEST_F(Scheduler, AtLogoffEventsFollowTheirCondition)
{
    write_events({event("Always", EVENT_PROGRAM, EVENT_AT_LOGOFF, EVENT_ON_ALWAYS, 0, 0, 5, EVENTF_ACTIVE, "ALWAYS"),
                  event("Posted", EVENT_PROGRAM, EVENT_AT_LOGOFF, EVENT_ON_POSTED, 0, 0, 5, EVENTF_ACTIVE, "POSTED"),
                  event("Down", EVENT_PROGRAM, EVENT_AT_LOGOFF, EVENT_ON_DOWNLOADED, 0, 0, 5, EVENTF_ACTIVE, "DOWN"),
                  event("Voted", EVENT_PROGRAM, EVENT_AT_LOGOFF, EVENT_ON_VOTED, 0, 0, 5, EVENTF_ACTIVE, "VOTED")});
    state.session.mode |= MODE_POSTED;
    state.session.mode2 |= MODE2_DOWNLOADED;
    run_logoff_events();
    EXPECT_EQ(seen_calls, (std::vector<std::string>{"run 0 ALWAYS", "run 0 POSTED", "run 0 DOWN"}));
    // These events are not stamped. They belong to a logoff and not to a time, so the last run
    // stays at 5.
    for (const EVENTREC& e : read_events()) EXPECT_EQ(e.last_run, 5u) << e.name;
    seen_calls.clear();
    run_due_events(0);
    EXPECT_TRUE(seen_calls.empty()) << "the scheduler leaves them alone";
}

TEST_F(Scheduler, ALogonWindowPastMidnightDecidesWhoLogsOn)
{
    // The event's own time opens the window, and the run text holds the end and then the
    // condition, so this is 23:00 to 01:00 for level 50 and up. No weekday bit is set, and the
    // window opens all the same.
    write_events({event("Night", EVENT_LOGON, EVENT_WEEKLY, 0, 23, 0, 0, EVENTF_ACTIVE, "01:00 s50")});
    // Both levels are set alike, so the result does not depend on which of them the condition
    // reads.
    state.session.user.actual_sl = state.session.user.online_sl = 60;
    set_now(at(2027, 1, 7, 0, 30));
    // With 0 the question is whether a logon condition is in force, with 1 whether this user may
    // log on. Level 60 passes s50, so both answers are 1.
    EXPECT_EQ(check_logon_events(0), 1);
    EXPECT_EQ(check_logon_events(1), 1);
    state.session.user.actual_sl = state.session.user.online_sl = 10;
    EXPECT_EQ(check_logon_events(1), 0) << "the condition refuses";
    set_now(at(2027, 1, 6, 23, 0));
    EXPECT_EQ(check_logon_events(1), 0) << "open from its start";
    // The end counts as a whole minute: 1:00:59 is still inside and 1:01 is outside.
    set_now(at(2027, 1, 7, 1, 0, 59));
    EXPECT_EQ(check_logon_events(1), 0) << "open through its end";
    set_now(at(2027, 1, 7, 1, 1));
    EXPECT_EQ(check_logon_events(0), 0);
    // With no window open nobody is refused, so the level 10 user who was turned away at 1:00 gets
    // in.
    EXPECT_EQ(check_logon_events(1), 1);
    set_now(at(2027, 1, 7, 22, 59));
    EXPECT_EQ(check_logon_events(1), 1);
}

TEST_F(Scheduler, TheSessionsLogonConditionReplacesTheWindows)
{
    // The window covers the whole day and asks for level 255, so a level 60 user is refused until
    // the session's own condition is set.
    write_events({event("Night", EVENT_LOGON, EVENT_WEEKLY, 0, 0, 0, 0, EVENTF_ACTIVE, "23:59 s255")});
    state.session.user.actual_sl = state.session.user.online_sl = 60;
    set_now(at(2027, 1, 7, 12, 0));
    EXPECT_EQ(check_logon_events(1), 0);
    set_text_field(state.session.logon_sacs, "s50");
    EXPECT_EQ(check_logon_events(0), 1);
    // The session's s50 is used in place of the window's s255. If both had to hold, level 60 would
    // still be refused.
    EXPECT_EQ(check_logon_events(1), 1);
}

// A missing file is the same as no events: no logon condition is in force, everyone may log on,
// and none of the calls creates the file.
TEST_F(Scheduler, WithoutAnEventsFileNothingHappens)
{
    run_due_events(0);
    run_logoff_events();
    clear_event_down_marks();
    EXPECT_EQ(check_logon_events(0), 0);
    EXPECT_EQ(check_logon_events(1), 1);
    EXPECT_TRUE(seen_calls.empty());
    EXPECT_FALSE(exists("events.dat"));
}

TEST_F(Scheduler, ACountPastTheEndUsesTheRecordsThatAreThere)
{
    set_now(at(2027, 1, 6, 3, 0));
    // A sound file first: what an earlier damaged one left reported goes.
    write_events({});
    run_due_events(0);
    // The header claims 40 records over a single one. Trusting it would mean reading far past the
    // end of the file.
    write_events({event("Only", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, 1, EVENTF_ACTIVE, "ONLY")}, 40);
    std::string before = file("events.dat");
    run_due_events(0);
    EXPECT_EQ(seen_calls, std::vector<std::string>{"run 0 ONLY"});
    EXPECT_NE(error_log().find("counts 40 events but holds 1"), std::string::npos) << error_log();
    // The event is stamped by now and does not run again, but the count is still wrong, so this
    // pass shows that the same damage is not logged a second time.
    run_due_events(0);
    std::string log = error_log();
    size_t first = log.find("counts 40 events");
    EXPECT_EQ(log.find("counts 40 events", first + 1), std::string::npos) << "one line for one damaged file";
    std::string after = file("events.dat");
    // The new last run is written over the old one in place. The wrong count of 40 stays in the
    // header too.
    EXPECT_EQ(after.size(), before.size()) << "nothing is cut or added";
    EXPECT_EQ(after.substr(0, 2), before.substr(0, 2));
}

TEST_F(Scheduler, ARunTextWithoutItsTerminatorIsCutAtTheField)
{
    set_now(at(2027, 1, 6, 3, 0));
    EVENTREC e = event("Long", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, 1);
    // The whole field is filled, with no room left for a zero byte. A plain string read would run
    // on into the fields that follow, so the text must stop at the field's own limit.
    std::memset(e.run, 'R', sizeof e.run);
    std::memset(e.name, 'N', sizeof e.name);
    write_events({e});
    run_due_events(0);
    ASSERT_EQ(seen_calls.size(), 1u);
    EXPECT_EQ(seen_calls[0], "run 0 " + std::string(EVENT_RUN_MAX, 'R'));
    EXPECT_TRUE(logged("Running Event:" + std::string(EVENT_NAME_MAX, 'N')));
}

TEST_F(Scheduler, HourTwentyFiveNeverRunsNorSetsTheEventTime)
{
    set_now(at(2027, 1, 6, 3, 0));
    // With a last run of 1 the first event would count as long missed if 25:00 were taken for a
    // time. The second puts bad hours at both ends of a logon window.
    write_events({event("Bad", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 25, 0, 1, EVENTF_ACTIVE, "BAD"),
                  event("Bad window", EVENT_LOGON, EVENT_WEEKLY, 0, 25, 0, 0, EVENTF_ACTIVE, "26:00 s255")});
    run_due_events(0);
    EXPECT_TRUE(seen_calls.empty());
    EXPECT_EQ(state.session.event_time, EVENT_TIME_NONE);
    EXPECT_EQ(check_logon_events(0), 0);
}

// Two passes over the same event, with the blanker open in both, differ only in the password
// setting.
TEST_F(Scheduler, AnEventClosesTheBlankerUnlessAPasswordLocksIt)
{
    SYSOPCONSOLE sc = sysop_console();
    sc.blanker_msg = [](int event) {
        if (event == EVT_CLOSE) seen_calls.push_back("blanker closed");
        return EVT_NONE;
    };
    install_sysop_console(sc);
    // This table is global and the fixture does not reset it, so the old entry is kept and put
    // back for the tests that follow.
    int16_t before = console_windows[CONSOLE_SLOT_BLANKER];
    console_windows[CONSOLE_SLOT_BLANKER] = 5;
    set_now(at(2027, 1, 6, 3, 0));
    EVENTREC e = event("Run", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, 1, EVENTF_ACTIVE, "RUN");
    write_events({e});
    state.config.bbs_password = 1;
    run_due_events(0);
    EXPECT_EQ(seen_calls, std::vector<std::string>{"run 0 RUN"});
    seen_calls.clear();
    // Writing the record again puts its last run back to 1. With the stamp of the first pass it
    // would not run twice in one minute.
    write_events({e});
    state.config.bbs_password = 0;
    run_due_events(0);
    console_windows[CONSOLE_SLOT_BLANKER] = before;
    // The blanker is closed before the command starts, not after it.
    EXPECT_EQ(seen_calls, (std::vector<std::string>{"blanker closed", "run 0 RUN"}));
}

// Leading blanks are skipped and the number ends at the first other character, so " 42 for the
// batch file" gives 42. With no number, or one that is too large such as 256, the answer is 3.
TEST_F(Scheduler, ExitErrorlevels)
{
    EXPECT_EQ(event_errorlevel("7"), 7);
    EXPECT_EQ(event_errorlevel(" 42 for the batch file"), 42);
    EXPECT_EQ(event_errorlevel(""), 3);
    EXPECT_EQ(event_errorlevel("quit"), 3);
    EXPECT_EQ(event_errorlevel("256"), 3);
    EXPECT_EQ(event_errorlevel("99999999999999999999"), 3);
}

}  // namespace

namespace {

// A pass over four due events (one taking the other nodes down) killed at
// moments spread over it: events.dat keeps its header and whole records,
// the next start clears the down mark a killed event left, and the next
// pass runs what had not been stamped, each event once.
TEST_F(Scheduler, APassKilledAtRandomMomentsLeavesAWholeFileTheNextStartFinishes)
{
    state.node_number = 2;
    time_t now = at(2027, 1, 6, 3, 0, 10);
    set_now(now);
    // Puts the file back to four events that are all due at 3:00. Without it a second pass would
    // find them stamped and have nothing to do.
    auto base = [this] {
        write_events({event("Down", EVENT_MAINTENANCE, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0),
                            EVENTF_ACTIVE | EVENTF_DOWN, "/NS /NE"),
                      event("First", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0),
                            EVENTF_ACTIVE, "FIRST"),
                      event("Second", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0),
                            EVENTF_ACTIVE, "SECOND"),
                      event("Third", EVENT_PROGRAM, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0),
                            EVENTF_ACTIVE, "THIRD")});
    };
    auto pass = [] { run_due_events(0); };
    long span = -1;
    // The shortest of three timed passes is taken, since one slow run would stretch the range and
    // push most kills past the end of the pass.
    for (int i = 0; i < 3; ++i) {
        base();
        long took = step_duration(pass);
        if (took > 0 && (span < 0 || took < span)) span = took;
    }
    ASSERT_GT(span, 0);
    const char* names[] = {"Down", "First", "Second", "Third"};
    // The fixed seed gives the same row of moments in each run, though where in the pass a kill
    // lands still depends on the machine.
    std::mt19937 random(77);
    int killed = 0;
    for (int round = 0; round < 60 && !HasFailure(); ++round) {
        base();
        // Moments run from 1 to a quarter past the measured time: a span of 1000 us gives 1 to
        // 1251. The extra quarter lets some kills fall at or after the very end.
        long at_us = 1 + static_cast<long>(random() % static_cast<unsigned long>(span + span / 4 + 1));
        if (killed_after(at_us, pass)) ++killed;
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(at_us) + " us");
        // The pass only rewrites records in place, so at whatever moment it dies the size must be
        // the header and four records.
        EXPECT_EQ(file("events.dat").size(), EVENTS_HEADER_SIZE + 4 * EVENTREC_SIZE);
        std::vector<EVENTREC> v = read_events();
        // An assertion and not an expectation, because the loop below uses each index to look into
        // the four names.
        ASSERT_EQ(v.size(), 4u);
        for (size_t i = 0; i < v.size(); ++i) EXPECT_STREQ(v[i].name, names[i]);
        // The node starts again.
        seen_calls.clear();
        clear_event_down_marks();
        for (const EVENTREC& e : read_events()) EXPECT_EQ(e.flags & EVENTF_DOWN_NOW, 0) << e.name;
        // Clearing a mark records a message to the nodes. It is dropped here so that the list
        // holds only what the next pass does.
        seen_calls.clear();
        run_due_events(0);
        std::vector<std::string> ran = seen_calls;
        // Each entry a pass can record here has its own text, so after sorting, two equal
        // neighbours mean that something was done twice.
        std::sort(ran.begin(), ran.end());
        EXPECT_EQ(std::adjacent_find(ran.begin(), ran.end()), ran.end()) << "an event ran twice";
        for (const EVENTREC& e : read_events()) {
            // Stamped before the kill or by the second pass, every event ends at 3:00:00, the
            // whole minute of the clock's 3:00:10.
            EXPECT_EQ(time_t(e.last_run), at(2027, 1, 6, 3, 0)) << e.name;
            EXPECT_EQ(e.flags & EVENTF_DOWN_NOW, 0) << e.name;
        }
    }
    RecordProperty("passes_killed", killed);
    // If every pass had finished before its kill, the rounds above would have tested nothing.
    EXPECT_GT(killed, 0);
}

}  // namespace

namespace {

// The record's node is 0, so its node field cannot tell whose mark it is. The mark must still be
// cleared by the node that set it, and by no other.
TEST_F(Scheduler, ANodeStoppedInAnAnyNodeDownEventClearsItsMarkAtItsNextStart)
{
    state.node_number = 2;
    set_now(at(2027, 1, 6, 3, 0));
    write_events({event("Down", EVENT_MAINTENANCE, EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 0, at(2027, 1, 5, 3, 0),
                        EVENTF_ACTIVE | EVENTF_DOWN, "/NS /NE")});
    // The child stops itself in the middle of the event (no fault point
    // is named).
    ASSERT_TRUE(killed_at("", [] {
        MESSAGEBASE mb = message_base();
        mb.pack_msg_bases = [] { raise(SIGKILL); };
        install_message_base(mb);
        run_due_events(0);
    }));
    std::vector<EVENTREC> v = read_events();
    ASSERT_EQ(v.size(), 1u);
    // The rest of the test means something only if the mark was left behind, so it stops here
    // otherwise.
    ASSERT_NE(v[0].flags & EVENTF_DOWN_NOW, 0) << "the kill came while it ran";
    // Another node's start leaves it; this node's start clears it and
    // brings the others back.
    state.node_number = 3;
    clear_event_down_marks();
    // Node 3 must leave the mark, because for all it knows node 2 is still in the middle of the
    // event.
    EXPECT_NE(read_events()[0].flags & EVENTF_DOWN_NOW, 0);
    state.node_number = 2;
    seen_calls.clear();
    clear_event_down_marks();
    EXPECT_EQ(read_events()[0].flags & EVENTF_DOWN_NOW, 0);
    // The field is back at 0 along with the mark, so the record holds nothing more of the stopped
    // run.
    EXPECT_EQ(read_events()[0].reserved, 0);
    // The list was emptied just before, so this single message comes from node 2's start.
    EXPECT_EQ(seen_calls, std::vector<std::string>{"send -1 14 2"});
}

}  // namespace
