// The user editor's panel on records that are not the caller's: a record
// moved by a pack on another node is written where its user now is, never
// over whoever took its old place, and a user who is gone is not written.
#include "session/editors/user_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/input/bios_keys.h"
#include "platform/screen/window.h"
#include "session/console/sysop_panels.h"
#include "session/providers/caller_extras.h"
#include "session/users/users.h"
#include "store/records/record_file.h"
#include "tests/session/console/console_call.h"
#include "tests/support/session_call.h"

namespace {

class UserEditorPanel : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("usered");
        // A single node: a change waits for the sysop's save.
        state.node_number = 0;
        state.runopts.activity = ACT_WAITING;
        win_init_screen(0);
        for (const char* name : {"Ann Able", "Bob Baker", "Cy Cole"}) {
            USERREC u{};
            set_text_field(u.alias, name);
            set_text_field(u.real_name, name);
            u.actual_sl = u.online_sl = 10;
            ASSERT_GE(add_user(&u), 0);
        }
    }
    void TearDown() override
    {
        close_user_editor();
        win_close_all();
        SessionCall::TearDown();
    }

    static std::vector<USERREC> records()
    {
        std::vector<USERREC> out;
        RECFILE uf;
        if (open_user_file(&uf, "rb") != REC_OK) return out;
        USERREC u;
        for (long i = 0; recfile_read(&uf, i, &u) == REC_OK; ++i) out.push_back(u);
        close_user_file(&uf);
        return out;
    }
    static void write_records(const std::vector<USERREC>& list)
    {
        RECFILE uf;
        ASSERT_EQ(open_user_file(&uf, "r+b"), REC_OK);
        for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(recfile_write(&uf, long(i), &list[i]), REC_OK);
        ASSERT_EQ(recfile_truncate(&uf, long(list.size())), REC_OK);
        close_user_file(&uf);
    }
    // Opens the panel on record index by stepping from record 0.
    static void open_on(int index)
    {
        user_editor_handler(EVT_INIT);
        for (int i = 0; i < index; ++i) user_editor_handler(BIOS_KEY_CTRL_RIGHT);
    }
    // Toggles the "Hidden" yes/no field (field 29) of the open record.
    static void toggle_hidden()
    {
        // Tab from the alias to field 29.
        for (int i = 0; i < 29; ++i) user_editor_handler(BIOS_KEY_TAB);
        user_editor_handler(' ');
    }
};

TEST_F(UserEditorPanel, ShowsTheRecordAndWritesAChange)
{
    open_on(1);
    const USERREC* shown = editor_record(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->alias, "Bob Baker");
    toggle_hidden();
    EXPECT_EQ(save_editor_record(), 0);
    std::vector<USERREC> r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[1].flags & USERF_HIDDEN);
    EXPECT_FALSE(r[0].flags & USERF_HIDDEN);
    EXPECT_FALSE(r[2].flags & USERF_HIDDEN);
}

TEST_F(UserEditorPanel, ASaveKeepsWhatAnotherSysopSavedMeanwhile)
{
    open_on(1);
    ASSERT_NE(editor_record(1), nullptr);
    // Another node's sysop raises the level and sets the city of the same
    // user after this panel read the record.
    std::vector<USERREC> r = records();
    r[1].actual_sl = 200;
    set_text_field(r[1].city, "Ogdenville");
    write_records(r);
    toggle_hidden();
    EXPECT_EQ(save_editor_record(), 0);
    r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[1].flags & USERF_HIDDEN);
    EXPECT_EQ(r[1].actual_sl, 200);
    EXPECT_STREQ(r[1].city, "Ogdenville");
    // The panel shows the record as it now stands.
    EXPECT_EQ(editor_record(1)->actual_sl, 200);
}

TEST_F(UserEditorPanel, ARecordMovedByAPackIsWrittenWhereItsUserNowIs)
{
    open_on(2);
    EXPECT_STREQ(editor_record(2)->alias, "Cy Cole");
    toggle_hidden();
    // Another node packs the file: the first user goes, the others move up.
    std::vector<USERREC> r = records();
    write_records({r[1], r[2]});
    EXPECT_EQ(save_editor_record(), 0);
    r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_STREQ(r[0].alias, "Bob Baker");
    EXPECT_FALSE(r[0].flags & USERF_HIDDEN);
    EXPECT_STREQ(r[1].alias, "Cy Cole");
    EXPECT_TRUE(r[1].flags & USERF_HIDDEN);
}

TEST_F(UserEditorPanel, AUserWhoIsGoneIsNotWritten)
{
    open_on(1);
    toggle_hidden();
    std::vector<USERREC> r = records();
    write_records({r[0], r[2]});
    EXPECT_EQ(save_editor_record(), -1);
    r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_STREQ(r[1].alias, "Cy Cole");
    EXPECT_FALSE(r[1].flags & USERF_HIDDEN);
}

