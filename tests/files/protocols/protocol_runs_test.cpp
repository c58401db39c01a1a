// Outside protocol runs through the program runner with the tests'
// stand-in transfer program, and what its log or exit code is taken to say.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "files/protocols/protocols.h"
#include "layouts/text_field.h"
#include "tests/support/session_call.h"
#include "tests/support/short_program_name.h"

namespace {

// The build directory macro and the literal join into one path at compile time. SetUp does not put
// this path into command lines but gives the program a shorter name first.
const std::string STANDIN_BINARY = VL_BINARY_DIR "/bin/vl_test_protocol";

class ProtocolRun : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("protoruns");
        ASSERT_EQ(mkdir((root + "/TEMP").c_str(), 0700), 0);
        set_text_field(state.config.temp_dir, "C:\\TEMP\\");
        state.session.connect_rate = 38400;
        state.session.time_limit = 3600;
        USERREC& u = state.session.user;
        set_text_field(u.alias, "Smith Jones");
        u.online_sl = u.actual_sl = 20;
        u.flags = USERF_GUEST;
        // The command line has to fit a fixed field of the record, and a long build path could
        // fill it before the arguments are added.
        standin = short_program_name(root, "standin", STANDIN_BINARY);
        ASSERT_NE(standin, "");
    }

    // The stand-in under a short name in the test's tree.
    std::string standin;

    // Starts from the defaults and overwrites what a run needs, so the error codes stay E and e
    // and the carrier codes L and l unless a test changes them. An empty log name selects
    // exit-code mode. The log is set after default_protocol because that function may take one
    // from DSZLOG.
    static PROTOCOL outside(const std::string& upload, const std::string& download, const char* log)
    {
        PROTOCOL p;
        default_protocol(&p);
        // Strictly less, because the field also needs room for the ending zero. A command that did
        // not fit would run with arguments missing and fail for a misleading reason.
        EXPECT_LT(upload.size(), sizeof p.upload_cmd) << "the command line fits the record: " << upload;
        EXPECT_LT(download.size(), sizeof p.download_cmd) << "the command line fits the record: " << download;
        set_text_field(p.name, "Stand-in");
        p.key = 'S';
        set_text_field(p.upload_cmd, upload.c_str());
        set_text_field(p.download_cmd, download.c_str());
        set_text_field(p.log_file, log);
        return p;
    }

    // Copies the names in list order and leaves the list with the caller, who still has to free
    // it. A null list gives an empty vector.
    std::vector<std::string> names(RECVFILE* list)
    {
        std::vector<std::string> out;
        for (RECVFILE* r = list; r != nullptr; r = r->next) out.push_back(r->name);
        return out;
    }
};

TEST_F(ProtocolRun, AnUploadLogListsTheGoodFilesAndDeletesTheFailedOnes)
{
    // %2 becomes the path of the log, and the rest are pairs of a file and the code to log for it.
    // Z and z are not among the default error codes, but E is, so B.BIN is the failed file.
    PROTOCOL p = outside(standin + " recv %2 A.BIN Z B.BIN E C.BIN z", "", "DSZ.LOG");
    EXPECT_EQ(run_protocol(&p, nullptr, 0), 0);
    EXPECT_TRUE(exists("DSZ.LOG")) << "the log lies outside the temporary directory";
    EXPECT_FALSE(exists("TEMP/DSZ.LOG"));
    type("\r");
    RECVFILE* list = nullptr;
    EXPECT_EQ(scan_received_files(&p, 0, &list), 0);
    EXPECT_EQ(names(list), (std::vector<std::string>{"A.BIN", "C.BIN"}));
    ASSERT_NE(list, nullptr);
    // The speed is taken from the log line of the file, not measured by the session.
    EXPECT_EQ(list->cps, 950);
    EXPECT_TRUE(exists("TEMP/A.BIN"));
    EXPECT_FALSE(exists("TEMP/B.BIN"));
    EXPECT_FALSE(exists("DSZ.LOG")) << "the log is deleted once read";
    EXPECT_EQ(state.session.logged_off, 0);
    free_received_files(&list);
}

