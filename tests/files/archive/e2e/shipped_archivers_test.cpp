// The shipped archivers through the real node program: a caller on
// 127.0.0.1 uploads an archive made by the real archiver (ZIP, ARJ, ARC,
// PAK, 7z; LZH written here with stored members), with a
// FILE_ID.DIZ and a data file inside, through the built-in Zmodem (lrzsz's
// sz on the caller's side). The node tests it with the shipped test
// command and takes its extended description out of it with the shipped
// unpacking command, both given the archive by its host path; the archive
// is listed whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "layouts/filearea.h"
#include "tests/session/e2e/board.h"
#include "tests/support/file_menu_caller.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/transfer_caller.h"
#include "tests/support/zmodem_peer.h"

namespace {

constexpr const char* FILE_MENU = "(L,N,S,T,V,D,U,A,?,Q or an area number)";

// One shipped archiver: the archive's name and how the caller makes it
// from FILE_ID.DIZ and DATA.BIN in the current directory (none: as stored
// LZH members, written here, since the host's lha only unpacks).
struct SHIPPEDARCHIVER {
    const char* archive;
    const char* pack;
};

uint16_t arc_crc16(const std::string& data)
{
    uint16_t crc = 0;
    for (unsigned char b : data) {
        crc = static_cast<uint16_t>(crc ^ b);
        for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

void put_le(std::string* out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An LZH archive of level-0 headers whose members are stored (-lh0-).
bool write_stored_lzh(const std::string& dir, const std::string& archive, const std::vector<std::string>& members)
{
    std::string out;
    for (const std::string& name : members) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string body = "-lh0-";
        put_le(&body, static_cast<uint32_t>(data.size()), 4);
        put_le(&body, static_cast<uint32_t>(data.size()), 4);
        put_le(&body, 0x5A210000, 4);  // 1 January 2025 as a DOS date and time
        body.push_back(0x20);
        body.push_back(0);
        body.push_back(static_cast<char>(name.size()));
        body += name;
        put_le(&body, arc_crc16(data), 2);
        unsigned sum = 0;
        for (unsigned char c : body) sum += c;
        out.push_back(static_cast<char>(body.size()));
        out.push_back(static_cast<char>(sum & 0xFF));
        out += body + data;
    }
    out.push_back(0);
    std::ofstream f(dir + "/" + archive, std::ios::binary);
    f << out;
    return f.good();
}

// An archiver case prints as the archive it uploads.
void PrintTo(const SHIPPEDARCHIVER& a, std::ostream* os) { *os << "archive " << a.archive; }

const SHIPPEDARCHIVER SHIPPED[] = {
    {"KIND.ZIP", "zip -q KIND.ZIP FILE_ID.DIZ DATA.BIN"},
    {"KIND.ARJ", "arj a -y KIND.ARJ FILE_ID.DIZ DATA.BIN >/dev/null"},
    {"KIND.ARC", "arc a KIND.ARC FILE_ID.DIZ DATA.BIN >/dev/null"},
    {"KIND.PAK", "arc a KIND.PAK FILE_ID.DIZ DATA.BIN >/dev/null"},
    {"KIND.LZH", nullptr},
    {"KIND.7Z", "7z a -bd -bso0 -bse0 KIND.7Z FILE_ID.DIZ DATA.BIN"},
};

class ShippedArchiverCall : public BoardTest, public ::testing::WithParamInterface<SHIPPEDARCHIVER> {
protected:
    TEMPDIR caller;

    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN);
        BoardTest::SetUp();
        lay_tree();
        add_user("Ari Archive", "secret", 20);
    }

    std::vector<FILEENTRY> listed() const
    {
        std::string bytes = read(root + "/BBS/FILEXFER/0.lst");
        std::vector<FILEENTRY> out(bytes.size() / sizeof(FILEENTRY));
        if (!out.empty()) memcpy(out.data(), bytes.data(), out.size() * sizeof(FILEENTRY));
        return out;
    }
};

TEST_P(ShippedArchiverCall, AnUploadedArchiveTestsGoodAndDescribesItself)
{
    const SHIPPEDARCHIVER& a = GetParam();
    const std::string description = std::string("An archive of the kind ") + a.archive;
    std::ofstream(caller.file("FILE_ID.DIZ"), std::ios::binary) << description << "\r\n";
    ASSERT_TRUE(write_test_file(caller.file("DATA.BIN"), 50000, 5));
    if (a.pack != nullptr) {
        std::string make = "cd '" + caller.path + "' && " + a.pack;
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
    } else {
        ASSERT_TRUE(write_stored_lzh(caller.path, a.archive, {"FILE_ID.DIZ", "DATA.BIN"}));
    }
    ASSERT_EQ(unlink(caller.file("FILE_ID.DIZ").c_str()), 0);
    ASSERT_EQ(unlink(caller.file("DATA.BIN").c_str()), 0);

    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    {
        TELNETCALLER t(node.port);
        t.keep_transfer_text = true;
        log_on_to_file_menu(t, "Ari Archive");
        t.send("u\r");
        ASSERT_TRUE(t.expect("Protocol (Enter to quit): ")) << t.screen();
        t.send("z");
        ASSERT_TRUE(t.expect("Start your upload now.")) << t.screen();
        EXPECT_EQ(t.transfer({"sz", "-q", a.archive}, caller.path), 0) << read(caller.file("peer.err"));
        ASSERT_TRUE(t.expect("Press [Enter] to continue")) << t.screen();
        t.send("\r");
        ASSERT_TRUE(t.expect("The file tests good.")) << t.screen();
        for (;;) {
            int next = t.expect_any({FILE_MENU, "Description: ", "Add extended description?"});
            ASSERT_GE(next, 0) << t.screen();
            if (next == 0) break;
            t.send(next == 1 ? "By hand\r" : "n");
        }
        t.send("q\r");
        ASSERT_TRUE(t.expect("Main menu")) << t.screen();
        t.send("g\r");
        ASSERT_TRUE(t.expect("(Y/n)")) << t.screen();
        t.send("y");
        EXPECT_TRUE(t.expect_closed()) << t.screen();
    }
    EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);

