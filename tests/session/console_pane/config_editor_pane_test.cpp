// The configuration editor of the real node program at its console: the
// form for a missing CONFIG.DAT with one field changed on each of the seven
// screens and saved, and a CONFIG.DAT whose numbers are all out of range.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "layouts/config.h"
#include "layouts/text_field.h"
#include "tests/session/e2e/board.h"
#include "tests/support/console_pane.h"
#include "tests/support/host_files.h"
#include "tests/support/real_wait.h"

namespace {

// Runs the node program in a terminal pane, drives its configuration form with keystrokes and
// judges the result by the bytes of CONFIG.DAT. In both tests start_node opens the pane, PgDn
// walks the pages, Escape and y save, and saved reads the record back. The node is a separate
// process, so after a page turn or a finished edit the test waits for the text it expects before
// going on. The file is read back only once the pane shows that the node has ended.
class ConfigEditorPane : public BoardTest {
protected:
    ConsolePane pane{"vlcfg"};

    void TearDown() override
    {
        // The pane's shell stands in the board's root and sleeps ten minutes after the node ends,
        // so it is closed before the base class tears down.
        pane.close();
        BoardTest::TearDown();
    }

    // The node on the pane; when it ends the pane says so with its
    // errorlevel and stays until the test closes it.
    void start_node(const std::string& words = "")
    {
        // Port 0 lets the system pick a free port. The errors go to node.err, where they cannot
        // draw over the form. The backslash before $? keeps the errorlevel from being expanded
        // before the pane's own shell has run the node.
        pane.open("cd '" + root + "' && env VLNR_ROOT='" + root +
                  "' VLNR_LINE='telnet 127.0.0.1:0' TERM=xterm '" VL_BINARY_DIR "/bin/vlnr' " + words + " 2>'" + root +
                  "/node.err'; echo node ended \\$?; sleep 600");
    }

    CONFIG saved()
    {
        CONFIG c{};
        std::string bytes = read(root + "/CONFIG.DAT");
        EXPECT_EQ(bytes.size(), sizeof c);
        // A file of another size fails the test, but the caller still gets a record, all zero.
        if (bytes.size() == sizeof c) std::memcpy(&c, bytes.data(), sizeof c);
        return c;
    }

    // Types without clearing the field first, so it suits only fields that are still empty. The
    // text waited for should hold label and value together, or it could match elsewhere on the
    // page.
    void edit_text(const std::string& text, const std::string& shown)
    {
        pane.press("Enter");
        pane.type(text);
        pane.press("Enter");
        ASSERT_TRUE(pane.shows({shown})) << pane.text();
    }
    // End puts the cursor behind the last digit and six backspaces clear the old value, so a
    // number of more than six digits would leave some behind.
    void replace_number(const std::string& digits, const std::string& shown)
    {
        pane.press("Enter");
        pane.press("End");
        for (int i = 0; i < 6; ++i) pane.press("BSpace");
        pane.type(digits);
        pane.press("Enter");
        ASSERT_TRUE(pane.shows({shown})) << pane.text();
    }
};

// Offsets of the bytes where two records differ, for the failure text.
std::string differences(const CONFIG& a, const CONFIG& b)
{
    // Comparing raw bytes counts padding too, just as the memcmp does whose failure this explains.
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    std::string out;
    for (size_t i = 0; i < sizeof a; ++i)
        if (x[i] != y[i]) out += std::to_string(i) + " ";
    return out;
}

TEST_F(ConfigEditorPane, MissingConfigOneFieldOnEachScreenSavedAndNothingElse)
{
    // No tree is laid here, so the node finds no CONFIG.DAT and opens the form without being given
    // the CONFIG word.
    start_node();
    ASSERT_TRUE(pane.shows({"CONFIG.DAT: file not found", "Sysop name", "Page Sound Directory"})) << pane.text();

    edit_text("Ann Sysop", "Sysop name                :Ann Sysop");
    pane.press("PgDn");
    ASSERT_TRUE(pane.shows({"System open or closed     :Open"})) << pane.text();
    // Enter alone flips this field; there is no text to type.
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"System open or closed     :Closed"})) << pane.text();
    pane.press("PgDn");
    ASSERT_TRUE(pane.shows({"Modem Configuration Screen"})) << pane.text();
    edit_text("ATZ", "Init 1      :ATZ");
    pane.press("PgDn");
    ASSERT_TRUE(pane.shows({"Rate   Connect Code"})) << pane.text();
    // Moves from the rate to the connect code beside it; the 0 in the text awaited next is the
    // rate, left alone.
    pane.press("Right");
    edit_text("CONNECT FAST", "0      CONNECT FAST");
    pane.press("PgDn");
    ASSERT_TRUE(pane.shows({"Origin Line"})) << pane.text();
    edit_text("My origin", "Origin Line               :My origin");
    pane.press("PgDn");
    // The space after the 1 keeps a value such as 15 from matching.
    ASSERT_TRUE(pane.shows({"Colors", "Default prompt  :1 "})) << pane.text();
    replace_number("31", "Default prompt  :31");
    pane.press("PgDn");
    ASSERT_TRUE(pane.shows({"BBS Password              :0"})) << pane.text();
    // Eight steps lead to the BBS Password; a field added above it on this page changes the count.
    for (int i = 0; i < 8; ++i) pane.press("Down");
    replace_number("2", "BBS Password              :2");
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Save?"})) << pane.text();
    pane.type("y");
    ASSERT_TRUE(pane.shows({"node ended"})) << pane.text();

    // What the form started from: an empty record with the editor's own
    // colours, the main directories filled with the current one, and the
    // buffer sizes brought up to their least.
    CONFIG expected{};
    const uint8_t editor_colors[] = {1, 2, 3, 4, 7, 15};
    std::memcpy(expected.colors, editor_colors, sizeof editor_colors);
    expected.colors[COLOR_EDITOR_HIGHLIGHT] = 0x70;
    // The loop sees plain pointers, which have lost the length of their arrays, so the size is
    // passed by hand.
    for (char* dir : {expected.msgbase_dir, expected.screens_dir, expected.filebase_dir, expected.system_dir})
        set_text_field(dir, 64, "C:\\");
    expected.recv_size = 32;
    expected.tran_size = 32;
    // The seven changes.
    set_text_field(expected.sysop_name, "Ann Sysop");
    expected.flags |= CFGF_SYSTEM_CLOSED;
    set_text_field(expected.modem_init[0], "ATZ");
    set_text_field(expected.connect_strings[0], "CONNECT FAST");
    set_text_field(expected.origin_line, "My origin");
    expected.colors[COLOR_PROMPT] = 31;
    expected.bbs_password = 2;

    CONFIG got = saved();
    // The whole record is compared, so a stray change in a field the test never touched fails as
    // well. A new default in the editor must be added to expected.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "bytes differing at " << differences(got, expected);
}

