// Stored messages out and in: the header bytes, the names, the kludges, the
// dates, the import's choices and the files it refuses.
#include "store/fidomsg/fidomsg.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "layouts/text_field.h"
#include "store/msgbase/echoinfo.h"
#include "tests/store/fidomsg/stored_msg_writer.h"
#include "tests/store/msgbase/msgbase_board.h"

namespace {

// Gives the low 16 bits of a value with the low byte first, as the stored header keeps its words:
// 0x1234 becomes the bytes 34 12. Built byte by byte, the result does not depend on the byte order
// of the host.
std::string le16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// A board with an echomail area 1 and a netmail area 2, each with a directory of its own for
// stored messages. The export tests post through post_fido, run the export and compare the bytes
// that stored returns; the import tests lay files down with put, mostly built by stored_msg_bytes,
// and then read the message headers and the report.
class FidoMsg : public MsgBaseBoard {
protected:
    void SetUp() override
    {
        MsgBaseBoard::SetUp();
        // The stored dates are text without a time zone. With the process at UTC, a fixed time
        // value and its text agree on every host; tzset makes the C library take up the change.
        setenv("TZ", "UTC", 1);
        tzset();
        for (const char* dir : {"ECHO", "NET"}) ::mkdir(host(dir).c_str(), 0755);
        // The board's own address, 1:100/1 with point 0. The import tests depend on it: mail to
        // this address is taken, and mail that comes from it is skipped.
        state_.config.fido_address[0] = 1;
        state_.config.fido_address[1] = 100;
        state_.config.fido_address[2] = 1;
        state_.config.fido_address[3] = 0;
        make_area(1, 300, AREA_ECHOMAIL);
        make_area(2, 300, AREA_NETMAIL);
        set_msg_path(1, "M:\\ECHO");
        set_msg_path(2, "M:\\NET");
    }
    // Sets where an area's stored messages lie, as a DOS path; M:\ECHO is the directory that
    // host("ECHO") names. The record is changed and written while the area is held. An area that
    // never gets a path keeps its entries waiting at export.
    void set_msg_path(int16_t area, const char* path)
    {
        MSGAREAHOLD hold;
        ASSERT_EQ(hold_msg_area(&hold, area), MSG_OK);
        set_text_field(hold.record.msg_path, path);
        ASSERT_EQ(write_msg_area_record(&hold), MSG_OK);
        release_msg_area(&hold);
    }
    // Posts a message and enters its number in echoinfo, the list that export_fido_msgs works
    // from, so both steps are needed before an export. The checks are EXPECT because an ASSERT
    // cannot leave a function that returns a value.
    uint16_t post_fido(int16_t area, FTNADDR from, FTNADDR to, uint16_t attr, uint16_t net_flags,
                       const std::string& body)
    {
        MSGHDR h = {};
        set_text_field(h.subject, "Subject line");
        set_text_field(h.from, "Sysop Sam");
        set_text_field(h.to, "Far Away");
        h.date = 788927696;  // 01 Jan 95  02:34:56 UTC
        h.orig_addr = from;
        h.dest_addr = to;
        h.attr = attr;
        h.net_flags = net_flags;
        uint16_t number = 0;
        EXPECT_EQ(post_msg(area, &h, body.data(), body.size(), 0, &number), MSG_OK);
        EXPECT_EQ(append_echoinfo(area, number), 0);
        return number;
    }
    // Yields the text "<missing>" when there is no such file, so a test can check for absence with
    // a plain comparison.
    std::string stored(const std::string& rel) { return file(rel); }
    void put(const std::string& rel, const std::string& bytes) { ASSERT_TRUE(write_host_file(host(rel), bytes)); }
};

TEST(FidoMsgLayout, HeaderFieldsAtTheirOffsets)
{
    FIDOMSG f = {};
    std::strcpy(f.from, "F");
    std::strcpy(f.to, "T");
    std::strcpy(f.subject, "S");
    std::strcpy(f.date_time, "D");
    f.times_read = 1;
    f.dest_node = 2;
    f.orig_node = 3;
    f.cost = 4;
    f.orig_net = 5;
    f.dest_net = 6;
    f.dest_zone = 7;
    f.orig_zone = 8;
    f.dest_point = 9;
    f.orig_point = 10;
    f.reply_to = 11;
    f.attr = 0x1234;
    f.next_reply = 13;
    // The full size of the header, 36 + 36 + 72 + 20 bytes of text and 13 words of 2 bytes, which
    // is 190. Padding anywhere in the struct would change the size or shift a field, and the
    // comparison would fail.
    std::string golden(190, '\0');
    golden[0] = 'F';
    golden[36] = 'T';
    golden[72] = 'S';
    golden[144] = 'D';
    std::string words;
    // The words in file order, each with a different value, so that two swapped fields cannot
    // pass. Word i lies at 164 + 2 * i: attr is word 11, at 186.
    for (unsigned v : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 0x1234u, 13u}) words += le16(v);
    golden.replace(164, words.size(), words);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f), sizeof f), golden);
}

