/*
 * Runs access conditions through the evaluator against a known caller and clock and checks the 1
 * or 0 that comes back. The fixture supplies a caller of level 10 with an hour of time, and a test
 * or table row changes only what its condition reads. The second argument of sacs_test() tells
 * whether the caller may be asked: with 0 an input condition such as IY counts as still possible,
 * with 1 it reads keys that were typed beforehand. Malformed conditions are refused, and the error
 * log is read to tell them from an ordinary refusal.
 */
#include "tests/support/session_call.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "session/prompts/prompt_input.h"
#include "session/providers/file_base.h"
#include "session/providers/message_base.h"
#include "session/sacs/sacs.h"
#include "session/users/user_vars.h"

namespace {

// 27 Dec 2026 14:05:09 UTC, a Sunday.
constexpr time_t NOW = 1798380309;
constexpr time_t DAY = 86400;

// The answers of the stand-ins a row installs, and the random draw.
struct Fakes {
    int msg_sponsor = 0, file_sponsor = 0;
    int random = 0;
} fakes;

// A row fixes the raw draw. For "#100,30" the rows use 12399 and 12310, which leave 99 and 10 when
// divided by 100, one on each side of the 30.
int fake_random() { return fakes.random; }

// The message base and the file areas as they stand, with the sponsor test
// answered by the row.
void message_sponsor(int yes)
{
    fakes.msg_sponsor = yes;
    // Takes the table in force and replaces a single entry, so the other message base calls keep
    // working. The replaced entry reads its answer from fakes at each call.
    MESSAGEBASE t = message_base();
    t.is_msg_area_sponsor = [](const USERREC*, int) { return fakes.msg_sponsor; };
    install_message_base(t);
}
void file_sponsor(int yes)
{
    fakes.file_sponsor = yes;
    FILEBASE t = file_base();
    t.is_file_area_sponsor = [](int16_t) { return static_cast<int16_t>(fakes.file_sponsor); };
    install_file_base(t);
}

// The yes/no questions the evaluator asks, shown as [Q<number>].
std::string question_prompts()
{
    // Every question prints its own number, so a test can search the output for "[Q0]" or "[Q50]"
    // to learn whether the caller was asked. Number 122 is the refusal text.
    std::string text;
    for (uint16_t n : {0, 50}) text += std::string(":") + prompt_name(n) + ":YN\r\n[Q" + std::to_string(n) + "]\r\n";
    return text + ":" + prompt_name(122) + ":[access denied]\r\n";
}

class Sacs : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("sacs");
        std::filesystem::create_directory(root + "/SYS");
        strcpy(state.config.system_dir, "C:\\SYS");
        put("SYS/QUESTION.TXT", question_prompts());
        // The prompts must be loaded before any input condition runs, since the yes/no questions
        // are printed from them.
        ASSERT_EQ(load_prompts_from("C:\\SYS\\QUESTION.TXT"), PROMPTLOAD_OK);
        install_manual_clock(&clock, NOW);
        fakes = Fakes{};
        set_random_source(fake_random);
        set_sacs_last_result(0);
        USERREC& u = state.session.user;
        u = USERREC{};
        set_text_field(u.alias, "Night Owl");
        set_text_field(u.real_name, "Ann Smith");
        set_text_field(u.phone, "5551234567");
        // Level 10 is the base for the whole table: "S10" holds and "S20" fails unless a setup
        // changes it.
        u.online_sl = u.actual_sl = 10;
        state.session.record_index = 0;
        state.session.logon_time = static_cast<int32_t>(NOW);
        // The limit is in seconds while T counts minutes: 3600 meets T10, and 599 falls one second
        // short of it.
        state.session.time_limit = 3600;
        // Assigning the whole word also leaves MODE_LOCAL off, so the caller counts as remote
        // until a setup says otherwise.
        state.session.mode = MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
    }
    void TearDown() override
    {
        // The source is global and outlives the test, so the fixed draw is taken out again.
        set_random_source(nullptr);
        SessionCall::TearDown();
    }
    std::string error_log() const { return file("SYS/errorlog.asc"); }
    void at(time_t t) { install_manual_clock(&clock, t); }
};

using SETUP = std::function<void(RUNSTATE&)>;

