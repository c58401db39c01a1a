// The download queue of one call: tag lines, the limits a file must pass,
// editing the queue, the files a caller may name, and the files a caller
// sends back while a bidirectional protocol downloads the queue.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "files/downloadcmds/download_commands.h"
#include "files/listings/list_frame.h"
#include "files/protocols/protocols.h"
#include "platform/host/host_clock.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal_context.h"
#include "tests/support/session_call.h"
#include "tests/support/standin_protocol.h"

namespace {

// Each test starts with a caller whose limits are wide open and with a drive of its own, so it
// need only tighten the limit it is about. Tests write the area files first, tag lines against
// them, then compare the queue and the prompts shown.
class DownloadQueue : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("dlqueue");
        mkdir((root + "/FB").c_str(), 0755);
        mkdir((root + "/UP").c_str(), 0755);
        set_text_field(state.config.filebase_dir, "C:\\FB\\");
        set_text_field(state.config.cosysop_sacs, "s200");
        state.session.user.online_sl = 10;
        set_text_field(state.session.user.alias, "Dee Loader");
        state.session.logon_time = static_cast<int32_t>(host_now());
        state.session.time_limit = 100000;
        // Minus one lifts the daily kilobyte limit. Zero would not: it is a limit that refuses
        // files.
        state.session.kb_per_day = -1;
        state.session.user.money = 1000;
        // The choice prompts keep their keys: the queue's editor, the
        // question before a download.
        std::string text = numbered_prompt_text({PROMPT_SEARCH_ALL_GROUPS, PROMPT_DOWNLOAD_FILE_DESC});
        // The first line of the body lists the keys the prompt accepts, and the second is a marker
        // text shown in place of the real prompt.
        replace_prompt(text, "edit queue", "VC\r\n[Q216]\r\n");
        replace_prompt(text, "down prompt", "DAERG\r\n[Q312]\r\n");
        replace_prompt(text, "file list more", "CSNTVED?\r\n[Q2]\r\n");
        put("PROMPTS.NUM", text);
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    }
    void TearDown() override
    {
        // The queue is emptied while the session still stands, and so that the next test does not
        // begin with files left over from this one.
        clear_batch_queue();
        SessionCall::TearDown();
    }
    // Replaces the rest of the line after ":name:", its line end included, so the body has to
    // bring its own final CR LF. The function returns void because ASSERT_NE needs that; a failure
    // leaves this helper but not the SetUp that called it.
    static void replace_prompt(std::string& text, const std::string& name, const std::string& body)
    {
        size_t at = text.find(":" + name + ":");
        ASSERT_NE(at, std::string::npos) << name;
        size_t head = at + name.size() + 2;
        size_t end = text.find("\r\n", head);
        text.replace(head, end + 2 - head, body);
    }
    static FILEENTRY entry(const std::string& name, int32_t size = 2048, uint16_t cost = 0)
    {
        FILEENTRY e;
        // The record is written to the list file byte for byte, so unused text and padding are
        // zeroed first.
        memset(&e, 0, sizeof e);
        set_text_field(e.path, ("C:\\UP\\" + name).c_str());
        set_text_field(e.description, ("About " + name).c_str());
        set_text_field(e.uploader, "Ann");
        e.size = size;
        e.cost = cost;
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        return e;
    }
    // Area 1 listing the entries, its files on disk in C:\UP.
    void put_area(const std::vector<FILEENTRY>& entries)
    {
        FILEAREA a;
        set_file_area_defaults(&a, 1, 0);
        set_text_field(a.upload_path, "C:\\UP\\");
        put("FB/1.inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
        std::string bytes(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(FILEENTRY));
        put("FB/1.lst", bytes);
        for (const FILEENTRY& e : entries)
            put("UP/" + std::string(e.path + 6), std::string(static_cast<size_t>(e.size), 'x'));
        state.session.file_area = 1;
    }
    // Names count from 1, as tag numbers do, so tagging 3 should queue F3.BIN.
    std::vector<FILEENTRY> numbered(int n)
    {
        std::vector<FILEENTRY> out;
        for (int i = 1; i <= n; ++i) out.push_back(entry("F" + std::to_string(i) + ".BIN"));
        return out;
    }
    // Copies the paths in queue order, so a comparison checks the order as well as the contents.
    static std::vector<std::string> queued()
    {
        std::vector<std::string> out;
        for (BATCHENTRY* e = batch_queue_head(); e != nullptr; e = e->next) out.push_back(e->entry.path);
        return out;
    }
    // Tags the line against area 1.
    void tag(const char* line)
    {
        FILEAREA a;
        ASSERT_EQ(load_file_area(&a, 1), 0);
        FILE* list = fopen((root + "/FB/1.lst").c_str(), "rb");
        ASSERT_NE(list, nullptr);
        // The totals start from what is already queued and are handed over by pointer, so files
        // accepted early in a line can count against later ones. A second call to tag starts from
        // the queue the first one left.
        QUEUETOTALS totals = queue_totals();
        tag_numbers(line, list, &a, 1, &totals, 1.0f);
        fclose(list);
    }
    // Matches part of a line, so the rest of the log line does not matter.
    bool logged(const std::string& text)
    {
        for (const std::string& l : caller_log())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// Commas and spaces both separate, and a range includes both of its ends.
TEST_F(DownloadQueue, ATagLineQueuesNumbersAndRanges)
{
    put_area(numbered(10));
    tag("3,5-7 9");
    EXPECT_EQ(queued(), (std::vector<std::string>{"C:\\UP\\F3.BIN", "C:\\UP\\F5.BIN", "C:\\UP\\F6.BIN",
                                                  "C:\\UP\\F7.BIN", "C:\\UP\\F9.BIN"}));
}

TEST_F(DownloadQueue, AFallingRangeQueuesNothing)
{
    put_area(numbered(10));
    tag("7-5");
    EXPECT_TRUE(queued().empty());
}

TEST_F(DownloadQueue, ANumberPastTheListIsReportedAndEndsItsRange)
{
    put_area(numbered(3));
    tag("2-5");
    EXPECT_EQ(queued(), (std::vector<std::string>{"C:\\UP\\F2.BIN", "C:\\UP\\F3.BIN"}));
    // One prompt, not two: number 4 is reported and number 5 is no longer tried.
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_FILENUM_NOT_FOUND}));
}

