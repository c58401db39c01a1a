// Door data files written from doorfmts.txt: the field formats, the
// sections, the shipped formats and bad input.
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "session/doors/door_data_files.h"
#include "tests/session/doors/door_call.h"
#include "tests/session/doors/door_checks.h"

namespace {

class DoorDataFiles : public DoorCall {
protected:
    std::vector<std::string> written;

    // Writes the section from a doorfmts.txt of the test's own into C:\.
    int write_section(const std::string& formats, const char* section)
    {
        put("doorfmts.txt", formats);
        written.clear();
        return write_door_data_files(section, root.c_str(), &written);
    }

    // The shipped doorfmts.txt.
    void use_shipped_formats()
    {
        put("doorfmts.txt", read_host_file(VL_SOURCE_DIR "/data/default/SYSTEM/doorfmts.txt", ""));
    }
};

struct TEXTCASE {
    const char* format;
    const char* value;
    const char* written;
};

}  // namespace

TEST_F(DoorDataFiles, TextFormatsCutPadAndCase)
{
    const TEXTCASE cases[] = {
        {"u10.8", "smith", "     SMITH"}, {"u10.3", "smith", "       SMI"},
        {"f-8", "smith", "Smith   "},     {"f", "john smith", "John Smith"},
        {"L", "ABC Def", "abc def"},      {".3", "abcdef", "abc"},
        {"\"\\48\\\"5", "7", "00007"},    {"\"\\\\\"-4", "ab", "ab\\\\"},
        {"\"xyz\"4", "ab", "  ab"},       {"", "as is", "as is"},
    };
    for (const TEXTCASE& c : cases) EXPECT_EQ(format_text_field(c.format, c.value), c.written) << c.format;
}