struct ROW {
    const char* sacs;
    SETUP make_true;   // null: the expression is never true
    SETUP make_false;  // null: never false
};

// Flags count from 1, eight to a byte: flag 9 is bit 0 of byte 1, and flag 576 is bit 7 of byte
// 71, the last one there is. n must stay within 1 to 576.
void set_flag(USERREC& u, int n) { u.access_flags[(n - 1) / 8] |= static_cast<uint8_t>(1 << ((n - 1) % 8)); }

}  // namespace

class SacsTable : public Sacs {};

TEST_F(SacsTable, EveryConditionTrueAndFalse)
{
    // The setup returned here runs later, from the loop below, so it carries its own copy of t.
    auto when = [this](time_t t) { return [this, t](RUNSTATE&) { at(t); }; };
    // Setups start from the caller built in SetUp and change only what decides the result. Dates
    // are chosen next to the edge: at NOW, 27 December 2026, a birthday of 12271990 gives an age
    // of 36, while 12282008 turns 18 only tomorrow and fails A18. NOW is 14:05:09, so five minutes
    // earlier is 14:00:09 and meets DD14, and six minutes earlier is 13:59:09 and does not. DW
    // counts Sunday as 0, so DW1 needs the day after NOW.
    const std::vector<ROW> table = {
        {"0", nullptr, [](RUNSTATE&) {}},
        {"~", nullptr, [](RUNSTATE&) {}},
        {"1", [](RUNSTATE&) {}, nullptr},
        {"#100,30", [](RUNSTATE&) { fakes.random = 12399; }, [](RUNSTATE&) { fakes.random = 12310; }},
        {"#0,5", nullptr, [](RUNSTATE&) { fakes.random = 99; }},
        {"#100", nullptr, [](RUNSTATE&) { fakes.random = 99; }},
        {"@C5=3", [](RUNSTATE&) { assign_var("C5=3"); }, [](RUNSTATE&) { assign_var("C5=4"); }},
        {"@F2", [](RUNSTATE&) { assign_var("F2S"); }, [](RUNSTATE&) { assign_var("F2C"); }},
        {"!@F2", [](RUNSTATE&) { assign_var("F2C"); }, [](RUNSTATE&) { assign_var("F2S"); }},
        {"A18", [](RUNSTATE& s) { strcpy(s.session.user.birthday, "12271990"); },
         [](RUNSTATE& s) { strcpy(s.session.user.birthday, "12282008"); }},
        {"B9600", [](RUNSTATE& s) { s.session.connect_rate = 14400; },
         [](RUNSTATE& s) {
             s.session.connect_rate = 14400;
             // 14400 would satisfy B9600, but a local session has no line rate to compare and the
             // condition fails.
             s.session.mode |= MODE_LOCAL;
         }},
        {"B2400", [](RUNSTATE& s) { s.session.connect_rate = 2400; },
         [](RUNSTATE& s) { s.session.connect_rate = 2399; }},
        {"BK", [](RUNSTATE& s) { s.config.flags2 |= CFGF2_LOCK_NO_ARQ; },
         [](RUNSTATE& s) { set_text_field(s.config.arq_string, "/ARQ"); }},
        {"BK", [](RUNSTATE&) {}, nullptr},  // no ARQ string configured: the rate stays locked
        {"BL", [](RUNSTATE& s) { s.session.mode |= MODE_LOCAL; }, [](RUNSTATE&) {}},
        {"BR", [](RUNSTATE& s) { s.session.mode2 |= MODE2_ARQ; }, [](RUNSTATE&) {}},
        {"C", [](RUNSTATE& s) { s.sysstat.chat_avail = CHAT_FORCED_ON; },
         [](RUNSTATE& s) { s.sysstat.chat_avail = CHAT_FORCED_OFF; }},
        {"C", nullptr, [](RUNSTATE&) {}},  // by the hours, and no chathour.ctl
        {"DB",
         [](RUNSTATE& s) {
             // The birthday is today and the last call was yesterday, so this is the first call on
             // the birthday.
             strcpy(s.session.user.birthday, "12271980");
             s.session.user.last_on = NOW - DAY;
         },
         [](RUNSTATE& s) {
             // With a last call one minute ago the caller has already been on today.
             strcpy(s.session.user.birthday, "12271980");
             s.session.user.last_on = NOW - 60;
         }},
        {"DP",
         [](RUNSTATE& s) {
             // The last call was on 17 December and the birthday fell on the 20th, so it passed
             // between the two calls.
             strcpy(s.session.user.birthday, "12201980");
             s.session.user.last_on = NOW - 10 * DAY;
         },
         [](RUNSTATE& s) {
             // Two days ago is 25 December, after the birthday, so there was already a call since.
             strcpy(s.session.user.birthday, "12201980");
             s.session.user.last_on = NOW - 2 * DAY;
         }},
        {"DP", nullptr,
         [](RUNSTATE& s) {
             // A last call of 0 means there was none, and the condition fails although that moment
             // lies before the birthday.
             strcpy(s.session.user.birthday, "12201980");
             s.session.user.last_on = 0;
         }},
        {"DD14,05", when(NOW), when(NOW - 10 * 60)},
        {"DD14", when(NOW - 5 * 60), when(NOW - 6 * 60)},
        {"DM12", when(NOW), nullptr},
        {"DM13", nullptr, when(NOW)},
        {"DO27", when(NOW), when(NOW - DAY)},
        {"DW1", when(NOW + DAY), when(NOW)},
        {"DY2026", when(NOW), when(NOW - 365 * DAY)},
        {"DS", [](RUNSTATE& s) { s.session.user.subscription_expiry = NOW; },
         [](RUNSTATE& s) { s.session.user.subscription_expiry = SUBSCRIPTION_NONE; }},
        {"DX", nullptr, [](RUNSTATE&) {}},
        {"F5", [](RUNSTATE& s) { set_flag(s.session.user, 5); }, [](RUNSTATE& s) { set_flag(s.session.user, 6); }},
        {"F576", [](RUNSTATE& s) { set_flag(s.session.user, 576); }, [](RUNSTATE&) {}},
        {"F577", nullptr, [](RUNSTATE& s) { memset(s.session.user.access_flags, 0xFF, 72); }},
        {"GM", [](RUNSTATE&) {}, [](RUNSTATE& s) { s.session.user.flags |= USERF_FEMALE; }},
        {"GF", [](RUNSTATE& s) { s.session.user.flags |= USERF_FEMALE; }, [](RUNSTATE&) {}},
        {"HM3", [](RUNSTATE& s) { s.session.msg_area = 3; }, [](RUNSTATE& s) { s.session.msg_area = 2; }},
        {"HF3", [](RUNSTATE& s) { s.session.file_area = 4; }, [](RUNSTATE& s) { s.session.file_area = 2; }},
        {"L", [](RUNSTATE&) { set_sacs_last_result(1); }, [](RUNSTATE&) { set_sacs_last_result(0); }},
        {"MM2", [](RUNSTATE&) { message_sponsor(1); }, [](RUNSTATE&) { message_sponsor(0); }},
        {"MM2", nullptr, [](RUNSTATE&) { file_sponsor(1); }},
        {"MF", [](RUNSTATE&) { file_sponsor(1); },
         [](RUNSTATE& s) {
             strcpy(s.config.cosysop_sacs, "S100");  // not the sponsor of an area without a record
             // Being sponsor of a message area gives nothing for a file area; MF has to look at
             // the file base.
             message_sponsor(1);
         }},
        {"N2", [](RUNSTATE& s) { s.node_number = 2; }, [](RUNSTATE& s) { s.node_number = 1; }},
        {"P100", [](RUNSTATE& s) { s.session.user.money = 100; }, [](RUNSTATE& s) { s.session.user.money = 99; }},
        {"R#",
         [](RUNSTATE& s) {
             s.session.user.uploads = 5;  // 5 per 100 downloads
             s.session.user.downloads = 100;
             s.session.file_ratio = 5;
         },
         [](RUNSTATE& s) {
             s.session.user.uploads = 4;
             s.session.user.downloads = 100;
             s.session.file_ratio = 5;
         }},
        {"RK",
         [](RUNSTATE& s) {
             s.session.user.kb_up = 9;  // 9 per 100 KB down
             s.session.user.kb_down = 100;
             s.session.kb_ratio = 2;
         },
         [](RUNSTATE& s) {
             s.session.user.kb_up = 1;
             s.session.user.kb_down = 100;
             s.session.kb_ratio = 2;
         }},
        {"RP",
         [](RUNSTATE& s) {
             // One post in two calls is 50 percent, which just meets the ratio.
             s.session.user.posts = 1;
             s.session.user.calls = 2;
             s.session.post_ratio = 50;
         },
         [](RUNSTATE& s) {
             s.session.user.posts = 0;
             s.session.user.calls = 3;
             s.session.post_ratio = 50;
         }},
        {"RX", nullptr, [](RUNSTATE&) {}},
        {"S20", [](RUNSTATE& s) { s.session.user.online_sl = 20; }, [](RUNSTATE& s) { s.session.user.online_sl = 19; }},
        {"SS", [](RUNSTATE& s) { strcpy(s.config.cosysop_sacs, "sS"); },
         [](RUNSTATE& s) { strcpy(s.config.cosysop_sacs, "S100"); }},
        {"SS",
         [](RUNSTATE& s) {
             // The condition names SS inside itself. The inner SS counts as not met, so the
             // evaluation ends; level 10 fails S100, and F9 alone decides.
             strcpy(s.config.cosysop_sacs, "S100|SS|F9");
             set_flag(s.session.user, 9);
         },
         [](RUNSTATE& s) { strcpy(s.config.cosysop_sacs, "S100|SS"); }},
        {"T10", [](RUNSTATE&) {}, [](RUNSTATE& s) { s.session.time_limit = 599; }},
        {"T0", [](RUNSTATE&) {},
         [](RUNSTATE& s) {
             // With no time granted and some already used, the time left is below zero, so even T0
             // fails.
             s.session.time_limit = 0;
             s.session.user.time_today = 60;
         }},
        {"TO5",
         [](RUNSTATE& s) {
             // 300 seconds are the five minutes asked for. Both setups use the same logon time, so
             // the activity alone makes the difference.
             s.runopts.activity = 108;
             s.session.logon_time = NOW - 300;
         },
         [](RUNSTATE& s) {
             s.runopts.activity = 7;
             s.session.logon_time = NOW - 300;
         }},
        {"U", [](RUNSTATE&) {}, [](RUNSTATE& s) { s.session.record_index = NO_USER_INDEX; }},
        {"U\"night OWL\"", [](RUNSTATE&) {}, [](RUNSTATE& s) { strcpy(s.session.user.alias, "Owl"); }},
        {"UR\"ANN smith\"", [](RUNSTATE&) {}, [](RUNSTATE& s) { strcpy(s.session.user.real_name, "Ann"); }},
        {"UG", [](RUNSTATE& s) { s.session.user.flags |= USERF_GUEST; }, [](RUNSTATE&) {}},
        {"U#3", [](RUNSTATE& s) { s.session.user.user_number = 2; },
         [](RUNSTATE& s) { s.session.user.user_number = 3; }},
        {"U#0", nullptr, [](RUNSTATE& s) { s.session.user.user_number = 0xFFFF; }},
        {"VA", [](RUNSTATE& s) { set_session_emulation(s.session, MODE_EMU_ANSI); },
         [](RUNSTATE& s) { set_session_emulation(s.session, MODE_EMU_ASCII); }},
        {"VV", [](RUNSTATE& s) { set_session_emulation(s.session, MODE_EMU_AVATAR); },
         [](RUNSTATE& s) { set_session_emulation(s.session, MODE_EMU_ANSI); }},
        {"VR", [](RUNSTATE& s) { strcpy(s.session.rip_version, "015400"); }, [](RUNSTATE&) {}},
        {"VX", nullptr, [](RUNSTATE&) {}},
        // No host has volume labels: every drive's label is empty.
        {"ZL\"Cvelnor\"", nullptr, [](RUNSTATE&) {}},
        {"ZL\"C\"", [](RUNSTATE&) {}, nullptr},
        {"ZE\"1:\\marker.txt\"", [this](RUNSTATE&) { std::ofstream(root + "/SYS/MARKER.TXT") << ""; },
         [](RUNSTATE&) {}},
        {"ZE\"1:\\welcome\"", [this](RUNSTATE&) { std::ofstream(root + "/SYS/WELCOME.ANS") << "x"; }, [](RUNSTATE&) {}},
        {"ZS\"1:\\marker.txt\"", [this](RUNSTATE&) { std::ofstream(root + "/SYS/MARKER.TXT") << "x"; },
         [this](RUNSTATE&) { std::ofstream(root + "/SYS/MARKER.TXT") << ""; }},
        // Operators: | binds tighter than &; an operand after an operand is an implied &.
        {"S10|S20&F1", [](RUNSTATE& s) { set_flag(s.session.user, 1); },
         [](RUNSTATE& s) {
             s.session.user.online_sl = 5;
             set_flag(s.session.user, 1);
         }},
        {"S10|S20&F1",
         [](RUNSTATE& s) {
             // The empty false setup of this row proves the grouping: level 10 without F1 gives
             // (S10|S20)&F1 = 0, whereas S10|(S20&F1) would give 1.
             set_flag(s.session.user, 1);
             s.session.user.online_sl = 30;
         },
         [](RUNSTATE&) {}},
        {"S10F5", [](RUNSTATE& s) { set_flag(s.session.user, 5); }, [](RUNSTATE&) {}},
        {"F1|F2&F3|F4",
         [](RUNSTATE& s) {
             set_flag(s.session.user, 2);
             set_flag(s.session.user, 4);
         },
         [](RUNSTATE& s) {
             // Read as (F1|F2)&(F3|F4) this is 1&0 = 0. With the usual precedence F1 alone would
             // have made it 1.
             set_flag(s.session.user, 1);
             set_flag(s.session.user, 2);
         }},
        {"!(S20|F5)", [](RUNSTATE&) {}, [](RUNSTATE& s) { set_flag(s.session.user, 5); }},
        {"S20'", [](RUNSTATE&) {}, [](RUNSTATE& s) { s.session.user.online_sl = 20; }},
        {"(S20&F5)|F6", [](RUNSTATE& s) { set_flag(s.session.user, 6); },
         [](RUNSTATE& s) { set_flag(s.session.user, 5); }},
        {"((F1|F2)(F3))|!F4",
         [](RUNSTATE& s) {
             // Flag 4 turns the right side off, so the result must come from the left, where F2
             // and F3 are joined by the implied &.
             set_flag(s.session.user, 4);
             set_flag(s.session.user, 2);
             set_flag(s.session.user, 3);
         },
         [](RUNSTATE& s) {
             // Without flag 3 the left side is 1&0, and !F4 is 0 as well.
             set_flag(s.session.user, 4);
             set_flag(s.session.user, 2);
         }},
        {"S20&(F1|F2)",
         [](RUNSTATE& s) {
             s.session.user.online_sl = 25;
             set_flag(s.session.user, 2);
         },
         [](RUNSTATE& s) { set_flag(s.session.user, 2); }},
        {"!IY", [](RUNSTATE&) {}, nullptr},  // without input: !A, granted
    };
    for (const ROW& row : table) {
        for (int want : {1, 0}) {
            const SETUP& setup = want ? row.make_true : row.make_false;
            // A null setup marks a result the expression cannot have, so that half of the row is
            // skipped.
            if (!setup) continue;
            RUNSTATE saved = state;
            setup(state);
            EXPECT_EQ(sacs_test(row.sacs, 0), want) << row.sacs << " expected " << want;
            // Assigning the copy undoes whatever the setup did to the run state. The clock, the
            // fakes, the providers and the files lie outside it and are put back one by one below.
            state = saved;
            at(NOW);
            fakes = Fakes{};
            // Brings back the wired providers in place of those that message_sponsor() and
            // file_sponsor() installed.
            wire_node_program();
            // A file left behind would make the false half of a ZE row true.
            std::filesystem::remove(root + "/SYS/MARKER.TXT");
            std::filesystem::remove(root + "/SYS/WELCOME.ANS");
            memset(state.session.vars, 0, sizeof state.session.vars);
            memset(state.session.user_flags, 0, sizeof state.session.user_flags);
        }
    }
    // No row may log: letters that are not known after D, R or V, as in DX, RX and VX, are refused
    // silently.
    EXPECT_EQ(error_log(), "");
}