TEST_F(DownloadQueue, AFileAlreadyQueuedIsNotAddedTwice)
{
    put_area(numbered(3));
    tag("2 2");
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_ALREADY_IN_QUEUE}));
}

TEST_F(DownloadQueue, TheFileRatioCountsTheDownloadsToCome)
{
    // 10 uploads, 9 downloads: the first file tests 100 x 10 / 10, the
    // second 100 x 10 / 11 = 90.
    state.session.user.uploads = 10;
    state.session.user.downloads = 9;
    // A limit of 91 lies between the two values, so the first file passes and the second fails
    // only because the first is in the queue.
    state.session.file_ratio = 91;
    put_area(numbered(3));
    tag("1,2");
    EXPECT_EQ(queued(), (std::vector<std::string>{"C:\\UP\\F1.BIN"}));
    // The second prompt comes with a refusal that the queue has caused: with nothing queued, this
    // file would have passed.
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_BAD_UD_RATIO, PROMPT_MAY_NEED_TO_DL_BQ}));
}

// The limits are set to refuse, yet the free file is queued and counted in free_count rather than
// in count.
TEST_F(DownloadQueue, AFreeFileIsRefusedForNoRatioLimitOrPoints)
{
    state.session.user.downloads = 50;
    state.session.file_ratio = 100;
    state.session.kb_ratio = 100;
    state.session.kb_per_day = 0;
    state.session.user.money = 0;
    std::vector<FILEENTRY> e = numbered(2);
    e[0].flags |= FILEENTRY_FREE;
    e[1].cost = 5;
    put_area(e);
    tag("1 2");
    EXPECT_EQ(queued(), (std::vector<std::string>{"C:\\UP\\F1.BIN"}));
    QUEUETOTALS t = queue_totals();
    EXPECT_EQ(t.free_count, 1u);
    EXPECT_EQ(t.count, 0u);
    // One reason is shown, though the 5 points are lacking as well. No hint about the queue
    // follows, since a limit of 0 refuses this file even when nothing is queued.
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_EXCEEDS_DOWNLOAD_LIMIT}));
}

