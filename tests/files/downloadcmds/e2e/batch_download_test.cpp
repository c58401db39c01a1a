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
#include "tests/support/loopback_socket.h"
#include "tests/support/real_wait.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/short_program_name.h"
#include "tests/support/telnet_options.h"
#include "tests/support/zmodem_peer.h"

namespace {

constexpr auto STEP_DEADLINE = std::chrono::seconds(60);
// The end of the file menu's prompt, after its colour codes.
constexpr const char* FILE_MENU = "(L,N,S,T,V,D,U,A,?,Q or an area number)";

// The caller's side of the telnet connection: binary both ways, the
// board's echo, no go-ahead; what the board sends is kept as text to wait
// on, and during a transfer it goes to the caller's transfer program
// instead, whose output goes back to the board (0xFF doubled).
class TELNETCALLER {
public:
    explicit TELNETCALLER(unsigned port)
        : sock(connect_local(static_cast<uint16_t>(port))),
          options([this](const unsigned char* p, size_t n) { write_all(sock, p, n); })
    {}
    ~TELNETCALLER()
    {
        if (sock >= 0) close(sock);
    }
    bool connected() const { return sock >= 0; }
    const std::string& screen() const { return seen; }

    // Waits until text has arrived after the last text waited for.
    bool expect(const std::string& text)
    {
        auto end = std::chrono::steady_clock::now() + STEP_DEADLINE;
        for (;;) {
            size_t at = seen.find(text, mark);
            if (at != std::string::npos) {
                mark = at + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() >= end || !pump(nullptr, 100)) return false;
        }
    }
    // Waits until the board closes the connection.
    bool expect_closed()
    {
        auto end = std::chrono::steady_clock::now() + STEP_DEADLINE;
        while (std::chrono::steady_clock::now() < end)
            if (!pump(nullptr, 100)) return true;
        return false;
    }
    void send(const std::string& text) { send_raw(reinterpret_cast<const unsigned char*>(text.data()), text.size()); }

    // Runs the transfer program (argv in dir) on the connection until it
    // ends: its exit status, -1 when it did not end in time.
    int transfer(const std::vector<std::string>& argv, const std::string& dir)
    {
        ZMPEER p = spawn_zmodem_peer(argv, dir, dir + "/peer.err");
        if (p.pid < 0) return -1;
        peer = &p;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = -1;
        bool peer_out_open = true;
        while (std::chrono::steady_clock::now() < end) {
            if (!pump(&peer_out_open, 50)) break;
            if (!peer_out_open) {
                int st = 0;
                if (waitpid(p.pid, &st, WNOHANG) == p.pid) {
                    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                    p.pid = -1;
                    break;
                }
            }
        }
        peer = nullptr;
        wait_zmodem_peer(p, std::chrono::seconds(5));
        mark = seen.size();
        return status;
    }

private:
    void send_raw(const unsigned char* p, size_t n)
    {
        std::vector<unsigned char> out = TELNETOPTIONS::escape(p, n);
        write_all(sock, out.data(), out.size());
    }
    static void write_all(int fd, const unsigned char* p, size_t n)
    {
        auto end = std::chrono::steady_clock::now() + STEP_DEADLINE;
        write_fd_while(fd, p, n, [end] { return std::chrono::steady_clock::now() < end; });
    }
    // One round of waiting on the connection (and the transfer program's
    // output while it runs); false once the board has closed.
    bool pump(bool* peer_out_open, int timeout_ms)
    {
        pollfd p[2] = {{sock, POLLIN, 0}, {peer != nullptr ? peer->from_peer : -1, POLLIN, 0}};
        bool with_peer = peer != nullptr && peer_out_open != nullptr && *peer_out_open;
        poll(p, with_peer ? 2 : 1, timeout_ms);
        unsigned char buf[65536];
        ssize_t n = recv(sock, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n > 0) {
            std::string data = options.decode(buf, static_cast<size_t>(n));
            if (peer != nullptr)
                write_all(peer->to_peer, reinterpret_cast<const unsigned char*>(data.data()), data.size());
            else
                seen += data;
        }
        if (with_peer && (p[1].revents & (POLLIN | POLLHUP))) {
            ssize_t m = read(peer->from_peer, buf, sizeof buf);
            if (m > 0)
                send_raw(buf, static_cast<size_t>(m));
            else if (m == 0)
                *peer_out_open = false;
        }
        return true;
    }

