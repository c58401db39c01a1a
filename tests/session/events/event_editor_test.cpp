// The event editor driven by a caller's keys: the list, the form and the
// masked time and date input, with what each leaves in events.dat.
#include <gtest/gtest.h>

#include "session/events/event_editor.h"
#include "tests/session/events/events_board.h"

namespace {

const std::string UP = "\x1b[A";
const std::string DOWN = "\x1b[B";
const std::string DEL = "\x7f";
// ESC with a key after it that no sequence starts with, so the decoder
// takes it alone; the second key is then ignored where it lands.
const std::string ESC = "\x1b";

// Keys still to come, one whole key (an arrow's three bytes together) each
// time the editor waits.
std::vector<std::string> pending_keys;

class EventEditor : public EventsBoard {
protected:
    static inline EventEditor* current = nullptr;

    static int poll_keys(pollfd* fds, nfds_t count, int timeout_ms)
    {
        // Only a wait that would sleep takes the next key: a look for keys
        // already waiting (a question drops those first) finds none.
        if (current && !pending_keys.empty() && timeout_ms != 0) {
            current->type(pending_keys.front());
            pending_keys.erase(pending_keys.begin());
            return 0;
        }
        return idle_poll(fds, count, timeout_ms);
    }

    // The keys as the caller types them, an arrow key at a time.
    void type_when_waiting(const std::string& keys)
    {
        pending_keys.clear();
        for (size_t i = 0; i < keys.size(); i++) {
            if (keys[i] == '\x1b' && i + 2 < keys.size() && keys[i + 1] == '[') {
                pending_keys.push_back(keys.substr(i, 3));
                i += 2;
            } else {
                pending_keys.push_back(keys.substr(i, 1));
            }
        }
    }

    void TearDown() override
    {
        current = nullptr;
        pending_keys.clear();
        EventsBoard::TearDown();
    }

    void SetUp() override
    {
        EventsBoard::SetUp();
        current = this;
        use_poll(poll_keys);
        watch_providers();
        watch_programs();
        set_now(at(2027, 1, 6, 12, 0));
        // Menu command 15, with the sysop on line.
        state.runopts.activity = ACT_MENU;
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const EVENTREC& e : read_events()) out.push_back(e.name);
        return out;
    }

    EVENTREC plain(const char* name) { return event(name, EVENT_PROGRAM, EVENT_WEEKLY, 0, 0, 0, 5, 0, "RUN"); }
};

TEST_F(EventEditor, AMissingFileIsMadeWithOneNewEvent)
{
    type_when_waiting(ESC);
    edit_events();
    ASSERT_EQ(read_events().size(), 1u);
    EVENTREC e = read_events()[0];
    EXPECT_STREQ(e.name, "An event");
    EXPECT_EQ(e.type, EVENT_PROGRAM);
    EXPECT_EQ(e.when, EVENT_WEEKLY);
    EXPECT_EQ(e.on, 0u);
    EXPECT_EQ(e.flags, 0) << "inactive";
    EXPECT_EQ(time_t(e.last_run), at(2027, 1, 6, 12, 0));
    EXPECT_EQ(file("events.dat").substr(0, 2), std::string("\x01\0", 2));
    EXPECT_TRUE(logged("Entered event editor"));
}

TEST_F(EventEditor, AnEmptyListTakesItsFirstEvent)
{
    write_events({});
    type_when_waiting(DEL + "y" + "c" + ESC);
    edit_events();
    EXPECT_EQ(names(), std::vector<std::string>{"An event"});
}