// The first file brings the day to 4 + 4 = 8 KB, within the limit of 10.
TEST_F(DownloadQueue, KilobytesPerDayCountTodayAndTheQueue)
{
    state.session.kb_per_day = 10;
    state.session.user.kb_today = 4;
    std::vector<FILEENTRY> e = {entry("A.BIN", 4096), entry("B.BIN", 4096)};
    put_area(e);
    tag("1 2");
    EXPECT_EQ(queued(), (std::vector<std::string>{"C:\\UP\\A.BIN"}));
    // 4 + 8 KB is over 10; the file alone (4 + 4) would fit.
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_EXCEEDS_DOWNLOAD_LIMIT, PROMPT_MAY_NEED_TO_DL_BQ}));
}

// One file leaves 5 of the 15 points uncommitted, so the second, at 10, is refused although the
// caller's balance itself has not been touched yet.
TEST_F(DownloadQueue, PointsCoverEveryFileQueued)
{
    state.session.user.money = 15;
    std::vector<FILEENTRY> e = {entry("A.BIN", 10, 10), entry("B.BIN", 10, 10)};
    put_area(e);
    tag("1 2");
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_NOT_ENOUGH_PTS, PROMPT_MAY_NEED_TO_DL_BQ}));
    // This mode waives the points too. The first file is still queued, so tagging just the second
    // brings the queue to two.
    state.session.mode |= MODE_NO_RATIO_CHECK;
    forget_shown();
    tag("2");
    EXPECT_EQ(queued().size(), 2u);
}

// One file takes 14000 / 240 = 58 seconds and fits; two take 117 and do not. The first is free and
// is counted all the same.
TEST_F(DownloadQueue, TimeCountsFreeFilesToo)
{
    // 2400 bps: 240 bytes a second. 100 seconds left hold 24,000 bytes.
    state.session.connect_rate = 2400;
    state.session.time_limit = 100;
    std::vector<FILEENTRY> e = {entry("A.BIN", 14000), entry("B.BIN", 14000)};
    e[0].flags |= FILEENTRY_FREE;
    put_area(e);
    tag("1 2");
    EXPECT_EQ(queued(), (std::vector<std::string>{"C:\\UP\\A.BIN"}));
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_NOT_ENOUGH_TIME, PROMPT_MAY_NEED_TO_DL_BQ}));
    // What was queued, the download's own check lets through.
    EXPECT_TRUE(queue_fits_time(queue_totals(), 0, 1.0f));
}

TEST_F(DownloadQueue, EditingRemovesByPlaceAndClears)
{
    put_area(numbered(4));
    tag("1-4");
    // Keys are queued before the call because the editor reads them while it runs. The 2 is a
    // place in the queue, and the files behind it keep their order.
    type("2\rV");
    type("\r");
    edit_batch_queue();
    EXPECT_EQ(queued(), (std::vector<std::string>{"C:\\UP\\F1.BIN", "C:\\UP\\F3.BIN", "C:\\UP\\F4.BIN"}));
    type("C");
    edit_batch_queue();
    EXPECT_TRUE(queued().empty());
}

TEST_F(DownloadQueue, TAtTheListPauseTagsAndTheListingGoesOn)
{
    put_area(numbered(4));
    FILE* list = fopen((root + "/FB/1.lst").c_str(), "rb");
    ASSERT_NE(list, nullptr);
    FILEENTRY first;
    // Reads the first entry as a listing would, leaving the stream 256 bytes in. The later ftell
    // of 0 therefore shows a real step back.
    ASSERT_EQ(fread(&first, sizeof first, 1, list), 1u);
    begin_file_list(list, 1, "", "");
    // A window that keeps header rows starts a whole new page afterwards.
    ASSERT_NE(term_window(), nullptr);
    term_window()->keep_rows = 2;
    type("T2,4\r");
    // A return of 0 lets the listing go on after the tagging.
    EXPECT_EQ(file_list_pause(0), 0);
    EXPECT_EQ(term_window()->keep_rows, 0);
    end_file_list();
    // The page is listed again from the entry it began with.
    EXPECT_EQ(ftell(list), 0L);
    fclose(list);
    EXPECT_EQ(queued(), (std::vector<std::string>{"C:\\UP\\F2.BIN", "C:\\UP\\F4.BIN"}));
}

