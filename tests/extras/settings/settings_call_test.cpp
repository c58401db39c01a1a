// The settings asked of a caller on a scripted line, with a user base on
// drive C: and every prompt shown as [P<number>] (questions as [Q<number>]).
#include <cstring>
#include <string>
#include <vector>

#include "extras/settings/user_settings.h"
#include "layouts/prompt_numbers.h"
#include "layouts/protocol.h"
#include "layouts/runopts.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "session/logon/logon.h"
#include "session/paths/session_util.h"
#include "session/providers/caller_extras.h"
#include "session/providers/message_base.h"
#include "session/users/user_input.h"
#include "session/users/users.h"
#include "store/users/user_password.h"
#include "tests/support/member_board.h"
#include "tests/support/session_call.h"

namespace {

// Calls the settings by number with a data string. Empty data asks the caller, and a backslash
// brings the value along. In front of it, =name picks another user, ? asks for one, and A takes
// each user a condition holds for. By default the caller is a new user without a stored record, so
// changes are read from the session; tests of stored records add members and switch the activity.
class SettingsCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("settings");
        open_member_board(state, root);
        // The yes/no questions of the settings.
        load_numbered_prompts({PROMPT_EDITOR_CHOICE, PROMPT_SEX_PROMPT, PROMPT_ANSI_ASCII, PROMPT_CLEAR_TIME_USED,
                               PROMPT_SCREEN_PAUSE, PROMPT_INPUT_TYPE, PROMPT_ALERT, PROMPT_EXPERT_MODE, 183});
        // A new user has no record in the user base yet, so the settings work on the blank session
        // record alone.
        state.runopts.activity = ACT_NEW_USER;
        state.session.record_index = NO_USER_INDEX;
        state.session.user = USERREC{};
    }
    void TearDown() override
    {
        close_member_board();
        SessionCall::TearDown();
    }

    // Reads the record from the file itself, so a change that stayed in memory does not pass for a
    // stored one.
    USERREC stored(long index) const { return user_record(file("SYS/USERREC"), index); }
};

TEST_F(SettingsCall, RealNameIsCapitalisedAtItsFirstBlank)
{
    // The first word and the one after the first blank are capitalised and the rest of each made
    // small; what follows the second word stays as typed, hence "jr".
    answers({{"[P55]", "jOHN SMITH jr\r"}});
    EXPECT_EQ(change_user_setting("", 30), 0);
    EXPECT_STREQ(state.session.user.real_name, "John Smith jr");
    EXPECT_EQ(sent().find("[P201]"), std::string::npos);
}

TEST_F(SettingsCall, RealNameWithoutABlankIsAskedAgain)
{
    // A single word is no full name, so prompt 201 asks for it again until there is a blank in it.
    answers({{"[P55]", "Cher\r"}, {"[P201]", "Cher Sarkisian\r"}});
    change_user_setting("", 30);
    EXPECT_STREQ(state.session.user.real_name, "Cher Sarkisian");
}

TEST_F(SettingsCall, AnotherUsersRealNameIsRefused)
{
    ASSERT_EQ(add_member("Bob", "pw"), 0);
    // The typed name is the real name add_member gives Bob, matched in spite of the small letters;
    // prompt 192 then asks for another one.
    answers({{"[P55]", "bob real\r"}, {"[P192]", "Carol Caller\r"}});
    change_user_setting("", 30);
    EXPECT_STREQ(state.session.user.real_name, "Carol Caller");
}

TEST_F(SettingsCall, NamesNeverKeepColourOrDisplayCodes)
{
    answers({{"[P55]", "Evil \x10\x0cName\r"}});
    change_user_setting("", 30);
    EXPECT_EQ(is_clean_text(state.session.user.real_name), 1);
    EXPECT_NE(state.session.user.real_name[0], 0);
}

TEST_F(SettingsCall, AnAliasGivenWithControlBytesIsRefused)
{
    set_text_field(state.session.user.alias, "Old");
    // A name given with the command is refused whole when it holds control bytes, and the old
    // alias stays. It is not stripped and stored.
    change_user_setting("\\Evil\x10\x0cName", 0);
    EXPECT_STREQ(state.session.user.alias, "Old");
    change_user_setting("\\New One", 0);
    EXPECT_STREQ(state.session.user.alias, "New One");
}