TEST_F(FidoMsg, DatesUseTheCLocaleMonthNames)
{
    // Under a German locale the C library's month names may differ from the English ones that the
    // format needs. The locale belongs to the whole process, so it is set back before the checks
    // and the later tests.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setlocale(LC_ALL, "");
    char out[20];
    format_fido_date(788927696, out);
    setlocale(LC_ALL, "C");
    unsetenv("LC_ALL");
    EXPECT_STREQ(out, "01 Jan 95  02:34:56");
    EXPECT_EQ(parse_fido_date("01 Jan 95  02:34:56"), 788927696);
    // Both spacings between date and time are read to the same value.
    EXPECT_EQ(parse_fido_date("01 Jan 95 02:34:56"), 788927696);
    EXPECT_EQ(parse_fido_date("Sun 01 Jan 95 02:34") / 86400, 788927696 / 86400);
    // The form with a weekday has no seconds, so they count as 0 and the result is 56 less than
    // the time above.
    EXPECT_EQ(parse_fido_date("Sun 01 Jan 95 02:34"), 788927696 - 56);
    // The two-digit year 03 is read as 2003, while 95 above is 1995.
    EXPECT_EQ(parse_fido_date("05 Mar 03  00:00:00"), 1046822400);  // 2003
    // An unknown month and an empty text both give -1 and not some default date.
    EXPECT_EQ(parse_fido_date("05 Xyz 03  00:00:00"), -1);
    EXPECT_EQ(parse_fido_date(""), -1);
}

TEST_F(FidoMsg, NumbersPastTheHighestAndNeverOne)
{
    // An empty directory starts at 2, because 1.msg is left for the mark that tossers keep there.
    EXPECT_EQ(next_msg_file_number(host("ECHO").c_str()), 2u);
    put("ECHO/2.msg", "x");
    put("ECHO/7.MSG", "x");
    // A name whose stem is no number does not count, while 7.MSG does in spite of its upper case;
    // the next number is therefore 8.
    put("ECHO/notes.msg", "x");
    EXPECT_EQ(next_msg_file_number(host("ECHO").c_str()), 8u);
    // More than a signed 32-bit number can hold, so the numbers must not pass through an int.
    put("ECHO/4000000000.msg", "x");
    EXPECT_EQ(next_msg_file_number(host("ECHO").c_str()), 4000000001u);
}

// The times a directory's entries were read, as inotify reports them: every
// read of the entries is an access of the directory itself.
class DIRREADS {
public:
    explicit DIRREADS(const std::string& dir)
    {
        // Non-blocking, so that count can read until nothing is left and return instead of waiting
        // for another event.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The creations between the reads keep the kernel from folding
        // reads one after another into one event.
        if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_ACCESS | IN_CREATE);
    }
    ~DIRREADS()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool watching() const { return fd_ >= 0; }
    // Takes the waiting events off the queue, so a second call counts just what happened since the
    // first.
    int count()
    {
        int reads = 0;
        // The events are read in place through a pointer, so the buffer needs their alignment.
        alignas(inotify_event) char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                // An event for an entry inside the directory carries that entry's name and so has
                // a length; a length of 0 means the watched directory itself.
                if ((e->mask & IN_ACCESS) && (e->mask & IN_ISDIR) && e->len == 0) reads++;
                // Events vary in size: the name, with its padding, follows the fixed part and is
                // counted in len.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return reads;
    }

