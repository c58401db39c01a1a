// Scheduled events and the front-end mailer on the real node program: the
// shipped nightly maintenance, an exit event, a logon window and a stand-in
// mailer returning each errorlevel of mailer.ctl.

#include <cstring>
#include <string>
#include <vector>

#include "layouts/eventrec.h"
#include "layouts/msgbase.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/msgbase/msgbase.h"
#include "store/records/runstate.h"
#include "tests/session/e2e/board.h"
#include "tests/support/real_wait.h"
#include "tests/support/short_program_name.h"

namespace {

const std::string MAILER_BINARY = VL_BINARY_DIR "/bin/vl_standin_mailer";
constexpr int16_t LOCAL_AREA = 1;

class EventsTest : public BoardTest {
protected:
    // The mailer under a short name in the board's tree.
    std::string mailer()
    {
        std::string link = short_program_name(root, "mailer", MAILER_BINARY);
        EXPECT_NE(link, "");
        return link;
    }

    // The message base as the test process sees it, for one use.
    template <typename FN>
    void with_board(FN fn)
    {
        // The C: paths below resolve into this test's tree. A failure here returns before fn runs.
        ASSERT_EQ(set_drive_root('C', root.c_str()), 0);
        // Being static, the state keeps its values from one use to the next, so it is set up
        // afresh each time.
        static RUNSTATE st;
        init_run_state(st);
        RUNSTATE* before = set_run_state(&st);
        set_text_field(st.config.system_dir, "C:\\BBS\\SYSFILES");
        set_text_field(st.config.msgbase_dir, "C:\\BBS\\MSGBASE");
        set_text_field(st.config.attach_dir, "C:\\BBS\\ATTACH");
        fn();
        // A return inside fn leaves only the lambda, so the earlier state is put back on that path
        // too.
        set_run_state(before);
    }

    // The subject serves as the body as well, closed by a carriage return. The status goes into
    // the header as given, so MSGSTATUS_DELETED posts a message that is already marked deleted.
    void post(const char* subject, uint8_t status)
    {
        with_board([&] {
            MSGHDR h{};
            set_text_field(h.subject, subject);
            set_text_field(h.from, "Ann Sysop");
            set_text_field(h.to, "All");
            h.status = status;
            uint16_t number = 0;
            std::string body = std::string(subject) + "\r";
            EXPECT_EQ(post_msg(LOCAL_AREA, &h, body.data(), body.size(), 0, &number), MSG_OK);
        });
    }

    // Headers are listed by index with no look at their status, so a message marked deleted still
    // shows up until it is packed away. A header that cannot be read is skipped.
    std::vector<std::string> subjects()
    {
        std::vector<std::string> out;
        with_board([&] {
            MSGAREAHOLD view;
            // A failed open gives an empty list and skips the release below.
            if (view_msg_area(&view, LOCAL_AREA) != MSG_OK) return;
            for (uint32_t i = 0; i < view.header_count; i++) {
                MSGHDR h;
                if (read_msg_header(&view, i, &h) == MSG_OK) out.push_back(h.subject);
            }
            release_msg_area(&view);
        });
        return out;
    }

    // Replaces the shipped table. The count comes first as two bytes, low byte first, then the
    // records as they lie in memory: one event starts the file with 01 00, 300 events would start
    // it with 2C 01.
    void write_events(const std::vector<EVENTREC>& events)
    {
        std::string bytes;
        bytes += char(events.size() & 0xFF);
        bytes += char(events.size() >> 8);
        for (const EVENTREC& e : events) bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
        write_file(sysfiles + "/events.dat", bytes);
    }

    // An event of every day at 00:00 that last ran long ago: it is missed
    // and runs as soon as the node looks.
    static EVENTREC overdue(const char* name, uint8_t type, const std::string& run)
    {
        EVENTREC e{};
        // Strictly less, so that the closing null fits too.
        EXPECT_LT(run.size(), sizeof e.run) << "the command line fits the record: " << run;
        set_text_field(e.name, name);
        set_text_field(e.run, run.c_str());
        e.type = type;
        e.when = EVENT_WEEKLY;
        e.on = EVENT_WEEKDAYS;
        e.last_run = 1;
        e.flags = EVENTF_ACTIVE;
        return e;
    }