TEST_F(SettingsCall, WithoutAliasesTheAliasIsTheRealName)
{
    // With the flags cleared aliases are not allowed, so setting 0 asks the real name prompt and
    // copies the capitalised result to the alias.
    state.config.flags = 0;
    set_text_field(state.session.user.alias, "ann other");
    answers({{"[P55]", "ann other\r"}});
    change_user_setting("", 0);
    EXPECT_STREQ(state.session.user.real_name, "Ann Other");
    EXPECT_STREQ(state.session.user.alias, "Ann Other");
}

TEST_F(SettingsCall, AliasIsAskedUntilGiven)
{
    // An empty answer brings the prompt back, and blanks around the name are trimmed.
    answers({{"[P28]", "\r"}, {"[P28]", "  Zed  \r"}});
    change_user_setting("", 0);
    EXPECT_STREQ(state.session.user.alias, "Zed");
}

TEST_F(SettingsCall, PasswordIsStoredOnlyAsAHashAfterVerification)
{
    // The first check fails, since "other" is not "secret", and the password is asked for anew by
    // prompt 255. The second passes although one is in capitals, so case does not count. Only the
    // hash is kept, the plain field stays empty, and neither spelling is echoed to the line.
    answers({{"[P29]", "secret\r"}, {"[P254]", "other\r"}, {"[P255]", "secret\r"}, {"[P254]", "SECRET\r"}});
    change_user_setting("", 1);
    const USERREC& u = state.session.user;
    EXPECT_EQ(u.pw_hash_version, PW_HASH_ARGON2ID_V1);
    EXPECT_EQ(u.password[0], 0);
    EXPECT_EQ(check_user_password(&u, "Secret"), 1);
    EXPECT_EQ(check_user_password(&u, "other"), 0);
    EXPECT_NE(u.last_pw_change, 0u);
    std::string out = sent();
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(out.find("SECRET"), std::string::npos);
}

TEST_F(SettingsCall, PhoneAddressAndBirthDate)
{
    answers({{"[P30]", "5551234567\r"}});
    change_user_setting("", 2);
    EXPECT_STREQ(state.session.user.phone, "5551234567");
    // The city is cut at the comma, so "Springfield, IL" keeps just the town. The state has its
    // own prompt, which comes back after an empty answer.
    answers({{"[P32]", "1 Main St\r"},
             {"[P33]", "Springfield, IL\r"},
             {"[P34]", "\r"},
             {"[P34]", "IL\r"},
             {"[P35]", "62701\r"}});
    change_user_setting("", 3);
    EXPECT_STREQ(state.session.user.street, "1 Main St");
    EXPECT_STREQ(state.session.user.city, "Springfield");
    EXPECT_STREQ(state.session.user.state, "IL");
    EXPECT_STREQ(state.session.user.zip, "62701");
    EXPECT_NE(sent().find("[P31]"), std::string::npos);
    answers({{"[P36]", "03151985\r"}});
    change_user_setting("", 4);
    EXPECT_STREQ(state.session.user.birthday, "03151985");
}

TEST_F(SettingsCall, ScreenLinesBelowEightAreAskedAgain)
{
    answers({{"[P46]", "5\r"}, {"[P46]", "30\r"}});
    change_user_setting("", 15);
    EXPECT_EQ(state.session.user.screen_lines, 30);
}

TEST_F(SettingsCall, ANamedUsersRecordIsWrittenBack)
{
    ASSERT_EQ(add_member("Sy Sop", "pw", 255), 0);
    ASSERT_EQ(add_member("Bob", "pw"), 1);
    // With this activity the change goes to the named user's record on disk and not to a new user
    // in memory.
    state.runopts.activity = ACT_MENU_PROMPT;
    answers({{"[P55]", "robert roe\r"}});
    change_user_setting("=bob", 30);
    EXPECT_STREQ(stored(1).real_name, "Robert Roe");
    EXPECT_STREQ(stored(1).alias, "Bob");
    USERREC found{};
    // Drops the index held in memory, so the lookup by the new real name has to find what was
    // written to disk.
    forget_user_index();
    EXPECT_EQ(find_user_by_name("Robert Roe", &found, USERKEY_REAL_NAME), 1);
}