private:
    int fd_ = -1;
};

TEST_F(FidoMsg, AnExportRunReadsEachDirectoryOnceAndCountsUp)
{
    put("ECHO/5.msg", "x");
    put("ECHO/notes.txt", "x");
    constexpr int COUNT = 40;
    for (int i = 0; i < COUNT; i++) post_fido(1, {1, 100, 1, 0}, {1, 100, 2, 0}, MSGATTR_LOCAL, 0, "Text\n");
    // The watch starts after the files are put and the messages posted, so it sees the export
    // alone.
    DIRREADS reads(host("ECHO"));
    ASSERT_TRUE(reads.watching());
    EXPECT_EQ(export_fido_msgs(), COUNT);
    // One pass over a directory can take two reads from the kernel, the second finding the end, so
    // 2 is allowed. A pass for each of the 40 messages would go far beyond that.
    EXPECT_LE(reads.count(), 2) << "the directory is read once per run, not once per message";
    for (int n = 6; n < 6 + COUNT; n++) {
        std::string f = stored("ECHO/" + std::to_string(n) + ".msg");
        ASSERT_GE(f.size(), 190u) << n;
        // The text follows the 190-byte header, with LF turned into CR and one NUL at the end. The
        // NUL is added as a string of its own because a string built from a literal stops at the
        // first NUL.
        EXPECT_EQ(f.substr(190), std::string("Text\r") + std::string(1, '\0')) << n;
    }
    // 5.msg was the highest, so 40 messages fill 6 to 45 and 46 must not exist.
    EXPECT_EQ(stored("ECHO/" + std::to_string(6 + COUNT) + ".msg"), "<missing>");
    // A later run starts past what is there again.
    post_fido(1, {1, 100, 1, 0}, {1, 100, 2, 0}, MSGATTR_LOCAL, 0, "Last\n");
    put("ECHO/100.MSG", "x");
    EXPECT_EQ(export_fido_msgs(), 1);
    EXPECT_GE(stored("ECHO/101.msg").size(), 190u);
}

TEST_F(FidoMsg, EntriesOfAreasInTurnEachGoToTheirDirectory)
{
    make_area(3, 300, AREA_ECHOMAIL);  // no Message Path: its entries stay
    // The areas alternate on purpose: the next number of each directory has to survive the change
    // to another area and back, as E2 and N2 show by getting 3 in their own directories.
    post_fido(1, {1, 100, 1, 0}, {1, 100, 2, 0}, MSGATTR_LOCAL, 0, "E1\n");
    post_fido(2, {1, 100, 1, 0}, {1, 2, 3, 0}, MSGATTR_LOCAL, 0, "N1\n");
    post_fido(3, {1, 100, 1, 0}, {1, 100, 2, 0}, MSGATTR_LOCAL, 0, "L1\n");
    post_fido(1, {1, 100, 1, 0}, {1, 100, 2, 0}, MSGATTR_LOCAL, 0, "E2\n");
    post_fido(1, {1, 100, 1, 0}, {1, 100, 2, 0}, MSGATTR_LOCAL, 0, "E3\n");
    post_fido(2, {1, 100, 1, 0}, {1, 2, 3, 0}, MSGATTR_LOCAL, 0, "N2\n");
    EXPECT_EQ(export_fido_msgs(), 5);
    // Cuts off the header; a shorter result such as "<missing>" is returned whole, so that a
    // failure shows what was there.
    auto text_of = [&](const std::string& rel) {
        std::string f = stored(rel);
        return f.size() > 190 ? f.substr(190) : f;
    };
    EXPECT_EQ(text_of("ECHO/2.msg"), std::string("E1\r") + std::string(1, '\0'));
    EXPECT_EQ(text_of("ECHO/3.msg"), std::string("E2\r") + std::string(1, '\0'));
    EXPECT_EQ(text_of("ECHO/4.msg"), std::string("E3\r") + std::string(1, '\0'));
    EXPECT_EQ(text_of("NET/2.msg"), std::string("N1\r") + std::string(1, '\0'));
    EXPECT_EQ(text_of("NET/3.msg"), std::string("N2\r") + std::string(1, '\0'));
    for (int16_t area : {1, 2})
        for (const MSGHDR& h : headers(area)) EXPECT_TRUE(h.attr & MSGATTR_SENT) << area;
    EXPECT_EQ(file("MSGBASE/echoinfo.dat").size(), 4u) << "only the entry of the area without a path stays";
}