    const std::string stored = root + "/BBS/FILES/" + a.archive;
    EXPECT_EQ(sha256_of_file(stored), sha256_of_file(caller.file(a.archive)));
    bool found = false;
    for (const FILEENTRY& e : listed()) {
        if (std::string("C:\\BBS\\FILES\\") + a.archive != e.path) continue;
        found = true;
        // The archive's own description is its extended description, in
        // the area's file at the entry's offset.
        EXPECT_EQ(std::string(e.description), "By hand");
        ASSERT_GE(e.ext_desc_offset, 0) << a.archive;
        std::string inf = read(root + "/BBS/FILEXFER/0.inf");
        ASSERT_LT(static_cast<size_t>(e.ext_desc_offset), inf.size());
        EXPECT_EQ(inf.compare(static_cast<size_t>(e.ext_desc_offset), description.size() + 1, description + "\n"), 0)
            << inf.substr(static_cast<size_t>(e.ext_desc_offset));
        EXPECT_EQ((e.flags & FILEENTRY_STATUS_MASK) >> FILEENTRY_STATUS_SHIFT, FSTATUS_TESTED_GOOD);
    }
    EXPECT_TRUE(found) << a.archive;
    EXPECT_NE(read(sysfiles + "/log.asc").find(std::string("Uploaded ") + a.archive), std::string::npos);
    EXPECT_EQ(read(sysfiles + "/errorlog.asc"), "");
}

INSTANTIATE_TEST_SUITE_P(EveryShippedArchiver, ShippedArchiverCall, ::testing::ValuesIn(SHIPPED),
                         [](const ::testing::TestParamInfo<SHIPPEDARCHIVER>& info) {
                             std::string name = info.param.archive;
                             return name.substr(name.find('.') + 1);
                         });

}  // namespace
