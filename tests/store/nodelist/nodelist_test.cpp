// The nodelist compiler and look-up over a generated list of about 30,000
// nodes, checked against an independent reading of the same text; the cost
// table; the choice of the newest edition; CR LF, ^Z, damaged lines and indexes and
// overlong lines.
#include "store/nodelist/nodelist.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <sstream>

#include "layouts/text_field.h"
#include "tests/store/nodelist/nodelist_gen.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_board.h"

namespace {

// Writes nodelists and a control file into a temporary board, compiles them and compares look-ups,
// listings, costs, log entries and screen output with what the text says. A look-up reads what was
// last compiled, so a test first runs compile_nodelists or check_nodelists after putting its
// files. The large generated list is judged by a second, simple reader and cost function in this
// file, while the small lists have their expected lines written out. CTL is the control file of
// most tests: it names the main list, its private points list and the phone costs.
const char* const CTL = "; the networks\r\n"
                        ":FidoNet,nodelist\r\n"
                        "pvtlist points.pvt\r\n"
                        ":OtherNet,othernet\r\n"
                        "country 1\r\n"
                        "cost 10 50\r\n"
                        "1-555- 5\r\n"
                        "49-30- 70 ; Berlin\r\n"
                        "44- -1\r\n"
                        "END\r\n";

// The addresses of a nodelist text read line by line, as a sysop would read
// it: zone and net from the Zone, Region and Host lines, nodes below them.
std::map<std::string, std::string> read_by_hand(const std::string& text)
{
    std::map<std::string, std::string> out;
    // Reading ends at the first ^Z; without one, find gives npos and the whole text is taken.
    std::istringstream in(text.substr(0, text.find('\x1a')));
    std::string line, zone, net, node;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        std::string kw = line.substr(0, line.find(','));
        std::string rest = line.substr(line.find(',') + 1);
        std::string num = rest.substr(0, rest.find(','));
        if (kw == "Zone") {
            // The zone number is also the net until a Region or Host line comes, so a node 2 right
            // after Zone,1 becomes 1:1/2.
            zone = net = num;
            out[zone + ":" + net + "/0"] = line;
        } else if (kw == "Region" || kw == "Host") {
            net = num;
            out[zone + ":" + net + "/0"] = line;
        } else if (kw == "Point") {
            // A point belongs to the last node line read. Here and for nodes emplace keeps the
            // first of two equal addresses.
            out.emplace(zone + ":" + net + "/" + node + "." + num, line);
        } else {
            // The number is kept even for Pvt and Down, so that a following point would not fall
            // to the node before.
            node = num;
            if (kw != "Pvt" && kw != "Down") out.emplace(zone + ":" + net + "/" + node, line);
        }
    }
    return out;
}

// Mirrors the cost lines of CTL, with the longer prefixes tried first: 1-555-000-0000 costs 5, any
// other 1- number 10, and 49-645-763-2345 falls through to 50. The phone is the sixth field, so
// the line must have at least five commas; with fewer, npos + 1 wraps to 0 and the search starts
// over.
int cost_by_hand(const std::string& line)
{
    size_t at = 0;
    for (int i = 0; i < 5; i++) at = line.find(',', at) + 1;
    std::string phone = line.substr(at);
    if (phone.rfind("1-555-", 0) == 0) return 5;
    if (phone.rfind("49-30-", 0) == 0) return 70;
    if (phone.rfind("44-", 0) == 0) return -1;
    return phone.rfind("1-", 0) == 0 ? 10 : 50;
}