    int sock;
    std::string seen;
    size_t mark = 0;
    ZMPEER* peer = nullptr;
    TELNETOPTIONS options;
};

struct SHIPPEDFILE {
    const char* name;
    size_t size;
    bool all_bytes;
};
// Entries 5, 6 and 7 of the shipped area, after its four text files.
constexpr SHIPPEDFILE BATCH_FILES[] = {
    {"BATCH1.BIN", 300000, false},
    {"BATCH2.BIN", 256 * 40, true},
    {"BATCH3.BIN", 1, false},
};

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
    void add_batch_files()
    {
        std::ofstream list(list_path(), std::ios::binary | std::ios::app);
        uint32_t seed = 7;
        for (const SHIPPEDFILE& f : BATCH_FILES) {
            ASSERT_TRUE(write_test_file(root + "/BBS/FILES/" + f.name, f.size, seed++, f.all_bytes));
            FILEENTRY e{};
            set_text_field(e.path, (std::string("C:\\BBS\\FILES\\") + f.name).c_str());
            set_text_field(e.description, "A file of the batch");
            set_text_field(e.uploader, "Ann Sysop");
            e.size = static_cast<int32_t>(f.size);
            e.upload_date = 1700000000;
            e.file_date = 1700000000;
            e.ext_desc_offset = -1;
            e.flags = FILEENTRY_VALID;
            list.write(reinterpret_cast<const char*>(&e), sizeof e);
        }
    }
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
    void log_on(TELNETCALLER& t, const std::string& name)
    {
        ASSERT_TRUE(t.connected());
        ASSERT_TRUE(t.expect("\033[6n")) << t.screen();
        t.send("\033[24;80R");
        ASSERT_TRUE(t.expect("(Y/n)? ")) << t.screen();
        t.send("y");
        ASSERT_TRUE(t.expect("Your name or alias: ")) << t.screen();
        t.send(name + "\r");
        ASSERT_TRUE(t.expect("Password: ")) << t.screen();
        t.send("secret\r");
        ASSERT_TRUE(t.expect("Main menu")) << t.screen();
        t.send("f\r");
        ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
    }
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
    void tag(TELNETCALLER& t, const std::string& numbers)
    {
        t.send("t\r");
        ASSERT_TRUE(t.expect("Tag file numbers: ")) << t.screen();
        t.send(numbers + "\r");
        ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
    }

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
            ASSERT_TRUE(t.expect("(D/a/e/r/g/?)")) << t.screen();
            t.send("g");
            // The list question comes before the protocol's, so no byte of
            // the caller's receiver can answer it.
            ASSERT_TRUE(t.expect("Add a list of the files and their descriptions")) << t.screen();
            ASSERT_TRUE(t.expect("(Y/n)? ")) << t.screen();
            t.send("n");
            ASSERT_TRUE(t.expect("Protocol (Enter to quit): ")) << t.screen();
            t.send(std::string(1, key));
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

        for (const SHIPPEDFILE& f : BATCH_FILES) {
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
        for (const SHIPPEDFILE& f : BATCH_FILES)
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
        ASSERT_TRUE(t.expect("(D/a/e/r/g/?)")) << t.screen();
        t.send("d");
        ASSERT_TRUE(t.expect("(Y/n)? ")) << t.screen();
        t.send("n");
        ASSERT_TRUE(t.expect("Protocol (Enter to quit): ")) << t.screen();
        t.send("w");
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
