// The built-in readers against archives that the real archivers made, and
// against damaged ones.
#include "store/arcread/arc_readers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_output.h"
#include "tests/support/host_files.h"
#include "tests/support/lzh_archive.h"
#include "tests/support/scratch_dir.h"

namespace {

// One archive entry as a reader reported it, copied out of ARCENTRY with the packed date and time
// split into calendar fields. bits keeps the reader's return value, whose flags the tests check.
struct SEEN {
    std::string name;
    uint32_t size = 0, packed = 0, crc = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int16_t bits = 0;
};

// Opens path and calls one format's reader until it returns a negative value. The result is also
// empty when the file cannot be opened or open_arc_reader refuses it, so an empty list alone does
// not tell which step stopped.
std::vector<SEEN> read_all(const std::string& path, int16_t (*read)(ARCREADER*, ARCENTRY*))
{
    std::vector<SEEN> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    ARCREADER r;
    if (!open_arc_reader(&r, f)) {
        fclose(f);
        return out;
    }
    ARCENTRY e;
    int16_t bits;
    // The cap ends the loop even if a reader handed a damaged file never returns a negative value.
    while (out.size() < 100000 && (bits = read(&r, &e)) >= 0) {
        SEEN s;
        s.name = e.name;
        s.size = e.size;
        s.packed = e.packed_size;
        s.crc = e.crc;
        // The DOS date holds years since 1980 above four bits of month and five of day: 0x586F
        // gives 44, 3 and 15, which is 15 March 2024.
        s.year = 1980 + (e.date >> 9);
        s.month = (e.date >> 5) & 0x0F;
        s.day = e.date & 0x1F;
        s.hour = e.time >> 11;
        s.minute = (e.time >> 5) & 0x3F;
        // DOS time counts seconds in twos, so 44 is stored as 22 and an odd second could not come
        // back.
        s.second = (e.time & 0x1F) * 2;
        s.bits = bits;
        out.push_back(s);
    }
    fclose(f);
    return out;
}

// Splits at runs of blanks, so the padding of a listing's columns does not matter. The tests tell
// member rows from headings by the number of words, which holds as long as no file name contains a
// blank.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string x;
    while (in >> x) w.push_back(x);
    return w;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// Gives each test a fresh directory with the same three inputs: repetitive text, binary data and
// an empty file. The archivers run inside that directory, so archives and listings carry plain
// relative names.
class ArchiveReaders : public ::testing::Test {
protected:
    TEMPDIR dir;
    void SetUp() override
    {
        ASSERT_FALSE(dir.path.empty());
        std::string text;
        // Only seven different lines occur in these 8400 bytes, so the archivers pack the file
        // instead of storing it. The ZIP and ARC tests depend on that.
        for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i % 7) + " of the readme\n";
        ASSERT_TRUE(write_host_file(dir.file("README.TXT"), text));
        std::string bin;
        // The low byte of 7919 is 239, an odd step, so all 256 byte values, zero included, turn up
        // before the pattern repeats: 0, 239, 222 and so on.
        for (int i = 0; i < 3000; ++i) bin += static_cast<char>((i * 7919) & 0xFF);
        ASSERT_TRUE(write_host_file(dir.file("DATA.BIN"), bin));
        ASSERT_TRUE(write_host_file(dir.file("EMPTY.DAT"), ""));
        // Has to follow the writes, which would set new times. The second is even because DOS time
        // cannot hold an odd one.
        ASSERT_EQ(run("touch -t 202403151230.44 README.TXT DATA.BIN EMPTY.DAT"), 0);
    }
    // Returns the status from std::system, 0 for success. The parentheses make the redirection
    // cover a whole chain of commands.
    int run(const std::string& command) const
    {
        return std::system(("cd " + dir.path + " && (" + command + ") >/dev/null 2>&1").c_str());
    }
    std::string output(const std::string& command) const
    {
        return command_output("cd " + dir.path + " && " + command + " 2>/dev/null");
    }
    // The expected values are the moment that SetUp gives to touch; change both together.
    static void expect_stamp(const SEEN& s)
    {
        EXPECT_EQ(s.year, 2024u) << s.name;
        EXPECT_EQ(s.month, 3u) << s.name;
        EXPECT_EQ(s.day, 15u) << s.name;
        EXPECT_EQ(s.hour, 12u) << s.name;
        EXPECT_EQ(s.minute, 30u) << s.name;
        EXPECT_EQ(s.second, 44u) << s.name;
    }
};