TEST_F(ProtocolRun, ACarrierLostLineEndsTheCall)
{
    // L is a default carrier code. The scan still returns 0, so a caller learns of the lost line
    // from logged_off and not from the result.
    PROTOCOL p = outside(standin + " recv %2 A.BIN L", "", "DSZ.LOG");
    EXPECT_EQ(run_protocol(&p, nullptr, 0), 0);
    type("\r");
    RECVFILE* list = nullptr;
    EXPECT_EQ(scan_received_files(&p, 0, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(exists("TEMP/A.BIN"));
    EXPECT_NE(state.session.logged_off, 0);
}

TEST_F(ProtocolRun, ALogOfTenThousandLinesIsReadNoFurtherThanTheBatch)
{
    // The log gets ten thousand more lines about the same file after the good one. A.BIN must
    // still be listed once.
    PROTOCOL p = outside(standin + " recv %2 A.BIN Z --many 10000 A.BIN", "", "DSZ.LOG");
    EXPECT_EQ(run_protocol(&p, nullptr, 0), 0);
    type("\r");
    RECVFILE* list = nullptr;
    EXPECT_EQ(scan_received_files(&p, 0, &list), 0);
    EXPECT_EQ(names(list), (std::vector<std::string>{"A.BIN"}));
    free_received_files(&list);
}

TEST_F(ProtocolRun, ALogNamedInTheTemporaryDirectoryIsKeptOutOfIt)
{
    state.node_number = 3;
    PROTOCOL p = outside(standin + " recv %2 A.BIN Z", "", "5:\\DSZ?.LOG");
    EXPECT_EQ(run_protocol(&p, nullptr, 0), 0);
    // run_protocol rewrites the name in the record itself: the question mark becomes node number
    // 3, and the 5: directory is replaced by the root of C:. Later steps that use this record
    // therefore open the same log.
    EXPECT_STREQ(p.log_file, "C:\\DSZ3.LOG");
    EXPECT_TRUE(exists("DSZ3.LOG"));
    EXPECT_FALSE(exists("TEMP/DSZ3.LOG"));
}

TEST_F(ProtocolRun, ADownloadLogMarksTheEntriesItReportsSent)
{
    put("A.BIN", "a");
    put("B.BIN", "b");
    PROTOCOL p = outside("", standin + " send %2 C:\\A.BIN Z C:\\B.BIN e", "DSZ.LOG");
    BATCHENTRY b{};
    BATCHENTRY a{};
    set_text_field(a.entry.path, "C:\\A.BIN");
    set_text_field(b.entry.path, "C:\\B.BIN");
    // The entries form a chain through next, and marking starts from its head. Both live on the
    // stack, so nothing here is freed.
    a.next = &b;
    // The last argument is the direction: 1 runs the download command and 0 the upload command.
    EXPECT_EQ(run_protocol(&p, nullptr, 1), 0);
    type("\r");
    mark_download_results(&p, 0, &a, 1);
    EXPECT_TRUE(a.state & BATCH_SENT);
    EXPECT_EQ(a.result, 950);
    EXPECT_FALSE(b.state & BATCH_SENT);
}

// A run both ways (the log's first field: S sent, R received, X failed on
// the way in, L the carrier lost): what was sent is marked, what arrived
// in the temporary directory is listed, a failed arrival is deleted, and
// nothing after the lost carrier is read.
TEST_F(ProtocolRun, ABidirectionalLogMarksSentFilesAndListsReceivedOnes)
{
    PROTOCOL p = outside("", "", "DSZ.LOG");
    // The four lists use different letters, so one log can show both direction and outcome. The
    // carrier codes keep their default L.
    set_text_field(p.dl_ok_codes, "S");
    set_text_field(p.ul_ok_codes, "R");
    set_text_field(p.ul_error_codes, "X");
    set_text_field(p.dl_error_codes, "E");
    // Q.BIN is left out on purpose, so that the log claims an arrival which the directory does not
    // bear out.
    for (const char* name : {"C.BIN", "D.BIN", "F.BIN"}) std::ofstream(root + "/TEMP/" + name) << name;
    // With the code in front, the blank-separated fields count from 0: for the first line, field 0
    // is S, field 4 is 950 and field 10 is the path. These are the default places of the speed and
    // the name.
    const char* row = " %6d 19200 bps %5d cps   0 errors     0 1024 %s 0\n";
    std::string log;
    auto line = [&](const char* code, int cps, const char* name) {
        char buf[256];
        std::snprintf(buf, sizeof buf, row, 1000, cps, name);
        log += std::string(code) + buf;
    };
    // The directory and the letter case differ from the entry C:\A.BIN, yet the two must match, so
    // the comparison rests on the bare file name without regard to case.
    line("S", 950, "C:\\FILES\\a.bin");
    line("R", 800, "C.BIN");
    line("R", 700, "Q.BIN");
    line("X", 10, "D.BIN");
    line("L", 0, "E.BIN");
    line("R", 600, "F.BIN");
    std::ofstream(root + "/DSZ.LOG") << log;
    BATCHENTRY b{};
    BATCHENTRY a{};
    set_text_field(a.entry.path, "C:\\A.BIN");
    set_text_field(b.entry.path, "C:\\B.BIN");
    a.next = &b;
    RECVFILE* list = nullptr;
    mark_bidir_results(&p, &a, &list, 0);
    EXPECT_TRUE(a.state & BATCH_SENT);
    EXPECT_EQ(a.result, 950);
    EXPECT_FALSE(b.state & BATCH_SENT);
    EXPECT_EQ(names(list), (std::vector<std::string>{"C.BIN"}))
        << "Q.BIN never arrived; F.BIN is past the lost carrier";
    EXPECT_FALSE(exists("TEMP/D.BIN")) << "a failed arrival is deleted";
    // Reading stops at the L line, so F.BIN is neither listed nor deleted and stays where it was.
    EXPECT_TRUE(exists("TEMP/F.BIN"));
    EXPECT_FALSE(exists("DSZ.LOG"));
    free_received_files(&list);

    uint16_t rate = 0;
    // mark_bidir_results has deleted DSZ.LOG, so the same text is written again under another name
    // for the direct lookups.
    std::ofstream(root + "/ONE.LOG") << log;
    FILE* f = std::fopen((root + "/ONE.LOG").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The third argument limits how many entries are read. Ten is more than the log holds, while
    // the 0 further down finds nothing even for a file that is there.
    EXPECT_TRUE(find_in_log(f, &p, 10, "C:\\X\\A.BIN", &rate));
    EXPECT_EQ(rate, 950);
    EXPECT_FALSE(find_in_log(f, &p, 10, "C:\\C.BIN", &rate)) << "received, not sent";
    EXPECT_FALSE(find_in_log(f, &p, 0, "C:\\A.BIN", &rate)) << "no entry read past the batch";
    std::fclose(f);
}

TEST_F(ProtocolRun, WithoutALogTheExitCodeDecides)
{
    PROTOCOL p = outside(standin + " recv /dev/null A.BIN Z B.BIN Z", "", "");
    // Without a log the same code list is read as exit codes. This run ends with 0, which is not
    // listed, so both files count as received.
    set_text_field(p.ul_error_codes, "3");
    EXPECT_EQ(run_protocol(&p, nullptr, 0), 0);
    type("\r");
    RECVFILE* list = nullptr;
    EXPECT_EQ(scan_received_files(&p, 0, &list), 0);
    EXPECT_EQ(names(list).size(), 2u);
    free_received_files(&list);

    PROTOCOL failing = outside(standin + " recv /dev/null C.BIN Z --exit 3", "", "");
    set_text_field(failing.ul_error_codes, "3");
    EXPECT_EQ(run_protocol(&failing, nullptr, 0), 3);
    // The exit code of the run is handed on to the scan, which finds 3 in the error list, returns
    // -1 and leaves the list null.
    EXPECT_EQ(scan_received_files(&failing, 3, &list), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(exists("TEMP/C.BIN")) << "a failed upload empties the temporary directory";
}

TEST_F(ProtocolRun, TheFirstTextIsOneArgumentAndNeverAnOption)
{
    PROTOCOL p = outside(standin + " recv %2 %1 Z", "", "DSZ.LOG");
    // The second argument replaces %1. The name holds a dash and a semicolon, so a file of exactly
    // that name shows that no shell split it. It lands in TEMP because the program runs there.
    EXPECT_EQ(run_protocol(&p, "-x;rm", 0), 0);
    EXPECT_TRUE(exists("TEMP/-x;rm")) << "given as ./-x;rm, one argument";
}

TEST_F(ProtocolRun, AFileOfTheDataTreeIsHandedOverByItsHostPath)
{
    ASSERT_EQ(mkdir((root + "/OUT").c_str(), 0700), 0);
    PROTOCOL p = outside(standin + " recv %2 %1 Z", "", "DSZ.LOG");
    // The data path is turned into the host's path below the root, so the file appears in OUT and
    // not in the temporary directory where a bare name would go.
    EXPECT_EQ(run_protocol(&p, "C:\\OUT\\A.BIN", 0), 0);
    EXPECT_TRUE(exists("OUT/A.BIN")) << "the program opened the host's file";
}

TEST_F(ProtocolRun, AFailedRunIsToldToTheCallerAndLogged)
{
    PROTOCOL p = outside("", standin + " send /dev/null --exit 1", "");
    set_text_field(p.dl_ok_codes, "0");
    // run_protocol hands back the program's own exit code and does not judge it.
    EXPECT_EQ(run_protocol(&p, nullptr, 1), 1);
    // The closing 2 is the number of files not sent, which the error log line repeats.
    report_protocol_failure(&p, 1, 1, 2);
    EXPECT_NE(text_sent().find("Download with Stand-in failed; the sysop has been told."), std::string::npos)
        << text_sent();
    EXPECT_NE(file("errorlog.asc").find("Download with Stand-in failed: 2 file(s) not sent, exit code 1"),
              std::string::npos)
        << file("errorlog.asc");
}

TEST_F(ProtocolRun, OnALocalCallNothingRunsAndADownloadCountsAsSent)
{
    set_local_call();
    PROTOCOL p = outside(standin + " recv %2 A.BIN Z", standin + " send %2 A.BIN Z", "DSZ.LOG");
    EXPECT_EQ(run_protocol(&p, nullptr, 0), 0);
    EXPECT_FALSE(exists("TEMP/A.BIN"));
    BATCHENTRY a{};
    set_text_field(a.entry.path, "C:\\A.BIN");
    // No program ran and no log exists, yet the entry is marked, so a local download does not stay
    // in the queue as unsent.
    mark_download_results(&p, 0, &a, 0);
    EXPECT_TRUE(a.state & BATCH_SENT);
}

}  // namespace