// The protocol table is the one from the default data. The refusal leaves both files queued, so
// the caller can choose another protocol without tagging again.
TEST_F(DownloadQueue, TwoFilesAndAProtocolWithoutBatchesSendNothing)
{
    put("prtcls.dat", read_host_file(VL_SOURCE_DIR "/data/default/SYSTEM/prtcls.dat", ""));
    state.session.user.protocol = 'X';
    put_area(numbered(2));
    tag("1 2");
    // Drops the prompts shown by the tagging, so those compared below come from the download.
    forget_shown();
    type("D");
    download_files();
    std::vector<int> shown = shown_prompts();
    // Stops the test here if nothing was shown, since back() on an empty vector is undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), PROMPT_PROTOCOL_NOT_BATCH);
    EXPECT_EQ(queued().size(), 2u);
    EXPECT_EQ(state.session.user.downloads, 0);
}

TEST_F(DownloadQueue, ASentFileIsCountedForTheCallerAndInTheList)
{
    put_area(numbered(2));
    state.session.user.money = 10;
    std::vector<FILEENTRY> e = numbered(2);
    BATCHENTRY node{};
    node.entry = e[1];
    // Differs from the 2048 bytes in the list on purpose: 5000 / 1024 rounds down to the 4 KB
    // expected below, while the listed size would give 2.
    node.entry.size = 5000;
    node.entry.cost = 4;
    node.area = 1;
    node.result = 960;
    log_download(&node);
    EXPECT_EQ(state.session.user.downloads, 1);
    EXPECT_EQ(state.session.user.kb_down, 4u);
    EXPECT_EQ(state.session.user.kb_today, 4);
    EXPECT_EQ(state.session.user.money, 6u);
    EXPECT_TRUE(state.session.mode2 & MODE2_DOWNLOADED);
    EXPECT_EQ(state.sysstat.downloads_today, 1u);
    std::string list = file("FB/1.lst");
    // The count is updated in place, so the list keeps its two records, and the second one carries
    // the new download.
    ASSERT_EQ(list.size(), 2 * sizeof(FILEENTRY));
    FILEENTRY second;
    memcpy(&second, list.data() + sizeof(FILEENTRY), sizeof second);
    EXPECT_EQ(second.downloads, 1u);
    EXPECT_TRUE(logged("Downloaded C:\\UP\\F2.BIN, 960 cps"));
}

// An entry marked BATCH_TEMP_FILE is deleted once sent, along with the directory that held it, and
// does not raise the caller's download count.
TEST_F(DownloadQueue, ASentTemporaryFileGoesWithItsDirectory)
{
    mkdir((root + "/ATT").c_str(), 0755);
    put("ATT/NOTE.TXT", "attached");
    BATCHENTRY node{};
    set_text_field(node.entry.path, "C:\\ATT\\NOTE.TXT");
    node.entry.flags = FILEENTRY_VALID | FILEENTRY_FREE;
    node.area = BATCH_TEMP_FILE;
    log_download(&node);
    EXPECT_FALSE(exists("ATT/NOTE.TXT"));
    EXPECT_FALSE(exists("ATT"));
    EXPECT_EQ(state.session.user.downloads, 0);
}

TEST_F(DownloadQueue, ACallerNamesOnlyListedFilesOfTheArea)
{
    put_area(numbered(2));
    // The name is typed in lower case and still finds F2.BIN.
    type("f2.bin\rR");
    download_named_files();
    // The queue is offered for download; R returns without sending.
    EXPECT_EQ(queued(), (std::vector<std::string>{"C:\\UP\\F2.BIN"}));
}