TEST_F(SacsTable, EveryDriveHasAnEmptyVolumeLabel)
{
    // No host file system has volume labels: ZL matches an empty name only.
    EXPECT_EQ(sacs_test("ZL\"Cvelnor\"", 0), 0);
    EXPECT_EQ(sacs_test("ZL\"C\"", 0), 1);
    EXPECT_EQ(sacs_test("ZL\"D\"", 0), 1);
    EXPECT_EQ(sacs_test("ZL\"\"", 0), 0);  // no drive named at all
    EXPECT_EQ(error_log(), "");
}

TEST_F(SacsTable, FileSponsorWithoutANumberIsTheSponsorOfTheCurrentArea)
{
    // The file base of the wiring: an area without a record of its own has
    // the co-sysops for its sponsors.
    strcpy(state.config.cosysop_sacs, "S100");
    // MF takes its area from here, so in this test it must agree with MF3 at both levels.
    state.session.file_area = 3;
    EXPECT_EQ(sacs_test("MF", 0), 0);
    EXPECT_EQ(sacs_test("MF3", 0), 0);
    state.session.user.online_sl = 100;
    EXPECT_EQ(sacs_test("MF3", 0), 1);
    EXPECT_EQ(sacs_test("MF", 0), 1);
}

TEST_F(SacsTable, TimeOfDayEdges)
{
    // Taking 14:05:09 off NOW gives midnight, and 18:10 is added to that. The hour matches DD18,30
    // but the minutes fall short.
    at(NOW - 14 * 3600 - 5 * 60 - 9 + 18 * 3600 + 10 * 60);  // 18:10
    EXPECT_EQ(sacs_test("DD18,30", 0), 0);
    EXPECT_EQ(sacs_test("DD18", 0), 1);
    at(NOW - 14 * 3600 - 5 * 60 - 9 + 18 * 3600 + 30 * 60);  // 18:30
    EXPECT_EQ(sacs_test("DD18,30", 0), 1);
    // At 19:05 the minutes, 5, are below 30, yet the condition holds: the later hour settles it.
    // The row also shows that a period may separate hour and minutes.
    at(NOW - 14 * 3600 - 5 * 60 - 9 + 19 * 3600 + 5 * 60);  // 19:05
    EXPECT_EQ(sacs_test("DD18.30", 0), 1);
}