TEST_F(ConfigEditorPane, EveryNumberOutOfRangeOpensAndIsBroughtIntoRangeOnSave)
{
    lay_tree();
    CONFIG c = saved();
    // 0xFFFF is 65535, above each of the upper limits checked below: 32767, 30000 and 255.
    for (uint16_t* u : {&c.min_disk_free, &c.screen_blank, &c.password_tries, &c.change_pw_days, &c.reinit_time,
                        &c.recv_size, &c.tran_size, &c.input_timeout})
        *u = 0xFFFF;
    for (int16_t* i :
         {&c.invalid_pw_area, &c.feedback_pw_area, &c.bidir_upload_area, &c.virus_errorlevel, &c.video_mode})
        *i = -32000;
    c.port = 500;
    c.baud_rate = 9999999;
    c.bbs_password = 200;
    for (uint32_t& rate : c.connect_rates) rate = 4000000000u;
    ASSERT_TRUE(write_host_file(root + "/CONFIG.DAT", std::string(reinterpret_cast<const char*>(&c), sizeof c)));

    start_node("CONFIG");
    // The form shows 65535 as stored; the limits are seen only in the saved file.
    ASSERT_TRUE(pane.shows({"Sysop name", "Screen Blank time         :65535"})) << pane.text();
    pane.press("PgDn");
    ASSERT_TRUE(pane.shows({"Input time out (mins)"})) << pane.text();
    pane.press("PgDn");
    // The form shows the port one higher than the record holds it: 500 appears as 501.
    ASSERT_TRUE(pane.shows({"Port        :501"})) << pane.text();
    pane.press("PgDn");
    // This rate does not fit a signed 32-bit number and would show as -294967296 if printed as
    // one.
    ASSERT_TRUE(pane.shows({"4000000000"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Save?"})) << pane.text();
    pane.type("y");
    ASSERT_TRUE(pane.shows({"node ended 0"})) << pane.text();

    CONFIG got = saved();
    EXPECT_EQ(got.min_disk_free, 32767);
    EXPECT_EQ(got.screen_blank, 32767);
    EXPECT_EQ(got.password_tries, 32767);
    EXPECT_EQ(got.change_pw_days, 32767);
    EXPECT_EQ(got.reinit_time, 32767);
    EXPECT_EQ(got.recv_size, 30000);
    EXPECT_EQ(got.tran_size, 30000);
    EXPECT_EQ(got.input_timeout, 255);
    EXPECT_EQ(got.invalid_pw_area, -1);
    EXPECT_EQ(got.feedback_pw_area, -1);
    EXPECT_EQ(got.bidir_upload_area, -1);
    EXPECT_EQ(got.virus_errorlevel, -256);
    EXPECT_EQ(got.video_mode, -1);
    EXPECT_EQ(got.port, 7);
    EXPECT_EQ(got.baud_rate, 115200u);
    EXPECT_EQ(got.bbs_password, 4);
    for (uint32_t rate : got.connect_rates) EXPECT_EQ(rate, 115200u);
    // Everything that was in range is as it was.
    EXPECT_EQ(std::string(got.board_name), std::string(c.board_name));
    EXPECT_EQ(std::string(got.system_dir), std::string(c.system_dir));
    // The correction also leaves a message in the error log.
    EXPECT_NE(read(sysfiles + "/errorlog.asc").find("out of their ranges"), std::string::npos);
}

}  // namespace