TEST_F(DownloadQueue, PathsOutOfTheAreaAreRefusedAndLogged)
{
    put_area(numbered(1));
    put("CONFIG.DAT", "secret");
    // This file lies in the area's directory but has no entry in 1.lst, so being on disk is not
    // enough to be queued.
    put("UP/STRAY.TXT", "not listed");
    ASSERT_EQ(symlink((root + "/CONFIG.DAT").c_str(), (root + "/UP/LINK.BIN").c_str()), 0);
    type("..\\..\\CONFIG.DAT /etc/passwd C:\\CONFIG.DAT STRAY.TXT LINK.BIN\r");
    EXPECT_EQ(download_named_files(), 0);
    EXPECT_TRUE(queued().empty());
    // Typed paths are logged as typed. A bare name such as STRAY.TXT is first joined to the area's
    // directory and logged with the full path.
    EXPECT_TRUE(logged("\"..\\..\\CONFIG.DAT\" refused")) << testing::PrintToString(caller_log());
    EXPECT_TRUE(logged("\"/etc/passwd\" refused"));
    EXPECT_TRUE(logged("\"C:\\CONFIG.DAT\" refused"));
    EXPECT_TRUE(logged("\"C:\\UP\\STRAY.TXT\" refused: not a file of area 1"));
    // A link the directory search may or may not report: refused either way.
    EXPECT_TRUE(logged("\"C:\\UP\\LINK.BIN\" refused: not a file of area 1") ||
                logged("\"LINK.BIN\" refused: no such file in the area"));
}

TEST_F(DownloadQueue, ALinkOutOfTheSysopsDirectoryIsNotQueued)
{
    mkdir((root + "/PUB").c_str(), 0755);
    put("PUB/OK.TXT", "fine");
    put("CONFIG.DAT", "secret");
    ASSERT_EQ(symlink((root + "/CONFIG.DAT").c_str(), (root + "/PUB/OUT.TXT").c_str()), 0);
    // The return value counts the files queued: of the two names the pattern matches, the link is
    // left out because its target lies outside C:\PUB.
    EXPECT_EQ(queue_disk_files("C:\\PUB\\*.*", BATCH_DISK_FILE, 1), 1);
    EXPECT_EQ(queued(), (std::vector<std::string>{"C:\\PUB\\OK.TXT"}));
    EXPECT_TRUE(logged("\"C:\\PUB\\OUT.TXT\" refused: it leaves its directory"));
    // A path that climbs out with .. queues nothing, although the file it leads to exists.
    EXPECT_EQ(queue_disk_files("C:\\PUB\\..\\CONFIG.DAT", BATCH_DISK_FILE, 1), 0);
}

// Minus one has two meanings here: as the configured value it selects the current area, and as the
// result it says there is no area.
TEST(BidirUploadArea, TheConfiguredAreaElseTheCurrentOneWithinTheAreaNumbers)
{
    struct ROW {
        int16_t configured;
        uint16_t current;
        int16_t area;
    };
    const ROW rows[] = {
        {-1, 3, 3},       // the caller's current area
        {-1, 0, 0},       //
        {0, 3, 0},        // area 0 is an area
        {7, 3, 7},        // another area
        {999, 3, 999},    // the last area
        {1000, 3, -1},    // past the last area
        {32767, 3, -1},   //
        {-2, 3, -1},      // below -1: no area, not the current one
        {-32768, 3, -1},  //
        {-1, 1000, -1},   // a current area out of range
    };
    for (const ROW& r : rows)
        EXPECT_EQ(bidir_upload_area(r.configured, r.current), r.area) << r.configured << " with " << r.current;
}

