// vlnr IMPORT on a laid board: the stored messages of a netmail area's
// directory, written as a DOS tosser leaves them, come into the area with
// their replies relinked and are marked Sent; the start-up check compiles
// the nodelist that nodelist.ctl names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/msgbase/msgbase.h"
#include "store/records/runstate.h"
#include "tests/session/e2e/board.h"
#include "tests/store/fidomsg/stored_msg_writer.h"
#include "tests/support/host_files.h"

namespace {

// The test works on the board from its own process and also runs the real program on the same
// files. with_board() and done() enclose each stretch of direct store access, and the program runs
// between two such stretches.
class FidoImportRun : public BoardTest {
protected:
    RUNSTATE state;
    RUNSTATE* before = nullptr;
    // Points drive C: at the board's directory and installs a fresh run state, keeping the former
    // one for done() to put back. Each call needs its done() before the next, or the kept pointer
    // would be lost.
    void with_board()
    {
        ASSERT_EQ(set_drive_root('C', root.c_str()), 0);
        init_run_state(state);
        before = set_run_state(&state);
        set_text_field(state.config.msgbase_dir, "C:\\BBS\\MSGBASE");
        set_text_field(state.config.system_dir, "C:\\BBS\\SYSFILES");
    }
    void done() { set_run_state(before); }
    // Runs the built program on the board's directory, with its output in import.out, and returns
    // the shell's status, 0 on success. The words go to the shell unquoted, so they may hold
    // several arguments but no shell characters, and root must not contain a single quote.
    int run_vlnr(const std::string& words)
    {
        std::string cmd = "cd '" + root + "' && env VLNR_ROOT='" + root +
                          "' VLNR_LINE='telnet 127.0.0.1:0' VELNOR_HEADLESS=1 '" VL_BINARY_DIR "/bin/vlnr' " + words +
                          " >'" + root + "/import.out' 2>&1";
        return std::system(cmd.c_str());
    }
};

TEST_F(FidoImportRun, ImportRunTakesTheNetmailIn)
{
    lay_tree();
    ASSERT_EQ(::mkdir((root + "/FIDONET").c_str(), 0755), 0);
    with_board();
    // Past the shipped areas of a new board.
    constexpr int16_t NETMAIL_AREA = 9;
    MSGAREA a = {};
    init_msg_area(&a, NETMAIL_AREA, 0);
    // Clears the echo type bits before setting netmail, so the other flags from init_msg_area stay
    // as they were.
    a.flags = static_cast<uint16_t>((a.flags & ~MSGAREA_ECHO_TYPE_MASK) | (AREA_NETMAIL << MSGAREA_ECHO_TYPE_SHIFT));
    set_text_field(a.msg_path, "C:\\FIDONET");
    a.origin_addr = FTNADDR{1, 100, 1, 0};
    ASSERT_EQ(create_msg_area(NETMAIL_AREA, &a), MSG_OK);
    done();

    TOSSEDMSG first;
    first.kludges = {"INTL 1:100/1 1:2/3", "MSGID: 1:2/3 0000abcd"};
    ASSERT_TRUE(write_host_file(root + "/FIDONET/2.MSG", stored_msg_bytes(first)));
    TOSSEDMSG reply;
    reply.subject = "Re: Hello";
    // The reply names the MSGID of the first message, and this is what the import links them by.
    reply.kludges = {"REPLY: 1:2/3 0000abcd"};
    ASSERT_TRUE(write_host_file(root + "/FIDONET/3.MSG", stored_msg_bytes(reply)));
    // A copy of the first message already marked Sent. The import must pass it over, which is why
    // two headers are expected below and not three.
    TOSSEDMSG sent = first;
    sent.attr = MSGATTR_SENT;
    ASSERT_TRUE(write_host_file(root + "/FIDONET/4.MSG", stored_msg_bytes(sent)));

    EXPECT_EQ(run_vlnr("IMPORT"), 0) << read(root + "/import.out");

    with_board();
    MSGAREAHOLD view;
    ASSERT_EQ(view_msg_area(&view, NETMAIL_AREA), MSG_OK);
    ASSERT_EQ(view.header_count, 2u);
    MSGHDR h1, h2;
    ASSERT_EQ(read_msg_header(&view, 0, &h1), MSG_OK);
    ASSERT_EQ(read_msg_header(&view, 1, &h2), MSG_OK);
    std::string text;
    EXPECT_EQ(read_msg_text(&view, &h1, &text), MSG_OK);
    release_msg_area(&view);
    done();
    EXPECT_STREQ(h1.from, "Remote User");
    EXPECT_STREQ(h2.subject, "Re: Hello");
    // The link is kept in both directions, each header holding the other's message number.
    EXPECT_EQ(h1.first_reply, h2.number);
    EXPECT_EQ(h2.reply_to, h1.number);
    // The MSGID line stays in the text behind its \x01 byte, while the INTL line is not kept.
    EXPECT_EQ(text, "\x01MSGID: 1:2/3 0000abcd\nHello there.\n--- DOSTOSS 1.0\n");
    FIDOMSG back;
    std::string bytes = read(root + "/FIDONET/2.MSG");
    // The header is copied from the raw file bytes, so the file must be at least that long first.
    ASSERT_GE(bytes.size(), sizeof back);
    std::memcpy(&back, bytes.data(), sizeof back);
    // The mark is written back to the tosser's own file; as 4.MSG shows, it keeps a later import
    // from taking the message again.
    EXPECT_TRUE(back.attr & MSGATTR_SENT);
}

}  // namespace
