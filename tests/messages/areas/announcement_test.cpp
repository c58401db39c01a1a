/*
 * Posts two messages in area 3, names one of them in the area record as its announcement, and
 * checks the text that show_area_announcement sends to the caller. The record is changed while the
 * area is held and released before the announcement is shown.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "layouts/text_field.h"
#include "messages/areas/msg_area_access.h"
#include "store/msgbase/msgbase.h"
#include "tests/support/session_call.h"

namespace {

class Announcement : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("msgann");
        load_numbered_prompts();
        set_caller(TERM_ANSI);
        MSGAREA a = {};
        init_msg_area(&a, 3, 0);
        ASSERT_EQ(create_msg_area(3, &a), MSG_OK);
        // The messages are numbered 1 and 2 in the order posted, so announce(2) picks the welcome
        // text.
        for (const char* body : {"First text\n", "Welcome to the area\n"}) {
            MSGHDR h = {};
            ASSERT_EQ(post_msg(3, &h, body, strlen(body), 0, nullptr), MSG_OK);
        }
    }
    void announce(uint16_t number)
    {
        MSGAREAHOLD hold;
        ASSERT_EQ(hold_msg_area(&hold, 3), MSG_OK);
        hold.record.announce_number = number;
        ASSERT_EQ(write_msg_area_record(&hold), MSG_OK);
        release_msg_area(&hold);
    }
};

TEST_F(Announcement, ShowsTheAnnouncedMessage)
{
    announce(2);
    // The Return is arranged beforehand, because the call below does not come back to the test
    // until the caller has answered.
    type_when_waiting("\r");
    show_area_announcement(3);
    std::string seen = text_sent();
    EXPECT_NE(seen.find("Welcome to the area"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("First text"), std::string::npos);
}

TEST_F(Announcement, NothingWithoutOne)
{
    // Three cases share the one check at the end: no announcement set, a number no message has,
    // and an area that does not exist.
    show_area_announcement(3);
    announce(9);
    show_area_announcement(3);
    show_area_announcement(44);
    EXPECT_EQ(text_sent(), "");
}

}  // namespace
