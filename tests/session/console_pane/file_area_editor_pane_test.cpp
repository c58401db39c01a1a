// The file area form of the real node program at its console: the sysop,
// logged on locally, makes a new area, sets its path and its Access SACS;
// the area then lists for a telnet caller who passes the SACS.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "layouts/filearea.h"
#include "layouts/text_field.h"
#include "tests/support/console_node.h"
#include "tests/support/host_files.h"
#include "tests/support/real_wait.h"

namespace {

class FileAreaEditorPane : public ConsoleNodeTest {};

TEST_F(FileAreaEditorPane, AnAreaMadeAtTheConsoleListsForACaller)
{
    lay_tree();
    add_user("Ann Sysop", "secret", 255);
    add_user("Lee Level", "secret", 20);
    ASSERT_EQ(mkdir((root + "/BBS/GAMES").c_str(), 0755), 0);
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();

    pane.type("L");
    ASSERT_TRUE(pane.shows({"Logon?"})) << pane.text();
    pane.type("F");
    ASSERT_TRUE(pane.shows({"Your name or alias:"})) << pane.text();
    pane.type("Ann Sysop");
    pane.press("Enter");
    // The fast local logon asks no password.
    ASSERT_TRUE(pane.shows({"Main menu ("})) << pane.text();
    pane.type("s");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Sysop ("})) << pane.text();
    pane.type("f");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"File area number (0-999):"})) << pane.text();
    pane.type("3");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Name:File Area #3", "Area:3", "Upload Path   :C:\\", "Group 4       :0"})) << pane.text();

    // The name: the first key starts the field's editor.
    pane.press("End");
    for (int i = 0; i < 12; ++i) pane.press("BSpace");
    pane.type("Games");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Name:Games"})) << pane.text();
    // Down to the upload path, then right to the Access SACS.
    pane.press("Down");
    pane.press("End");
    for (int i = 0; i < 3; ++i) pane.press("BSpace");
    pane.type("C:\\BBS\\GAMES\\");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Upload Path   :C:\\BBS\\GAMES\\"})) << pane.text();
    pane.press("Right");
    pane.type("S20");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Access SACS   :S20"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Sysop ("})) << pane.text();

    FILEAREA a{};
    std::string inf = read(root + "/BBS/FILEXFER/3.inf");
    ASSERT_EQ(inf.size(), sizeof a);
    memcpy(&a, inf.data(), sizeof a);
    EXPECT_STREQ(a.name, "Games");
    EXPECT_STREQ(a.upload_path, "C:\\BBS\\GAMES\\");
    EXPECT_STREQ(a.access_sacs, "S20");
    EXPECT_STREQ(a.sponsor_sacs, "ss");
    EXPECT_NE(read(root + "/BBS/FILEXFER/index.fil").find("Games"), std::string::npos);

    // The sysop leaves; the node is stopped at its waiting screen.
    pane.type("q");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Main menu"})) << pane.text();
    pane.type("g");
    pane.press("Enter");
    pane.type("y");
    ASSERT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    pid_t node = node_pid();
    ASSERT_GT(node, 0);
    kill(node, SIGTERM);
    ASSERT_TRUE(poll_real_until([&] { return kill(node, 0) != 0; }));

    // A file in the new area's list, then a caller of level 20 lists it.
    FILEENTRY e{};
    set_text_field(e.path, "C:\\BBS\\GAMES\\TETRIS.ZIP");
    set_text_field(e.description, "Falling blocks");
    set_text_field(e.uploader, "Ann Sysop");
    e.upload_date = 1764547200;
    e.size = 1234;
    e.ext_desc_offset = -1;
    e.flags = FILEENTRY_VALID;
    ASSERT_TRUE(
        write_host_file(root + "/BBS/FILEXFER/3.lst", std::string(reinterpret_cast<const char*>(&e), sizeof e)));
    const char* files = R"(Files [^(]*\(L,N,S,T,V,D,U,A,\?,Q or an area number\))";
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"f\r", files},
        {"a\r", R"(Area number \(\? for list\): )"},
        {"3\r", files},
        {"l\r", R"(Files to list \(Enter for all\): )"},
        {"\r", R"(\(C/s/n/\?\)\S*\? )"},
        {"\r", files},
        {"q\r", R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))"},
    };
    int step = -1;
    std::string seen = call_with_keys("Lee Level", "secret", pairs, &step);
    ASSERT_EQ(step, 0) << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);
    EXPECT_TRUE(has_row(screen_rows(key_answer(seen, 2)), "Games")) << key_answer(seen, 2);
    std::vector<std::string> rows = screen_rows(key_answer(seen, 5));
    EXPECT_TRUE(has_row(rows, "Files in Games (area 3)")) << joined(rows);
    EXPECT_TRUE(has_row(rows, "1    TETRIS.ZIP   1234")) << joined(rows);
    EXPECT_TRUE(has_row(rows, "Falling blocks")) << joined(rows);
}

}  // namespace