TEST_F(SettingsCall, AnUnknownTargetDoesNothing)
{
    ASSERT_EQ(add_member("Bob", "pw"), 0);
    // Setting 30 would normally ask prompt 55; its absence shows that the target is looked up
    // before the caller is asked anything.
    EXPECT_EQ(change_user_setting("=nobody", 30), 0);
    EXPECT_EQ(sent().find("[P55]"), std::string::npos);
    EXPECT_EQ(state.session.user.real_name[0], 0);
}

TEST_F(SettingsCall, NothingIsDoneOnceTheCallEnds)
{
    state.session.logged_off = 1;
    EXPECT_EQ(change_user_setting("", 30), 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(state.session.user.real_name[0], 0);
}

TEST_F(SettingsCall, TypesNotBuiltDoNothing)
{
    // These numbers must be passed over in silence, with no prompt and no log entry, while the
    // return value is the same 0 as for a setting that ran.
    for (uint16_t n : {13, 19, 26, 44, 52, 79}) {
        EXPECT_EQ(setting_is_built(n), 0) << n;
        EXPECT_EQ(change_user_setting("", n), 0);
    }
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(file("SYS/log.asc"), "");
    for (uint16_t n : {0, 1, 2, 3, 4, 5, 6, 15, 22, 27, 30, 41, 45, 49, 50}) EXPECT_EQ(setting_is_built(n), 1) << n;
}

TEST_F(SettingsCall, EveryTypeOfTheTableIsBuilt)
{
    for (uint16_t n : {9, 28, 29, 32, 33, 34, 35, 36, 37, 46, 47, 48, 51}) EXPECT_EQ(setting_is_built(n), 1) << n;
}

TEST_F(SettingsCall, TheDefaultProtocolIsTheKeyOfTheCallersChoice)
{
    PROTOCOL z{};
    set_text_field(z.name, "Zmodem");
    z.key = 'Z';
    set_text_field(z.upload_cmd, "int:Z");
    // The file starts with a two-byte 1, low byte first, followed by one PROTOCOL record as it
    // lies in memory.
    std::string bytes = {1, 0};
    bytes.append(reinterpret_cast<const char*>(&z), sizeof z);
    put("SYS/prtcls.dat", bytes);
    // The q belongs to no protocol and is passed over; the z is taken as the key Z in spite of its
    // case.
    type("qz");
    EXPECT_EQ(change_user_setting("", 49), 0);
    EXPECT_EQ(state.session.user.protocol, 'Z');
    type("\r");
    EXPECT_EQ(change_user_setting("", 49), 0);
    EXPECT_EQ(state.session.user.protocol, 0) << "none chosen: asked each time";
}

TEST_F(SettingsCall, TrashcanNamesMatchItsPatterns)
{
    EXPECT_EQ(is_trashcan_name("The Sysop"), 0);
    // The blank line must match nothing, or Carol would be refused too. A pattern in stars matches
    // anywhere in the name and in either case, while one after ! needs the exact spelling: Root
    // matches, root does not.
    put("SYS/trashcan.txt", "\r\n*sysop*\r\n!Root\r\n");
    EXPECT_EQ(is_trashcan_name("The SYSOP"), 1);
    EXPECT_EQ(is_trashcan_name("Root"), 1);
    EXPECT_EQ(is_trashcan_name("root"), 0);
    EXPECT_EQ(is_trashcan_name("Carol"), 0);
}

TEST_F(SettingsCall, CountersOfANamedUserAddSubtractAndSet)
{
    ASSERT_EQ(add_member("Sy Sop", "pw", 255), 0);
    ASSERT_EQ(add_member("Bob", "pw"), 1);
    state.runopts.activity = ACT_MENU_PROMPT;
    // A sign adds to or takes from the stored count, and a bare number replaces it. Taking 9 from
    // 7 stops at 0, and a value that is no number changes nothing.
    change_user_setting("=Bob\\+1", 6);
    EXPECT_EQ(stored(1).uploads, 1);
    change_user_setting("=Bob\\7", 6);
    EXPECT_EQ(stored(1).uploads, 7);
    change_user_setting("=Bob\\-9", 6);
    EXPECT_EQ(stored(1).uploads, 0);
    change_user_setting("=Bob\\x", 6);
    EXPECT_EQ(stored(1).uploads, 0);
    change_user_setting("=Bob\\+250", 11);
    EXPECT_EQ(stored(1).money, 250u);
    // The daily kilobyte count is signed and may go below zero, unlike the unsigned total of
    // setting 39, which stays at 0.
    change_user_setting("=Bob\\-5", 38);
    EXPECT_EQ(stored(1).kb_today, -5);
    change_user_setting("=Bob\\-5", 39);
    EXPECT_EQ(stored(1).kb_up, 0u);
}

TEST_F(SettingsCall, EightBitLevelsWrap)
{
    state.session.user.online_sl = 250;
    // Levels are kept in one byte and are not held at its ends: 250 + 10 is 260, which leaves 4,
    // and 0 - 5 gives 251.
    change_user_setting("\\+10", 10);
    EXPECT_EQ(state.session.user.online_sl, 4);
    change_user_setting("\\-5", 43);
    EXPECT_EQ(state.session.user.actual_sl, 251);
}

TEST_F(SettingsCall, AnEmptyValueAsksForTheNumber)
{
    // Without a backslash there is no value, so the number is asked for and replaces the count.
    answers({{"[P37]", "12\r"}});
    change_user_setting("", 6);
    EXPECT_EQ(state.session.user.uploads, 12);
}

TEST_F(SettingsCall, YesNoFlagsByValueOrQuestion)
{
    // For the pause flag 2 turns it on and 6 turns it off here, where the expert flag takes 1 and
    // 0. Without a value the yes/no question is asked.
    change_user_setting("\\2", 21);
    EXPECT_TRUE(state.session.user.flags & USERF_PAUSE);
    change_user_setting("\\6", 21);
    EXPECT_FALSE(state.session.user.flags & USERF_PAUSE);
    change_user_setting("\\1", 25);
    EXPECT_TRUE(state.session.user.flags & USERF_EXPERT);
    change_user_setting("\\0", 25);
    EXPECT_FALSE(state.session.user.flags & USERF_EXPERT);
    answers({{"[Q49]", "y"}});
    change_user_setting("", 23);
    EXPECT_TRUE(state.session.user.flags & USERF_ONE_KEY);
}

TEST_F(SettingsCall, GeneralAccessFlags)
{
    // The flags are numbered from 1 to 576, eight to a byte, and 577 stands for the whole set.
    // Setting 41 sets and 42 clears: flag 9 is the lowest bit of byte 1, so 0xFF becomes 0xFE.
    change_user_setting("\\577", 41);
    for (uint8_t b : state.session.user.access_flags) EXPECT_EQ(b, 0xFF);
    change_user_setting("\\9", 42);
    EXPECT_EQ(state.session.user.access_flags[1], 0xFE);
    state.session.user = USERREC{};
    // Both numbers lie just outside the range and must touch no byte. Flag 576 is the last one,
    // the top bit of byte 71.
    change_user_setting("\\0", 41);
    change_user_setting("\\578", 41);
    for (uint8_t b : state.session.user.access_flags) EXPECT_EQ(b, 0);
    change_user_setting("\\576", 41);
    EXPECT_EQ(state.session.user.access_flags[71], 0x80);
}

TEST_F(SettingsCall, TimeBankRefusesMoreThanIsLeft)
{
    state.config.max_time_bank = 100;
    state.session.time_limit = 30 * 60;
    state.session.logon_time = static_cast<int32_t>(host_now());
    // Reads the time left the way the setting does instead of assuming 30 minutes. Even an amount
    // equal to it is refused, as the deposit would leave the caller no time.
    int32_t left = get_time_left() / 60;
    answers({{"[P226]", std::to_string(left) + "\r"}});
    change_user_setting("", 16);
    EXPECT_EQ(state.session.user.time_bank, 0u);
    EXPECT_NE(sent().find("[P228]"), std::string::npos);
    // Five minutes go into the bank and are charged as 300 seconds of today's time. Taking out 6
    // is refused because just 5 are there; taking out 5 brings both counts back to 0.
    answers({{"[P226]", "5\r"}});
    change_user_setting("", 16);
    EXPECT_EQ(state.session.user.time_bank, 5u);
    EXPECT_EQ(state.session.user.time_today, 300u);
    answers({{"[P227]", "6\r"}});
    change_user_setting("", 17);
    EXPECT_EQ(state.session.user.time_bank, 5u);
    answers({{"[P227]", "5\r"}});
    change_user_setting("", 17);
    EXPECT_EQ(state.session.user.time_bank, 0u);
    EXPECT_EQ(state.session.user.time_today, 0u);
}

TEST_F(SettingsCall, CommentTakesAShortValueAndRefusesCodes)
{
    change_user_setting("\\Pays by cheque", 45);
    EXPECT_STREQ(state.session.user.comment, "Pays by cheque");
    // The control bytes make the value refused as a whole, so the comment stored before it is
    // still there.
    change_user_setting("\\Bad\x10\x0c", 45);
    EXPECT_STREQ(state.session.user.comment, "Pays by cheque");
}

TEST_F(SettingsCall, TerminalEmulationIsTheCallersOwn)
{
    answers({{"[Q14]", "n"}});
    change_user_setting("", 22);
    EXPECT_EQ(session_emulation(state.session), MODE_EMU_ASCII);
}

}  // namespace