TEST_F(ArchiveReaders, ZipEntriesAsUnzipListsThem)
{
    // cp -p keeps the stamp, so the copy in DOCS passes expect_stamp as well. It is the one entry
    // stored with a directory.
    ASSERT_EQ(run("mkdir DOCS && cp -p README.TXT DOCS/NOTES.TXT && zip -q -X t.zip README.TXT DATA.BIN EMPTY.DAT "
                  "DOCS/NOTES.TXT"),
              0);
    std::vector<SEEN> got = read_all(dir.file("t.zip"), read_zip_entry);
    // unzip -v: Length Method Size Cmpr Date Time CRC-32 Name
    std::map<std::string, std::vector<std::string>> listed;
    // A member row has eight words with an eight-digit CRC as the seventh. The heading also has
    // eight words, but "CRC-32" is six long; the ruled line is dropped by its leading dash.
    for (const std::string& l : lines(output("unzip -v t.zip"))) {
        std::vector<std::string> w = words(l);
        if (w.size() == 8 && w[6].size() == 8 && w[0][0] != '-') listed[w[7]] = w;
    }
    ASSERT_EQ(got.size(), 4u);
    ASSERT_EQ(listed.size(), 4u);
    // The order of the zip command line, which read_zip_entry must keep. The listing is looked up
    // by full path, so its own order does not matter.
    const char* stored[] = {"README.TXT", "DATA.BIN", "EMPTY.DAT", "DOCS/NOTES.TXT"};
    for (size_t i = 0; i < 4; ++i) {
        const std::vector<std::string>& w = listed[stored[i]];
        ASSERT_EQ(w.size(), 8u) << stored[i];
        std::string last = stored[i];
        // The reader gives the name without its directory: for DOCS/NOTES.TXT the slash is at 4,
        // and the text from 5 on is NOTES.TXT. ARCREAD_HAD_DIR tells that something was taken off.
        last = last.substr(last.rfind('/') == std::string::npos ? 0 : last.rfind('/') + 1);
        EXPECT_EQ(got[i].name, last);
        EXPECT_EQ(std::to_string(got[i].size), w[0]);
        EXPECT_EQ(std::to_string(got[i].packed), w[2]);
        char crc[16];
        // Padded with zeros to eight digits, as unzip prints it; a CRC with a leading zero would
        // not match otherwise.
        snprintf(crc, sizeof crc, "%08x", got[i].crc);
        EXPECT_EQ(crc, w[6]);
        EXPECT_EQ(w[4], "2024-03-15");
        expect_stamp(got[i]);
        EXPECT_EQ(got[i].bits & ARCREAD_CRC32, ARCREAD_CRC32);
        EXPECT_EQ((got[i].bits & ARCREAD_HAD_DIR) != 0, i == 3) << stored[i];
    }
    EXPECT_LT(got[0].packed, got[0].size);  // deflated, as unzip's method column says
    EXPECT_NE(listed["README.TXT"][1], "Stored");
}

