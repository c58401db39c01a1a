// What the sysop sees on the node's screen while the FidoNet mail works:
// the start-up nodelist check, the compiler's counters and summary, and the
// message or file that the export and the import are at.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "messages/fidonode/fidonode.h"
#include "platform/host/archive_bit.h"
#include "store/msgbase/echoinfo.h"
#include "store/msgbase/msgbase.h"
#include "tests/store/fidomsg/stored_msg_writer.h"
#include "tests/support/session_call.h"

namespace {

// Checks what stands on the local screen by reading its cells back as text, with row() for a line
// at a known place and shows() for text at any row. SetUp gives the node a scratch drive and the
// address 1:100/1. The nodelist tests then write list files, while the export and import tests
// first call netmail_area() for an area whose stored messages lie in FIDONET.
class FidoScreen : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("fidoscreen");
        for (const char* d : {"MSGBASE", "NODELIST", "SYSTEM", "FIDONET"}) ::mkdir((root + "/" + d).c_str(), 0755);
        set_text_field(state.config.msgbase_dir, "C:\\MSGBASE");
        set_text_field(state.config.nodelist_dir, "C:\\NODELIST");
        set_text_field(state.config.system_dir, "C:\\SYSTEM");
        state.config.fido_address[0] = 1;
        state.config.fido_address[1] = 100;
        state.config.fido_address[2] = 1;
    }
    // 0-based rows of the local screen, without trailing blanks.
    std::string row(int n) { return row_text(term(), n); }
    bool shows(const std::string& text)
    {
        for (int r = 0; r < term()->buf_rows; r++)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }
    std::string screen()
    {
        std::string s;
        for (int r = 0; r < term()->buf_rows; r++) s += row(r) + "\n";
        return s;
    }
    void netmail_area(int16_t number)
    {
        MSGAREA a = {};
        init_msg_area(&a, number, 0);
        set_text_field(a.name, "Netmail");
        // The echo type is a bit field inside flags. Its old bits are cleared before netmail is
        // put in, and the other flags set by init_msg_area stay as they are.
        a.flags =
            static_cast<uint16_t>((a.flags & ~MSGAREA_ECHO_TYPE_MASK) | (AREA_NETMAIL << MSGAREA_ECHO_TYPE_SHIFT));
        set_text_field(a.msg_path, "C:\\FIDONET");
        ASSERT_EQ(create_msg_area(number, &a), MSG_OK);
    }
};

TEST_F(FidoScreen, NodelistCheckWithoutControlFileSaysNotFound)
{
    // A compiled file list with no control file beside it: the check must report the absence and
    // also delete this leftover.
    put("NODELIST/nodelist.vlf", std::string(14, '\0'));
    node_check_nodelist();
    EXPECT_EQ(row(11), "NODELIST.CTL - Not found") << screen();
    EXPECT_FALSE(exists("NODELIST/nodelist.vlf"));
}

TEST_F(FidoScreen, CompilerShowsTheListAndItsSummary)
{
    put("NODELIST/nodelist.ctl", ":FidoNet,nodelist\n");
    // Five lines go in, but the expected total is 4, which equals 1 zone, 1 region and 2 nets
    // added up. The ordinary node line under host 100 adds to none of those three counters.
    put("NODELIST/nodelist.001",
        "Zone,1,Z,X,Y,1-1\nRegion,10,R,X,Y,1-1\nHost,100,N,X,Y,1-1\n,1,A,X,Y,1-1\nHost,200,M,X,Y,1-1\n");
    EXPECT_EQ(compile_nodelist_command(nullptr), FEATURE_DONE);
    EXPECT_EQ(row(11), "Compiling nodelist.001") << screen();
    EXPECT_EQ(row(12), "Compilation Summary:") << screen();
    EXPECT_EQ(row(13), "Zones  : 1");
    EXPECT_EQ(row(14), "Regions: 1");
    EXPECT_EQ(row(15), "Nets   : 2");
    EXPECT_EQ(row(16), "Total  : 4");
    EXPECT_EQ(cell_attr(term(), 13, 0), 0x5D);
}

TEST_F(FidoScreen, ModifiedControlFileIsCompiledAtTheCheck)
{
    put("NODELIST/nodelist.ctl", ":FidoNet,nodelist\n");
    // The count is of zone lines, not the zone's number, so zone 2 alone gives 1.
    put("NODELIST/nodelist.001", "Zone,2,Z,X,Y,1-1\n");
    node_check_nodelist();
    EXPECT_EQ(row(11), "Compiling nodelist.001") << screen();
    EXPECT_EQ(row(13), "Zones  : 1") << screen();
}

TEST_F(FidoScreen, ControlCharactersOfADamagedFileListAreNotSentToTheTerminal)
{
    put("NODELIST/nodelist.ctl", ":FidoNet,nodelist\n");
    put("NODELIST/nodelist.001", "Zone,1,Z,X,Y,1-1\n");
    // This first check compiles the list, so the second one starts from a full set of compiled
    // files in which just the file list has been altered.
    node_check_nodelist();
    std::string vlf(14, '\0');
    // The 7 bytes are a, the ANSI clear-screen sequence ESC [ 2 J, b and the closing NUL. The rest
    // of the 14 bytes stays zero.
    std::memcpy(vlf.data(), "a\x1b[2Jb", 7);
    put("NODELIST/nodelist.vlf", vlf);
    // Clears the archive bit with the other attributes, so that the compile below comes from the
    // missing file and not from a control file marked as changed.
    host_set_attributes("C:\\NODELIST\\NODELIST.CTL", 0);
    // A marker in the top left cell, which a clear-screen sequence reaching the terminal would
    // blank.
    term()->cells[0] = 'X';
    node_check_nodelist();
    // The name is shown, then the compile that its absence calls for.
    EXPECT_EQ(cell_char(term(), 0, 0), 'X') << "the screen was cleared: " << screen();
    EXPECT_EQ(row(11), "Compiling nodelist.001") << screen();
}

TEST_F(FidoScreen, ExportShowsTheAreaAndNumber)
{
    netmail_area(1);
    MSGHDR h = {};
    set_text_field(h.from, "Sysop Sam");
    set_text_field(h.to, "Far Away");
    set_text_field(h.subject, "Hello");
    h.orig_addr = FTNADDR{1, 100, 1, 0};
    h.dest_addr = FTNADDR{1, 2, 3, 0};
    h.attr = MSGATTR_LOCAL;
    uint16_t number = 0;
    ASSERT_EQ(post_msg(1, &h, "Hi\n", 3, 0, &number), MSG_OK);
    ASSERT_EQ(append_echoinfo(1, number), 0);
    node_export_fido_msgs();
    EXPECT_TRUE(shows("Exporting:Netmail-" + std::to_string(number))) << screen();
    // The first file written to the empty directory is expected to be number 2, not 1.
    EXPECT_TRUE(exists("FIDONET/2.msg"));
}

TEST_F(FidoScreen, ImportShowsTheFileItScans)
{
    netmail_area(1);
    TOSSEDMSG m;
    // Both files hold the same default message, because the test looks just at the names shown.
    // 3.MSG is expected to be scanned last.
    put("FIDONET/2.MSG", stored_msg_bytes(m));
    put("FIDONET/3.MSG", stored_msg_bytes(m));
    node_import_fido_msgs();
    // Each file's line replaces the one before it.
    EXPECT_TRUE(shows("Scanning C:\\FIDONET\\3.MSG")) << screen();
    EXPECT_FALSE(shows("Scanning C:\\FIDONET\\2.MSG")) << screen();
}

}  // namespace