namespace {

TEST_F(SettingsCall, TheSessionReachesTheSettingsThroughTheCallerExtras)
{
    answers({{"[P46]", "30\r"}});
    // Goes through the table the session calls, not the function itself, so it fails when the
    // setting is not hooked up there.
    caller_extras().change_user_setting("", 15);
    EXPECT_EQ(state.session.user.screen_lines, 30);
}

}  // namespace

namespace {

TEST_F(SettingsCall, TheCallerNamesTheTargetUser)
{
    ASSERT_EQ(add_member("Sy Sop", "pw", 255), 0);
    ASSERT_EQ(add_member("Bob", "pw"), 1);
    state.runopts.activity = ACT_MENU_PROMPT;
    answers({{"[P26]", "bob\r"}});
    // The ? has the target asked for by prompt 26, and +3 is then applied to the user given. A
    // name that is not found leaves Bob's count at 3.
    change_user_setting("?\\+3", 7);
    EXPECT_EQ(stored(1).downloads, 3);
    answers({{"[P26]", "nobody\r"}});
    change_user_setting("?\\+3", 7);
    EXPECT_EQ(stored(1).downloads, 3);
    std::string out = sent();
    // The first and the last place differ only when the prompt was sent more than once, so the
    // second call did ask.
    EXPECT_NE(out.find("[P26]"), out.rfind("[P26]"));
}

TEST_F(SettingsCall, DateOfTheLastCall)
{
    answers({{"[P21]", "01021999\r"}});
    change_user_setting("", 5);
    EXPECT_NE(state.session.user.last_on, 0u);
}

}  // namespace

