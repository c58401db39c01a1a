// The export as a real tosser meets it: Debian's crashmail scans the *.msg
// files that the export wrote and packs them; the packets' messages are read
// back field by field.
//
// How crashmail's habits meet the export: it never exports 1.msg (its
// high-water mark), and the export never writes 1.msg; it reads only
// lower-case names, and the export writes lower case; it exports only
// messages with Local set and Sent clear, which is how a message posted on
// the board leaves (the export adds KillSent, never Sent); it takes a
// netmail's zone only from INTL, which the export writes when the two
// zones differ, so the netmail here goes to another zone.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "store/fidomsg/fidomsg.h"
#include "store/msgbase/echoinfo.h"
#include "tests/store/msgbase/msgbase_board.h"
#include "tests/support/command_output.h"

namespace {

struct PKTMSG {
    unsigned orig_node, dest_node, orig_net, dest_net, attr, cost;
    std::string date, to, from, subject, text;
};

// The packed messages of a type 2 packet (58-byte header first).
std::vector<PKTMSG> read_packet(const std::string& p)
{
    std::vector<PKTMSG> out;
    size_t at = 58;
    auto u16 = [&](size_t o) { return unsigned(uint8_t(p[o])) | unsigned(uint8_t(p[o + 1])) << 8; };
    auto cstr = [&](size_t& o) {
        size_t end = p.find('\0', o);
        std::string s = p.substr(o, end - o);
        o = end + 1;
        return s;
    };
    while (at + 34 <= p.size() && u16(at) == 2) {
        PKTMSG m;
        m.orig_node = u16(at + 2);
        m.dest_node = u16(at + 4);
        m.orig_net = u16(at + 6);
        m.dest_net = u16(at + 8);
        m.attr = u16(at + 10);
        m.cost = u16(at + 12);
        m.date = std::string(p.data() + at + 14, 20).c_str();
        at += 34;
        m.to = cstr(at);
        m.from = cstr(at);
        m.subject = cstr(at);
        m.text = cstr(at);
        out.push_back(m);
    }
    return out;
}

std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

class CrashmailPeer : public MsgBaseBoard {
protected:
    void SetUp() override
    {
        MsgBaseBoard::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        for (const char* dir : {"ECHO", "NET", "BAD", "CM", "CM/in", "CM/out", "CM/tmp", "CM/pkt"})
            ::mkdir(host(dir).c_str(), 0755);
        make_area(1, 300, AREA_ECHOMAIL);
        make_area(2, 300, AREA_NETMAIL);
        for (int16_t area : {1, 2}) {
            MSGAREAHOLD hold;
            ASSERT_EQ(hold_msg_area(&hold, area), MSG_OK);
            set_text_field(hold.record.msg_path, area == 1 ? "M:\\ECHO" : "M:\\NET");
            ASSERT_EQ(write_msg_area_record(&hold), MSG_OK);
            release_msg_area(&hold);
        }
        std::string cm = host("CM");
        std::ofstream prefs(cm + "/crashmail.prefs");
        prefs << "SYSOP \"Sysop Sam\"\nLOGFILE \"" << cm << "/cm.log\"\nLOGLEVEL 6\nDUPEFILE \"" << cm
              << "/dupes\" 200\nINBOUND \"" << cm << "/in\"\nOUTBOUND \"" << cm << "/out\"\nTEMPDIR \"" << cm
              << "/tmp\"\nCREATEPKTDIR \"" << cm << "/tmp\"\nPACKETDIR \"" << cm
              << "/pkt\"\nDEFAULTZONE 1\nAKA 1:100/1\nDOMAIN \"FidoNet\"\nNODE 1:100/2 \"\" \"\"\n"
              << "NODE 2:5/6 \"\" \"\"\nROUTE \"*:*/*.*\" \"2:5/6\" 1:100/1\n"
              << "NETMAIL \"NETMAIL\" 1:100/1 MSG \"" << host("NET") << "\"\n"
              << "AREA \"BAD\" 1:100/1 MSG \"" << host("BAD") << "\"\n"
              << "AREA \"VELNOR.TEST\" 1:100/1 MSG \"" << host("ECHO") << "\"\nEXPORT 1:100/2\n";
    }
    void post(int16_t area, FTNADDR from, FTNADDR to, const char* who, const char* subject, const std::string& body)
    {
        MSGHDR h = {};
        set_text_field(h.subject, subject);
        set_text_field(h.from, "Sysop Sam");
        set_text_field(h.to, who);
        h.date = 788927696;  // 01 Jan 95  02:34:56 UTC
        h.orig_addr = from;
        h.dest_addr = to;
        h.attr = MSGATTR_LOCAL | (area == 2 ? MSGATTR_PRIVATE : 0);
        uint16_t number = 0;
        ASSERT_EQ(post_msg(area, &h, body.data(), body.size(), 0, &number), MSG_OK);
        ASSERT_EQ(append_echoinfo(area, number), 0);
    }
};

TEST_F(CrashmailPeer, ScanPacksTheExportedMessages)
{
    ASSERT_EQ(std::system("command -v crashmail >/dev/null"), 0) << "crashmail is not installed (scripts/deps.sh)";
    post(1, {1, 100, 1, 0}, {1, 100, 2, 0}, "All", "Echo subject",
         "\x01MSGID: 1:100/1 2f0e0001\nAn echomail line\n--- Velnor\n * Origin: Test (1:100/1)\n");
    post(2, {1, 100, 1, 4}, {2, 5, 6, 0}, "Far Away", "Net subject",
         "\x01MSGID: 1:100/1.4 2f0e0002\n\x01REPLY: 2:5/6 11112222\nA netmail line\n");
    ASSERT_EQ(export_fido_msgs(), 2);
    ASSERT_NE(file("ECHO/2.msg"), "<missing>");
    ASSERT_NE(file("NET/2.msg"), "<missing>");

    std::string cm = host("CM");
    command_output("cd " + cm + " && crashmail SETTINGS " + cm + "/crashmail.prefs SCAN 2>&1");
    std::string log = read_host_file(cm + "/cm.log", "");
    EXPECT_NE(log.find("2 messages exported"), std::string::npos) << log;

    // The netmail, unpacked for 2:5/6 in the zone's outbound.
    std::vector<PKTMSG> net = read_packet(read_host_file(host("CM/out.002/00050006.out"), ""));
    ASSERT_EQ(net.size(), 1u) << log;
    EXPECT_EQ(net[0].from, "Sysop Sam");
    EXPECT_EQ(net[0].to, "Far Away");
    EXPECT_EQ(net[0].subject, "Net subject");
    EXPECT_EQ(net[0].date, "01 Jan 95  02:34:56");
    EXPECT_EQ(net[0].orig_net, 100u);
    EXPECT_EQ(net[0].orig_node, 1u);
    EXPECT_EQ(net[0].dest_net, 5u);
    EXPECT_EQ(net[0].dest_node, 6u);
    EXPECT_TRUE(net[0].attr & MSGATTR_PRIVATE);
    EXPECT_NE(net[0].text.find("\x01INTL 2:5/6 1:100/1\r"), std::string::npos) << net[0].text;
    EXPECT_NE(net[0].text.find("\x01"
                               "FMPT 4\r"),
              std::string::npos);
    EXPECT_NE(net[0].text.find("\x01MSGID: 1:100/1.4 2f0e0002\r"), std::string::npos);
    EXPECT_NE(net[0].text.find("\x01REPLY: 2:5/6 11112222\r"), std::string::npos);
    EXPECT_NE(net[0].text.find("A netmail line\r"), std::string::npos);

    // The echomail, in a packet for 1:100/2.
    std::vector<PKTMSG> echo;
    for (const std::string& f : files_in(host("CM/pkt")))
        for (const PKTMSG& m : read_packet(read_host_file(f, ""))) echo.push_back(m);
    ASSERT_EQ(echo.size(), 1u) << log;
    EXPECT_EQ(echo[0].from, "Sysop Sam");
    EXPECT_EQ(echo[0].to, "All");
    EXPECT_EQ(echo[0].subject, "Echo subject");
    EXPECT_EQ(echo[0].date, "01 Jan 95  02:34:56");
    EXPECT_EQ(echo[0].dest_node, 2u);
    EXPECT_EQ(echo[0].text.rfind("AREA:VELNOR.TEST\r", 0), 0u) << echo[0].text;
    EXPECT_NE(echo[0].text.find("\x01MSGID: 1:100/1 2f0e0001\r"), std::string::npos);
    EXPECT_NE(echo[0].text.find("An echomail line\r"), std::string::npos);
    EXPECT_NE(echo[0].text.find(" * Origin: Test (1:100/1)\r"), std::string::npos);
    EXPECT_EQ(echo[0].text.find("INTL"), std::string::npos);
}

}  // namespace