TEST_F(ArchiveReaders, ArcAndPakEntriesAsArcListsThem)
{
    // The PAK file is a byte-for-byte copy, so both names must give the same entries through
    // read_arc_entry.
    ASSERT_EQ(run("arc a t.arc README.TXT DATA.BIN EMPTY.DAT && cp t.arc t.pak"), 0);
    for (const char* name : {"t.arc", "t.pak"}) {
        std::vector<SEEN> got = read_all(dir.file(name), read_arc_entry);
        // arc v: Name Length Stowage SF Size-now Day Month Year Time CRC
        std::map<std::string, std::vector<std::string>> listed;
        for (const std::string& l : lines(output(std::string("arc v ") + name))) {
            std::vector<std::string> w = words(l);
            // The date counts as three words ("15 Mar 24"), which makes ten in a member row.
            if (w.size() == 10 && w[0] != "Name") listed[w[0]] = w;
        }
        ASSERT_EQ(got.size(), 3u) << name;
        ASSERT_EQ(listed.size(), 3u) << name;
        for (const SEEN& s : got) {
            const std::vector<std::string>& w = listed[s.name];
            ASSERT_EQ(w.size(), 10u) << s.name;
            EXPECT_EQ(std::to_string(s.size), w[1]);
            EXPECT_EQ(std::to_string(s.packed), w[4]);
            char crc[8];
            // ARC keeps a 16-bit CRC, hence four digits here, and the reader's bits stay 0,
            // without ARCREAD_CRC32.
            snprintf(crc, sizeof crc, "%04x", s.crc);
            EXPECT_EQ(crc, w[9]);
            EXPECT_EQ(w[5] + " " + w[6] + " " + w[7], "15 Mar 24");
            expect_stamp(s);
            EXPECT_EQ(s.bits, 0);
        }
        EXPECT_NE(listed["README.TXT"][2], "--");  // packed, not stored
    }
}

TEST_F(ArchiveReaders, ArjEntriesAsArjListsThem)
{
    ASSERT_EQ(run("mkdir DOCS && cp -p README.TXT DOCS/NOTES.TXT && arj a -y t.arj README.TXT DATA.BIN EMPTY.DAT "
                  "DOCS/NOTES.TXT"),
              0);
    std::vector<SEEN> got = read_all(dir.file("t.arj"), read_arj_entry);
    // arj v: "nnn) path", then Rev Host Original Compressed Ratio Date Time
    std::vector<std::pair<std::string, std::vector<std::string>>> listed;
    std::vector<std::string> ls = lines(output("arj v t.arj"));
    // A member's figures stand on the line after its path, so the loop stops one line early to
    // keep ls[i + 1] in range.
    for (size_t i = 0; i + 1 < ls.size(); ++i) {
        std::vector<std::string> w = words(ls[i]);
        // The number and its bracket, such as "001)", mark a path line. A vector keeps the
        // listing's order, because the entries are compared by index.
        if (w.size() == 2 && w[0].size() == 4 && w[0].back() == ')') listed.push_back({w[1], words(ls[i + 1])});
    }
    ASSERT_EQ(got.size(), 4u);
    ASSERT_EQ(listed.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        std::string last = listed[i].first.substr(
            listed[i].first.rfind('/') == std::string::npos ? 0 : listed[i].first.rfind('/') + 1);
        const std::vector<std::string>& w = listed[i].second;
        ASSERT_GE(w.size(), 7u);
        EXPECT_EQ(got[i].name, last);
        EXPECT_EQ(std::to_string(got[i].size), w[2]);
        EXPECT_EQ(std::to_string(got[i].packed), w[3]);
        EXPECT_EQ(w[5] + " " + w[6], "24-03-15 12:30:44");
        expect_stamp(got[i]);
        EXPECT_EQ((got[i].bits & ARCREAD_HAD_DIR) != 0, listed[i].first.find('/') != std::string::npos);
    }
}