namespace {

TEST_F(SettingsCall, EveryUserTheConditionHoldsFor)
{
    ASSERT_EQ(add_member("Sy Sop", "pw", 255), 0);
    ASSERT_EQ(add_member("Bob", "pw", 10), 1);
    ASSERT_EQ(add_member("Ann", "pw", 50), 2);
    state.runopts.activity = ACT_MENU_PROMPT;
    // The condition s50 holds from level 50 upward, the limit included: the users at 255 and 50
    // gain two uploads, and Bob at 10 gains none.
    change_user_setting("As50\\+2", 6);
    EXPECT_EQ(stored(0).uploads, 2);
    EXPECT_EQ(stored(1).uploads, 0);
    EXPECT_EQ(stored(2).uploads, 2);
}

}  // namespace

namespace {

TEST_F(SettingsCall, ATrashcanNameLeavesRecordAndIndexAsTheyWere)
{
    long index = add_member("Bob", "pw");
    ASSERT_GE(index, 0);
    USERREC rec{};
    ASSERT_EQ(find_user_by_name("Bob", &rec, USERKEY_ALIAS), index);
    // Makes the caller Bob himself, with his record number, so a refused alias could harm both the
    // session record and the stored index.
    state.session.user = rec;
    state.session.record_index = static_cast<uint16_t>(index);
    state.runopts.activity = ACT_MENU;
    put("SYS/trashcan.txt", "*sysop*\r\n");

    change_user_setting("\\The Sysop", 0);
    EXPECT_STREQ(state.session.user.alias, "Bob");
    // The old key must still lead to the record and the new one must not exist; an index changed
    // before the name was checked would fail here.
    EXPECT_EQ(find_user_by_name("Bob", &rec, USERKEY_ALIAS), index);
    EXPECT_LT(find_user_by_name("The Sysop", &rec, USERKEY_ALIAS), 0);
}

}  // namespace