TEST_F(SacsTable, FailuresRefuseAndLogOneLine)
{
    // An empty condition demands nothing and is granted. The malformed ones below are refused, so
    // a slip in a condition shuts callers out instead of letting them in.
    EXPECT_EQ(sacs_test("", 0), 1);
    EXPECT_EQ(sacs_test(" S10", 0), 0);
    EXPECT_NE(error_log().find("Illegal character in  S10"), std::string::npos);
    EXPECT_EQ(sacs_test("UR\"", 0), 0);
    EXPECT_NE(error_log().find("Illegal character in UR\""), std::string::npos);
    EXPECT_EQ(sacs_test("Q", 0), 0);
    EXPECT_EQ(sacs_test("ZS\"1:\\marker.txt", 0), 0);  // no closing quote
    EXPECT_EQ(sacs_test("S5:x", 0), 0);                // ':' only ends a prompt condition
    EXPECT_EQ(sacs_test("IP`secret", 0), 0);
    EXPECT_NE(error_log().find("Illegal If statement"), std::string::npos);
}

TEST_F(SacsTable, NumbersSaturateInsteadOfWrapping)
{
    state.session.user.online_sl = 255;
    EXPECT_EQ(sacs_test("S65546", 0), 0);  // 65546 would wrap to 10
    state.session.connect_rate = 4000000000u;
    // 4294967306 is 2^32 + 10 and would wrap to 10, which this rate easily meets. The next check
    // shows that values above the signed 32-bit range still compare correctly.
    EXPECT_EQ(sacs_test("B4294967306", 0), 0);
    EXPECT_EQ(sacs_test("B4000000000", 0), 1);
}