TEST_F(UserEditorPanel, ThePanelOfAUserWhoIsGoneClosesWhenTheCallEnds)
{
    state.runopts.activity = ACT_MENU_PROMPT;
    open_on(1);
    toggle_hidden();
    std::vector<USERREC> r = records();
    write_records({r[0], r[2]});
    EXPECT_EQ(save_editor_record(), -1);

    // The end of the call lays out the sysop's panels for the waiting node.
    state.session.logged_off = 1;
    arrange_console_panels();
    EXPECT_LT(console_windows[SLOT_USER_EDITOR], 0);
    EXPECT_EQ(editor_record(1), nullptr);

    // F1 opens it afresh, on the first record, with nothing to write.
    user_editor_handler(EVT_INIT);
    ASSERT_NE(editor_record(0), nullptr);
    EXPECT_STREQ(editor_record(0)->alias, "Ann Able");
    std::vector<USERREC> before = records();
    EXPECT_EQ(save_editor_record(), 0);
    EXPECT_EQ(std::memcmp(records().data(), before.data(), before.size() * sizeof(USERREC)), 0);
    user_editor_handler(EVT_CLOSE);
    EXPECT_LT(console_windows[SLOT_USER_EDITOR], 0);
}

TEST_F(UserEditorPanel, TheRecordShownInPlaceOfAUserWhoIsGoneHoldsNoChanges)
{
    state.runopts.activity = ACT_MENU_PROMPT;
    open_on(1);
    toggle_hidden();  // a single node: the change waits for the sysop's save
    std::vector<USERREC> r = records();
    write_records({r[0], r[2]});
    refind_editor_record();
    ASSERT_NE(editor_record(0), nullptr);
    EXPECT_STREQ(editor_record(0)->alias, "Ann Able");

    state.session.logged_off = 1;
    arrange_console_panels();
    EXPECT_LT(console_windows[SLOT_USER_EDITOR], 0);
    r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FALSE(r[0].flags & USERF_HIDDEN);
    EXPECT_FALSE(r[1].flags & USERF_HIDDEN);
}

TEST_F(UserEditorPanel, ARefindFollowsTheRecordByItsUserNumber)
{
    open_on(2);
    std::vector<USERREC> r = records();
    write_records({r[1], r[2]});
    refind_editor_record();
    ASSERT_NE(editor_record(1), nullptr);
    EXPECT_STREQ(editor_record(1)->alias, "Cy Cole");
}

std::vector<std::string> votes_removed;

void note_votes_removed(const char* name) { votes_removed.push_back(name); }

TEST_F(UserEditorPanel, CtrlNAppendsANewUserUnderAFreeName)
{
    open_on(0);
    EXPECT_EQ(user_editor_handler(14), EVT_NONE);
    std::vector<USERREC> r = records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_STREQ(r[3].alias, "New User");
    ASSERT_NE(editor_record(3), nullptr);
    user_editor_handler(14);
    r = records();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_STREQ(r[4].alias, "New User 2");
    EXPECT_NE(r[3].user_number, r[4].user_number);
}

TEST_F(UserEditorPanel, CtrlGGoesToAUserByNameOrByShownNumber)
{
    open_on(0);
    user_editor_handler(7);
    for (char c : std::string("cy cole")) user_editor_handler(c);
    user_editor_handler(BIOS_KEY_ENTER);
    ASSERT_NE(editor_record(2), nullptr);
    EXPECT_STREQ(editor_record(2)->alias, "Cy Cole");

    std::vector<USERREC> r = records();
    std::string shown = std::to_string(unsigned(r[1].user_number) + 1);
    user_editor_handler(7);
    for (char c : shown) user_editor_handler(c);
    user_editor_handler(BIOS_KEY_ENTER);
    ASSERT_NE(editor_record(1), nullptr);
    EXPECT_STREQ(editor_record(1)->alias, "Bob Baker");

    // Nobody of that name: the panel stays on its record; ESC asks no more.
    user_editor_handler(7);
    for (char c : std::string("Nobody Here")) user_editor_handler(c);
    user_editor_handler(BIOS_KEY_ENTER);
    EXPECT_NE(editor_record(1), nullptr);
    user_editor_handler(7);
    user_editor_handler(BIOS_KEY_ESC);
    EXPECT_NE(editor_record(1), nullptr);
    user_editor_handler(BIOS_KEY_CTRL_RIGHT);
    EXPECT_NE(editor_record(2), nullptr) << "keys are the panel's again";
}

TEST_F(UserEditorPanel, CtrlF1ValidatesTheShownRecord)
{
    put("newuser.ctl", "USER:all\r\nSL:20\r\nUSER:\\VALIDATE USER\r\nSL:30\r\n");
    open_on(1);
    user_editor_handler(bios_key_ctrl_f(1));
    ASSERT_NE(editor_record(1), nullptr);
    EXPECT_EQ(editor_record(1)->actual_sl, 30);
    EXPECT_EQ(save_editor_record(), 0);
    EXPECT_EQ(records()[1].actual_sl, 30);
    EXPECT_EQ(records()[0].actual_sl, 10);
}

TEST_F(UserEditorPanel, ADeletedUsersVotesAreRemovedWhenTheRecordIsSaved)
{
    CALLEREXTRAS extras = caller_extras();
    extras.remove_user_votes = note_votes_removed;
    install_caller_extras(extras);
    votes_removed.clear();
    open_on(1);
    EXPECT_EQ(save_editor_record(), 0);
    EXPECT_TRUE(votes_removed.empty()) << "nothing changed, nothing saved";
    user_editor_handler(BIOS_KEY_TAB);
    user_editor_handler(' ');
    EXPECT_EQ(save_editor_record(), 0);
    ASSERT_EQ(votes_removed.size(), 1u);
    EXPECT_EQ(votes_removed[0], "Bob Baker");
    EXPECT_TRUE(records()[1].flags & USERF_DELETED);
}

}  // namespace