namespace {

// Starts at a value that no check below expects, so a reset that never came cannot pass.
int reset_area = -2;
uint16_t reset_user = 0;
void watch_reset_lastread(int area, uint16_t user_number)
{
    reset_area = area;
    reset_user = user_number;
}

TEST_F(SettingsCall, TheLastReadResetTakesAnAreaTheCurrentOneOrEvery)
{
    ASSERT_EQ(add_member("Bob", "pw"), 0);
    // Copies the table in place and swaps a single entry, so the other message base calls keep
    // working.
    MESSAGEBASE t = message_base();
    t.reset_lastread = watch_reset_lastread;
    install_message_base(t);
    state.session.msg_area = 7;
    change_user_setting("=Bob\\3", 9);
    EXPECT_EQ(reset_area, 3);
    EXPECT_EQ(reset_user, stored(0).user_number);
    // Above 1000, or negative as a 16-bit number: the current area.
    change_user_setting("=Bob\\1500", 9);
    EXPECT_EQ(reset_area, 7);
    // 1000 is the highest number taken as an area of its own; 1500 before it fell back to the
    // current area 7.
    change_user_setting("=Bob\\1000", 9);
    EXPECT_EQ(reset_area, 1000);
}

TEST_F(SettingsCall, TheSubscriptionRunsSomeDaysFromToday)
{
    ASSERT_EQ(add_member("Bob", "pw"), 0);
    change_user_setting("=Bob\\30", 48);
    // Days are counted from the start of today, so the hour at which the setting runs does not
    // shift the expiry.
    EXPECT_EQ(stored(0).subscription_expiry, static_cast<uint32_t>(get_day_start(host_now()) + 30 * 86400));
}

TEST_F(SettingsCall, ShowingAUserGivesTheCallerTheirOwnRecordBack)
{
    ASSERT_EQ(add_member("Bob", "pw"), 0);
    // The named user's record takes the place of the caller's while it is shown. The caller's
    // alias must be back afterwards and the borrowed flag cleared, or later changes would go to
    // the wrong user.
    set_text_field(state.session.user.alias, "Caller Me");
    change_user_setting("=Bob", 32);
    EXPECT_NE(sent().find("[P15]"), std::string::npos);
    EXPECT_STREQ(state.session.user.alias, "Caller Me");
    EXPECT_EQ(state.runopts.flags & OPTF_USER_BORROWED, 0);
}

TEST_F(SettingsCall, RipGraphicsAreSwitchedOff)
{
    // The prompts are loaded again afterwards, from the system directory.
    put("SYS/PROMPTS.TXT", numbered_prompt_text({}));
    // A filled version field marks the session as using RIP; switching it off clears the first
    // byte.
    std::memcpy(state.session.rip_version, "015400", 6);
    change_user_setting("", 51);
    EXPECT_EQ(state.session.rip_version[0], 0);
    EXPECT_NE(sent().find("[P65]"), std::string::npos);
}

}  // namespace