TEST_F(ArchiveReaders, TruncatedArchivesStopAtTheFirstHeaderThatDoesNotFit)
{
    ASSERT_EQ(run("zip -q t.zip README.TXT DATA.BIN && arj a -y t.arj README.TXT DATA.BIN && arc a t.arc README.TXT "
                  "DATA.BIN"),
              0);
    struct CASE {
        const char* name;
        int16_t (*read)(ARCREADER*, ARCENTRY*);
    } cases[] = {{"t.zip", read_zip_entry}, {"t.arj", read_arj_entry}, {"t.arc", read_arc_entry}};
    for (const CASE& c : cases) {
        std::string whole = read_file(dir.file(c.name));
        ASSERT_EQ(read_all(dir.file(c.name), c.read).size(), 2u) << c.name;
        // Cut inside the second entry's data: only the first is listed.
        std::vector<SEEN> full = read_all(dir.file(c.name), c.read);
        // Cuts at 0, 97, 194 and so on fall in headers as well as in data. A shortened file may
        // list fewer entries, but those it lists must be the whole archive's first ones, in order.
        for (size_t cut = 0; cut < whole.size(); cut += 97) {
            ASSERT_TRUE(write_host_file(dir.file("cut"), whole.substr(0, cut)));
            std::vector<SEEN> got = read_all(dir.file("cut"), c.read);
            EXPECT_LE(got.size(), 2u) << c.name << " cut at " << cut;
            for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].name, full[i].name);
        }
        // For the ZIP file this removes the 22-byte end record, so the first entry has to be found
        // without it.
        ASSERT_TRUE(write_host_file(dir.file("cut"), whole.substr(0, whole.size() - 200)));
        EXPECT_GE(read_all(dir.file("cut"), c.read).size(), 1u) << c.name;
    }
}

TEST_F(ArchiveReaders, LengthsPastTheEndAreNotFollowed)
{
    // A ZIP local header whose name length and packed size point far past
    // the end of a short file.
    std::string h = std::string("PK\x03\x04", 4) + std::string(14, '\0');
    // After 18 bytes of signature and zeros come the packed size 0x7FFFFFFF, a zero size, the name
    // length 0xFFFF and no extra field. The whole file is 34 bytes.
    h += std::string("\xFF\xFF\xFF\x7F", 4) + std::string(4, '\0') + std::string("\xFF\xFF\x00\x00", 4);
    h += "NAME";
    ASSERT_TRUE(write_host_file(dir.file("bad.zip"), h));
    EXPECT_TRUE(read_all(dir.file("bad.zip"), read_zip_entry).empty());
    // Here the name length of 4 fits and only the packed size, 0x1000 or 4096, passes the end, so
    // that check is tested by itself. The explicit lengths keep the zero bytes in the strings.
    h = std::string("PK\x03\x04", 4) + std::string(14, '\0') + std::string("\x00\x10\x00\x00", 4) +
        std::string(4, '\0') + std::string("\x04\x00\x00\x00", 4) + "NAME";
    ASSERT_TRUE(write_host_file(dir.file("bad.zip"), h));
    EXPECT_TRUE(read_all(dir.file("bad.zip"), read_zip_entry).empty());
    // An ARJ main header longer than the file.
    ASSERT_TRUE(write_host_file(dir.file("bad.arj"), std::string("\x60\xEA\x00\x09", 4) + "abc"));
    // The header size reads 0x0900, or 2304 bytes, while only three bytes follow it.
    EXPECT_TRUE(read_all(dir.file("bad.arj"), read_arj_entry).empty());
    // An ARC entry whose packed size passes the end.
    std::string arc = std::string("\x1A\x08", 2) + "A.TXT" + std::string(8, '\0') + std::string("\x00\x00\x01\x00", 4);
    // These ten bytes complete the 29-byte header, so the entry is refused for its packed size of
    // 0x10000, not for a short header.
    arc += std::string(10, '\0');
    ASSERT_TRUE(write_host_file(dir.file("bad.arc"), arc));
    EXPECT_TRUE(read_all(dir.file("bad.arc"), read_arc_entry).empty());
}

TEST_F(ArchiveReaders, ZipWhoseDirectoryPointsPastTheEndIsTold)
{
    ASSERT_EQ(run("zip -q t.zip README.TXT DATA.BIN"), 0);
    std::string z = read_file(dir.file("t.zip"));
    FILE* f = fopen(dir.file("t.zip").c_str(), "rb");
    ARCREADER r;
    ASSERT_TRUE(open_arc_reader(&r, f));
    EXPECT_TRUE(zip_directory_fits(&r));
    fclose(f);
    // The end record comes last in the file, so the search runs backwards; the same four bytes
    // could occur by chance in packed data.
    size_t end = z.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    // Bytes 16 to 19 of the end record hold the central directory's offset, low byte first. They
    // become 0x40000000, one gigabyte into a file of a few kilobytes.
    z[end + 16] = '\x00';
    z[end + 17] = '\x00';
    z[end + 18] = '\x00';
    z[end + 19] = '\x40';
    ASSERT_TRUE(write_host_file(dir.file("past.zip"), z));
    f = fopen(dir.file("past.zip").c_str(), "rb");
    ASSERT_TRUE(open_arc_reader(&r, f));
    EXPECT_FALSE(zip_directory_fits(&r));
    ARCSCAN scan;
    scan_archive_members(f, 100, &scan);
    // known and damaged are separate answers: the format is recognised although its directory
    // cannot be reached.
    EXPECT_TRUE(scan.known);
    EXPECT_TRUE(scan.damaged);
    fclose(f);
}