TEST_F(SacsTable, NestingDeeperThanTheStackRefuses)
{
    // The limit itself is still allowed and one level more is refused, although S10 inside the
    // brackets holds for this caller.
    std::string ok(SACS_MAX_DEPTH, '('), deep(SACS_MAX_DEPTH + 1, '(');
    ok += "S10" + std::string(SACS_MAX_DEPTH, ')');
    deep += "S10" + std::string(SACS_MAX_DEPTH + 1, ')');
    EXPECT_EQ(sacs_test(ok.c_str(), 0), 1);
    EXPECT_EQ(sacs_test(deep.c_str(), 0), 0);
    // A chain of ! uses up the same depth as brackets do.
    EXPECT_EQ(sacs_eval_reduced(std::string(SACS_MAX_DEPTH + 1, '!').append("F").c_str()), 0);
}

TEST_F(SacsTable, PromptConditionsEndAtTheColon)
{
    const char* end = nullptr;
    const char* text = "S20:shown text";
    state.session.user.online_sl = 20;
    // Given a place for the end, the evaluator stops at the colon and sets end to the character
    // after it, where the text to show begins. sacs_test() refuses a colon instead.
    EXPECT_EQ(sacs_evaluate(text, &state.session.user, 0, &end), 1);
    EXPECT_STREQ(end, "shown text");
    state.session.user.online_sl = 10;
    EXPECT_EQ(sacs_evaluate(text, &state.session.user, 0, &end), 0);
}