class Nodelist : public TempBoardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_board('N', "nodelist"));
        for (const char* dir : {"NODELIST", "SYSTEM"}) ::mkdir(host(dir).c_str(), 0755);
        // The configuration holds paths on drive N:, while the tests reach the same directories
        // through host().
        set_text_field(state_.config.nodelist_dir, "N:\\NODELIST");
        set_text_field(state_.config.system_dir, "N:\\SYSTEM");
    }
    void TearDown() override { close_board(); }
    void put(const std::string& rel, const std::string& bytes) { ASSERT_TRUE(write_host_file(host(rel), bytes)); }
    // Sets the file time relative to a fixed moment, not to today: 2 days gives 1700000000 -
    // 172800 = 1699827200. More days means an older file.
    void age(const std::string& rel, int days)
    {
        struct timeval tv[2] = {{1700000000 - days * 86400, 0}, {1700000000 - days * 86400, 0}};
        ASSERT_EQ(utimes(host(rel).c_str(), tv), 0);
    }
    // A log that was never created reads as empty, so comparing with "" covers both cases.
    std::string error_log() { return read_host_file(host("SYSTEM/errorlog.asc"), ""); }
    std::string find(const std::string& addr, const std::string& base = "nodelist")
    {
        NODELIST list;
        std::string line;
        if (!list.open() || !list.find_node(base, parse_node_address(addr.c_str()), &line)) return "<none>";
        return line;
    }
};

TEST_F(Nodelist, ThirtyThousandNodesAsAnIndependentReadingFindsThem)
{
    // 4 zones of 120 nets with 65 nodes make 31200 node lines; without the Pvt and Down ones over
    // 29000 addresses remain.
    GENNODELIST g = generate_nodelist(4, 120, 65);
    put("NODELIST/nodelist.ctl", CTL);
    put("NODELIST/nodelist.123", g.text + "\x1a\r\n\x1a");
    put("NODELIST/points.pvt", g.points);
    ASSERT_EQ(compile_nodelists(), 0);
    std::map<std::string, std::string> by_hand = read_by_hand(g.text);
    // The private list repeats Zone and Host lines with other texts. As emplace does not replace,
    // the main list's lines stay and only the points are added.
    for (auto& [a, l] : read_by_hand(g.points)) by_hand.emplace(a, l);
    // Keeps the comparison below from passing on two maps that are equal but nearly empty.
    ASSERT_GT(by_hand.size(), 29000u);
    // The generator's notes and the second reading must agree before either is used to judge the
    // compiler.
    EXPECT_EQ(by_hand, g.listed);
    NODELIST list;
    ASSERT_TRUE(list.open());
    COSTTABLE costs;
    std::string base;
    EXPECT_EQ(load_cost_list(":FidoNet", &costs, &base), 0);
    EXPECT_EQ(base, "nodelist");
    size_t checked = 0;
    for (auto& [addr, expected] : by_hand) {
        std::string line;
        // ASSERT ends the test at the first wrong address, where EXPECT could report tens of
        // thousands.
        ASSERT_TRUE(list.find_node(base, parse_node_address(addr.c_str()), &line)) << addr;
        ASSERT_EQ(line, expected) << addr;
        ASSERT_EQ(node_cost(costs, line), cost_by_hand(line)) << line;
        checked++;
    }
    EXPECT_EQ(checked, by_hand.size());
    for (const std::string& addr : g.unlisted) {
        std::string line;
        EXPECT_FALSE(list.find_node(base, parse_node_address(addr.c_str()), &line)) << addr;
    }
    EXPECT_EQ(error_log(), "") << "a ^Z at the end is the end";
}