TEST_F(FidoMsg, ANumberTakenMeanwhileIsPassedOver)
{
    MSGHDR h = {};
    set_text_field(h.subject, "S");
    h.attr = MSGATTR_LOCAL;
    MSGAREA a = record(1);
    // A next number of 0 means that none is known yet, so the first call finds it from the
    // directory; afterwards the variable holds the number after the one written.
    uint64_t next = 0;
    std::string name;
    EXPECT_EQ(export_fido_msg_numbered(host("ECHO").c_str(), h, "x\n", a, &next, &name), FIDOEXPORT_WRITTEN);
    EXPECT_EQ(name, "2.msg");
    EXPECT_EQ(next, 3u);
    put("ECHO/3.msg", "other");
    put("ECHO/9.msg", "other");
    // The call comes with 3, which is now taken. The result is 10 and not 4, so after a clash the
    // number is found afresh past the highest file, here 9, and the existing file is left alone.
    EXPECT_EQ(export_fido_msg_numbered(host("ECHO").c_str(), h, "x\n", a, &next, &name), FIDOEXPORT_WRITTEN);
    EXPECT_EQ(name, "10.msg");
    EXPECT_EQ(next, 11u);
    EXPECT_EQ(stored("ECHO/3.msg"), "other");
}

TEST_F(FidoMsg, NetmailFromAPointLeavesWithItsKludges)
{
    post_fido(2, {1, 2, 3, 4}, {2, 5, 6, 7}, MSGATTR_LOCAL | MSGATTR_PRIVATE | MSGATTR_KILL_SENT,
              MSGNET_DIR | MSGNET_IMM, "\x01MSGID: 1:2/3.4 2f0e1a2b\nFirst line\nSecond line\n");
    EXPECT_EQ(export_fido_msgs(), 1);
    std::string f = stored("NET/2.msg");
    ASSERT_GE(f.size(), 190u);
    FIDOMSG h;
    // Copied out instead of cast, since the bytes of a string need not be aligned for the struct.
    std::memcpy(&h, f.data(), sizeof h);
    EXPECT_STREQ(h.from, "Sysop Sam");
    EXPECT_STREQ(h.to, "Far Away");
    EXPECT_STREQ(h.subject, "Subject line");
    EXPECT_STREQ(h.date_time, "01 Jan 95  02:34:56");
    EXPECT_EQ(h.orig_zone, 1);
    EXPECT_EQ(h.orig_net, 2);
    EXPECT_EQ(h.orig_node, 3);
    EXPECT_EQ(h.orig_point, 4);
    EXPECT_EQ(h.dest_zone, 2);
    EXPECT_EQ(h.dest_net, 5);
    EXPECT_EQ(h.dest_node, 6);
    EXPECT_EQ(h.dest_point, 7);
    EXPECT_EQ(h.attr, MSGATTR_LOCAL | MSGATTR_PRIVATE | MSGATTR_KILL_SENT);
    // INTL gives the destination first and then the origin, both without points; the points travel
    // in TOPT and FMPT. The literals are split after \x01 because a hex escape takes in every hex
    // digit that follows, and the F of FMPT or FLAGS is one.
    EXPECT_EQ(f.substr(190), std::string("\x01"
                                         "FMPT 4\r\x01"
                                         "TOPT 7\r\x01"
                                         "INTL 2:5/6 1:2/3\r\x01"
                                         "FLAGS IMM DIR\r"
                                         "\x01MSGID: 1:2/3.4 2f0e1a2b\rFirst line\rSecond line\r") +
                                 std::string(1, '\0'));
    auto hs = headers(2);
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_TRUE(hs[0].attr & MSGATTR_SENT);
    // Kill/Sent deletes the board's own copy once the file is written; the echomail test below,
    // without that attribute, keeps its message.
    EXPECT_TRUE(hs[0].status & MSGSTATUS_DELETED);
    // With its last entry done, the list file is removed and not left empty.
    EXPECT_EQ(file("MSGBASE/echoinfo.dat"), "<missing>");
}