TEST_F(SacsTable, InputConditionsAskTheCaller)
{
    EXPECT_EQ(sacs_test("IY", 0), 1);  // A: could still be granted
    EXPECT_EQ(sent().find("[Q0]"), std::string::npos);
    // Keys are typed before the call because the evaluation reads them while it runs.
    type("y");
    EXPECT_EQ(sacs_test("!IY", 1), 0);
    EXPECT_NE(sent().find("[Q0]"), std::string::npos);
    type("n");
    EXPECT_EQ(sacs_test("!IY", 1), 1);
    type("4567\r");
    // 4567 are the last four digits of the phone number set in SetUp, and the text between the
    // backquotes is shown as the question.
    EXPECT_EQ(sacs_test("I4`Last four digits: `", 1), 1);
    std::string out = sent();
    EXPECT_NE(out.find("Last four digits: "), std::string::npos);
    EXPECT_EQ(out.find("4567"), std::string::npos);  // hidden echo
    type("1111\r");
    EXPECT_EQ(sacs_test("I4`Last four: `", 1), 0);
    type("Open Sesame\r");
    EXPECT_EQ(sacs_test("IPOpen Sesame`Word: `", 1), 1);
    type("open sesame\r");
    EXPECT_EQ(sacs_test("IPOpen Sesame`Word: `", 1), 0);  // case counts
    // The number after the backslash counts from 1, so \2 reads passwords[1].
    strcpy(state.config.passwords[1], "SYSPW");
    type("SYSPW\r");
    EXPECT_EQ(sacs_test("IP\\2`Password: `", 1), 1);
    type("5551234567\r");
    EXPECT_EQ(sacs_test("IH`Phone: `", 1), 1);
    // IX can never be answered, so it fails once input is allowed, yet without input it still
    // counts as possible.
    EXPECT_EQ(sacs_test("IX", 1), 0);
    EXPECT_EQ(sacs_test("IX", 0), 1);
}