TEST_F(Nodelist, AStrayCtrlZIsReadPastAndLoggedAndTheNodesBehindItAreFound)
{
    GENNODELIST g = generate_nodelist(4, 120, 65);
    // A ^Z on a line of its own a few lines into the list.
    size_t third = g.text.find('\n', g.text.find('\n', g.text.find('\n') + 1) + 1) + 1;
    // The stray goes in after three line ends, that is after two comment lines and the Zone 1
    // line, so nearly the whole list lies behind it.
    std::string text = g.text.substr(0, third) + "\x1a\r\n" + g.text.substr(third);
    put("NODELIST/nodelist.ctl", CTL);
    // This ^Z is joined to the last line. The line must come back without it, and it counts as
    // part of the end, which is why the log speaks of 1 and not 2.
    put("NODELIST/nodelist.123", text + "Zone,9,After_The_Stray,X,Y,1-1,9600\x1a\r\n\x1a");
    put("NODELIST/points.pvt", g.points);
    ASSERT_EQ(compile_nodelists(), 0);
    std::string log = error_log();
    // The byte in the log is counted from 0, so it equals the offset at which the stray was
    // inserted.
    EXPECT_NE(log.find("nodelist.123 holds 1 ^Z before its end (the first at byte " + std::to_string(third) + ")"),
              std::string::npos)
        << log;
    NODELIST list;
    ASSERT_TRUE(list.open());
    size_t missing = 0;
    for (auto& [addr, expected] : g.listed) {
        std::string line;
        // Counts the misses and goes on, so a failure shows how much of the list was lost.
        if (!list.find_node("nodelist", parse_node_address(addr.c_str()), &line) || line != expected) missing++;
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(find("9:9/0"), "Zone,9,After_The_Stray,X,Y,1-1,9600");
    EXPECT_EQ(check_nodelists(), 0) << "the index stands the start-up check";
}

TEST_F(Nodelist, ALineWithAnUnknownKeywordIsADamagedLineAndNoNode)
{
    put("NODELIST/nodelist.ctl", CTL);
    put("NODELIST/nodelist.001", "Zone,1,Z1,X,Y,1-1\nHost,100,N,X,Y,1-1\n,1,A,X,Y,1-1\nBogus,2,B,X,Y,1-1\n"
                                 "garbage without commas\n,3,C,X,Y,1-1\nPoint,1,P1,X,Y,1-1\n");
    ASSERT_EQ(compile_nodelists(), 0);
    EXPECT_EQ(find("1:100/2"), "<none>");
    EXPECT_EQ(find("1:100/3"), ",3,C,X,Y,1-1");
    // The point comes after both damaged lines and must still hang on node 3, the last good node.
    EXPECT_EQ(find("1:100/3.1"), "Point,1,P1,X,Y,1-1");
    NODELIST list;
    ASSERT_TRUE(list.open());
    NODELIST::LISTING l;
    ASSERT_TRUE(list.list("nodelist", "1:100/?", &l));
    EXPECT_EQ(l.lines, (std::vector<std::string>{"Host,100,N,X,Y,1-1", ",1,A,X,Y,1-1", ",3,C,X,Y,1-1"}));
    std::string log = error_log();
    // Zone, Host and the first node take 18 + 19 + 13 = 50 bytes with their line ends, so the
    // Bogus line starts at byte 50.
    EXPECT_NE(log.find("nodelist.001 holds 2 damaged lines (the first at byte 50)"), std::string::npos) << log;
}

TEST_F(Nodelist, LookupsStayInsideTheZone)
{
    put("NODELIST/nodelist.ctl", CTL);
    put("NODELIST/nodelist.001",
        "Zone,1,Z1,X,Y,1-1,9600\nHost,100,N,X,Y,1-1,9600\n,1,Node_1,X,Y,1-1,9600\n"
        "Zone,2,Z2,X,Y,2-1,9600\nHost,500,N,X,Y,2-1,9600\n,1,Far_Node,X,Y,2-1,9600\n,2,Other,X,Y,2-1\n"
        "Hub,3,The_Hub,X,Y,2-1\nHold,4,Held,X,Y,2-1\nPvt,5,Private,X,Y,-Unpublished-\nDown,6,Gone,X,Y,2-1\n");
    ASSERT_EQ(compile_nodelists(), 0);
    EXPECT_EQ(find("2:500/1"), ",1,Far_Node,X,Y,2-1,9600");
    // Net 500 exists in zone 2 only, and the search must not run on into that zone.
    EXPECT_EQ(find("1:500/1"), "<none>");
    EXPECT_EQ(find("2:500/3"), "Hub,3,The_Hub,X,Y,2-1");
    EXPECT_EQ(find("2:500/4"), "Hold,4,Held,X,Y,2-1");
    // Pvt and Down nodes are in the text but not found, unlike the Hub and Hold nodes above.
    EXPECT_EQ(find("2:500/5"), "<none>");
    EXPECT_EQ(find("2:500/6"), "<none>");
    EXPECT_EQ(find("2:500/0"), "Host,500,N,X,Y,2-1,9600");
    EXPECT_EQ(find("250/1"), "<none>");  // zone 250
    // An unknown base looks in the first network.
    EXPECT_EQ(find("1:100/1", "nosuch"), ",1,Node_1,X,Y,1-1,9600");
}

TEST_F(Nodelist, ListingsOfZonesNetsNodesAndPoints)
{
    put("NODELIST/nodelist.ctl", CTL);
    put("NODELIST/nodelist.001",
        "Zone,1,Z1,X,Y,1-1\nRegion,10,R,X,Y,1-1\n,1,RNode,X,Y,1-1\nHost,100,N,X,Y,1-1\n,1,A,X,Y,1-1\n"
        "Pvt,2,P,X,Y,-\nHub,3,H,X,Y,1-1\nZone,2,Z2,X,Y,2-1\nHost,200,M,X,Y,2-1\n");
    put("NODELIST/points.pvt", "Zone,1,Z1,X,Y,1-1\nHost,100,N,X,Y,1-1\n,1,A,X,Y,1-1\nPoint,1,P1,X,Y,1-1\n"
                               "Point,2,P2,X,Y,1-1\n,3,H,X,Y,1-1\n");
    ASSERT_EQ(compile_nodelists(), 0);
    NODELIST list;
    ASSERT_TRUE(list.open());
    NODELIST::LISTING l;
    ASSERT_TRUE(list.list("nodelist", "?", &l));
    EXPECT_EQ(l.header_kind, 0);
    // The private list's entries follow those of the main list and duplicates are kept, so zone 1
    // appears twice.
    EXPECT_EQ(l.lines, (std::vector<std::string>{"Zone,1,Z1,X,Y,1-1", "Zone,2,Z2,X,Y,2-1", "Zone,1,Z1,X,Y,1-1"}));
    ASSERT_TRUE(list.list("nodelist", "1:?", &l));
    EXPECT_EQ(l.header_kind, 1);
    // In a listing of nets the keyword Host is shown as NET, while Region stays as it is.
    EXPECT_EQ(l.lines, (std::vector<std::string>{"Region,10,R,X,Y,1-1", "NET,100,N,X,Y,1-1", "NET,100,N,X,Y,1-1"}));
    ASSERT_TRUE(list.list("nodelist", "1:100/?", &l));
    EXPECT_EQ(l.header_kind, 4);
    EXPECT_EQ(l.header_value, "100");
    // The Pvt node and the points are left out. After the main list come the private list's Host
    // line and node 1, but not its node 3, which has no points there.
    EXPECT_EQ(l.lines, (std::vector<std::string>{"Host,100,N,X,Y,1-1", ",1,A,X,Y,1-1", "Hub,3,H,X,Y,1-1",
                                                 "Host,100,N,X,Y,1-1", ",1,A,X,Y,1-1"}));
    ASSERT_TRUE(list.list("nodelist", "1:100/1.?", &l));
    EXPECT_EQ(l.header_kind, 5);
    EXPECT_EQ(l.header_value, "1:100/1");
    EXPECT_EQ(l.lines, (std::vector<std::string>{"Point,1,P1,X,Y,1-1", "Point,2,P2,X,Y,1-1"}));
    // A zone that is in neither list makes the call fail instead of giving an empty listing.
    EXPECT_FALSE(list.list("nodelist", "3:?", &l));
}

TEST_F(Nodelist, TheNewestEditionByItsDateWithNumericExtensionsOnly)
{
    put("NODELIST/nodelist.365", "x");
    age("NODELIST/nodelist.365", 20);
    put("NODELIST/nodelist.007", "x");
    age("NODELIST/nodelist.007", 2);
    // These two files are newer than both numbered ones, as their times are not set back, so only
    // their extensions can rule them out. The name .365 loses to .007 because it is 18 days older:
    // the number itself does not decide.
    put("NODELIST/nodelist.zip", "x");
    put("NODELIST/nodelist.9a", "x");
    EXPECT_EQ(find_newest_nodelist("nodelist"), "nodelist.007");
    EXPECT_EQ(find_newest_nodelist("none"), "");
}

TEST_F(Nodelist, ALineOfTwoThousandCharactersIsReadWhole)
{
    std::string location(2000, 'L');
    put("NODELIST/nodelist.ctl", CTL);
    put("NODELIST/nodelist.002", "Zone,1,Z,X,Y,1-1,9600\r\nHost,100,N,X,Y,1-1\r\n,1,Long," + location +
                                     ",Y,1-555-1,9600\r\n,2,Next,X,Y,1-2\r\n");
    ASSERT_EQ(compile_nodelists(), 0);
    EXPECT_EQ(find("1:100/1"), ",1,Long," + location + ",Y,1-555-1,9600");
    EXPECT_EQ(find("1:100/2"), ",2,Next,X,Y,1-2");
    std::string line;
    int16_t cost = 0;
    EXPECT_EQ(lookup_node_cost(":FidoNet", "1:100/1", &line, &cost), 0);
    // The phone 1-555-1 matches the entry of 5; node 2 with 1-2 gets the 10 for the own country.
    EXPECT_EQ(cost, 5);
    EXPECT_EQ(lookup_node_cost(":FidoNet", "1:100/2", &line, &cost), 0);
    EXPECT_EQ(cost, 10);
    // This -1 is the return value for an address not found, not a cost; costs come back through
    // the last argument.
    EXPECT_EQ(lookup_node_cost(":FidoNet", "1:100/9", &line, &cost), -1);
}

TEST_F(Nodelist, StartUpCheckCompilesWhatChangedAndRebuildsADamagedIndex)
{
    put("NODELIST/nodelist.ctl", CTL);
    put("NODELIST/nodelist.001", "Zone,1,Z,X,Y,1-1\r\nHost,100,N,X,Y,1-1\r\n,1,A,X,Y,1-1\r\n");
    EXPECT_EQ(check_nodelists(), 1);  // never compiled
    EXPECT_EQ(find("1:100/1"), ",1,A,X,Y,1-1");
    EXPECT_EQ(check_nodelists(), 0);  // nothing changed
    std::string vli = read_host_file(host("NODELIST/nodelist.vli"), "");
    // The index has an entry of 8 bytes for the Zone and one for the Host, and none for the node.
    // The size is asserted first because byte 12 is changed below.
    ASSERT_EQ(vli.size(), 16u);
    vli[12] = 3;  // the Host entry now points into the middle of a line
    put("NODELIST/nodelist.vli", vli);
    // The control file and the list are untouched since the last check, so only the damaged index
    // can cause this compilation.
    EXPECT_EQ(check_nodelists(), 1);
    EXPECT_EQ(find("1:100/1"), ",1,A,X,Y,1-1");
    put("NODELIST/nodelist.vli", "garbage");
    EXPECT_EQ(check_nodelists(), 1);
    EXPECT_EQ(find("1:100/1"), ",1,A,X,Y,1-1");
    ::unlink(host("NODELIST/nodelist.ctl").c_str());
    EXPECT_EQ(check_nodelists(), 0);
    // The default text tells a deleted file from an empty one: without a control file the compiled
    // list is removed, and look-ups find nothing.
    EXPECT_EQ(read_host_file(host("NODELIST/nodelist.vlf"), "<missing>"), "<missing>");
    EXPECT_EQ(find("1:100/1"), "<none>");
}

// What the check and the compiler show, one entry per call: "line:" for a
// row of its own, "text:" at the cursor, "colour:" a colour change.
std::vector<std::string>& shown()
{
    // One list shared by the callbacks and the test. It lives as long as the program, so it has to
    // be cleared before each check whose output is compared.
    static std::vector<std::string> s;
    return s;
}
const NODELISTSCREEN RECORDING = {
    .show_line = [](const char* t) { shown().push_back(std::string("line:") + t); },
    .show_text = [](const char* t) { shown().push_back(std::string("text:") + t); },
    .set_colour = [](uint16_t a) { shown().push_back("colour:" + std::to_string(a)); },
};

TEST_F(Nodelist, StartUpCheckNamesWhatItFindsChangedOrMissing)
{
    // The destructor silences the screen on every way out, including a failed ASSERT, so that
    // later tests do not go on recording.
    struct SILENTAFTER {
        ~SILENTAFTER() { set_nodelist_screen(NODELISTSCREEN_SILENT); }
    } silent_after;
    set_nodelist_screen(RECORDING);
    put("NODELIST/nodelist.ctl", ":FidoNet,nodelist\n");
    put("NODELIST/nodelist.001", "Zone,1,Z,X,Y,1-1\r\nRegion,5,R,X,Y,1-1\r\nHost,100,N,X,Y,1-1\r\n,1,A,X,Y,1-1\r\n");
    shown().clear();
    EXPECT_EQ(check_nodelists(), 1);
    // Each Zone, Region and Host line redraws one row, which is why the texts start with a
    // carriage return; the node line draws nothing and is not in the total of 1 + 1 + 1 = 3. The
    // summary title is padded to 20 + 59 = 79 columns to cover the progress row.
    const std::vector<std::string> compiled = {
        "line:Compiling nodelist.001\n",
        "colour:93",
        "text:\rScanning and Compiling: Zone 1      Region 0      Net 0    ",
        "text:\rScanning and Compiling: Zone 1      Region 5      Net 0    ",
        "text:\rScanning and Compiling: Zone 1      Region 5      Net 100  ",
        "text:\r" + std::string("Compilation Summary:") + std::string(59, ' ') + "\n",
        "text:Zones  : 1\n",
        "text:Regions: 1\n",
        "text:Nets   : 1\n",
        "text:Total  : 3\n",
        "colour:112",
    };
    // A changed control file leads straight to compiling, without a row for the list itself.
    std::vector<std::string> expect = {"line:NODELIST.CTL - ", "text:Modified"};
    expect.insert(expect.end(), compiled.begin(), compiled.end());
    EXPECT_EQ(shown(), expect);

    shown().clear();
    EXPECT_EQ(check_nodelists(), 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"line:NODELIST.CTL - ", "line:nodelist.001 - "}));

    // The bytes are the same as before: writing the file again is enough for it to count as
    // modified.
    put("NODELIST/nodelist.001", "Zone,1,Z,X,Y,1-1\r\nRegion,5,R,X,Y,1-1\r\nHost,100,N,X,Y,1-1\r\n,1,A,X,Y,1-1\r\n");
    shown().clear();
    EXPECT_EQ(check_nodelists(), 1);
    expect = {"line:NODELIST.CTL - ", "line:nodelist.001 - ", "text:Modified"};
    expect.insert(expect.end(), compiled.begin(), compiled.end());
    EXPECT_EQ(shown(), expect);

    ::unlink(host("NODELIST/nodelist.001").c_str());
    shown().clear();
    EXPECT_EQ(check_nodelists(), 1);
    // Guards the indexing below, since EXPECT would go on and read past the end.
    ASSERT_GE(shown().size(), 3u);
    EXPECT_EQ(shown()[1], "line:nodelist.001 - ");
    EXPECT_EQ(shown()[2], "text:Not found");

    ::unlink(host("NODELIST/nodelist.ctl").c_str());
    shown().clear();
    EXPECT_EQ(check_nodelists(), 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"line:NODELIST.CTL - ", "text:Not found"}));
}

TEST_F(Nodelist, CostTableAndCountryPrefix)
{
    put("NODELIST/nodelist.ctl", "country 44\ncost 3 9\n441- 4\nEND\n");
    COSTTABLE t;
    std::string base;
    EXPECT_EQ(load_cost_list("x", &t, &base), 0);
    // The entry 441- applies although the number also starts with the country's digits; 44-22 gets
    // the home cost of 3 and 49-22 the 9 for abroad.
    EXPECT_EQ(node_cost(t, ",1,A,B,C,441-22"), 4);
    EXPECT_EQ(node_cost(t, ",1,A,B,C,44-22"), 3);
    EXPECT_EQ(node_cost(t, ",1,A,B,C,49-22"), 9);
    // A line that ends before the phone field costs 0, not the 9 of an unmatched number.
    EXPECT_EQ(node_cost(t, ",1,A,B"), 0);
}

}  // namespace