TEST_F(FidoMsg, EchomailFromAPointGetsOnlyFmpt)
{
    // The destination has another zone and a point, which in netmail would bring INTL and TOPT; in
    // echomail neither is written.
    post_fido(1, {1, 100, 1, 9}, {2, 5, 6, 7}, MSGATTR_LOCAL, 0, "Text\n");
    EXPECT_EQ(export_fido_msgs(), 1);
    std::string f = stored("ECHO/2.msg");
    ASSERT_GE(f.size(), 190u);
    EXPECT_EQ(f.substr(190), std::string("\x01"
                                         "FMPT 9\rText\r") +
                                 std::string(1, '\0'));
    auto hs = headers(1);
    EXPECT_TRUE(hs[0].attr & MSGATTR_SENT);
    EXPECT_FALSE(hs[0].status & MSGSTATUS_DELETED);
    // A second export finds the message Sent and writes nothing more.
    append_echoinfo(1, hs[0].number);
    EXPECT_EQ(export_fido_msgs(), 0);
    EXPECT_EQ(stored("ECHO/3.msg"), "<missing>");
}

TEST_F(FidoMsg, AreasWithoutAPathKeepTheirEntries)
{
    make_area(3, 300, AREA_ECHOMAIL);
    post_fido(3, {1, 100, 1, 0}, {1, 100, 2, 0}, MSGATTR_LOCAL, 0, "Text\n");
    EXPECT_EQ(export_fido_msgs(), 0);
    // One entry takes 4 bytes, so the message is still waiting to be exported.
    EXPECT_EQ(file("MSGBASE/echoinfo.dat").size(), 4u);
}

TEST_F(FidoMsg, AFileAttachOutsideTheAttachmentDirectoryIsRefused)
{
    MSGHDR h = {};
    // For a message with a file attached, the subject is the path of that file.
    set_text_field(h.subject, "M:\\SYSTEM\\errorlog.asc");
    h.attr = MSGATTR_LOCAL | MSGATTR_FILE_ATTACHED;
    MSGAREA a = record(2);
    std::string name;
    EXPECT_EQ(export_fido_msg(host("NET").c_str(), h, "x\n", a, &name), FIDOEXPORT_REFUSED);
    // This path begins with the attachment directory but climbs out of it, so comparing the
    // beginning alone would let it through.
    set_text_field(h.subject, "M:\\ATTACH\\..\\SYSTEM\\x");
    EXPECT_EQ(export_fido_msg(host("NET").c_str(), h, "x\n", a, &name), FIDOEXPORT_REFUSED);
    ::mkdir(host("ATTACH/00020001").c_str(), 0755);
    put("ATTACH/00020001/file.zip", "zip");
    set_text_field(h.subject, "M:\\ATTACH\\00020001\\file.zip");
    EXPECT_EQ(export_fido_msg(host("NET").c_str(), h, "x\n", a, &name), FIDOEXPORT_WRITTEN);
    // The two refusals used up no number: the first file written is still 2.msg.
    EXPECT_EQ(name, "2.msg");
}

// Holds the lines that the progress callback collects. The callback captures nothing and reaches
// them through this function; since the list outlives a test, it is cleared before use.
std::vector<std::string>& progress_lines()
{
    static std::vector<std::string> lines;
    return lines;
}