TEST_F(ArchiveReaders, ScanTellsNamesThatLeaveTheDirectoryAndLinks)
{
    ASSERT_EQ(run("zip -q ok.zip README.TXT DATA.BIN"), 0);
    FILE* f = fopen(dir.file("ok.zip").c_str(), "rb");
    ARCSCAN scan;
    scan_archive_members(f, 100, &scan);
    fclose(f);
    EXPECT_TRUE(scan.known);
    EXPECT_FALSE(scan.damaged);
    EXPECT_FALSE(scan.unsafe_name);
    EXPECT_FALSE(scan.link);
    EXPECT_EQ(scan.members, 2u);
    // The total counts unpacked bytes: 3000 for DATA.BIN and 8400 for README.TXT.
    EXPECT_EQ(scan.total_size, 3000u + read_file(dir.file("README.TXT")).size());

    // zip keeps a link as a link with -y.
    ASSERT_EQ(run("ln -s /etc/passwd LINK && zip -q -y link.zip README.TXT LINK"), 0);
    f = fopen(dir.file("link.zip").c_str(), "rb");
    scan_archive_members(f, 100, &scan);
    fclose(f);
    EXPECT_TRUE(scan.link);
    // The names are put in by hand, both in the local and the central
    // header: zip itself does not store them.
    ASSERT_EQ(run("zip -q one.zip README.TXT"), 0);
    std::string z = read_file(dir.file("one.zip"));
    for (const char* name : {"../README.TXT", "/etc/README.T", "C:README.TXT"}) {
        std::string bad = z;
        std::string from = "README.TXT";
        // Each name is cut to the ten characters of README.TXT, so no length or offset in the
        // archive shifts: "../README.TXT" goes in as "../README.". What makes the name unsafe
        // stands at its front and survives the cut.
        for (size_t at = bad.find(from); at != std::string::npos; at = bad.find(from, at + 1))
            bad.replace(at, from.size(), std::string(name).substr(0, from.size()));
        ASSERT_TRUE(write_host_file(dir.file("bad.zip"), bad));
        f = fopen(dir.file("bad.zip").c_str(), "rb");
        scan_archive_members(f, 100, &scan);
        fclose(f);
        EXPECT_TRUE(scan.unsafe_name) << name;
    }
}

TEST_F(ArchiveReaders, ScanStopsPastTheMemberCap)
{
    ASSERT_EQ(run("mkdir many && cd many && for i in $(seq 1 300); do : > F$i; done && zip -q ../many.zip *"), 0);
    FILE* f = fopen(dir.file("many.zip").c_str(), "rb");
    ARCSCAN scan;
    scan_archive_members(f, 100, &scan);
    // The count stops one past the cap, so a caller can tell more than 100 members from exactly
    // 100.
    EXPECT_EQ(scan.members, 101u);
    // The same stream is scanned again without a rewind here; all 300 members are found only if
    // the scan goes back to the start itself.
    scan_archive_members(f, 1000, &scan);
    EXPECT_EQ(scan.members, 300u);
    fclose(f);
}

}  // namespace