TEST_F(DoorDataFiles, BinaryNumbersAreLittleEndian)
{
    EXPECT_EQ(format_number_field(0x1234, 2, 2, ""), std::string("\x34\x12", 2));
    EXPECT_EQ(format_number_field(0x1234, 2, 1, ""), std::string("\x34", 1));
    EXPECT_EQ(format_number_field(0x1234, 2, 4, ""), std::string("\x34\x12\0\0", 4));
    EXPECT_EQ(format_number_field(-2, 4, 4, ""), std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(format_number_field(65535, 2, 0, "-7"), "65535  ");
    EXPECT_EQ(format_number_field(-5, 4, 0, ""), "-5");
}

TEST_F(DoorDataFiles, DatePatterns)
{
    // 3 March 1995 00:30:05 UTC, a Friday.
    long t = 794190605;
    EXPECT_EQ(format_date_field("mm\"/\"dd\"/\"yy", t), "03/03/95");
    EXPECT_EQ(format_date_field("HH\":\"tt P", t), "12:30A");
    EXPECT_EQ(format_date_field("DDD d MMM yyyy hh:tt:ss p", t), "Fri3Mar1995003005a");
    EXPECT_EQ(format_date_field("y", t), "");
}

TEST_F(DoorDataFiles, LiteralsTakeByteCodes)
{
    EXPECT_EQ(parse_literal("a\\65\\b\" rest"), "aAb");
    EXPECT_EQ(parse_literal("\\266\\"), "\x0A");
    EXPECT_EQ(parse_literal("no code \\x"), "no code \\x");
}

TEST_F(DoorDataFiles, LineEndsAndPrefixes)
{
    std::string formats =
        ":TEST\r\nOPENFILE:T.DAT\r\nNCRLF \"a\"\r\nLF \"b\"\r\nCR \"c\"\r\nLFCR \"d\"\r\nLOCAL \"local\"\r\n"
        "NLOCAL \"remote\"\r\nBIN2 SECLEVEL\r\nCLRCRLF\r\nCRLF \"e\"\r\n\"f\"\r\n";
    ASSERT_EQ(write_section(formats, "TEST"), 0);
    EXPECT_EQ(file("T.DAT"), std::string("ab\nc\rd\n\rremote\r\n\x14\x00\r\ne\r\nf", 24));
    EXPECT_EQ(written, std::vector<std::string>{root + "/T.DAT"});
}

TEST_F(DoorDataFiles, KeywordsTakeTheirValues)
{
    std::string formats =
        ":TEST\r\nOPENFILE:T.DAT\r\nUSERFIRST u10.8\r\nUSERFIRST f-8\r\nUSERLAST\r\nCITY\r\nCITYSTATE\r\n"
        "BAUDS \"a\" \"b\" \"c\" \"d\" \"e\" \"f\" \"g\"\r\nPHONENUM \"(###) ###-#### ##\"\r\nNUMCALLS\r\n"
        "COMPORT +\r\nCOMPORT\r\nSYSOPLAST\r\nUSERNUM\r\nPASSWORD\r\nANSI \"yes\" \"no\"\r\nDUP 3\"-\"\r\n"
        "TIMEMIN\r\nBOARDNAME u\r\n";
    state.config.port = 1;
    ASSERT_EQ(write_section(formats, "TEST"), 0);
    std::vector<std::string> want = {"     SMITH",
                                     "Smith   ",
                                     "Jones",
                                     "Springfield",
                                     "Springfield, IL",
                                     "c",
                                     "(555) 000-1111 ",
                                     "1234",
                                     "2",
                                     "1",
                                     "Sysop",
                                     "42",
                                     "",
                                     "yes",
                                     "---",
                                     "60",
                                     "VELNOR TEST BOARD"};
    EXPECT_EQ(crlf_lines(file("T.DAT")), want);
}

TEST_F(DoorDataFiles, BaudsWritesNothingOnALocalCall)
{
    set_local_call();
    ASSERT_EQ(write_section(":TEST\r\nOPENFILE:T.DAT\r\nBAUDS \"a\" \"b\" \"c\"\r\n", "TEST"), 0);
    EXPECT_EQ(file("T.DAT"), "\r\n");
}

TEST_F(DoorDataFiles, SectionsMatchByTheirStartAndTheNodeNumberFillsTheName)
{
    std::string formats = ":DOORSYS\r\nOPENFILE:DOOR?.DAT\r\n\"first\"\r\n:DOOR\r\nOPENFILE:X.DAT\r\n\"second\"\r\n";
    state.node_number = 2;
    ASSERT_EQ(write_section(formats, "door"), 0);
    EXPECT_EQ(file("DOOR2.DAT"), "first\r\n");
    EXPECT_FALSE(exists("X.DAT"));
    state.node_number = 0;
    ASSERT_EQ(write_section(formats, "DOOR"), 0);
    EXPECT_EQ(file("DOOR1.DAT"), "first\r\n");
}

TEST_F(DoorDataFiles, FilesAreOwnerOnlyAndNeverWrittenThroughALink)
{
    ASSERT_EQ(write_section(":TEST\r\nOPENFILE:T.DAT\r\n\"x\"\r\n", "TEST"), 0);
    struct stat st;
    ASSERT_EQ(stat((root + "/T.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    put("target", "keep");
    ASSERT_EQ(symlink((root + "/target").c_str(), (root + "/L.DAT").c_str()), 0);
    EXPECT_EQ(write_section(":TEST\r\nOPENFILE:L.DAT\r\n\"x\"\r\n", "TEST"), -1);
    EXPECT_EQ(file("target"), "keep");
}

TEST_F(DoorDataFiles, BadInputGetsAClearErrorAndLosesNothing)
{
    // A field the table does not know writes its line end and is named.
    ASSERT_EQ(write_section(":TEST\r\nOPENFILE:T.DAT\r\nNOSUCHFIELD 10\r\nCITY\r\n", "TEST"), 0);
    EXPECT_EQ(file("T.DAT"), "\r\nSpringfield\r\n");
    EXPECT_NE(file("errorlog.asc").find("no field named in \"NOSUCHFIELD 10\""), std::string::npos);
    // A line longer than a line may be fails the section.
    sent();
    std::string formats = ":TEST\r\nOPENFILE:U.DAT\r\n\"" + std::string(300, 'x') + "\"\r\n";
    EXPECT_EQ(write_section(formats, "TEST"), -1);
    EXPECT_FALSE(exists("U.DAT"));
    EXPECT_NE(sent().find("Error generating door data file"), std::string::npos);
    EXPECT_NE(file("errorlog.asc").find("doorfmts.txt line 3 is longer than 256 characters"), std::string::npos);
    // A section that is not there, and a request without a name.
    EXPECT_EQ(write_section(":TEST\r\nOPENFILE:T.DAT\r\n", "OTHER"), -1);
    EXPECT_NE(file("errorlog.asc").find("doorfmts.txt has no section OTHER"), std::string::npos);
    EXPECT_EQ(write_section(":TEST\r\nOPENFILE:T.DAT\r\n", ""), -1);
    // A file name that leaves the directory.
    EXPECT_EQ(write_section(":TEST\r\nOPENFILE:../EVIL.DAT\r\n\"x\"\r\n", "TEST"), -1);
    EXPECT_EQ(access((root + "/../EVIL.DAT").c_str(), F_OK), -1);
    // No doorfmts.txt at all.
    unlink((root + "/doorfmts.txt").c_str());
    written.clear();
    EXPECT_EQ(write_door_data_files("TEST", root.c_str(), &written), -1);
}

TEST_F(DoorDataFiles, ShippedDoorSysHoldsTheCallerFieldByField)
{
    use_shipped_formats();
    state.node_number = 3;
    ASSERT_EQ(write_door_data_files("DOORSYS", root.c_str(), &written), 0);
    std::vector<std::string> l = crlf_lines(file("DOOR.SYS"));
    ASSERT_EQ(l.size(), 52u);
    EXPECT_EQ(l[0], "COM1:");
    EXPECT_EQ(l[1], "2400");
    EXPECT_EQ(l[3], "3");
    EXPECT_EQ(l[9], "Smith Jones");
    EXPECT_EQ(l[10], "Springfield, IL");
    EXPECT_EQ(l[11], "555-000-1111");
    EXPECT_EQ(l[13], "");  // no password
    EXPECT_EQ(l[14], "20");
    EXPECT_EQ(l[15], "1234");
    EXPECT_EQ(l[19], "GR");
    EXPECT_EQ(l[20], "24");
    EXPECT_EQ(l[25], "42");
    EXPECT_EQ(l[34], "Ann Sysop");
    EXPECT_EQ(l[35], "Smith Jones");
}

TEST_F(DoorDataFiles, EveryShippedFormatIsWritten)
{
    use_shipped_formats();
    struct SHIPPED {
        const char* section;
        const char* file;
        size_t lines;
    };
    const SHIPPED shipped[] = {{"DOORSYS", "DOOR.SYS", 52},
                               {"DORINFO", "DORINFO1.DEF", 13},
                               {"CHAINTXT", "CHAIN.TXT", 31},
                               {"CALLINFO", "CALLINFO.BBS", 35},
                               {"DOOR32", "DOOR32.SYS", 11}};
    for (const SHIPPED& s : shipped) {
        written.clear();
        ASSERT_EQ(write_door_data_files(s.section, root.c_str(), &written), 0) << s.section;
        EXPECT_EQ(crlf_lines(file(s.file)).size(), s.lines) << s.section;
    }
    std::vector<std::string> dorinfo = crlf_lines(file("DORINFO1.DEF"));
    EXPECT_EQ(dorinfo[0], "Velnor Test Board");
    EXPECT_EQ(dorinfo[3], "COM1");
    EXPECT_EQ(dorinfo[4], "2400 BAUD,N,8,1");
    EXPECT_EQ(dorinfo[6], "SMITH");
    EXPECT_EQ(dorinfo[7], "JONES");
    std::vector<std::string> door32 = crlf_lines(file("DOOR32.SYS"));
    EXPECT_EQ(door32[6], "Smith Jones");
    EXPECT_EQ(door32[10], "1");
    EXPECT_EQ(file("errorlog.asc"), "");
}
