/*
 * Runs whole logons with scripted replies and checks what becomes of a caller whose name is not in
 * the user file: registered, refused, gone, kept as a guest, or asked for the name again. The
 * replies come from answers(), and a hook in seen.new_user_menu plays the caller inside the NEW
 * USER menu by changing the shared run state, so both are set before logon(0) runs. Afterwards the
 * tests compare the session in memory with the stored records, the text sent and the log. Known
 * callers serve to check missing data and sysop validation.
 */
#include "tests/session/logon/logon_fixture.h"

namespace {

// What the sysop's NEW USER menu asks, answered by the test.
void fill_in_new_user()
{
    // These values go straight into the session's user, and the record stored after the menu is
    // made from it. The password goes through set_user_password, which is why the stored record
    // shows a hash version and an empty plain field.
    USERREC& u = run_state().session.user;
    set_text_field(u.real_name, "Carol Caller");
    set_text_field(u.phone, "5559876543");
    set_text_field(u.street, "2 Elm St");
    set_text_field(u.city, "Shelbyville");
    set_text_field(u.state, "IL");
    set_text_field(u.zip, "62565");
    set_text_field(u.birthday, "03151985");
    set_user_password(&u, "Carol1");
}

// Run from inside the menu, this lets the caller on as NEWUSER_GUEST with no stored record.
void become_guest() { add_new_user_cmd(""); }

}  // namespace

TEST_F(LogonCall, ANewCallerRegistersWithNewuserCtlInForce)
{
    ASSERT_EQ(add_member("Sy Sop", "pw", 255), 0);
    // The caller ends with SL 20, so three other values must have no effect: SL:99 stands before
    // the first USER line, SL:300 is out of range, and SL:90 belongs to another name. Both "all"
    // and "carol" apply, the second adding the net credit to what the first gave.
    put("SYS/newuser.ctl", "SL:99\n"
                           "USER:all\n"
                           "SL:20\n"
                           "GF:5\n"
                           "MONEY: 250\n"
                           "LP:Welcome aboard!\n"
                           "GF:577\n"
                           "SL:300\n"
                           "USER:someone else\n"
                           "SL:90\n"
                           "USER:carol\n"
                           "NET:1000\n");
    put("SYS/limits.ctl", "\"S10\",30\n\"S20\",45\n");
    record_menus();
    seen.new_user_menu = fill_in_new_user;
    answers({{"[P11]", "Carol\r"}, {"[Q94]", "y"}, {"[P18]", "\r"}});
    ASSERT_EQ(logon(0), 1);
    EXPECT_EQ(seen.menu_run, "NEW USER");
    ASSERT_EQ(stored_count(), 2u);
    USERREC u = stored(1);
    EXPECT_STREQ(u.alias, "Carol");
    EXPECT_STREQ(u.real_name, "Carol Caller");
    EXPECT_EQ(u.actual_sl, 20);
    // Flags count from 1: GF:5 is bit 4 of byte 0, hence 0x10. GF:577 would be bit 0 of byte 72,
    // so it is dropped and byte 71 stays zero.
    EXPECT_EQ(u.access_flags[0], 0x10);
    EXPECT_EQ(u.access_flags[71], 0);
    EXPECT_EQ(u.money, 250u);
    EXPECT_EQ(u.net_credit, 1000u);
    EXPECT_EQ(u.user_number, 1);
    EXPECT_EQ(u.password[0], 0);
    EXPECT_EQ(u.pw_hash_version, PW_HASH_ARGON2ID_V1);
    EXPECT_NE(u.first_on, 0u);
    EXPECT_EQ(state.session.record_index, 1);
    // SL 20 picks the "S20" line of limits.ctl, 45 minutes, and the session keeps the limit in
    // seconds: 2700.
    EXPECT_EQ(state.session.time_limit, 45u * 60);
    EXPECT_EQ(state.sysstat.newusers_today, 1);
    std::string out = sent();
    EXPECT_NE(out.find("[Q94]"), std::string::npos);
    // The line meant for the new user waits for Enter before any next screen.
    size_t shown = out.find("Welcome aboard!");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_NE(out.find("[P18]", shown), std::string::npos) << out;
    std::string log = file("SYS/log.asc");
    EXPECT_NE(log.find("not in user file"), std::string::npos);
    EXPECT_NE(log.find("Started new user procedure"), std::string::npos);
    EXPECT_NE(log.find("completed new user procedure"), std::string::npos);
    std::vector<USERIDX> idx(2);
    std::string ib = file("SYS/userrec.idx");
    // Two index entries of 10 bytes each, the sysop's and the new caller's.
    ASSERT_EQ(ib.size(), 20u);
    memcpy(idx.data(), ib.data(), 20);
    EXPECT_EQ(idx[1].alias_crc, user_name_key("CAROL"));
    EXPECT_EQ(idx[1].user_number, 1);

    // The next call: the new member logs on with the password.
    forget_user_index();
    state.session.logged_off = 0;
    state.runopts.activity = ACT_CONNECT;
    // The real name finds the record as well as the alias does, and the password set as "Carol1"
    // is accepted in lower case.
    answers({{"[P11]", "carol caller\r"}, {"[P12]", "carol1\r"}});
    ASSERT_EQ(logon(0), 1);
    EXPECT_STREQ(state.session.user.alias, "Carol");
}

