// Purging long-absent users (menu command 162) with a user base on drive C:.
#include <string>

#include "extras/textfiles/text_files.h"
#include "layouts/prompt_numbers.h"
#include "layouts/userrec.h"
#include "platform/host/host_clock.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "session/users/users.h"
#include "store/records/record_file.h"
#include "tests/support/member_board.h"
#include "tests/support/session_call.h"

namespace {

constexpr long DAY = 86400;

class PurgeUsers : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("purge");
        open_member_board(state, root);
        std::string text = numbered_prompt_text({}, {PROMPT_NUM_USERS_DELETED});
        // The prompt is loaded in a form that shows its argument, so the number of marked users
        // can be read from what was sent.
        put("PROMPTS.NUM", text);
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the user base is closed before the session beneath it.
        close_member_board();
        SessionCall::TearDown();
    }

    void member(const char* alias, long days_ago, uint16_t flags = 0)
    {
        // The new record is read back, dated and rewritten, so its other fields stay as add_member
        // left them. For 92 days last_on lies 92 * 86400 = 7948800 seconds before the host clock.
        long index = add_member(alias, nullptr, 10, flags);
        ASSERT_GE(index, 0);
        RECFILE uf{};
        ASSERT_EQ(open_user_file(&uf, "r+b"), 0);
        USERREC u;
        ASSERT_EQ(recfile_read(&uf, index, &u), 0);
        u.last_on = static_cast<uint32_t>(host_now() - days_ago * DAY);
        ASSERT_EQ(recfile_write(&uf, index, &u), 0);
        close_user_file(&uf);
    }

    uint16_t flags_of(long index)
    {
        // Read from the user file, so a mark counts only once it is stored.
        RECFILE uf{};
        EXPECT_EQ(open_user_file(&uf, "rb"), 0);
        USERREC u{};
        EXPECT_EQ(recfile_read(&uf, index, &u), 0);
        close_user_file(&uf);
        return u.flags;
    }
};

TEST_F(PurgeUsers, OnlyUsersAbsentPastTheLimitAndNotNoKillAreMarked)
{
    // Against a limit of 90 days, 92 is past it and 90 is not yet; 200 is, but the flag protects
    // that user. flags_of() below relies on the records being numbered 0, 1, 2 in this order.
    member("Old One", 92);
    member("Recent", 90);
    member("Kept Old", 200, USERF_NO_KILL);
    std::string data = "90";
    MENUCMD cmd = {};
    cmd.data = data.data();
    cmd.data_len = 2;
    purge_users_command(&cmd);
    EXPECT_NE(flags_of(0) & USERF_DELETED, 0);
    EXPECT_EQ(flags_of(1) & USERF_DELETED, 0);
    EXPECT_EQ(flags_of(2) & USERF_DELETED, 0);
    EXPECT_NE(sent().find("[P108:1]"), std::string::npos) << sent();
}

}  // namespace
