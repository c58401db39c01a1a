/*
 * Runs whole logons and logoffs against a scripted caller and checks what they leave behind: the
 * session, the user file, the log, the list of previous callers and the day's statistics. A test
 * first adds members and writes the control files, then pairs each expected prompt with a reply
 * through answers(), and only then calls logon(). Pauses pass on the manual clock, so they can be
 * measured without waiting. A test that makes several calls has to clear logged_off itself, as a
 * failed logon leaves it set. The last tests cover usage counting, field scanning, the menu's text
 * writing and the event warning.
 */
#include "tests/session/logon/logon_fixture.h"

#include "layouts/prevcall.h"
#include "platform/fileio/shared_open.h"
#include "store/paths/paths.h"

namespace {

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". The prompt marks counted here cannot overlap.
int count_of(const std::string& text, const std::string& word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The ids of the windows on the screen, topmost first.
std::vector<int> open_windows()
{
    std::vector<int> ids;
    // Following the stack from the top keeps its order, so comparing two such lists notices a
    // window that changed places as well as one left open.
    for (WINDOW* w = win_stack_top(); w; w = w->next) ids.push_back(w->id);
    return ids;
}

}  // namespace

TEST_F(LogonCall, AMemberLogsOnWithLimitsInForce)
{
    ASSERT_EQ(add_member("Night Owl", "Hoot9", 50), 0);
    // At level 50 the second entry decides: 60 minutes make 3600 seconds, the blank KB field
    // leaves kb_per_day at -1, then come 5 calls a day and the ratios 1 and 2.
    put("SYS/limits.ctl", "; minutes, KB, calls\n"
                          "\"S10\",30\n"
                          "\"S50\",60, ,5,1,2\n"
                          "\"S90\"2000\n");
    answers({{"[P11]", "night owl\r"}, {"[P12]", "HOOT9\r"}});
    ASSERT_EQ(logon(0), 1);
    const SESSION& s = state.session;
    EXPECT_EQ(s.record_index, 0);
    EXPECT_STREQ(s.user.alias, "Night Owl");
    EXPECT_EQ(s.user.online_sl, 50);
    EXPECT_EQ(s.time_limit, 3600u);
    EXPECT_EQ(s.calls_per_day, 5);
    EXPECT_EQ(s.kb_per_day, -1);
    EXPECT_EQ(s.file_ratio, 1u);
    EXPECT_EQ(s.kb_ratio, 2u);
    EXPECT_EQ(state.runopts.activity, ACT_MENU);
    std::string out = text_sent();
    EXPECT_NE(out.find("[P11]"), std::string::npos);
    // The password is echoed as one star for each of its five characters, and its own text must
    // reach neither the line nor the log.
    EXPECT_NE(out.find("[P12]*****"), std::string::npos) << out;
    EXPECT_EQ(out.find("HOOT9"), std::string::npos);
    std::string log = file("SYS/log.asc");
    EXPECT_NE(log.find("Night Owl security level 50, 60 minutes left"), std::string::npos) << log;
    EXPECT_EQ(log.find("HOOT9"), std::string::npos);
}

TEST_F(LogonCall, MinutesAreCutTo1440AndNegativeMinutesCountNone)
{
    ASSERT_EQ(add_member("Night Owl", "pw", 10), 0);
    put("SYS/limits.ctl", "\"S10\",2000\n");
    answers({{"[P11]", "night owl\r"}, {"[P12]", "pw\r"}});
    ASSERT_EQ(logon(0), 1);
    EXPECT_EQ(state.session.time_limit, 1440u * 60);
    // read_limits() works on the user already logged on, so no second logon is needed. The result
    // of 0 also shows that the second entry, which has no comma before its 45, grants no minutes.
    put("SYS/limits.ctl", "\"S10\",-30\n\"S10\" 45\n");
    read_limits();
    EXPECT_EQ(state.session.time_limit, 0u);
}

TEST_F(LogonCall, TooManyCallsTodayEndTheCall)
{
    ASSERT_EQ(add_member("Night Owl", "pw", 10), 0);
    put("SYS/limits.ctl", "\"S10\",30,-1,2\n");
    USERREC u = stored(0);
    // The user has had both calls the limits file allows, and last_on lies a minute back so that
    // they count as today's. The record has to be in the file before logon() reads it.
    u.calls_today = 2;
    u.last_on = static_cast<uint32_t>(START_TIME - 60);
    RECFILE uf;
    ASSERT_EQ(open_user_file(&uf, "r+b"), REC_OK);
    ASSERT_EQ(recfile_write(&uf, 0, &u), REC_OK);
    close_user_file(&uf);
    put("SYS/prevcall.dat", "");
    // A list file dated today is one that a call would be added to, so finding it still empty
    // below shows that the refused call was held back on purpose.
    touch("SYS/prevcall.dat", START_TIME);
    answers({{"[P11]", "night owl\r"}, {"[P12]", "pw\r"}});
    EXPECT_EQ(logon(0), 0);
    EXPECT_NE(sent().find("[P236]"), std::string::npos);
    EXPECT_NE(file("SYS/log.asc").find("Exceeded calls/day"), std::string::npos);
    // A refused call is not one of the user's calls of the day.
    EXPECT_EQ(file("SYS/prevcall.dat").size(), 0u);
    EXPECT_EQ(state.sysstat.calls_today, 0);
    EXPECT_EQ(stored(0).calls_today, 2);
}

TEST_F(LogonCall, ThreeWrongPasswordsEndTheCallWithGrowingPauses)
{
    ASSERT_EQ(add_member("Night Owl", "Hoot9"), 0);
    state.config.invalid_pw_area = 4;
    record_posts();
    put("SYS/prevcall.dat", "");
    touch("SYS/prevcall.dat", START_TIME);
    answers({{"[P11]", "night owl\r"}, {"[P12]", "guess1\r"}, {"[P12]", "guess2\r"}, {"[P12]", "guess3\r"}});
    // slept_ms adds up over the whole test, so only the difference belongs to this logon.
    int64_t slept = clock.slept_ms;
    EXPECT_EQ(logon(0), 0);
    EXPECT_GE(clock.slept_ms - slept, 7000);  // 1 + 2 + 4 seconds
    std::string out = sent();
    // The first two wrong passwords get [P102]; the third gets [P103] and ends the call.
    EXPECT_EQ(count_of(out, "[P102]"), 2);
    EXPECT_NE(out.find("[P103]"), std::string::npos);
    std::string log = file("SYS/log.asc");
    EXPECT_NE(log.find("Night Owl wrong password, try 1"), std::string::npos) << log;
    EXPECT_NE(log.find("wrong password, try 3"), std::string::npos);
    EXPECT_NE(log.find("illegal logon"), std::string::npos);
    // The three wrong passwords all begin with "guess", so one search covers them all.
    EXPECT_EQ(log.find("guess"), std::string::npos);
    EXPECT_EQ(stored(0).calls, 0u);  // not saved in the logon state
    // Whoever typed the name is not listed as that user's call.
    EXPECT_EQ(file("SYS/prevcall.dat").size(), 0u);
    EXPECT_EQ(state.sysstat.calls_today, 0);
    EXPECT_EQ(state.sysstat.secs_today, 0u);
    ASSERT_EQ(seen.posts.size(), 1u);
    // The area after /A is the invalid_pw_area set above, and the name after /T is the account
    // that was tried. The text of the message is not in the options but in msgtmp.
    EXPECT_EQ(seen.posts[0], "/A4/S\"Illegal Password Entered\"/T\"Night Owl\"/C mode -2");
    EXPECT_NE(file("TMP/msgtmp").find("failed to enter your password"), std::string::npos);
    EXPECT_EQ(state.session.logged_off, 1);
}

TEST_F(LogonCall, UnlimitedTriesStillPauseLongerEachTime)
{
    // Zero tries means no limit, so the seventh password still gets in. The six wrong ones before
    // it cost at least 1 + 2 + 4 + 8 + 16 + 16 = 47 seconds.
    state.config.password_tries = 0;
    ASSERT_EQ(add_member("Night Owl", "Hoot9"), 0);
    answers({{"[P11]", "night owl\r"},
             {"[P12]", "a\r"},
             {"[P12]", "b\r"},
             {"[P12]", "c\r"},
             {"[P12]", "d\r"},
             {"[P12]", "e\r"},
             {"[P12]", "f\r"},
             {"[P12]", "hoot9\r"}});
    int64_t slept = clock.slept_ms;
    EXPECT_EQ(logon(0), 1);
    EXPECT_GE(clock.slept_ms - slept, (1 + 2 + 4 + 8 + 16 + 16) * 1000);
    EXPECT_EQ(count_of(sent(), "[P102]"), 6);
}

TEST_F(LogonCall, AnEmptyPasswordGoesBackToTheName)
{
    ASSERT_EQ(add_member("Night Owl", "Hoot9"), 0);
    answers({{"[P11]", "night owl\r"}, {"[P12]", "\r"}, {"[P11]", "night owl\r"}, {"[P12]", "hoot9\r"}});
    EXPECT_EQ(logon(0), 1);
    // Being asked for the name twice shows that the empty password led back there instead of being
    // taken as a wrong try.
    EXPECT_EQ(count_of(sent(), "[P11]"), 2);
}

TEST_F(LogonCall, AnEmptyPasswordStartsNoFreshCountOfTries)
{
    ASSERT_EQ(add_member("Night Owl", "Hoot9"), 0);
    state.config.invalid_pw_area = 4;
    record_posts();
    // Two wrong passwords per name, then back to the name: the third wrong
    // one of the call ends it, whichever name it was typed for.
    answers({{"[P11]", "night owl\r"},
             {"[P12]", "guess1\r"},
             {"[P12]", "\r"},
             {"[P11]", "night owl\r"},
             {"[P12]", "guess2\r"},
             {"[P12]", "\r"},
             {"[P11]", "night owl\r"},
             {"[P12]", "guess3\r"},
             {"[P12]", "guess4\r"},
             {"[P12]", "hoot9\r"}});
    // guess1, guess2 and guess3 are tries 1, 2 and 3, with the empty passwords in between not
    // counted. The last two replies are never asked for; if the count began again at each name,
    // hoot9 would get in and the logon would return 1.
    EXPECT_EQ(logon(0), 0);
    std::string out = sent();
    EXPECT_NE(out.find("[P103]"), std::string::npos) << out;
    std::string log = file("SYS/log.asc");
    EXPECT_NE(log.find("wrong password, try 3"), std::string::npos) << log;
    EXPECT_EQ(log.find("wrong password, try 4"), std::string::npos) << log;
    EXPECT_NE(log.find("illegal logon"), std::string::npos);
    ASSERT_EQ(seen.posts.size(), 1u);
    EXPECT_EQ(seen.posts[0], "/A4/S\"Illegal Password Entered\"/T\"Night Owl\"/C mode -2");
}

TEST_F(LogonCall, WrongPasswordsOverSeveralCallsSlowDownAndTellTheSysop)
{
    // The environment belongs to the whole process, so the variable is removed again after the
    // calls, before other tests can see it.
    setenv("VLNR_PASSWORD_ALERT", "4", 1);
    ASSERT_EQ(add_member("Night Owl", "Hoot9"), 0);
    state.config.invalid_pw_area = 4;
    record_posts();
    int64_t before_third = 0;
    for (int call = 0; call < 3; ++call) {
        // The call before ended with logged_off set, so the line and the activity are put back to
        // those of a fresh call.
        state.session.logged_off = 0;
        state.runopts.activity = ACT_CONNECT;
        // Only the third call is measured. The six failures already stored with the account make
        // its three pauses last at least 8 + 16 + 32 = 56 seconds.
        if (call == 2) before_third = clock.slept_ms;
        answers({{"[P11]", "night owl\r"}, {"[P12]", "a\r"}, {"[P12]", "b\r"}, {"[P12]", "c\r"}});
        EXPECT_EQ(logon(0), 0) << call;
        sent();
    }
    unsetenv("VLNR_PASSWORD_ALERT");
    // Three calls with three failures each: the count is kept in the user record and outlives the
    // call. The fourth failure, which raises the alert, is the first one of the second call.
    EXPECT_EQ(stored(0).pw_failures, 9);
    // The third call's pauses: from the fourth failure of the account on
    // 2, 4 and 8 seconds (a fresh call alone would pause 1, 2 and 4).
    EXPECT_GE(clock.slept_ms - before_third, (8 + 16 + 32) * 1000);
    std::string errors = file("SYS/errorlog.asc");
    EXPECT_NE(errors.find("4 wrong passwords for Night Owl since its last logon"), std::string::npos) << errors;
    // Each failed call also posts its own note about an illegal password, so the notes are told
    // apart by their subject.
    int notes = 0;
    for (const std::string& p : seen.posts)
        if (p.find("Password attacks") != std::string::npos) ++notes;
    EXPECT_EQ(notes, 1) << "told once, when the threshold is met";
    // The right password clears the count.
    state.session.logged_off = 0;
    state.runopts.activity = ACT_CONNECT;
    answers({{"[P11]", "night owl\r"}, {"[P12]", "hoot9\r"}});
    EXPECT_EQ(logon(0), 1);
    EXPECT_EQ(stored(0).pw_failures, 0);
    EXPECT_EQ(file("SYS/log.asc").find("Hoot9"), std::string::npos);
}

TEST_F(LogonCall, AnAccountWithoutPasswordCannotBeLoggedOnTo)
{
    ASSERT_EQ(add_member("Open Door", nullptr), 0);
    // One try is enough to show it: no typed password matches an account that has none. Only the
    // guest flag, as in the next test, lets such an account in.
    state.config.password_tries = 1;
    answers({{"[P11]", "open door\r"}, {"[P12]", "x\r"}});
    EXPECT_EQ(logon(0), 0);
}

TEST_F(LogonCall, AGuestNeedsNoPassword)
{
    ASSERT_EQ(add_member("Guest", nullptr, 5, USERF_GUEST), 0);
    answers({{"[P11]", "guest\r"}});
    ASSERT_EQ(logon(0), 1);
    EXPECT_EQ(sent().find("[P12]"), std::string::npos);
    EXPECT_NE(state.session.user.flags & USERF_GUEST, 0);
    // The changed count exists only in the session, so a write at logoff would show up as 42 in
    // the file.
    state.session.user.calls = 42;
    logoff("Logged off");
    EXPECT_EQ(stored(0).calls, 0u);  // a guest is never written back
}

TEST_F(LogonCall, ByNumberButNeverADeletedAccount)
{
    ASSERT_EQ(add_member("Gone", "pw", 10, USERF_DELETED), 0);
    ASSERT_EQ(add_member("Here", "pw"), 1);
    // Typed numbers start at 1 and record indexes at 0: "1" is the deleted record 0 and leads back
    // to the name prompt, "2" is record 1.
    answers({{"[P11]", "1\r"}, {"[P11]", "2\r"}, {"[P12]", "pw\r"}});
    ASSERT_EQ(logon(0), 1);
    EXPECT_STREQ(state.session.user.alias, "Here");
    EXPECT_EQ(count_of(sent(), "[Q94]"), 0);  // an unknown number is no new user
}

TEST_F(LogonCall, TypedNamesKeepNoControlBytes)
{
    ASSERT_EQ(add_member("Bob Jones", "pw"), 0);
    // The literal is split after \x1c because the b that follows is a hex digit. 10h and 1Ch are
    // dropped, while 7Fh rubs out the s before it, which is then typed again; were it only
    // dropped, the name would end in "ss" and match nobody.
    answers({{"[P11]", "Bo\x10\x1c"
                       "b Jones\x7f"
                       "s\r"},
             {"[P12]", "pw\r"}});
    ASSERT_EQ(logon(0), 1);
    EXPECT_STREQ(state.session.user.alias, "Bob Jones");
}

TEST_F(LogonCall, CommandLineAliasOnlyOnALocalLogon)
{
    ASSERT_EQ(add_member("Sy Sop", "pw", 255), 0);
    set_command_line_alias("Sy Sop");
    // A remote caller gets the name prompt, not the alias (and here says nothing).
    EXPECT_EQ(logon(0), 0);
    EXPECT_NE(sent().find("[P11]"), std::string::npos);
    EXPECT_EQ(state.session.record_index, NO_USER_INDEX);
    // The alias is still set after the failed remote call, so the same call made locally can use
    // it, and asks for no password.
    state.session.logged_off = 0;
    state.session.mode |= MODE_LOCAL;
    ASSERT_EQ(logon(0), 1);
    EXPECT_STREQ(state.session.user.alias, "Sy Sop");
    EXPECT_EQ(sent().find("[P12]"), std::string::npos);
}

TEST_F(LogonCall, LogoffUpdatesCountersPrevcallAndTheLog)
{
    ASSERT_EQ(add_member("Night Owl", "pw"), 0);
    put("SYS/prevcall.dat", "");
    touch("SYS/prevcall.dat", START_TIME);  // last changed today
    answers({{"[P11]", "night owl\r"}, {"[P12]", "pw\r"}});
    ASSERT_EQ(logon(0), 1);
    // The line is checked here so that the hang-up found at the end can only come from the logoff.
    ASSERT_FALSE(hung_up());
    // The logon time is kept now because logoff() gives up the session's user; both the user
    // record and the list entry must carry it.
    int32_t on = state.session.logon_time;
    advance_manual_clock(&clock, 10 * 60 * 1000);
    logoff("Logged off");
    logoff("HUNG UP");  // a second logoff changes nothing
    USERREC u = stored(0);
    EXPECT_EQ(u.calls, 1u);
    EXPECT_EQ(u.calls_today, 1);
    // Ten minutes are 600 seconds; the time may be a little more because the logon itself can take
    // some.
    EXPECT_GE(u.time_today, 600u);
    EXPECT_EQ(u.last_on, static_cast<uint32_t>(on));
    std::string pc = file("SYS/prevcall.dat");
    // Exactly one record, so the second logoff has not listed the call again. It is copied out
    // with memcpy because the bytes of a string need not be aligned for the struct.
    ASSERT_EQ(pc.size(), sizeof(PREVCALL));
    PREVCALL p;
    memcpy(&p, pc.data(), sizeof p);
    EXPECT_STREQ(p.alias, "Night Owl");
    EXPECT_STREQ(p.city_state, "Springfield, IL");
    EXPECT_EQ(p.rate, 28800);
    EXPECT_EQ(p.logon_time, static_cast<uint32_t>(on));
    std::string log = file("SYS/log.asc");
    EXPECT_NE(log.find("Logged off Time on:10."), std::string::npos) << log;
    EXPECT_EQ(log.find("HUNG UP"), std::string::npos);
    EXPECT_EQ(state.sysstat.calls_today, 1);
    EXPECT_GE(state.sysstat.secs_today, 600u);
    EXPECT_EQ(state.runopts.activity, ACT_WAITING);
    EXPECT_EQ(state.session.record_index, NO_USER_INDEX);
    EXPECT_TRUE(hung_up());
}

TEST_F(LogonCall, ACallFromBeforeTheRolloverIsNotListed)
{
    ASSERT_EQ(add_member("Night Owl", "pw"), 0);
    put("SYS/prevcall.dat", "");
    // The file date is a day ahead of the call, so the call belongs to a day already closed. Only
    // the list leaves it out; the user's own count still goes up.
    touch("SYS/prevcall.dat", START_TIME + 86400);  // emptied by the next day's rollover
    answers({{"[P11]", "night owl\r"}, {"[P12]", "pw\r"}});
    ASSERT_EQ(logon(0), 1);
    logoff("Logged off");
    EXPECT_EQ(file("SYS/prevcall.dat").size(), 0u);
    EXPECT_EQ(stored(0).calls, 1u);
}

TEST_F(LogonCall, LogoffWithSlashNLeavesTheUserFileAlone)
{
    ASSERT_EQ(add_member("Night Owl", "pw", 10, USERF_HIDDEN), 0);
    answers({{"[P11]", "night owl\r"}, {"[P12]", "pw\r"}});
    ASSERT_EQ(logon(0), 1);
    logoff_command("/n");
    EXPECT_EQ(stored(0).calls, 0u);
    // /n spares the user record only: the call still counts in the day's statistics.
    EXPECT_EQ(state.sysstat.calls_today, 1);
    EXPECT_EQ(file("SYS/prevcall.dat").size(), 0u);  // hidden: never listed
}

TEST_F(LogonCall, UsageIsCountedPerHourAndWeekday)
{
    // 10:50 to 12:05 on a Sunday (Dec 27 2026).
    time_t start = 1798368600;
    // The 75 minutes are shared out at the full hours: 10 up to 11:00, 60 up to 12:00 and 5 after
    // it. Weekday 0 is Sunday.
    add_usage(start, start + 75 * 60);
    EXPECT_EQ(state.sysstat.hour_minutes[10], 10u);
    EXPECT_EQ(state.sysstat.hour_minutes[11], 60u);
    EXPECT_EQ(state.sysstat.hour_minutes[12], 5u);
    EXPECT_EQ(state.sysstat.day_minutes[0], 75u);
    state.sysstat = SYSSTAT{};
    // Start plus 12 hours 50 minutes is 23:40, so the 40 minutes are split at midnight between two
    // hours and two weekdays.
    time_t late = start + 12 * 3600 + 50 * 60;  // 23:40 Sunday to 00:20 Monday
    add_usage(late, late + 40 * 60);
    EXPECT_EQ(state.sysstat.hour_minutes[23], 20u);
    EXPECT_EQ(state.sysstat.hour_minutes[0], 20u);
    EXPECT_EQ(state.sysstat.day_minutes[0], 20u);
    EXPECT_EQ(state.sysstat.day_minutes[1], 20u);
    add_usage(late, late - 5);  // a clock that went back adds nothing
    EXPECT_EQ(state.sysstat.secs_today, 2400u);
}

TEST_F(LogonCall, ScanFieldsLeavesMissingValuesAlone)
{
    int16_t a = 1, b = 2;
    uint16_t c = 3;
    // The result counts the fields stored, not those read: 60 is taken despite its leading blank,
    // x leaves b at 2, and 99999 is held at 65535, where a wrap to 16 bits would give 34463.
    EXPECT_EQ(scan_fields(" 60, x ,99999", "%d,%d,%u", &a, &b, &c), 2);
    EXPECT_EQ(a, 60);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 65535);
    EXPECT_EQ(scan_fields("5", "%d,%d", &a, &b), 1);
    EXPECT_EQ(a, 5);
}