TEST_F(FidoMsg, ProgressNamesEachMessageExportedAndEachFileScanned)
{
    // Takes the callback away however the test ends, including the early return of a failed
    // ASSERT, so that later tests do not add lines.
    struct SILENTAFTER {
        ~SILENTAFTER() { set_fido_progress(nullptr); }
    } silent_after;
    set_fido_progress([](const char* text) { progress_lines().push_back(text); });
    progress_lines().clear();
    uint16_t number = post_fido(2, {1, 100, 1, 0}, {1, 2, 3, 0}, MSGATTR_LOCAL, 0, "Hi\n");
    MSGAREA record;
    ASSERT_EQ(read_msg_area(&record, 2), 0);
    // One byte more than the field, for the terminator when a name fills the field completely.
    char name[sizeof record.name + 1];
    get_text_field(name, sizeof name, record.name);
    EXPECT_EQ(export_fido_msgs(), 1);
    EXPECT_EQ(progress_lines(),
              std::vector<std::string>{"Exporting:" + std::string(name) + "-" + std::to_string(number)});

    progress_lines().clear();
    TOSSEDMSG m;
    put("NET/3.MSG", stored_msg_bytes(m));
    put("NET/10.MSG", stored_msg_bytes(m));
    FIDOIMPORTREPORT r;
    EXPECT_EQ(import_fido_area(2, &r), 0);
    // The files come in order of number, where an order by text would put 10.MSG first. 2.msg is
    // the message exported above, which is scanned too.
    EXPECT_EQ(progress_lines(), (std::vector<std::string>{"Scanning M:\\NET\\2.msg", "Scanning M:\\NET\\3.MSG",
                                                          "Scanning M:\\NET\\10.MSG"}));
}

TEST_F(FidoMsg, ImportTakesWhatIsForUsAndRelinksReplies)
{
    put("NET/1.MSG", std::string(191, '\0'));  // a tosser's high-water mark
    TOSSEDMSG first;
    first.kludges = {"INTL 1:100/1 1:2/3", "MSGID: 1:2/3 0000abcd"};
    put("NET/2.MSG", stored_msg_bytes(first));
    TOSSEDMSG reply;
    reply.subject = "Re: Hello";
    // The other date form, with a weekday and without seconds, goes through the import here.
    reply.date = "Sun 01 Jan 95 12:40";
    reply.kludges = {"FMPT 5", "REPLY: 1:2/3 0000abcd"};
    reply.orig[3] = 5;
    put("NET/3.MSG", stored_msg_bytes(reply));
    TOSSEDMSG sent = first;
    sent.attr = MSGATTR_SENT;
    put("NET/4.MSG", stored_msg_bytes(sent));
    TOSSEDMSG elsewhere = first;
    elsewhere.dest[1] = 200;
    elsewhere.kludges = {"MSGID: 1:2/3 0000abce"};
    put("NET/5.MSG", stored_msg_bytes(elsewhere));
    TOSSEDMSG ours = first;
    // Now both origin and destination are the board's own address, and the origin decides: the
    // file is reported as from this system.
    ours.orig[0] = 1, ours.orig[1] = 100, ours.orig[2] = 1;
    put("NET/10.MSG", stored_msg_bytes(ours));

    FIDOIMPORTREPORT r;
    EXPECT_EQ(import_fido_area(2, &r), 0);
    EXPECT_EQ(r.imported, 2);
    std::map<std::string, std::string> what;
    for (auto& n : r.notes) what[n.file] = n.what;
    EXPECT_EQ(what["2.MSG"], "imported as 1");
    EXPECT_EQ(what["3.MSG"], "imported as 2");
    EXPECT_EQ(what["4.MSG"], "skipped: already sent");
    EXPECT_EQ(what["5.MSG"], "skipped: not for this system");
    EXPECT_EQ(what["10.MSG"], "skipped: from this system");
    EXPECT_EQ(what["1.MSG"], "skipped: not for this system");

    auto hs = headers(2);
    ASSERT_EQ(hs.size(), 2u);
    EXPECT_STREQ(hs[0].from, "Remote User");
    EXPECT_STREQ(hs[0].from_real, "Remote User");
    EXPECT_STREQ(hs[0].to_real, "Sysop Sam");
    EXPECT_EQ(hs[0].orig_addr.zone, 1);
    EXPECT_EQ(hs[0].orig_addr.net, 2);
    EXPECT_EQ(hs[1].orig_addr.point, 5);
    EXPECT_EQ(hs[0].date, parse_fido_date("01 Jan 95  12:34:56"));
    // An imported message is stored as Sent and not Local. The export passes over Sent messages,
    // so it does not go out again.
    EXPECT_EQ(hs[0].attr & (MSGATTR_SENT | MSGATTR_LOCAL), MSGATTR_SENT);
    // INTL is dropped from the text while MSGID stays, and CR becomes LF.
    EXPECT_EQ(text_of(2, hs[0]), "\x01MSGID: 1:2/3 0000abcd\nHello there.\n--- DOSTOSS 1.0\n");
    EXPECT_EQ(text_of(2, hs[1]).substr(0, 6), "\x01MSGID");  // one was made for it
    EXPECT_NE(text_of(2, hs[1]).find("\x01REPLY: 1:2/3 0000abcd\n"), std::string::npos);
    // FMPT is taken out of the text as well; the origin's point, 5, is kept in the header's
    // address.
    EXPECT_EQ(text_of(2, hs[1]).find("FMPT"), std::string::npos);
    // The REPLY kludge names the MSGID of the first message, and from that match the two are
    // linked in both directions.
    EXPECT_EQ(hs[0].first_reply, hs[1].number);
    EXPECT_EQ(hs[1].reply_to, hs[0].number);
    // The files taken are marked Sent: a second import takes nothing.
    FIDOMSG back;
    std::memcpy(&back, stored("NET/2.MSG").data(), sizeof back);
    EXPECT_TRUE(back.attr & MSGATTR_SENT);
    FIDOIMPORTREPORT again;
    import_fido_msgs(&again);
    EXPECT_EQ(again.imported, 0);
    EXPECT_EQ(headers(2).size(), 2u);
}

