// Every shipped protocol through the real node program: a caller on
// 127.0.0.1 whose transfer program is lrzsz's (rx, rb or rz to receive, sx,
// sb or sz to send) downloads files of the shipped area and uploads files
// into it, one file where the protocol takes one, three in one batch where
// it takes a batch; what arrives has the sha256 of what was sent. An outside
// protocol that fails tells the caller and the error log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "layouts/filearea.h"
#include "layouts/protocol.h"
#include "layouts/text_field.h"
#include "tests/session/e2e/board.h"
#include "tests/support/file_menu_caller.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/transfer_caller.h"
#include "tests/support/zmodem_peer.h"

namespace {

// Entries 5, 6 and 7 of the shipped area.
constexpr const TESTFILE (&AREA_FILES)[3] = AREA_TEST_FILES;
// What the caller uploads.
constexpr TESTFILE UPLOADS[] = {
    {"UPA.BIN", 200000, false},
    {"UPB.BIN", 256 * 40, true},
    {"UPC.BIN", 1, false},
};

// One shipped protocol: its key, whether it takes a batch, whether a single
// file leaves the far end waiting for an end of batch (Ymodem), and the
// caller's programs.
struct SHIPPEDPROTOCOL {
    char key;
    bool batch;
    bool waits_after_one;
    std::vector<std::string> receiver;  // the caller's program downloading
    std::vector<std::string> sender;    // the caller's program uploading (files follow)
};

// A protocol case prints as its key and the caller's programs.
void PrintTo(const SHIPPEDPROTOCOL& p, std::ostream* os)
{
    *os << "protocol " << p.key << " with " << (p.receiver.empty() ? "" : p.receiver[0]) << " and "
        << (p.sender.empty() ? "" : p.sender[0]);
}

const SHIPPEDPROTOCOL SHIPPED[] = {
    {'X', false, false, {"rx"}, {"sx"}},
    {'C', false, false, {"rx", "-c"}, {"sx"}},
    {'K', false, false, {"rx", "-c"}, {"sx", "-k"}},
    {'Y', false, true, {"rb"}, {"sb"}},
    {'B', true, false, {"rb"}, {"sb"}},
    {'G', true, false, {"rb"}, {"sb"}},
    {'Z', true, false, {"rz"}, {"sz"}},
    {'L', true, false, {"rz"}, {"sz"}},
};

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

off_t size_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class ShippedProtocolCall : public BoardTest, public ::testing::WithParamInterface<SHIPPEDPROTOCOL> {
protected:
    TEMPDIR caller;  // the caller's own directory

    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN);
        BoardTest::SetUp();
        lay_tree();
        add_user("Pat Protocol", "secret", 20);
    }

    std::string files_dir() const { return root + "/BBS/FILES"; }
    std::string temp_dir() const { return root + "/BBS/VLNREMP"; }

    void add_area_files() { list_test_files(root + "/BBS/FILEXFER/0.lst", files_dir(), 11, "A file to send"); }
    void write_uploads()
    {
        uint32_t seed = 23;
        for (const TESTFILE& f : UPLOADS)
            ASSERT_TRUE(write_test_file(caller.file(f.name), f.size, seed++, f.all_bytes));
    }
    // The shipped record of the key with its download command replaced.
    void set_download_command(char key, const std::string& command)
    {
        std::string bytes = read(sysfiles + "/prtcls.dat");
        ASSERT_GE(bytes.size(), 2u);
        uint16_t count;
        memcpy(&count, bytes.data(), sizeof count);
        for (uint16_t i = 0; i < count; ++i) {
            PROTOCOL p;
            memcpy(&p, bytes.data() + 2 + i * sizeof p, sizeof p);
            if (p.key != key) continue;
            set_text_field(p.download_cmd, command.c_str());
            memcpy(bytes.data() + 2 + i * sizeof p, &p, sizeof p);
        }
        std::ofstream(sysfiles + "/prtcls.dat", std::ios::binary) << bytes;
    }

    static void log_on(TELNETCALLER& t) { log_on_to_file_menu(t, "Pat Protocol"); }
    static void log_off(TELNETCALLER& t)
    {
        t.send("q\r");
        ASSERT_TRUE(t.expect("Main menu")) << t.screen();
        t.send("g\r");
        ASSERT_TRUE(t.expect("(Y/n)")) << t.screen();
        t.send("y");
        EXPECT_TRUE(t.expect_closed()) << t.screen();
    }
    // One call on a node started for it: at_files runs at the file menu.
    void call(const std::function<void(TELNETCALLER&)>& at_files)
    {
        NODERUN node;
        ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
        {
            TELNETCALLER t(node.port);
            t.keep_transfer_text = true;
            ASSERT_NO_FATAL_FAILURE(log_on(t));
            ASSERT_NO_FATAL_FAILURE(at_files(t));
            ASSERT_NO_FATAL_FAILURE(log_off(t));
        }
        EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
        EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
        stop_node(node);
    }
    // What the caller received of the area's file (under its own name or
    // in lower case).
    std::string received(const char* name) const
    {
        std::string got = caller.file(name);
        return size_of(got) >= 0 ? got : caller.file(lower(name));
    }

    // Tags the files of the batch (entry 6 alone for a single-file
    // protocol) and downloads them with the protocol of the key.
    void download(const SHIPPEDPROTOCOL& p)
    {
        add_area_files();
        std::vector<const TESTFILE*> sent;
        if (p.batch)
            for (const TESTFILE& f : AREA_FILES) sent.push_back(&f);
        else
            sent.push_back(&AREA_FILES[1]);
        std::vector<std::string> program = p.receiver;
        if (p.key == 'X' || p.key == 'C' || p.key == 'K') program.push_back(sent[0]->name);
        call([&](TELNETCALLER& t) {
            ASSERT_NO_FATAL_FAILURE(tag_files(t, p.batch ? "5,6,7" : "6"));
            t.send("d\r");
            ASSERT_NO_FATAL_FAILURE(send_queue_with(t, 'd', p.key));
            ASSERT_TRUE(t.expect("Start your download now.")) << t.screen();
            const TESTFILE* one = sent[0];
            auto whole = [&] { return size_of(received(one->name)) == static_cast<off_t>(one->size); };
            int status = t.transfer(program, caller.path, p.waits_after_one ? std::function<bool()>(whole) : nullptr);
            EXPECT_EQ(status, 0) << read(caller.file("peer.err"));
            ASSERT_TRUE(t.expect("Press [Enter] to continue")) << t.screen();
            t.send("\r");
            for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(t.expect("Download complete.")) << t.screen();
            ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
        });
        std::string log = read(sysfiles + "/log.asc");
        for (const TESTFILE* f : sent) {
            EXPECT_EQ(sha256_of_file(received(f->name)), sha256_of_file(files_dir() + "/" + f->name)) << f->name;
            EXPECT_NE(log.find(std::string("Downloaded C:\\BBS\\FILES\\") + f->name), std::string::npos) << log;
        }
        EXPECT_EQ(read(sysfiles + "/errorlog.asc"), "");
    }

    // Sends the caller's files (UPB.BIN alone for a single-file protocol)
    // into the shipped area with the protocol of the key.
    void upload(const SHIPPEDPROTOCOL& p)
    {
        write_uploads();
        std::vector<const TESTFILE*> sent;
        if (p.batch)
            for (const TESTFILE& f : UPLOADS) sent.push_back(&f);
        else
            sent.push_back(&UPLOADS[1]);
        std::vector<std::string> program = p.sender;
        for (const TESTFILE* f : sent) program.push_back(f->name);
        bool named = p.key == 'X' || p.key == 'C' || p.key == 'K';
        call([&](TELNETCALLER& t) {
            t.send("u\r");
            ASSERT_TRUE(t.expect("Protocol (Enter to quit): ")) << t.screen();
            t.send(std::string(1, p.key));
            if (named) {
                ASSERT_TRUE(t.expect("File name to upload: ")) << t.screen();
                t.send(std::string(sent[0]->name) + "\r");
            }
            ASSERT_TRUE(t.expect("Start your upload now.")) << t.screen();
            const TESTFILE* one = sent[0];
            // A file received whole leaves the temporary directory for the
            // node's holding place in the system directory.
            auto arrived = [&] {
                for (const std::string& dir : {temp_dir(), sysfiles + "/RECEIVED.0", sysfiles + "/RECEIVED.1"})
                    for (const std::string& name : {std::string(one->name), lower(one->name)})
                        if (size_of(dir + "/" + name) == static_cast<off_t>(one->size)) return true;
                return false;
            };
            int status = t.transfer(program, caller.path, p.waits_after_one ? std::function<bool()>(arrived) : nullptr);
            EXPECT_EQ(status, 0) << read(caller.file("peer.err"));
            ASSERT_TRUE(t.expect("Press [Enter] to continue")) << t.screen();
            t.send("\r");
            ASSERT_TRUE(t.expect("Upload received")) << t.screen();
            for (size_t i = 0; i < sent.size(); ++i) {
                ASSERT_TRUE(t.expect("Description: ")) << t.screen();
                t.send("Sent by the caller\r");
                ASSERT_TRUE(t.expect("Add extended description?")) << t.screen();
                t.send("n");
            }
            ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
        });
        std::string list = read(root + "/BBS/FILEXFER/0.lst");
        std::string log = read(sysfiles + "/log.asc");
        for (const TESTFILE* f : sent) {
            EXPECT_EQ(sha256_of_file(files_dir() + "/" + f->name), sha256_of_file(caller.file(f->name))) << f->name;
            EXPECT_NE(list.find(std::string("C:\\BBS\\FILES\\") + f->name), std::string::npos) << f->name;
            EXPECT_NE(log.find(std::string("Uploaded ") + f->name), std::string::npos) << log;
        }
        EXPECT_EQ(read(sysfiles + "/errorlog.asc"), "");
    }
};