namespace {

// The caller writes "my words" in the editor and saves.
int written_and_saved(int)
{
    char path[DOS_PATH_SIZE];
    // 0 tells write_text_file() that a text was saved in msgtmp, and 255 that there is none, so
    // each failure here counts as leaving the editor without saving.
    if (make_path(path, "msgtmp", DIR_TEMP) != 0) return 255;
    FILE* f = shared_open(path, "wb");
    if (!f) return 255;
    fputs("my words\n", f);
    fclose(f);
    return 0;
}

}  // namespace

TEST_F(LogonCall, MenuCommand33WritesTheCallersText)
{
    MESSAGEBASE t = message_base();
    t.edit_new_message_file = written_and_saved;
    install_message_base(t);
    // The part up to the blank is the path, the rest a first line put before the caller's text.
    write_text_file("1:\\notes.txt Header line\n");
    EXPECT_EQ(file("SYS/notes.txt"), "Header line\nmy words\n");
    EXPECT_FALSE(std::filesystem::exists(root + "/TMP/msgtmp"));  // taken into the file
    write_text_file("9:\\x\\y\\notes.txt");
    EXPECT_NE(sent().find("[P10]"), std::string::npos);
}

TEST_F(LogonCall, MenuCommand33WithoutASavedTextWritesNothing)
{
    MESSAGEBASE t = message_base();
    t.edit_new_message_file = [](int) { return 255; };  // the caller left the editor without saving
    install_message_base(t);
    write_text_file("1:\\notes.txt Header line\n");
    // The header line was given, but without a saved text not even the file is created.
    EXPECT_FALSE(std::filesystem::exists(root + "/SYS/notes.txt"));
}