TEST_F(SacsTable, YesNoBehindASacs)
{
    state.session.user.online_sl = 5;
    // The condition is first tried without input; level 5 already fails S10, so the question would
    // be pointless.
    EXPECT_EQ(prompt_yes_no_sacs(50, "S10", 1), 0);
    EXPECT_EQ(sent().find("[Q50]"), std::string::npos);  // not even asked
    state.session.user.online_sl = 10;
    type("y");
    EXPECT_EQ(prompt_yes_no_sacs(50, "S10", 1), 1);
    EXPECT_NE(sent().find("[Q50]"), std::string::npos);
    type("n");
    EXPECT_EQ(prompt_yes_no_sacs(50, "S10", 1), 0);
    // Yes, but the condition asks for more than the caller can give.
    type("y");
    // S10IX passes the first try, because IX still counts as possible without input, and the
    // question is asked. After the yes it is evaluated with input, IX fails, and the refusal text
    // is sent.
    EXPECT_EQ(prompt_yes_no_sacs(50, "S10IX", 1), 0);
    EXPECT_NE(sent().find("[access denied]"), std::string::npos);
}

TEST_F(SacsTable, CoSysopIsTheConfiguredCondition)
{
    strcpy(state.config.cosysop_sacs, "S90");
    EXPECT_EQ(is_cosysop(), 0);
    // The condition is evaluated at each call, so a changed level takes effect at once.
    state.session.user.online_sl = 90;
    EXPECT_EQ(is_cosysop(), 1);
}