TEST_F(EventEditor, DeletingTheLastOfThreeCutsTheFile)
{
    write_events({plain("One"), plain("Two"), plain("Three")});
    type_when_waiting(DOWN + DOWN + DEL + "y" + ESC);
    edit_events();
    EXPECT_EQ(names(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(file("events.dat").size(), 2u + 336u);
}

TEST_F(EventEditor, NoMeansTheEventStays)
{
    write_events({plain("One"), plain("Two")});
    type_when_waiting(DEL + "n" + ESC);
    edit_events();
    EXPECT_EQ(names(), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(EventEditor, DuplicateAppendsACopyOfTheCurrentEvent)
{
    write_events({plain("One"), plain("Two")});
    type_when_waiting(DOWN + "d" + ESC);
    edit_events();
    EXPECT_EQ(names(), (std::vector<std::string>{"One", "Two", "Two"}));
}

TEST_F(EventEditor, DownStopsAtTheLastEvent)
{
    write_events({plain("One"), plain("Two")});
    type_when_waiting(DOWN + DOWN + DOWN + DEL + "y" + ESC);
    edit_events();
    EXPECT_EQ(names(), std::vector<std::string>{"One"});
}

TEST_F(EventEditor, TheFormSetsTimeKindAndFlagsAndSaves)
{
    write_events({plain("One")});
    std::string keys = "\r";             // the form of the first event
    keys += DOWN + DOWN + DOWN + "x";    // When: weekly -> monthly
    keys += DOWN + "15\r";               // On: day 15
    keys += DOWN + "0415";               // Time: 04:15
    keys += "\r";                        // (Enter after four digits)
    keys += DOWN + "x";                  // Type: shelled -> menu
    keys += DOWN;                        // Forced stays off
    keys += DOWN + "x";                  // Active
    keys += DOWN + "x";                  // Last run: never
    keys += DOWN + "x";                  // Offhook
    keys += DOWN + DOWN + UP + UP + UP;  // round through the wrap
    keys += ESC + "y";                   // save
    keys += ESC;                         // leave the list
    type_when_waiting(keys);
    edit_events();
    ASSERT_EQ(read_events().size(), 1u);
    EVENTREC e = read_events()[0];
    EXPECT_EQ(e.when, EVENT_MONTHLY);
    EXPECT_EQ(e.on, 15u);
    EXPECT_EQ(e.hour, 4);
    EXPECT_EQ(e.minute, 15);
    EXPECT_EQ(e.type, EVENT_MENU);
    EXPECT_EQ(e.flags, EVENTF_ACTIVE | EVENTF_OFFHOOK);
    EXPECT_EQ(e.last_run, 0u) << "a caller is on and the event is not forced: it waits";
    EXPECT_STREQ(e.name, "One");
}

TEST_F(EventEditor, NotSavingLeavesTheEvent)
{
    write_events({plain("One")});
    type_when_waiting("\r" + DOWN + DOWN + DOWN + DOWN + DOWN + DOWN + DOWN + DOWN + "x" + ESC + "n" + ESC);
    edit_events();
    EXPECT_EQ(read_events()[0].flags, 0);
}

TEST_F(EventEditor, WeeklyDaysStartAllSelected)
{
    write_events({plain("One")});
    type_when_waiting("\r" + DOWN + DOWN + DOWN + DOWN + "\r\r" + ESC + "y" + ESC);
    edit_events();
    EXPECT_EQ(read_events()[0].on, EVENT_WEEKDAYS);
    write_events({plain("One")});
    type_when_waiting("\r" + DOWN + DOWN + DOWN + DOWN + "SAH\r" + ESC + "y" + ESC);
    edit_events();
    EXPECT_EQ(read_events()[0].on, EVENT_WEEKDAYS & ~(1u << 0) & ~(1u << 6) & ~(1u << 4)) << "S, A and H took away";
}

TEST_F(EventEditor, SteppingWhenResetsOn)
{
    EVENTREC yearly = plain("One");
    yearly.when = EVENT_YEARLY;
    yearly.on = 1225;
    write_events({yearly});
    type_when_waiting("\r" + DOWN + DOWN + DOWN + "x" + ESC + "y" + ESC);
    edit_events();
    EXPECT_EQ(read_events()[0].when, EVENT_AT_LOGOFF);
    EXPECT_EQ(read_events()[0].on, EVENT_ON_ALWAYS);
}

TEST_F(EventEditor, TimeInputTakesOnlyTimesOfDay)
{
    uint16_t hour = 99;
    uint16_t minute = 99;
    // 2 then 4 (refused), 0, 0 ... Enter after three digits is ignored.
    type_when_waiting("24000\r");
    ASSERT_TRUE(input_event_time(&hour, &minute));
    EXPECT_EQ(hour, 20);
    EXPECT_EQ(minute, 0);
    type_when_waiting("126\r00\r");
    ASSERT_TRUE(input_event_time(&hour, &minute));
    EXPECT_EQ(hour, 12) << "12:60 is refused";
    EXPECT_EQ(minute, 0);
    type_when_waiting("12\b\b2359\r");
    ASSERT_TRUE(input_event_time(&hour, &minute));
    EXPECT_EQ(hour, 23);
    EXPECT_EQ(minute, 59);
}

TEST_F(EventEditor, DateInputFollowsTheCalendar)
{
    uint16_t month = 0;
    uint16_t day = 0;
    type_when_waiting("0230\r");
    ASSERT_TRUE(input_event_date(&month, &day));
    EXPECT_EQ(month, 3);
    EXPECT_EQ(day, 2);
    type_when_waiting("132425\r");
    ASSERT_TRUE(input_event_date(&month, &day));
    EXPECT_EQ(month, 12) << "13 and 4 as the day's first digit are refused";
    EXPECT_EQ(day, 25);
}

}  // namespace
