// A node between calls (or with a caller on) over a data tree of its own,
// with events.dat written by the test, the clock set to any local time
// (UTC) and stand-ins that count what the events ask of the layers above.
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "layouts/eventrec.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "session/providers/caller_extras.h"
#include "session/providers/file_base.h"
#include "session/providers/message_base.h"
#include "session/providers/node_queues.h"
#include "session/providers/program_runner.h"
#include "tests/support/session_call.h"

// What the stand-ins saw, in order ("pack messages", "pack store 1", ...).
inline std::vector<std::string> seen_calls;
inline int echo_posted_answer = 0;
inline int program_errorlevel = 0;

class EventsBoard : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("events");
        // The recorder and the two answers are globals, so they outlive a test and have to be put
        // back before each one.
        seen_calls.clear();
        echo_posted_answer = 0;
        program_errorlevel = 0;
        // With -1 the run has no end time, so the event time comes from events.dat alone unless a
        // test sets one.
        state.runopts.end_time = -1;
        between_calls();
    }

    // The stand-ins of the providers the events use (the real ones are
    // tested where they are built).
    static void watch_providers()
    {
        // Each table is copied, changed in a few entries and installed again, so the entries not
        // named here keep what they held.
        MESSAGEBASE mb = message_base();
        mb.pack_msg_bases = [] { seen_calls.push_back("pack messages"); };
        mb.check_echo_posted = [](int group, int kind) {
            seen_calls.push_back("echo " + std::to_string(group) + " " + std::to_string(kind));
            return echo_posted_answer;
        };
        mb.import_fido_msgs = [] { seen_calls.push_back("import"); };
        install_message_base(mb);
        CALLEREXTRAS ce = caller_extras();
        ce.pack_text_store = [](int16_t kind) { seen_calls.push_back("pack store " + std::to_string(kind)); };
        install_caller_extras(ce);
        FILEBASE fb = file_base();
        fb.pack_ext_descs = []() -> int16_t {
            seen_calls.push_back("pack descs");
            return 0;
        };
        install_file_base(fb);
        NODEQUEUES nq = node_queues();
        nq.go_down_for_event = [](int mode) { seen_calls.push_back("go down " + std::to_string(mode)); };
        nq.send_message = [](int node, int type, const void* data, int length) {
            // The length takes in the closing zero byte, so one byte is dropped: data "2" with
            // length 2 is recorded as "2". A length of 0 or less gives an empty text.
            seen_calls.push_back("send " + std::to_string(node) + " " + std::to_string(type) + " " +
                                 std::string(static_cast<const char*>(data), size_t(length > 0 ? length - 1 : 0)));
            return 0;
        };
        install_node_queues(nq);
    }

    // Kept apart from watch_providers so that a fixture can record the provider calls and still
    // start real programs. The command is recorded after its flags, as in "run 0 TWO".
    static void watch_programs()
    {
        PROGRAMRUNNER runner = program_runner();
        runner.run_command = [](const char* command, int flags) {
            seen_calls.push_back("run " + std::to_string(flags) + " " + command);
            return program_errorlevel;
        };
        install_program_runner(runner);
    }

    void between_calls()
    {
        state.runopts.activity = ACT_WAITING;
        state.session.logged_off = 0;
    }

    // The clock at a local (UTC) date and time.
    void set_now(time_t t) { clock.wall_start = t - time_t(clock.monotonic / 1000); }
    // The month counts from 1 here and from 0 in struct tm, so at(2027, 1, 6, 3, 0) fills in year
    // 127 and month 0. timegm reads the fields as UTC, which keeps the result free of the host's
    // time zone.
    static time_t at(int year, int month, int day, int hour, int minute, int second = 0)
    {
        struct tm tm {};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        return timegm(&tm);
    }

    // What "on" means depends on "when": weekday bits for a weekly event, a group number for an
    // echo-posted one, a condition for one at logoff.
    static EVENTREC event(const char* name, uint8_t type, uint8_t when, uint32_t on, int hour, int minute,
                          time_t last_run, uint8_t flags = EVENTF_ACTIVE, const char* run = "")
    {
        // Zeroing leaves node at 0, an event for any node, and reserved at 0. A test that wants a
        // certain node sets it afterwards.
        EVENTREC e{};
        set_text_field(e.name, name);
        set_text_field(e.run, run);
        e.type = type;
        e.when = when;
        e.on = on;
        e.hour = uint16_t(hour);
        e.minute = uint16_t(minute);
        e.last_run = uint32_t(last_run);
        e.flags = flags;
        return e;
    }

    // events.dat with the records (count: the header's count, -1 the
    // number of records).
    void write_events(const std::vector<EVENTREC>& events, int count = -1)
    {
        if (count < 0) count = int(events.size());
        std::string bytes;
        // The header is the count in two bytes, low byte first: 40 becomes 0x28 0x00.
        bytes += char(count & 0xFF);
        bytes += char(count >> 8);
        for (const EVENTREC& e : events) bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
        put("events.dat", bytes);
    }

public:
    // Public because a test calls it through an EventsBoard pointer from a lambda, where protected
    // access would be refused.
    std::vector<EVENTREC> read_events()
    {
        std::string bytes = file("events.dat");
        std::vector<EVENTREC> out;
        // Goes by the file's size and not by the header's count, so a header of 40 over one record
        // still gives one. A partial record at the end is left out.
        for (size_t at = EVENTS_HEADER_SIZE; at + EVENTREC_SIZE <= bytes.size(); at += EVENTREC_SIZE) {
            EVENTREC e{};
            // Copied out because the string's bytes need not be aligned for an EVENTREC.
            std::memcpy(&e, bytes.data() + at, sizeof e);
            out.push_back(e);
        }
        return out;
    }

protected:
    bool logged(const std::string& text) const
    {
        for (const std::string& l : caller_log())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string error_log() const { return file("errorlog.asc"); }
};