namespace {

// Scans an archive held in memory. bytes is taken by value because fmemopen wants a writable
// pointer, and the buffer has to last until fclose. If the stream cannot be opened the result is
// all zero, so known is false.
ARCSCAN scan_bytes(const std::string&, std::string bytes)
{
    ARCSCAN scan{};
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (f == nullptr) return scan;
    scan_archive_members(f, 100, &scan);
    fclose(f);
    return scan;
}

TEST_F(ArchiveReaders, LzhHeadersAreCheckedAgainstTheFileSize)
{
    std::string text = read_file(dir.file("README.TXT"));
    std::string bin = read_file(dir.file("DATA.BIN"));
    // One member of each header level, then the single zero byte that marks the end of an LZH
    // archive.
    std::string lzh = lzh_level0("README.TXT", text) + lzh_level2("DATA.BIN", bin) + std::string(1, '\0');
    ASSERT_TRUE(write_host_file(dir.file("good.lzh"), lzh));
    ASSERT_EQ(run("lha tq good.lzh"), 0) << "lha reads what the test makes";
    ARCSCAN scan = scan_bytes(dir.file("good.lzh"), lzh);
    EXPECT_TRUE(scan.known);
    EXPECT_FALSE(scan.damaged);
    EXPECT_FALSE(scan.unsafe_name);
    EXPECT_FALSE(scan.link);
    EXPECT_EQ(scan.members, 2u);
    EXPECT_EQ(scan.total_size, text.size() + bin.size());

    // A member whose packed data the file does not hold: lha's own test
    // passes it when the member claims nothing unpacked.
    std::string claims = lzh_level0("README.TXT", std::string(1060, '\0'), "-lh5-", 0) + std::string(1, '\0');
    ASSERT_TRUE(write_host_file(dir.file("cut.lzh"), claims.substr(0, 60)));
    // lha ends with 0 although 60 bytes cannot hold the 1060 packed ones. The scan must report the
    // damage itself, as the archiver's exit status does not show it.
    EXPECT_EQ(run("lha tq cut.lzh"), 0);
    EXPECT_TRUE(scan_bytes(dir.file("cut.lzh"), claims.substr(0, 60)).damaged);
    // Cut anywhere, the archive is damaged: the end mark is missing at the
    // least.
    for (size_t cut = 7; cut < lzh.size(); ++cut) {
        ARCSCAN s = scan_bytes(dir.file("cut.lzh"), lzh.substr(0, cut));
        EXPECT_TRUE(s.known) << cut;
        EXPECT_TRUE(s.damaged) << cut;
    }
}

TEST_F(ArchiveReaders, LzhNamesThatLeaveTheDirectoryAndLinksAreTold)
{
    std::string end(1, '\0');
    // Covers both separators, a parent directory, an absolute path and a drive letter. damaged
    // must stay false, since the headers themselves are sound.
    for (const char* name : {"..\\..\\ETC\\EVIL.TXT", "/abs/EVIL.TXT", "C:/EVIL.TXT", "../EVIL.TXT"}) {
        ARCSCAN s = scan_bytes(dir.file("bad.lzh"), lzh_level0(name, "evil") + end);
        EXPECT_TRUE(s.known) << name;
        EXPECT_FALSE(s.damaged) << name;
        EXPECT_TRUE(s.unsafe_name) << name;
    }
    // The directory travels apart from the file name, with 0xFF between its parts, so the scan has
    // to look at both. The literal is split before "etc" because \xff would otherwise take the e
    // as another hex digit.
    ARCSCAN s = scan_bytes(dir.file("bad.lzh"), lzh_level2("EVIL.TXT", "evil",
                                                           "..\xff..\xff"
                                                           "etc") +
                                                    end);
    EXPECT_TRUE(s.unsafe_name);
    // A directory that stays below the target is no reason to call the name unsafe.
    s = scan_bytes(dir.file("ok.lzh"), lzh_level2("FINE.TXT", "fine", "docs\xffold") + end);
    EXPECT_FALSE(s.unsafe_name);
    EXPECT_FALSE(s.damaged);
    // A symbolic link is stored as its name, a bar and its target, with no data of its own.
    s = scan_bytes(dir.file("link.lzh"), lzh_level0("LINK|/etc/passwd", "") + end);
    EXPECT_TRUE(s.link);
}

}  // namespace
