// Door data files written from doorfmts.txt: the field formats, the
// sections, the shipped formats and bad input.
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include "platform/host/dos_path.h"
#include "session/doors/door_data_files.h"
#include "session/paths/session_util.h"
#include "store/paths/paths.h"
#include "tests/session/doors/door_call.h"
#include "tests/session/doors/door_checks.h"

namespace {

// Tests of the door data files, from single field formats up to whole drop files. A section of
// doorfmts.txt names the file to open and then gives one field to a line; write_door_data_files
// looks it up, fills the fields from the caller in state and writes the file into root. A test
// supplies doorfmts.txt first, either its own text through write_section or the shipped one
// through use_shipped_formats, and then reads the result back as raw bytes or as CR LF lines.
class DoorDataFiles : public DoorCall {
protected:
    // The host paths of the files written, as write_door_data_files reports them.
    std::vector<std::string> written;

    // Writes the section from a doorfmts.txt of the test's own into C:\.
    int write_section(const std::string& formats, const char* section)
    {
        put("doorfmts.txt", formats);
        // Emptied before the call, so that a test calling this several times sees the paths of the
        // last section alone.
        written.clear();
        return write_door_data_files(section, root.c_str(), &written);
    }

    // The shipped doorfmts.txt.
    void use_shipped_formats()
    {
        // Copied into the test's tree, because the formats are read from there and not from the
        // source tree.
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
    // The second argument is the size of the value in bytes, the third the number of bytes to
    // write, with 0 for decimal text. One byte of 0x1234 is the low byte, 0x34; four bytes are
    // filled up with zeros. The expected strings carry a length because a zero byte would end the
    // literal.
    EXPECT_EQ(format_number_field(0x1234, 2, 2, ""), std::string("\x34\x12", 2));
    EXPECT_EQ(format_number_field(0x1234, 2, 1, ""), std::string("\x34", 1));
    EXPECT_EQ(format_number_field(0x1234, 2, 4, ""), std::string("\x34\x12\0\0", 4));
    EXPECT_EQ(format_number_field(-2, 4, 4, ""), std::string("\xFE\xFF\xFF\xFF", 4));
    // A two-byte value is unsigned, so 65535 does not turn into -1; the four-byte value below
    // keeps its sign.
    EXPECT_EQ(format_number_field(65535, 2, 0, "-7"), "65535  ");
    EXPECT_EQ(format_number_field(-5, 4, 0, ""), "-5");
}

TEST_F(DoorDataFiles, DatePatterns)
{
    // 3 March 1995 00:30:05 UTC, a Friday.
    long t = 794190605;
    // Text in quotes is copied into the date.
    EXPECT_EQ(format_date_field("mm\"/\"dd\"/\"yy", t), "03/03/95");
    // HH is the 12-hour clock, where half past midnight is 12:30; P gives a capital A or P.
    EXPECT_EQ(format_date_field("HH\":\"tt P", t), "12:30A");
    // Spaces and colons outside quotes are dropped, so the parts run together: Fri, 3, Mar, 1995,
    // 00, 30, 05, a. Here hh is the 24-hour clock.
    EXPECT_EQ(format_date_field("DDD d MMM yyyy hh:tt:ss p", t), "Fri3Mar1995003005a");
    // A letter count that is no pattern writes nothing.
    EXPECT_EQ(format_date_field("y", t), "");
}

TEST_F(DoorDataFiles, LiteralsTakeByteCodes)
{
    // A decimal number between backslashes is one byte, 65 being A. The closing quote ends the
    // literal and what follows it is ignored.
    EXPECT_EQ(parse_literal("a\\65\\b\" rest"), "aAb");
    // A code above 255 wraps round to a byte: 266 - 256 = 10, a line feed.
    EXPECT_EQ(parse_literal("\\266\\"), "\x0A");
    // A backslash without a number stays as it is, and a missing closing quote means the text runs
    // to the end.
    EXPECT_EQ(parse_literal("no code \\x"), "no code \\x");
}

TEST_F(DoorDataFiles, LineEndsAndPrefixes)
{
    // The word before a field chooses its line end, and NCRLF means none. LOCAL and NLOCAL choose
    // the kind of call on which the line counts at all. CLRCRLF turns off the line end that fields
    // get by default, so "f" ends bare while "e" still has the one it asks for.
    std::string formats =
        ":TEST\r\nOPENFILE:T.DAT\r\nNCRLF \"a\"\r\nLF \"b\"\r\nCR \"c\"\r\nLFCR \"d\"\r\nLOCAL \"local\"\r\n"
        "NLOCAL \"remote\"\r\nBIN2 SECLEVEL\r\nCLRCRLF\r\nCRLF \"e\"\r\n\"f\"\r\n";
    ASSERT_EQ(write_section(formats, "TEST"), 0);
    // On this remote call the LOCAL line leaves nothing, not even a line end. BIN2 writes level 20
    // as the bytes 14 00 and still gets its CR LF. The length of 24 is needed because of the zero
    // byte.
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
    // Values worth tracing: BAUDS picks its third text at 2400. The phone pattern stops at the
    // first # without a digit, after ten of them, which leaves the space at the end. Port 1 is
    // written as 2 with COMPORT + and as 1 without. USERNUM is user_number 41 plus one. PASSWORD
    // leaves an empty line, so the fields below it keep their places.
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
    // The field is empty but its line end stays, so later lines do not move up.
    EXPECT_EQ(file("T.DAT"), "\r\n");
}

TEST_F(DoorDataFiles, SectionsMatchByTheirStartAndTheNodeNumberFillsTheName)
{
    std::string formats = ":DOORSYS\r\nOPENFILE:DOOR?.DAT\r\n\"first\"\r\n:DOOR\r\nOPENFILE:X.DAT\r\n\"second\"\r\n";
    state.node_number = 2;
    // "door" fits the start of DOORSYS whatever the case. The first section that fits wins, even
    // over the later one named exactly DOOR, so the order of sections in doorfmts.txt matters.
    ASSERT_EQ(write_section(formats, "door"), 0);
    EXPECT_EQ(file("DOOR2.DAT"), "first\r\n");
    EXPECT_FALSE(exists("X.DAT"));
    // A system without node numbers counts as node 1 in the file name.
    state.node_number = 0;
    ASSERT_EQ(write_section(formats, "DOOR"), 0);
    EXPECT_EQ(file("DOOR1.DAT"), "first\r\n");
}

TEST_F(DoorDataFiles, FilesAreOwnerOnlyAndNeverWrittenThroughALink)
{
    ASSERT_EQ(write_section(":TEST\r\nOPENFILE:T.DAT\r\n\"x\"\r\n", "TEST"), 0);
    struct stat st;
    ASSERT_EQ(stat((root + "/T.DAT").c_str(), &st), 0);
    // Door data files tell about the caller, so other accounts on the host may not read them.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    put("target", "keep");
    // A link already standing under the data file's name: the write must fail and leave the file
    // it points to as it was.
    ASSERT_EQ(symlink((root + "/target").c_str(), (root + "/L.DAT").c_str()), 0);
    EXPECT_EQ(write_section(":TEST\r\nOPENFILE:L.DAT\r\n\"x\"\r\n", "TEST"), -1);
    EXPECT_EQ(file("target"), "keep");
}

TEST_F(DoorDataFiles, BadInputGetsAClearErrorAndLosesNothing)
{
    // A field the table does not know writes its line end and is named.
    ASSERT_EQ(write_section(":TEST\r\nOPENFILE:T.DAT\r\nNOSUCHFIELD 10\r\nCITY\r\n", "TEST"), 0);
    // The empty line keeps CITY on the second line, where a door reading by position looks for it.
    // The section still succeeds, so the error log is the sign of the mistake.
    EXPECT_EQ(file("T.DAT"), "\r\nSpringfield\r\n");
    EXPECT_NE(file("errorlog.asc").find("no field named in \"NOSUCHFIELD 10\""), std::string::npos);
    // A line longer than a line may be fails the section.
    sent();
    std::string formats = ":TEST\r\nOPENFILE:U.DAT\r\n\"" + std::string(300, 'x') + "\"\r\n";
    EXPECT_EQ(write_section(formats, "TEST"), -1);
    // OPENFILE came before the bad line, yet no half-written file is left for a door to read.
    EXPECT_FALSE(exists("U.DAT"));
    EXPECT_NE(sent().find("Error generating door data file"), std::string::npos);
    EXPECT_NE(file("errorlog.asc").find("doorfmts.txt line 3 is longer than 256 characters"), std::string::npos);
    // A section that is not there, and a request without a name.
    EXPECT_EQ(write_section(":TEST\r\nOPENFILE:T.DAT\r\n", "OTHER"), -1);
    EXPECT_NE(file("errorlog.asc").find("doorfmts.txt has no section OTHER"), std::string::npos);
    // Sections match by their start, and an empty name would fit the first one; it has to be
    // refused.
    EXPECT_EQ(write_section(":TEST\r\nOPENFILE:T.DAT\r\n", ""), -1);
    // A file name that leaves the directory.
    EXPECT_EQ(write_section(":TEST\r\nOPENFILE:../EVIL.DAT\r\n\"x\"\r\n", "TEST"), -1);
    EXPECT_EQ(access((root + "/../EVIL.DAT").c_str(), F_OK), -1);
    // No doorfmts.txt at all.
    unlink((root + "/doorfmts.txt").c_str());
    // Called directly from here on, because write_section would put doorfmts.txt back.
    written.clear();
    EXPECT_EQ(write_door_data_files("TEST", root.c_str(), &written), -1);
}

TEST_F(DoorDataFiles, ShippedDoorSysHoldsTheCallerFieldByField)
{
    use_shipped_formats();
    state.node_number = 3;
    ASSERT_EQ(write_door_data_files("DOORSYS", root.c_str(), &written), 0);
    std::vector<std::string> l = crlf_lines(file("DOOR.SYS"));
    // Doors find these values by line number, so the count is checked before the indexes below are
    // used. They start at 0: l[3] is the fourth line.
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
    // The line count of each shipped format. A field added to or taken from doorfmts.txt shifts
    // what follows it and shows up here first.
    const SHIPPED shipped[] = {{"DOORSYS", "DOOR.SYS", 52},
                               {"DORINFO", "DORINFO1.DEF", 13},
                               {"CHAINTXT", "CHAIN.TXT", 31},
                               {"CALLINFO", "CALLINFO.BBS", 36},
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
    // DORINFO1.DEF gives the name in capitals and in two parts, DOOR32.SYS the alias as it stands.
    EXPECT_EQ(dorinfo[6], "SMITH");
    EXPECT_EQ(dorinfo[7], "JONES");
    std::vector<std::string> door32 = crlf_lines(file("DOOR32.SYS"));
    EXPECT_EQ(door32[6], "Smith Jones");
    EXPECT_EQ(door32[10], "1");
    // An unknown field still returns 0 and leaves a line, so neither the result nor the count
    // would show it; an empty log does.
    EXPECT_EQ(file("errorlog.asc"), "");
}

namespace {

// One line of a drop file as its published layout describes it, and what
// it holds for the caller of the table below.
struct LAYOUTLINE {
    // Used in the failure message alone, to say which field is wrong.
    const char* meaning;
    std::string written;
};

// A section of the shipped formats, the file it writes, and the lines expected in it from the
// first to the last.
struct DROPFILE {
    const char* section;
    const char* file;
    std::vector<LAYOUTLINE> lines;
};

// The date or time of t in the host's local time zone. The buffer is ample for the short patterns
// used here; a longer one needs a second look, as strftime's result is not checked.
std::string date_text(const char* format, time_t t)
{
    struct tm tm;
    localtime_r(&t, &tm);
    char out[32];
    strftime(out, sizeof out, format, &tm);
    return out;
}

// The shipped formats with a caller whose counters are all filled in, for comparing whole files.
class ShippedDropFiles : public DoorDataFiles {
protected:
    void SetUp() override
    {
        // First, because it makes the tree and the caller that the lines below add to.
        DoorDataFiles::SetUp();
        use_shipped_formats();
        USERREC& u = state.session.user;
        set_text_field(u.birthday, "01151990");
        // Three days before this call but 2 hours 3 minutes later in the day, so that a field
        // showing the wrong call differs in both its date and its time.
        u.last_on = uint32_t(START_TIME - 3 * 86400 + 7380);
        // The counters all differ, so that two fields mixed up cannot pass unnoticed.
        u.uploads = 7;
        u.downloads = 9;
        u.posts = 17;
        u.kb_up = 321;
        u.kb_down = 654;
        // Added to the flags and not assigned, because the guest flag must stay: it keeps the
        // record from being written back.
        u.flags |= USERF_EXPERT;
        // Co-sysops from level 100: the caller (20) is none.
        set_text_field(state.config.cosysop_sacs, "S100");
    }
};

TEST_F(ShippedDropFiles, EachFileFollowsItsPublishedLayoutLineByLine)
{
    const time_t logon = START_TIME;
    const time_t last = time_t(state.session.user.last_on);
    // Taken from the host's clock, unlike the times of the calls, which come from the test's
    // START_TIME.
    std::string today = date_text("%m/%d/%y", std::time(nullptr));
    ASSERT_EQ(write_door_data_files("DOORSYS", root.c_str(), &written), 0);
    // Read once for all the files: the expected seconds and minutes hold as long as the time left
    // does not change while the files are written.
    const int32_t left = get_time_left();
    const std::string secs = std::to_string(left);
    // Minutes left are rounded to the nearest: 3570 seconds are 60 minutes, 3569 are 59.
    const std::string mins = std::to_string((left + 30) / 60);
    const std::string used_secs = std::to_string(3600 - left);
    // Minutes used are rounded down, so 59 seconds count as 0. The 3600 is the fixture's time
    // limit and must change with it.
    const std::string used_mins = std::to_string((3600 - left) / 60);
    struct tm tm;
    localtime_r(&logon, &tm);
    // Counted in local time, so 01:02:03 gives 3723.
    const std::string since_midnight = std::to_string(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    char dos[DOS_PATH_SIZE];
    // An empty file name yields the directory itself. It comes as a DOS path and is turned into
    // the host's, which is the form the files hold.
    ASSERT_EQ(make_path(dos, "", DIR_SYSTEM), 0);
    char host[HOST_PATH_MAX];
    ASSERT_EQ(dos_to_host_path(dos, host, sizeof host), 0);
    const std::string system_dir = host;
    ASSERT_EQ(make_path(dos, "", 0), 0);
    ASSERT_EQ(dos_to_host_path(dos, host, sizeof host), 0);
    const std::string screens_dir = host;

    // A row's place in its list is its line number in the file, so a row left out or added shifts
    // all those after it. Empty strings are lines that must be present and empty. The connect rate
    // is 2400 and the locked port rate 38400; the two must not be exchanged. The caller's level of
    // 20 is below the co-sysop level of 100, hence the 0 for co-sysop.
    const DROPFILE files[] = {
        {"DOORSYS",
         "DOOR.SYS",
         {
             {"comm port", "COM1:"},
             {"connect rate", "2400"},
             {"data bits", "8"},
             {"node number", "1"},
             {"locked port rate", "38400"},
             {"screen display", "Y"},
             {"printer toggle", "N"},
             {"page bell", "Y"},
             {"caller alarm", "N"},
             {"user name", "Smith Jones"},
             {"calling from", "Springfield, IL"},
             {"home phone", "555-000-1111"},
             {"work phone", "555-000-1111"},
             {"password (never given)", ""},
             {"security level", "20"},
             {"total calls", "1234"},
             {"last call date", date_text("%m/%d/%y", last)},
             {"seconds left", secs},
             {"minutes left", mins},
             {"graphics mode", "GR"},
             {"screen length", "24"},
             {"expert mode", "Y"},
             {"conferences registered", "1,2,3,4,5,6,7"},
             {"conference exited from", "1"},
             {"expiration date", "12/31/99"},
             {"user record number", "42"},
             {"default protocol", "Z"},
             {"total uploads", "7"},
             {"total downloads", "9"},
             {"downloaded K today", "0"},
             {"daily download K limit", "9999999"},
             {"birth date", "01/01/80"},
             {"main directory", system_dir},
             {"general directory", system_dir},
             {"sysop name", "Ann Sysop"},
             {"alias", "Smith Jones"},
             {"event time", "00:00"},
             {"error-correcting connection", "Y"},
             {"ANSI in NG mode", "Y"},
             {"record locking", "Y"},
             {"default colour", "7"},
             {"time credits", "0"},
             {"last new-files scan", today},
             {"time of this call", date_text("%H:%M", logon)},
             {"time of last call", date_text("%H:%M", last)},
             {"daily file limit", "9999"},
             {"files downloaded today", "0"},
             {"total K uploaded", "321"},
             {"total K downloaded", "654"},
             {"user comment", "None"},
             {"doors opened", "0"},
             {"messages left", "17"},
         }},
        {"DORINFO",
         "DORINFO1.DEF",
         {
             {"board name", "Velnor Test Board"},
             {"sysop first name", "Ann"},
             {"sysop last name", "Sysop"},
             {"comm port", "COM1"},
             {"rate and settings", "2400 BAUD,N,8,1"},
             {"networked", "0"},
             {"user first name", "SMITH"},
             {"user last name", "JONES"},
             {"city", "Springfield"},
             {"graphics", "1"},
             {"security level", "20"},
             {"minutes left", mins},
             {"FOSSIL", "-1"},
         }},
        {"CHAINTXT",
         "CHAIN.TXT",
         {
             {"user number", "42"},
             {"alias", "Smith Jones"},
             {"real name", "John Smith"},
             {"call sign", ""},
             {"age", "36"},
             {"sex", "M"},
             {"gold", "0"},
             {"last call date", date_text("%m/%d/%y", last)},
             {"screen width", "80"},
             {"screen lines", "24"},
             {"security level", "20"},
             {"co-sysop", "0"},
             {"sysop", "0"},
             {"ANSI", "1"},
             {"remote", "1"},
             {"seconds left", secs},
             {"text files directory", screens_dir},
             {"data directory", system_dir},
             {"sysop log", "log.asc"},
             {"connect rate", "2400"},
             {"comm port", "1"},
             {"board name", "Velnor Test Board"},
             {"sysop name", "Ann Sysop"},
             {"logon, seconds after midnight", since_midnight},
             {"seconds on this call", used_secs},
             {"K uploaded", "321"},
             {"uploads", "7"},
             {"K downloaded", "654"},
             {"downloads", "9"},
             {"line settings", "8N1"},
             {"locked port rate", "38400"},
         }},
        {"CALLINFO",
         "CALLINFO.BBS",
         {
             {"user name", "Smith Jones"},
             {"speed code", "0"},
             {"city", "Springfield"},
             {"security level", "20"},
             {"minutes left", mins},
             {"colour", "COLOR"},
             {"password (never given)", ""},
             {"user record number", "42"},
             {"minutes used", used_mins},
             {"logon time", date_text("%H:%M", logon)},
             {"logon time and date", date_text("%H:%M %m/%d/%y", logon)},
             {"conferences joined", "A"},
             {"downloads today", "0"},
             {"daily download limit", "999999"},
             {"K downloaded today", "0"},
             {"daily K limit", "999999"},
             {"phone", "555-000-1111"},
             {"logon date and time", date_text("%m/%d/%y %H:%M", logon)},
             {"expert mode", "EXPERT"},
             {"protocol", "All"},
             {"last call date", date_text("%m/%d/%y", last)},
             {"total calls", "1234"},
             {"screen lines", "24"},
             {"last message read", "0"},
             {"total uploads", "7"},
             {"total downloads", "9"},
             {"data bits", "8  { Databits }"},
             {"local or remote", "REMOTE"},
             {"comm port", "COM1"},
             {"birth date", "00/00/00"},
             {"connect rate", "2400"},
             {"already connected", "TRUE"},
             {"connection kind", "Normal Connection"},
             {"next event", "12/31/99 23:59"},
             {"node number", "1"},
             {"door number", "0"},
         }},
        {"DOOR32",
         "DOOR32.SYS",
         {
             {"line type (local)", "0"},
             {"line handle", "0"},
             {"connect rate", "2400"},
             {"board software", "Velnor"},
             {"user record number", "42"},
             {"real name", "John Smith"},
             {"alias", "Smith Jones"},
             {"security level", "20"},
             {"minutes left", mins},
             {"emulation", "1"},
             {"node number", "1"},
         }},
    };
    for (const DROPFILE& f : files) {
        written.clear();
        ASSERT_EQ(write_door_data_files(f.section, root.c_str(), &written), 0) << f.section;
        std::vector<std::string> lines = crlf_lines(file(f.file));
        // An expectation and not an assertion, so that a wrong count still lets the lines be
        // compared and shows where the shift begins.
        EXPECT_EQ(lines.size(), f.lines.size()) << f.file;
        // Bounded by both lists, since either may be the shorter one after a wrong count.
        for (size_t i = 0; i < f.lines.size() && i < lines.size(); ++i) {
            // The day may have turned while the file was written.
            if (f.lines[i].written == today && lines[i] == date_text("%m/%d/%y", std::time(nullptr))) continue;
            EXPECT_EQ(lines[i], f.lines[i].written) << f.file << " line " << i + 1 << ": " << f.lines[i].meaning;
        }
    }
    // Covers all five files: a field the table does not know would have been logged although its
    // section succeeded.
    EXPECT_EQ(file("errorlog.asc"), "");
}

}  // namespace
