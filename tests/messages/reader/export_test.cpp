/*
 * Exercises writing a message from the reader to a file, and two options of read_messages,
 * START=ask and POST. An export test takes a view of the area, reads the header, queues the file
 * name as local console keys and then calls export_message, which reads those keys. The reading
 * tests drop the caller to level 10 and script the prompts instead.
 */
#include "messages/reader/msg_export.h"

#include <gtest/gtest.h>

#include <string>

#include "messages/reader/msg_reader.h"
#include "platform/input/bios_keyboard.h"
#include "tests/messages/reader/reader_call.h"

namespace {

class ExportKey : public ReaderCall {
protected:
    // Keys at the local console.
    static void local_keys(const std::string& keys)
    {
        // The cast makes each character a value from 0 to 255, so a byte above 127 does not arrive
        // as a negative number.
        for (char c : keys) bios_stuff_key(static_cast<uint8_t>(c));
    }

    void SetUp() override
    {
        ReaderCall::SetUp();
        area(1, "General");
        post(1, "1");
        // Level 255 passes the co-sysop SACS S250 that ReaderCall sets, so a refusal in these
        // tests has another cause than the level.
        state.session.user.online_sl = 255;
    }
};

TEST_F(ExportKey, TheLocalSysopWritesTheMessageIntoTheSystemDirectory)
{
    set_local_call();
    MSGAREAHOLD v;
    ASSERT_EQ(view_msg_area(&v, 1), MSG_OK);
    MSGHDR h = header(1, 1);
    ASSERT_TRUE(may_export_messages());
    // The name is queued before the call because nothing else types while export_message runs.
    local_keys("saved.txt\r");
    export_message(&h, &v);
    release_msg_area(&v);
    std::string written = file("saved.txt");
    EXPECT_NE(written.find("[P130:1]"), std::string::npos) << written;
    EXPECT_NE(written.find("Body-1 says hello\n"), std::string::npos) << written;
    // No escape byte may reach the file, so the screen's colour sequences stay out of it.
    EXPECT_EQ(written.find('\033'), std::string::npos);
}

TEST_F(ExportKey, ARemoteCoSysopIsNotOffered)
{
    // The caller is remote and named Ann here. The alias set next equals the configured sysop
    // name, and level 10 then fails S250.
    EXPECT_FALSE(may_export_messages());
    set_text_field(state.session.user.alias, "Sam Sysop");
    EXPECT_TRUE(may_export_messages()) << "the sysop is";
    state.session.user.online_sl = 10;
    EXPECT_FALSE(may_export_messages()) << "not without the co-sysop's rights";
}

TEST_F(ExportKey, OnlyABareNewNameIsTaken)
{
    set_local_call();
    MSGAREAHOLD v;
    ASSERT_EQ(view_msg_area(&v, 1), MSG_OK);
    MSGHDR h = header(1, 1);
    put("kept.txt", "old");
    // Each name is refused for its own reason: a step up the tree, an absolute path, a drive
    // letter, a leading dot, and a file that exists already.
    for (const char* typed : {"../outside.txt\r", "/tmp/x\r", "C:\\\\x.txt\r", ".hidden\r", "kept.txt\r"}) {
        local_keys(typed);
        export_message(&h, &v);
    }
    release_msg_area(&v);
    EXPECT_EQ(file("kept.txt"), "old") << "an existing file is never overwritten";
    EXPECT_FALSE(exists("../outside.txt"));
    EXPECT_FALSE(exists(".hidden"));
    EXPECT_TRUE(is_bare_file_name("MSG1.TXT"));
    EXPECT_FALSE(is_bare_file_name("a/b"));
    EXPECT_FALSE(is_bare_file_name("a:b"));
    EXPECT_FALSE(is_bare_file_name(".."));
}

TEST_F(ExportKey, StartAskTakesTheTypedNumber)
{
    post(1, "2");
    post(1, "3");
    state.session.user.online_sl = 10;
    // The typed 2 makes message 2 the first one shown. One N goes on to 3 and the other leaves it.
    reader_keys({"N", "N"}, {{"[P157]", "2\r"}});
    read_messages("/AREA=1/START=ask", nullptr);
    std::string seen = text_sent();
    EXPECT_NE(seen.find("[P156]"), std::string::npos);
    EXPECT_EQ(bodies(seen), (std::vector<std::string>{"2", "3"}));
}

TEST_F(ExportKey, PostAfterTheScanOffersPosting)
{
    state.session.user.online_sl = 10;
    reader_keys({"N"}, {});
    answers({{"[P159]", "N"}, {"[Q56]", "Y"}});
    read_messages("/AREA=1/POST", nullptr);
    std::string seen = text_sent();
    // Posting begins: its subject question is asked.
    EXPECT_NE(seen.find("[P139]"), std::string::npos) << seen;
}

}  // namespace