TEST_F(LogonCall, TheLocalPasswordViewShowsNoPassword)
{
    state.config.flags |= CFGF_VIEW_PW_LOCALLY;
    ASSERT_EQ(add_member("Night Owl", "Hoot9"), 0);
    answers({{"[P11]", "night owl\r"}, {"[P12]", "hoot9\r"}});
    std::vector<int> before = open_windows();
    ASSERT_EQ(logon(0), 1);
    EXPECT_EQ(open_windows(), before);    // the view is closed again
    EXPECT_EQ(win_active_id(), term_id);  // and the keys are the caller's session's
    EXPECT_EQ(sent().find("hoot9"), std::string::npos);
}

TEST_F(LogonCall, LogonAsAnotherUserFromTheFrontMenu)
{
    ASSERT_EQ(add_member("Night Owl", "Hoot9"), 0);
    ASSERT_EQ(add_member("Guest", nullptr, 5, USERF_GUEST), 1);
    state.runopts.activity = ACT_LOGON_MENU;
    answers({{"[P11]", "night owl\r"}, {"[P12]", "hoot9\r"}});
    logon_as_user();
    EXPECT_EQ(sacs_last_result(), 1);
    EXPECT_STREQ(state.session.user.alias, "Night Owl");
    answers({{"[P11]", "night owl\r"}, {"[P12]", "wrong\r"}});
    // This logon starts while Night Owl is still logged on. One wrong password ends it with result
    // 0, and the former user is not kept either.
    logon_as_user();
    EXPECT_EQ(sacs_last_result(), 0);
    EXPECT_EQ(state.session.record_index, NO_USER_INDEX);
    answers({{"[P11]", "guest\r"}});
    // A guest would need no password, yet is not let in this way: the result is 0.
    logon_as_user();
    EXPECT_EQ(sacs_last_result(), 0);
    std::string out = sent();
    EXPECT_NE(out.find("[P102]"), std::string::npos);
    EXPECT_NE(out.find("[P315]"), std::string::npos);
}