    static void write_file(const std::string& path, const std::string& bytes)
    {
        // Binary mode keeps each \r\n as written, and an existing file is emptied first. A failed
        // assertion ends only this helper, not the test that called it.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    int count_of(const std::string& text, const std::string& what) const
    {
        int n = 0;
        // The search goes on one character after each hit, so overlapping hits count: "aa" is
        // found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }

    std::string caller_log() const { return read(sysfiles + "/log.asc"); }

    // mailer.ctl running the stand-in with the errorlevels, one per run.
    void use_mailer(const std::string& levels, const std::string& table)
    {
        write_file(sysfiles + "/levels", levels);
        // The command line comes first, then the table lines that say what each errorlevel means.
        write_file(sysfiles + "/mailer.ctl", mailer() + " " + sysfiles + "/levels\r\n" + table);
    }
};

TEST_F(EventsTest, TheShippedMaintenanceRunsOnceAndPacksTheMessageBase)
{
    lay_tree();
    post("kept", 0);
    post("deleted", MSGSTATUS_DELETED);
    // Both messages are there before the node starts, so the loss of one is the node's work.
    ASSERT_EQ(subjects(), (std::vector<std::string>{"kept", "deleted"}));
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    stop_node(node);
    EXPECT_EQ(count_of(caller_log(), "Running Event:Nightly maintenance"), 1) << caller_log();
    EXPECT_EQ(subjects(), std::vector<std::string>{"kept"}) << "the deleted message is packed away";
    std::string events = read(sysfiles + "/events.dat");
    // This size leaves room for exactly one record, the maintenance event.
    ASSERT_EQ(events.size(), EVENTS_HEADER_SIZE + EVENTREC_SIZE);
    EVENTREC e{};
    // Copied out, because the bytes of a string need not be aligned for the record.
    std::memcpy(&e, events.data() + EVENTS_HEADER_SIZE, sizeof e);
    EXPECT_GT(e.last_run, 0u);
    // Run tonight, not again at the next start.
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    stop_node(node);
    // The line of the first run is still in the log, so a second run would make it two.
    EXPECT_EQ(count_of(caller_log(), "Running Event:Nightly maintenance"), 1) << caller_log();
}

TEST_F(EventsTest, AnExitEventEndsTheNodeWithItsErrorlevel)
{
    lay_tree();
    write_events({overdue("Leave for the batch file", EVENT_EXIT, "7")});
    NODERUN node;
    // This node leaves before it ever waits for calls, so the test must not wait for that.
    ASSERT_TRUE(launch_node(node, 0));
    // The exit code is the number in the event's run text.
    EXPECT_EQ(wait_node_exit(node), 7) << read(node.err_path);
    EXPECT_NE(caller_log().find("Running Event:Leave for the batch file"), std::string::npos) << caller_log();
    EXPECT_EQ(read(node.err_path).find("waiting for calls"), std::string::npos);
}

TEST_F(EventsTest, ALogonWindowRefusesTheCallersItsConditionExcludes)
{
    lay_tree();
    add_user("Low Level", "secret", 20);
    add_user("High Level", "secret", 60);
    EVENTREC window{};
    set_text_field(window.name, "Members only");
    // The window opens at 00:00, the zeroed time, and ends at 23:59. Its condition s50 lies
    // between the two callers: level 20 is refused, level 60 admitted.
    set_text_field(window.run, "23:59 s50");
    window.type = EVENT_LOGON;
    window.when = EVENT_WEEKLY;
    window.flags = EVENTF_ACTIVE;
    write_events({window});
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    std::string refused = root + "/refused.log";
    int step = run_caller("returning_caller.exp", node.port, refused, {"Low Level", "secret"});
    EXPECT_EQ(step, 5) << "the call ends after the password:\n" << read(refused);
    // The first wait is the one at the start, the second follows the refused call and the third
    // the admitted one. Waiting here keeps the next caller from dialling a node that is still
    // busy.
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    std::string admitted = root + "/admitted.log";
    step = run_caller("returning_caller.exp", node.port, admitted, {"High Level", "secret"});
    EXPECT_EQ(step, 0) << read(admitted);
    // One logoff is all there is to wait for after two calls, since only the second caller logged
    // on.
    EXPECT_TRUE(wait_logged_off(1)) << caller_log();
    EXPECT_TRUE(wait_waiting(node, 3)) << read(node.err_path);
    stop_node(node);
}

TEST_F(EventsTest, TheMailerRunsEventsImportsAndIsDisabled)
{
    lay_tree();
    write_events({overdue("Mailer asked", EVENT_PROGRAM, mailer() + " " + sysfiles + "/event 0")});
    write_file(sysfiles + "/event", "");
    // The node runs the mailer again after the 2 and after the 9. Only the 4 lets it go on to wait
    // for calls itself, which start_node() needs.
    use_mailer("2\n9\n4\n", "2 events\r\n9 import\r\n4 disable\r\n1 quit\r\n");
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path) << caller_log();
    EXPECT_EQ(read(sysfiles + "/levels.log"), "ran 2\nran 9\nran 4\n");
    EXPECT_EQ(read(sysfiles + "/event.log"), "ran 0\n") << "the events ran on the mailer's word";
    stop_node(node);
    // Disabled for this run only: the next start hands the line over again.
    use_mailer("1\n", "1 quit\r\n");
    ASSERT_TRUE(launch_node(node, 0));
    EXPECT_EQ(wait_node_exit(node), 0) << read(node.err_path);
    // The log grows across both starts, so its last line is the one run of the second start.
    EXPECT_EQ(read(sysfiles + "/levels.log"), "ran 2\nran 9\nran 4\nran 1\n");
}

TEST_F(EventsTest, AnErrorlevelNoLineNamesRunsTheEventsAndTheMailerAgain)
{
    lay_tree();
    // The 7 is on no line of the table, and the line for 3 holds a word that is no action. Neither
    // keeps the node from reaching the 1 that ends it.
    use_mailer("7\n1\n", "1 quit\r\n3 bogus\r\n");
    NODERUN node;
    ASSERT_TRUE(launch_node(node, 0));
    EXPECT_EQ(wait_node_exit(node), 0) << read(node.err_path);
    EXPECT_EQ(read(sysfiles + "/levels.log"), "ran 7\nran 1\n");
    // No event table is written here, so the shipped maintenance is the event that is due.
    EXPECT_NE(caller_log().find("Running Event:Nightly maintenance"), std::string::npos) << caller_log();
}

TEST_F(EventsTest, AConnectWithNobodyOnTheLineHandsTheLineBackToTheMailer)
{
    lay_tree();
    // The stand-in passed on no real caller: the greeting finds nobody on
    // the line, the node hangs up and runs the mailer again.
    use_mailer("5\n4\n", "5 connect 19200\r\n4 disable\r\n");
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path) << caller_log();
    stop_node(node);
    // Without the hand-back after the empty connect the second line would be missing.
    EXPECT_EQ(read(sysfiles + "/levels.log"), "ran 5\nran 4\n");
}

TEST_F(EventsTest, OutsideItsHoursTheMailerWaits)
{
    lay_tree();
    // A window of one minute twelve hours from now never holds while the
    // test runs.
    time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    int hour = (tm.tm_hour + 12) % 24;
    // At 15:20 the hour is 3 and the line reads "hours 3:00-3:01". Errorlevel 1 would end the
    // node, so a mailer run outside its hours would also fail the start below.
    use_mailer("1\n", "hours " + std::to_string(hour) + ":00-" + std::to_string(hour) + ":01\r\n1 quit\r\n");
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    stop_node(node);
    EXPECT_EQ(read(sysfiles + "/levels.log"), "") << "the mailer did not run";
}

}  // namespace