TEST_F(LogonCall, AClosedSystemTakesNoNewUsers)
{
    state.config.flags |= CFGF_SYSTEM_CLOSED;
    answers({{"[P11]", "Nobody Here\r"}, {"[Q94]", "y"}});
    EXPECT_EQ(logon(0), 0);
    EXPECT_NE(sent().find("[P101]"), std::string::npos);
    EXPECT_NE(file("SYS/log.asc").find("New user logon - System is Closed"), std::string::npos);
    EXPECT_TRUE(hung_up());
    EXPECT_EQ(stored_count(), 0u);
}

TEST_F(LogonCall, ACallerWhoHangsUpInTheMenuLeavesNoRecord)
{
    record_menus();
    // Hanging up is played by setting logged_off while the menu runs; logon must notice it
    // afterwards and store nothing.
    seen.new_user_menu = [] { run_state().session.logged_off = 1; };
    answers({{"[P11]", "Quick Exit\r"}, {"[Q94]", "y"}});
    EXPECT_EQ(logon(0), 0);
    EXPECT_EQ(stored_count(), 0u);
}

TEST_F(LogonCall, ACallerMayContinueAsAGuest)
{
    record_menus();
    seen.new_user_menu = become_guest;
    // A guest is asked what the menu left out, as any caller is.
    answers({{"[P11]", "Just Looking\r"},
             {"[Q94]", "y"},
             {"[P55]", "Just Looking\r"},
             {"[P30]", "5559876543\r"},
             {"[P32]", "2 Elm St\r"},
             {"[P33]", "Shelbyville\r"},
             {"[P34]", "IL\r"},
             {"[P35]", "62565\r"},
             {"[P36]", "03151985\r"}});
    ASSERT_EQ(logon(0), 1) << sent() << file("SYS/log.asc");
    EXPECT_STREQ(state.session.user.real_name, "Just Looking");
    EXPECT_NE(state.session.user.flags & USERF_GUEST, 0);
    EXPECT_EQ(state.session.record_index, NO_USER_INDEX);
    EXPECT_EQ(new_user_state(), NEWUSER_GUEST);
    EXPECT_NE(file("SYS/log.asc").find("became a guest"), std::string::npos);
    EXPECT_EQ(stored_count(), 0u);
    // The count is checked on both sides of the logoff, since neither step may write a record for
    // a guest.
    logoff("Logged off");
    EXPECT_EQ(stored_count(), 0u);
}

TEST_F(LogonCall, SaidNoToRegisteringAsksTheNameAgain)
{
    ASSERT_EQ(add_member("Night Owl", "pw"), 0);
    // Replies are paired with prompts, so [P11] stands here twice: the "n" to [Q94] leads back to
    // the name prompt, where a known name goes on to the password.
    answers({{"[P11]", "Stranger Danger\r"}, {"[Q94]", "n"}, {"[P11]", "night owl\r"}, {"[P12]", "pw\r"}});
    ASSERT_EQ(logon(0), 1);
    EXPECT_STREQ(state.session.user.alias, "Night Owl");
}

TEST_F(LogonCall, MissingDataIsAskedAtLogon)
{
    // The record is built by hand so that everything but alias, password and level is zero. That
    // makes logon run the settings checked below, in that order, and fill in the first-call time
    // and the subscription expiry.
    USERREC u{};
    set_text_field(u.alias, "Sparse");
    set_user_password(&u, "pw");
    u.actual_sl = 10;
    ASSERT_EQ(add_user(&u), 0);
    record_settings();
    answers({{"[P11]", "sparse\r"}, {"[P12]", "pw\r"}});
    ASSERT_EQ(logon(0), 1);
    EXPECT_EQ(seen.settings, (std::vector<int>{15, 2, 3, 4}));
    EXPECT_NE(state.session.user.first_on, 0u);
    EXPECT_EQ(state.session.user.subscription_expiry, SUBSCRIPTION_NONE);
}

TEST_F(LogonCall, SysopValidationAppliesItsOwnSection)
{
    ASSERT_EQ(add_member("Night Owl", "pw"), 0);
    // The two sections give different levels, so a stored 40 proves that the validation section
    // was used and not "all". GF:9 is bit 0 of byte 1.
    put("SYS/newuser.ctl", "USER:all\nSL:20\nUSER:\\VALIDATE USER\nSL:40\nGF:9\n");
    answers({{"[P11]", "night owl\r"}, {"[P12]", "pw\r"}});
    ASSERT_EQ(logon(0), 1);
    validate_caller(1);
    EXPECT_EQ(stored(0).actual_sl, 40);
    EXPECT_EQ(stored(0).access_flags[1], 0x01);
}

namespace {

void guest_to_add_later() { add_new_user_cmd("0"); }

}  // namespace

TEST_F(LogonCall, AGuestToBeAddedLaterIsAddedFromTheMenus)
{
    record_menus();
    seen.new_user_menu = [] {
        // Filling in the data first leaves nothing to ask, so the answers below need only the name
        // and the "y".
        fill_in_new_user();
        guest_to_add_later();
    };
    answers({{"[P11]", "Later Larry\r"}, {"[Q94]", "y"}});
    ASSERT_EQ(logon(0), 1);
    EXPECT_EQ(new_user_state(), NEWUSER_GUEST_ADD);
    EXPECT_EQ(stored_count(), 0u);
    add_new_user_cmd("");  // the menu command, now that the guest is on line
    ASSERT_EQ(stored_count(), 1u);
    EXPECT_STREQ(stored(0).alias, "Later Larry");
    // Storing the guest also ends guest status: the flag is cleared and the session now points at
    // record 0, the first in the file.
    EXPECT_EQ(stored(0).flags & USERF_GUEST, 0);
    EXPECT_EQ(state.session.record_index, 0);
    EXPECT_NE(file("SYS/log.asc").find("added to the user record"), std::string::npos);
}