TEST_F(LogonCall, OutOfTimeWithoutATimeBankLogsOff)
{
    ASSERT_EQ(add_member("Night Owl", "pw"), 0);
    answers({{"[P11]", "night owl\r"}, {"[P12]", "pw\r"}});
    ASSERT_EQ(logon(0), 1);
    // Running out of time goes through the full logoff, so the call is logged and counted in the
    // user record.
    EXPECT_EQ(out_of_time(), 1);
    EXPECT_NE(sent().find("[P68]"), std::string::npos);
    EXPECT_NE(file("SYS/log.asc").find("Ran out of Time"), std::string::npos);
    EXPECT_EQ(stored(0).calls, 1u);
}

TEST_F(LogonCall, AnEventSoonIsAnnounced)
{
    ASSERT_EQ(add_member("Night Owl", "pw"), 0);
    state.config.event_warning = 10;
    // Five and a half minutes ahead lies within the warning time of 10 and is announced as 5 whole
    // minutes. The extra 30 seconds leave room for the time the logon takes.
    state.session.event_time = static_cast<int32_t>(START_TIME + 5 * 60 + 30);
    answers({{"[P11]", "night owl\r"}, {"[P12]", "pw\r"}, {"[P98:5]", "\r"}});
    ASSERT_EQ(logon(0), 1);
    EXPECT_NE(sent().find("[P98:5]"), std::string::npos);
}