// A bidirectional stand-in protocol sends the queue (every path of the
// download list logged as sent, S) and receives the files its command
// names into the temporary directory (logged R).
class BidirDownload : public DownloadQueue {
protected:
    void SetUp() override
    {
        DownloadQueue::SetUp();
        for (const char* d : {"TEMP", "TWO"}) ASSERT_EQ(mkdir((root + "/" + d).c_str(), 0750), 0);
        set_text_field(state.config.temp_dir, "C:\\TEMP\\");
        set_text_field(state.config.cosysop_sacs, "S255");
        put_area(numbered(1));
        // An empty upload SACS lets this caller in; a test that wants a refusal writes the area
        // again with a stricter one.
        put_other_area("");
        state.session.user.protocol = 'S';
        // A nonzero start lets the tests tell an upload that was counted, making 3, from one that
        // was not, leaving 2.
        state.session.user.uploads = 2;
    }
    // Area 2, its files in C:\TWO, uploads as the SACS allows.
    void put_other_area(const char* upload_sacs)
    {
        FILEAREA a;
        set_file_area_defaults(&a, 2, 0);
        set_text_field(a.upload_path, "C:\\TWO\\");
        set_text_field(a.upload_sacs, upload_sacs);
        put("FB/2.inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
    }
    // Takes pairs of file name and result letter, as in "OLD.TXT R NEW.TXT R". The letters must
    // match the two code fields set below: S marks a file sent and R one received, which is how
    // the two directions are told apart in one log. Call it before download_tagged, since SetUp
    // writes no protocol file.
    void put_protocol(const std::string& received)
    {
        PROTOCOL p;
        ASSERT_TRUE(standin_protocol(root, "recv %2 --list %1 S " + received, true, &p))
            << "the command line fits the record";
        p.type = PROTO_BIDIR;
        set_text_field(p.dl_ok_codes, "S");
        set_text_field(p.ul_ok_codes, "R");
        put("prtcls.dat", protocol_file_of(p));
    }
    std::vector<FILEENTRY> list(int n) const
    {
        std::string b = file("FB/" + std::to_string(n) + ".lst");
        // Whole records are counted, so trailing bytes short of a record are ignored. A list that
        // was never written comes back empty.
        std::vector<FILEENTRY> v(b.size() / sizeof(FILEENTRY));
        // The copy avoids reading records from string storage, which need not be aligned for them;
        // the check skips it when there is nothing to copy.
        if (!v.empty()) memcpy(v.data(), b.data(), v.size() * sizeof(FILEENTRY));
        return v;
    }
    std::vector<std::string> temp_left() const
    {
        std::vector<std::string> out;
        // Looks for fixed names: the two files the tests receive, the protocol's log and the
        // download list. A test that receives another name has to add it here.
        for (const char* p : {"TEMP/NEW.TXT", "TEMP/OLD.TXT", "TEMP/DSZ.LOG", "TEMP/downlist.lst"})
            if (exists(p)) out.push_back(p);
        return out;
    }
    // F1.BIN of area 1 tagged and sent with D, no FILE_ID; the description
    // typed when one is asked for.
    void download_tagged(const std::string& description = "")
    {
        tag("1");
        type("D");
        // Pairs a text to wait for with the answer to give. The description steps are added only
        // when a description is passed, so a refused file is tested without them.
        std::vector<std::pair<std::string, std::string>> steps = {{"[Q80]", "N"}, {"[P18]", "\r"}};
        if (!description.empty()) {
            steps.push_back({"[P184]", description + "\r"});
            steps.push_back({"Add extended description?", "n"});
        }
        answers(steps);
        download_files();
        EXPECT_TRUE(queued().empty()) << "the queued file was sent: " << received();
        // Expects exactly one download in total, so this helper can run once per test. It checks
        // the sending half even where the received file is refused.
        EXPECT_EQ(state.session.user.downloads, 1);
        EXPECT_TRUE(logged("Downloaded C:\\UP\\F1.BIN, 950 cps"));
    }
    bool shown(int prompt)
    {
        std::vector<int> v = shown_prompts();
        return std::find(v.begin(), v.end(), prompt) != v.end();
    }
};

// The received file moves from the temporary directory to area 2, gains an entry under the
// caller's alias and raises the upload count from 2 to 3.
TEST_F(BidirDownload, AFileReceivedDuringADownloadIsListedInTheConfiguredArea)
{
    put_protocol("NEW.TXT R");
    state.config.bidir_upload_area = 2;
    download_tagged("Sent back during a download");
    std::vector<FILEENTRY> v = list(2);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_STREQ(v[0].path, "C:\\TWO\\NEW.TXT");
    EXPECT_STREQ(v[0].description, "Sent back during a download");
    EXPECT_STREQ(v[0].uploader, "Dee Loader");
    EXPECT_EQ(file("TWO/NEW.TXT"), "data of NEW.TXT\n");
    EXPECT_EQ(list(1).size(), 1u) << "the current area gets nothing";
    EXPECT_EQ(temp_left(), std::vector<std::string>{});
    EXPECT_EQ(state.session.user.uploads, 3);
    EXPECT_TRUE(logged("Uploaded NEW.TXT, 950 cps - Non-Determinate"));
}

TEST_F(BidirDownload, WithoutAConfiguredAreaTheCurrentAreaTakesThem)
{
    put_protocol("NEW.TXT R");
    state.config.bidir_upload_area = -1;
    download_tagged("Into the current area");
    std::vector<FILEENTRY> v = list(1);
    // put_area made area 1 the current one, so the new entry follows F1.BIN there and area 2 stays
    // empty.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[1].path, "C:\\UP\\NEW.TXT");
    EXPECT_STREQ(v[1].description, "Into the current area");
    EXPECT_EQ(file("UP/NEW.TXT"), "data of NEW.TXT\n");
    EXPECT_TRUE(list(2).empty());
}

TEST_F(BidirDownload, TheCheckAllOptionRefusesAFileListedInAnotherArea)
{
    FILEENTRY there = entry("OLD.TXT");
    // Only the list entry exists and no such file is put in C:\TWO, so the duplicate has to be
    // found through the lists. The path is set anew because entry() places files in C:\UP.
    set_text_field(there.path, "C:\\TWO\\OLD.TXT");
    put("FB/2.lst", std::string(reinterpret_cast<const char*>(&there), sizeof there));
    put_protocol("OLD.TXT R NEW.TXT R");
    state.config.bidir_upload_area = -1;
    state.config.flags2 |= CFGF2_CHECK_ALL_AREAS;
    // Two files arrive and one description is typed: the duplicate is refused without asking for
    // one, and the file after it is still taken.
    download_tagged("The new one");
    std::vector<FILEENTRY> v = list(1);
    ASSERT_EQ(v.size(), 2u) << "OLD.TXT is listed in area 2";
    EXPECT_STREQ(v[1].path, "C:\\UP\\NEW.TXT");
    EXPECT_TRUE(shown(PROMPT_DUPLICATE_FILENAME));
    EXPECT_FALSE(exists("UP/OLD.TXT"));
    EXPECT_EQ(temp_left(), std::vector<std::string>{}) << "the refused file goes with the temporary directory";
    EXPECT_EQ(state.session.user.uploads, 3);
}

// The caller's level of 10 does not meet S255. The refusal comes before a description is asked
// for, and it does not undo the download of the queued file.
TEST_F(BidirDownload, AnAreaTheCallerMayNotUploadIntoRefusesTheFiles)
{
    put_other_area("S255");
    put_protocol("NEW.TXT R");
    state.config.bidir_upload_area = 2;
    download_tagged();
    EXPECT_TRUE(shown(PROMPT_NO_UPLOAD_ACCESS));
    EXPECT_FALSE(shown(PROMPT_ENTER_DESC));
    EXPECT_TRUE(list(2).empty());
    EXPECT_FALSE(exists("TWO/NEW.TXT"));
    EXPECT_EQ(temp_left(), std::vector<std::string>{});
    EXPECT_EQ(state.session.user.uploads, 2);
    EXPECT_TRUE(logged("Received NEW.TXT during a download; refused: no upload access to file area 2"));
}

TEST_F(BidirDownload, AConfiguredNumberThatIsNoAreaIsLoggedAndRefused)
{
    put_protocol("NEW.TXT R");
    // One past the highest area number. The current area is not used instead: its list keeps the
    // single entry it had, and the bad setting goes to errorlog.asc.
    state.config.bidir_upload_area = 1000;
    download_tagged();
    EXPECT_TRUE(shown(PROMPT_NO_UPLOAD_ACCESS));
    EXPECT_EQ(list(1).size(), 1u);
    EXPECT_EQ(temp_left(), std::vector<std::string>{});
    EXPECT_NE(file("errorlog.asc").find("Bidirectional upload area 1000 is not -1 or an area of 0 to 999"),
              std::string::npos)
        << file("errorlog.asc");
}

}  // namespace