TEST_F(FidoMsg, BadFilesAreRefusedAndLeftAsTheyAre)
{
    TOSSEDMSG m;
    std::string whole = stored_msg_bytes(m);
    put("NET/2.msg", whole.substr(0, 100));               // truncated inside the header
    put("NET/3.msg", whole.substr(0, whole.size() - 1));  // its text never ends
    put("NET/4.msg", whole);
    put("secret.msg", whole);
    // The link leads to a complete message that would be accepted as a plain file, so the refusal
    // can come from the link alone.
    ASSERT_EQ(::symlink(host("secret.msg").c_str(), host("NET/5.msg").c_str()), 0);
    FIDOIMPORTREPORT r;
    import_fido_msgs(&r);
    EXPECT_EQ(r.imported, 1);
    // Files 2, 3 and 5; the good file 4 between them is still imported, so a refusal does not end
    // the run.
    EXPECT_EQ(r.refused, 3);
    std::map<std::string, std::string> what;
    for (auto& n : r.notes) what[n.file] = n.what;
    EXPECT_EQ(what["2.msg"], "refused: truncated: shorter than its header");
    EXPECT_EQ(what["3.msg"], "refused: truncated: its text never ends");
    EXPECT_EQ(what["5.msg"], "refused: a symlink");
    EXPECT_EQ(stored("NET/2.msg"), whole.substr(0, 100));
    EXPECT_EQ(stored("NET/3.msg"), whole.substr(0, whole.size() - 1));
    // An import marks the file it takes as Sent. Unchanged bytes here show that nothing was
    // written through the link.
    EXPECT_EQ(stored("secret.msg"), whole);
    EXPECT_NE(error_log().find("its text never ends"), std::string::npos);
    EXPECT_EQ(headers(2).size(), 1u);
}

}  // namespace
