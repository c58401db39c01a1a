// A caller of the real node program tags files of the shipped area and
// downloads them in one batch, with the built-in Zmodem and Ymodem batch,
// lrzsz's rz or rb as the caller's program behind a telnet connection on
// 127.0.0.1. The files arrive whole and the counters follow; callers over
// their ratio or limit, and paths out of the area, are refused. A
// bidirectional outside protocol (the tests' stand-in) sends a file and
// brings one back, which is listed as an upload.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "layouts/config.h"
#include "layouts/filearea.h"
#include "layouts/protocol.h"
#include "layouts/text_field.h"
#include "tests/session/e2e/board.h"
#include "tests/support/file_menu_caller.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/real_wait.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/short_program_name.h"
#include "tests/support/telnet_options.h"
#include "tests/support/transfer_caller.h"
#include "tests/support/zmodem_peer.h"

namespace {

// Entries 5, 6 and 7 of the shipped area.
constexpr const TESTFILE (&BATCH_FILES)[3] = AREA_TEST_FILES;

class BatchDownloadCall : public BoardTest {
protected:
    TEMPDIR caller;  // where the caller's rz or rb stores what arrives

    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN);
        BoardTest::SetUp();
    }

    std::string list_path() const { return root + "/BBS/FILEXFER/0.lst"; }

    // The three files on disk and listed in area 0.
    void add_batch_files() { list_test_files(list_path(), root + "/BBS/FILES", 7, "A file of the batch"); }
    // One limits line for every caller: 60 minutes, the KB per day, 10
    // calls, the file ratio.
    void set_limits(int kb_per_day, int file_ratio)
    {
        std::ofstream(sysfiles + "/limits.ctl", std::ios::binary)
            << "\"\",60," << kb_per_day << ",10," << file_ratio << ",0,0,0,-1,-1,-1,3\n";
    }
    // The entries of area n's list.
    std::vector<FILEENTRY> listed_in(int area) const
    {
        std::string bytes = read(root + "/BBS/FILEXFER/" + std::to_string(area) + ".lst");
        std::vector<FILEENTRY> out(bytes.size() / sizeof(FILEENTRY));
        if (!out.empty()) memcpy(out.data(), bytes.data(), out.size() * sizeof(FILEENTRY));
        return out;
    }
    USERREC user_named(const std::string& name) const
    {
        for (const USERREC& u : users())
            if (name == u.alias) return u;
        return USERREC{};
    }

    // Logs on and goes to the file menu.
    void log_on(TELNETCALLER& t, const std::string& name) { log_on_to_file_menu(t, name); }
    // One call of the user (the tree laid before) on a node started for it:
    // at_files runs at the file menu, and the caller then logs off.
    void call_at_files_menu(const std::string& name, const std::function<void(TELNETCALLER&)>& at_files)
    {
        NODERUN node;
        ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
        {
            TELNETCALLER t(node.port);
            ASSERT_NO_FATAL_FAILURE(log_on(t, name));
            ASSERT_NO_FATAL_FAILURE(at_files(t));
            ASSERT_NO_FATAL_FAILURE(log_off(t));
        }
        EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
        EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
        stop_node(node);
    }
    // From the file menu back to the main menu, and off.
    void log_off(TELNETCALLER& t)
    {
        t.send("q\r");
        ASSERT_TRUE(t.expect("Main menu")) << t.screen();
        t.send("g\r");
        ASSERT_TRUE(t.expect("(Y/n)")) << t.screen();
        t.send("y");
        EXPECT_TRUE(t.expect_closed()) << t.screen();
    }
    void tag(TELNETCALLER& t, const std::string& numbers) { tag_files(t, numbers); }

    // Tags entries 5 to 7 and downloads them with the protocol of the key
    // through the caller's program; G logs the caller off afterwards.
    void download_batch(char key, const std::vector<std::string>& program)
    {
        lay_tree();
        add_batch_files();
        add_user("Bea Batch", "secret", 20);
        NODERUN node;
        ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
        {
            TELNETCALLER t(node.port);
            ASSERT_NO_FATAL_FAILURE(log_on(t, "Bea Batch"));
            ASSERT_NO_FATAL_FAILURE(tag(t, "5,6 7"));
            t.send("d\r");
            ASSERT_TRUE(t.expect("BATCH3.BIN")) << t.screen();
            ASSERT_TRUE(t.expect("3 files, 302 KB")) << t.screen();
            ASSERT_NO_FATAL_FAILURE(send_queue_with(t, 'g', key));
            ASSERT_TRUE(t.expect("Start your download now.")) << t.screen();
            EXPECT_EQ(t.transfer(program, caller.path), 0) << read_file(caller.file("peer.err"));
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(t.expect("Download complete.")) << t.screen();
            // G: the countdown to the logoff, cut short with "!".
            EXPECT_TRUE(t.expect("Logging off in ")) << t.screen();
            t.send("!");
            EXPECT_TRUE(t.expect("Thanks for calling!")) << t.screen();
            EXPECT_TRUE(t.expect_closed()) << t.screen();
        }
        EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
        EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
        stop_node(node);

        for (const TESTFILE& f : BATCH_FILES) {
            std::string got = caller.file(f.name);
            struct stat st;
            if (stat(got.c_str(), &st) != 0) got = caller.file(lower(f.name));
            EXPECT_EQ(sha256_of_file(got), sha256_of_file(root + "/BBS/FILES/" + f.name)) << f.name;
        }
        USERREC u = user_named("Bea Batch");
        EXPECT_EQ(u.downloads, 3);
        EXPECT_EQ(u.kb_down, 292u + 10u + 0u);  // each file's own whole KB
        std::vector<FILEENTRY> entries = listed_in(0);
        ASSERT_EQ(entries.size(), 7u);
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(entries[i].downloads, i >= 4 ? 1u : 0u) << i;
        std::string log = read(sysfiles + "/log.asc");
        for (const TESTFILE& f : BATCH_FILES)
            EXPECT_NE(log.find(std::string("Downloaded C:\\BBS\\FILES\\") + f.name), std::string::npos) << log;
    }
    static std::string lower(std::string s)
    {
        for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

TEST_F(BatchDownloadCall, ThreeTaggedFilesArriveWholeWithZmodem) { download_batch('Z', {"rz", "-q"}); }

TEST_F(BatchDownloadCall, ThreeTaggedFilesArriveWholeWithYmodemBatch) { download_batch('B', {"rb", "-q"}); }

TEST_F(BatchDownloadCall, ACallerUnderTheRatioIsRefusedAndNothingIsSent)
{
    lay_tree();
    add_batch_files();
    set_limits(-1, 100);
    add_user("Rae Ratio", "secret", 20);
    call_at_files_menu("Rae Ratio", [](TELNETCALLER& t) {
        // No uploads yet: a first download tests 100 x 1 / 2, under the
        // 100 that limits.ctl asks.
        t.send("t\r");
        ASSERT_TRUE(t.expect("Tag file numbers: ")) << t.screen();
        t.send("5,6\r");
        ASSERT_TRUE(t.expect("Please upload before you download more.")) << t.screen();
        ASSERT_TRUE(t.expect("Please upload before you download more.")) << t.screen();
        ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
        t.send("v\r");
        ASSERT_TRUE(t.expect("Your queue is empty.")) << t.screen();
        ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
    });
    EXPECT_EQ(user_named("Rae Ratio").downloads, 0);
    EXPECT_EQ(read(sysfiles + "/log.asc").find("Downloaded"), std::string::npos);
}

TEST_F(BatchDownloadCall, ACallerOverTheDailyKilobytesIsRefusedTheLargeFile)
{
    lay_tree();
    add_batch_files();
    set_limits(100, 0);
    add_user("Kay Kilo", "secret", 20);
    call_at_files_menu("Kay Kilo", [](TELNETCALLER& t) {
        // 292 KB is over the 100 of the day; the 10 KB file is not.
        t.send("t\r");
        ASSERT_TRUE(t.expect("Tag file numbers: ")) << t.screen();
        t.send("5 6\r");
        ASSERT_TRUE(t.expect("That would pass your download limit.")) << t.screen();
        ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
        t.send("v\r");
        ASSERT_TRUE(t.expect("BATCH2.BIN")) << t.screen();
        ASSERT_TRUE(t.expect("1 files, 10 KB")) << t.screen();
        ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
    });
    EXPECT_EQ(user_named("Kay Kilo").kb_down, 0u);
}

TEST_F(BatchDownloadCall, NamesOutOfTheAreaAreRefusedAndLogged)
{
    lay_tree();
    add_batch_files();
    add_user("Nat Names", "secret", 20);
    std::ofstream(root + "/BBS/FILES/STRAY.TXT") << "not in the list\n";
    // A menu key for the named download.
    ASSERT_NO_FATAL_FAILURE(add_menu_lines("20-files.txt", "434 | X | | | (X) Get files by name\n"));
    call_at_files_menu("Nat Names", [](TELNETCALLER& t) {
        for (const char* name : {"..\\..\\CONFIG.DAT", "/etc/passwd", "STRAY.TXT"}) {
            t.send("x\r");
            ASSERT_TRUE(t.expect("Files to get: ")) << t.screen();
            t.send(std::string(name) + "\r");
            ASSERT_TRUE(t.expect("File not found.")) << t.screen();
            ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
        }
        t.send("v\r");
        ASSERT_TRUE(t.expect("Your queue is empty.")) << t.screen();
        ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
    });
    std::string log = read(sysfiles + "/log.asc");
    EXPECT_NE(log.find("Download of \"..\\..\\CONFIG.DAT\" refused"), std::string::npos) << log;
    EXPECT_NE(log.find("Download of \"/etc/passwd\" refused"), std::string::npos) << log;
    EXPECT_NE(log.find("Download of \"C:\\BBS\\FILES\\STRAY.TXT\" refused: not a file of area 0"), std::string::npos)
        << log;
}

// Area 1 beside the shipped one, its files in C:\BBS\BACK, takes what a
// bidirectional protocol receives (CONFIG.bidir_upload_area); protocol W
// runs the stand-in, which logs every path of the download list as sent
// and writes the files it names into the temporary directory, logged as
// received.
class BidirDownloadCall : public BatchDownloadCall {
protected:
    std::string back_dir() const { return root + "/BBS/BACK"; }
    std::string temp_dir() const { return root + "/BBS/VLNREMP"; }

    void add_back_area()
    {
        ASSERT_EQ(mkdir(back_dir().c_str(), 0750), 0);
        std::string bytes = read(root + "/BBS/FILEXFER/0.inf");
        ASSERT_GE(bytes.size(), sizeof(FILEAREA)) << "the record, then the extended descriptions";
        FILEAREA a;
        memcpy(&a, bytes.data(), sizeof a);
        set_text_field(a.name, "Sent back");
        set_text_field(a.upload_path, "C:\\BBS\\BACK\\");
        std::ofstream(root + "/BBS/FILEXFER/1.inf", std::ios::binary)
            .write(reinterpret_cast<const char*>(&a), sizeof a);
    }
    void set_bidir_upload_area(int16_t area)
    {
        std::fstream config(root + "/CONFIG.DAT", std::ios::binary | std::ios::in | std::ios::out);
        ASSERT_TRUE(config.is_open());
        config.seekp(offsetof(CONFIG, bidir_upload_area));
        config.write(reinterpret_cast<const char*>(&area), sizeof area);
        ASSERT_TRUE(config.good());
    }
    // The shipped Zmodem record made the stand-in: its log format stays.
    void add_bidir_protocol(const std::string& received)
    {
        std::string bytes = read(sysfiles + "/prtcls.dat");
        ASSERT_GE(bytes.size(), 2 + sizeof(PROTOCOL));
        uint16_t count;
        memcpy(&count, bytes.data(), sizeof count);
        PROTOCOL p;
        bool found = false;
        for (uint16_t i = 0; i < count && !found; ++i) {
            memcpy(&p, bytes.data() + 2 + i * sizeof p, sizeof p);
            found = p.key == 'Z';
        }
        ASSERT_TRUE(found);
        std::string program = short_program_name(root, "bp", VL_BINARY_DIR "/bin/vl_test_protocol");
        ASSERT_FALSE(program.empty());
        std::string command = program + " recv %2 --list %1 S " + received;
        ASSERT_LT(command.size(), sizeof p.download_cmd) << command;
        set_text_field(p.name, "Both ways");
        p.key = 'W';
        p.type = PROTO_BIDIR;
        set_text_field(p.upload_cmd, "");
        set_text_field(p.download_cmd, command.c_str());
        set_text_field(p.log_file, "BOTH?.LOG");
        set_text_field(p.dl_ok_codes, "S");
        set_text_field(p.ul_ok_codes, "R");
        ++count;
        memcpy(bytes.data(), &count, sizeof count);
        bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
        std::ofstream(sysfiles + "/prtcls.dat", std::ios::binary) << bytes;
    }
    // The names in the temporary directory ("?" when it is not there).
    std::vector<std::string> left_in_temp() const
    {
        struct stat st;
        if (stat(temp_dir().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {"?"};
        std::vector<std::string> out;
        for (const std::string& p : tree_paths(temp_dir()))
            if (p != temp_dir()) out.push_back(p.substr(temp_dir().size() + 1));
        return out;
    }
};

TEST_F(BidirDownloadCall, AFileSentBackDuringTheDownloadIsListedInTheConfiguredArea)
{
    lay_tree();
    add_batch_files();
    add_user("Bo Both", "secret", 20);
    ASSERT_NO_FATAL_FAILURE(add_back_area());
    ASSERT_NO_FATAL_FAILURE(set_bidir_upload_area(1));
    ASSERT_NO_FATAL_FAILURE(add_bidir_protocol("BACK.TXT R"));
    std::vector<std::string> temp_after;
    call_at_files_menu("Bo Both", [&](TELNETCALLER& t) {
        ASSERT_NO_FATAL_FAILURE(tag(t, "6"));
        t.send("d\r");
        ASSERT_NO_FATAL_FAILURE(send_queue_with(t, 'd', 'w'));
        ASSERT_TRUE(t.expect("Press [Enter] to continue")) << t.screen();
        t.send("\r");
        ASSERT_TRUE(t.expect("Download complete.")) << t.screen();
        ASSERT_TRUE(t.expect("Description: ")) << t.screen();
        t.send("Sent back while downloading\r");
        ASSERT_TRUE(t.expect("Add extended description?")) << t.screen();
        t.send("n");
        ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
        // Still in the call: the node empties the directory again only once
        // it waits for the next one.
        temp_after = left_in_temp();
    });
    EXPECT_EQ(temp_after, std::vector<std::string>{});

    std::vector<FILEENTRY> back = listed_in(1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_STREQ(back[0].path, "C:\\BBS\\BACK\\BACK.TXT");
    EXPECT_STREQ(back[0].description, "Sent back while downloading");
    EXPECT_STREQ(back[0].uploader, "Bo Both");
    EXPECT_EQ(back[0].size, 17);
    EXPECT_EQ(read(back_dir() + "/BACK.TXT"), "data of BACK.TXT\n");
    std::vector<FILEENTRY> shipped = listed_in(0);
    ASSERT_EQ(shipped.size(), 7u) << "the shipped area gets nothing";
    EXPECT_EQ(shipped[5].downloads, 1u);
    USERREC u = user_named("Bo Both");
    EXPECT_EQ(u.downloads, 1);
    EXPECT_EQ(u.uploads, 1);
    std::string log = read(sysfiles + "/log.asc");
    EXPECT_NE(log.find("Downloaded C:\\BBS\\FILES\\BATCH2.BIN, 950 cps"), std::string::npos) << log;
    EXPECT_NE(log.find("Uploaded BACK.TXT, 950 cps - Non-Determinate"), std::string::npos) << log;
}

}  // namespace