TEST_P(ShippedProtocolCall, TheCallerDownloadsAndTheFilesArriveWhole) { download(GetParam()); }

TEST_P(ShippedProtocolCall, TheCallerUploadsAndTheFilesArriveWhole) { upload(GetParam()); }

INSTANTIATE_TEST_SUITE_P(EveryShippedProtocol, ShippedProtocolCall, ::testing::ValuesIn(SHIPPED),
                         [](const ::testing::TestParamInfo<SHIPPEDPROTOCOL>& info) {
                             return std::string("Key") + info.param.key;
                         });

using FailingProtocolCall = ShippedProtocolCall;

TEST_F(FailingProtocolCall, AnOutsideDownloadThatFailsTellsTheCallerAndTheErrorLog)
{
    add_area_files();
    set_download_command('L', "sz -q /nonexistent/NOSUCH.BIN");
    call([&](TELNETCALLER& t) {
        ASSERT_NO_FATAL_FAILURE(tag_files(t, "6"));
        t.send("d\r");
        ASSERT_NO_FATAL_FAILURE(send_queue_with(t, 'd', 'l'));
        ASSERT_TRUE(t.expect("Start your download now.")) << t.screen();
        ASSERT_TRUE(t.expect("Press [Enter] to continue")) << t.screen();
        t.send("\r");
        ASSERT_TRUE(t.expect("Download with Zmodem (lrzsz) failed; the sysop has been told.")) << t.screen();
        ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
    });
    EXPECT_NE(read(sysfiles + "/errorlog.asc").find("Download with Zmodem (lrzsz) failed: 1 file(s) not sent"),
              std::string::npos)
        << read(sysfiles + "/errorlog.asc");
    EXPECT_EQ(read(sysfiles + "/log.asc").find("Downloaded"), std::string::npos);
}

}  // namespace
