// The menu commands of the FidoNet mail: relinking the caller's current
// area, and compiling the nodelists.
#include "messages/fidonode/fidonode.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "store/msgbase/msgbase.h"
#include "tests/support/host_files.h"
#include "tests/support/session_call.h"

namespace {

// Runs two menu commands directly, with no keys typed, against a scratch drive. SetUp makes the
// directories on the host and points the configuration at them as C: paths, so a file put under
// root is the one a command opens. The tests then read the outcome back through the message base
// or from the compiled files.
class FidoCommands : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("fidocommands");
        for (const char* d : {"MSGBASE", "NODELIST", "SYSTEM"}) ::mkdir((root + "/" + d).c_str(), 0755);
        set_text_field(state.config.msgbase_dir, "C:\\MSGBASE");
        set_text_field(state.config.nodelist_dir, "C:\\NODELIST");
        set_text_field(state.config.system_dir, "C:\\SYSTEM");
        load_numbered_prompts();
    }
    uint16_t post(const char* body)
    {
        MSGHDR h = {};
        uint16_t n = 0;
        EXPECT_EQ(post_msg(4, &h, body, std::strlen(body), 0, &n), MSG_OK);
        return n;
    }
};

TEST_F(FidoCommands, RelinkingTheCurrentArea)
{
    MSGAREA a = {};
    init_msg_area(&a, 4, 0);
    ASSERT_EQ(create_msg_area(4, &a), MSG_OK);
    // The REPLY line repeats the MSGID text of the first message, which is what relinking has to
    // match. Both posts start from a zeroed header, so no link is supplied here.
    uint16_t first = post("\x01MSGID: 1:2/3 1\nHi\n");
    uint16_t reply = post("\x01REPLY: 1:2/3 1\nRe\n");
    state.session.msg_area = 4;
    EXPECT_EQ(relink_replies_command(nullptr), FEATURE_DONE);
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_RELINKING_REPLIES});
    MSGAREAHOLD view;
    ASSERT_EQ(view_msg_area(&view, 4), MSG_OK);
    MSGHDR h;
    // Indexes count from 0, so index 1 is the second message, the reply.
    ASSERT_EQ(read_msg_header(&view, 1, &h), MSG_OK);
    release_msg_area(&view);
    EXPECT_EQ(h.number, reply);
    EXPECT_EQ(h.reply_to, first);
}

TEST_F(FidoCommands, CompilingTheNodelists)
{
    put("NODELIST/nodelist.ctl", ":FidoNet,nodelist\n");
    put("NODELIST/nodelist.001", "Zone,1,Z,X,Y,1-1\nHost,100,N,X,Y,1-1\n");
    EXPECT_EQ(compile_nodelist_command(nullptr), FEATURE_DONE);
    EXPECT_EQ(read_host_file(root + "/NODELIST/nodelist.vli", "").size(), 16u);
    EXPECT_EQ(read_host_file(root + "/NODELIST/nodelist.vlf", "").size(), 14u);
}

}  // namespace
