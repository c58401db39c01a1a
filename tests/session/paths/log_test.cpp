// log.asc and errorlog.asc, byte for byte (text-mode lines end in CR LF).
#include "tests/session/paths/sessutil_fixture.h"

#include <cerrno>
#include <cstring>

#include "platform/fileio/shared_open.h"
#include "store/logs/logs.h"
#include "tests/support/exit_text.h"

namespace {

// Seventy-nine dashes. header() places the line above and below the title block, so a change of
// width shows up wherever a fresh log is expected.
const std::string RULE(79, '-');

// The exact bytes a caller log starts with when log_caller has to create it. The board and sysop
// names must stay in step with the configuration the fixture sets up.
std::string header()
{
    return RULE +
           "\r\nVelnor BBS v1.19 log file\r\nBBS name:Test BBS\r\n"
           "Sysop name:Sy Sop\r\n" +
           RULE + "\r\n";
}

}  // namespace

using CallerLog = SessUtil;
using ErrorLog = SessUtil;

TEST_F(CallerLog, NewLogGetsItsHeaderThenTheLine)
{
    log_caller("Hello %d", 42);
    EXPECT_EQ(slurp("SYS/log.asc"), header() + "12-27-26 14:05:09 VL01 Hello 42\r\n");
}

// The second call finds the file already there, so the header stands only once, ahead of both
// lines. The user's name goes between node tag and text once somebody is logged in.
TEST_F(CallerLog, LinesAreAppendedWithUserAndNodeTag)
{
    log_caller("first");
    // 61000 ms is 61 seconds, which takes the stamp from 14:05:09 to 14:06:10.
    advance_manual_clock(&clock, 61000);
    state.node_number = 4;
    login("Bob Caller");
    log_caller("Logged on");
    EXPECT_EQ(slurp("SYS/log.asc"), header() + "12-27-26 14:05:09 VL01 first\r\n"
                                               "12-27-26 14:06:10 VL04 Bob Caller Logged on\r\n");
}

// With nobody logged in, empty text becomes a row of 56 asterisks. The same call with node number
// 2 must leave the file exactly as it was.
TEST_F(CallerLog, EmptyTextIsTheSeparatorOnNodeZeroAndNothingElsewhere)
{
    log_caller("%s", "");
    EXPECT_EQ(slurp("SYS/log.asc"), header() + "12-27-26 14:05:09 VL01 " + std::string(56, '*') + "\r\n");
    state.node_number = 2;
    log_caller("%s", "");
    EXPECT_EQ(slurp("SYS/log.asc"), header() + "12-27-26 14:05:09 VL01 " + std::string(56, '*') + "\r\n");
}

// With a user logged in and activity 107, empty text gives no asterisks: the line ends in the name
// and the blank that would precede the text.
TEST_F(CallerLog, EmptyTextDuringACallIsAnEmptyUserLine)
{
    state.runopts.activity = 107;
    login("Ann");
    log_caller("%s", "");
    EXPECT_EQ(slurp("SYS/log.asc"), header() + "12-27-26 14:05:09 VL01 Ann \r\n");
}

// The exclusion needs the flag as well as the local mode: clearing the flag alone lets the line
// through. A line held back doesn't even create the file, so the header waits for the first line
// that is written.
TEST_F(CallerLog, LocalCallsStayOutWhenExcluded)
{
    state.session.mode |= MODE_LOCAL;
    state.config.flags2 |= CFGF2_EXCLUDE_LOCAL;
    log_caller("local");
    EXPECT_FALSE(std::filesystem::exists(host("SYS/log.asc")));
    state.config.flags2 = 0;
    log_caller("local");
    EXPECT_EQ(slurp("SYS/log.asc"), header() + "12-27-26 14:05:09 VL01 local\r\n");
}

// The limit covers the caller's text alone. The 23 characters of date, time and tag and the CR LF
// come on top, which makes 164 bytes for this line.
TEST_F(CallerLog, TextIsCutAt139Characters)
{
    std::string longtext(200, 'x');
    log_caller("%s", longtext.c_str());
    EXPECT_EQ(slurp("SYS/log.asc"), header() + "12-27-26 14:05:09 VL01 " + std::string(139, 'x') + "\r\n");
}

// The file exists in upper case, and the entry must land in it rather than in a second, lower-case
// file. An existing log gets no header.
TEST_F(CallerLog, ExistingLogKeepsItsContent)
{
    put("SYS/LOG.ASC", "old line\r\n");
    log_caller("new");
    EXPECT_EQ(slurp("SYS/LOG.ASC"), "old line\r\n12-27-26 14:05:09 VL01 new\r\n");
}

// Another node's append holds the log for an instant: this node's entry
// follows within milliseconds, not after a second's pause.
TEST_F(CallerLog, ABriefHoldByAnotherNodeIsWaitedForInMilliseconds)
{
    put("SYS/log.asc", "old line\r\n");
    state.node_number = 2;
    FILE* holder = shared_open("C:\\SYS\\log.asc", "r+t");
    ASSERT_NE(holder, nullptr);
    clock.user = &holder;
    clock.on_sleep = [](MANUALCLOCK* c, void* user) {
        // The wait itself drives the release: the third sleep on the manual clock closes the
        // holder, and the next attempt gets through.
        if (c->sleep_calls == 3) fclose(*static_cast<FILE**>(user));
    };
    log_caller("after the hold");
    EXPECT_EQ(clock.sleep_calls, 3);
    EXPECT_LT(clock.slept_ms, 100);
    EXPECT_EQ(slurp("SYS/log.asc"), "old line\r\n12-27-26 14:05:09 VL02 after the hold\r\n");
}

TEST_F(ErrorLog, ABriefHoldByAnotherNodeIsWaitedForInMilliseconds)
{
    state.node_number = 2;
    // This entry creates the log, because opening with "r+b" fails on a file that doesn't exist.
    log_error("first");
    FILE* holder = shared_open("C:\\SYS\\errorlog.asc", "r+b");
    ASSERT_NE(holder, nullptr);
    clock.user = &holder;
    clock.on_sleep = [](MANUALCLOCK* c, void* user) {
        if (c->sleep_calls == 1) fclose(*static_cast<FILE**>(user));
    };
    log_error("second");
    EXPECT_EQ(clock.sleep_calls, 1);
    EXPECT_LT(clock.slept_ms, 100);
    // The log is free again, so this entry goes in without another sleep and the count stays at 1.
    log_file_error("X", EIO);
    EXPECT_EQ(clock.sleep_calls, 1);
    EXPECT_NE(slurp("SYS/errorlog.asc").find("Error:second\r\n\r\nNode :2\nDate"), std::string::npos);
}

// A log held for long (a sysop's editor, a maintenance program) is still
// waited for a second at a time once the first second has passed.
TEST_F(CallerLog, ALongHoldIsWaitedForASecondAtATime)
{
    put("SYS/log.asc", "");
    state.node_number = 2;
    FILE* holder = shared_open("C:\\SYS\\log.asc", "r+t");
    ASSERT_NE(holder, nullptr);
    clock.user = &holder;
    clock.on_sleep = [](MANUALCLOCK* c, void* user) {
        // Clearing the pointer after fclose keeps a later sleep from closing the same file twice.
        if (c->slept_ms >= 4000 && *static_cast<FILE**>(user) != nullptr) {
            fclose(*static_cast<FILE**>(user));
            *static_cast<FILE**>(user) = nullptr;
        }
    };
    log_caller("late");
    // One second of short waits and three whole seconds make 4000 ms, which moves the stamp from
    // 14:05:09 to 14:05:13.
    EXPECT_EQ(clock.slept_ms, 4000);
    EXPECT_LT(clock.sleep_calls, 1000) << "no hot loop while the log stays held";
    EXPECT_EQ(slurp("SYS/log.asc"), "12-27-26 14:05:13 VL02 late\r\n");  // written once the hold ended
}

TEST_F(CallerLog, UncreatableLogEndsTheProgram)
{
    strcpy(state.config.system_dir, "C:\\MISSING");
    // The statement runs in a child process, whose standard error is matched against the pattern.
    // The exit text therefore has to be redirected inside the statement, before log_caller ends
    // the program.
    EXPECT_EXIT(
        {
            exit_text_to_stderr();
            log_caller("x");
        },
        ::testing::ExitedWithCode(1), "^Unable to create C:\\\\MISSING\\\\log\\.asc\n$");
}

TEST_F(ErrorLog, ErrorEntryWithoutUser)
{
    // The result is the length of the message, 35 characters, not that of the whole entry. With
    // nobody logged in the User line is left out.
    EXPECT_EQ(log_error("Velnor last run after current time."), 35);
    EXPECT_EQ(slurp("SYS/errorlog.asc"), "Node :1\r\nDate :Sun Dec 27 14:05:09 2026\r\n"
                                         "Error:Velnor last run after current time.\r\n\r\n");
}

TEST_F(ErrorLog, ErrorEntryWithUserIsAppended)
{
    log_error("first");
    state.node_number = 7;
    login("Carol");
    log_error("Bad %s", "thing");
    EXPECT_EQ(slurp("SYS/errorlog.asc"),
              "Node :1\r\nDate :Sun Dec 27 14:05:09 2026\r\nError:first\r\n\r\n"
              "Node :7\r\nDate :Sun Dec 27 14:05:09 2026\r\nUser :Carol\r\nError:Bad thing\r\n\r\n");
}

// Lines end in a bare LF here, unlike those of log_error in the same file. Taking the reason from
// strerror keeps the test independent of the C library's wording.
TEST_F(ErrorLog, FileErrorEntryIsWrittenInBinary)
{
    login("Dan");
    log_file_error("C:\\SYS\\userrec.idx", ENOENT);
    EXPECT_EQ(slurp("SYS/errorlog.asc"), std::string("Node :1\nDate :Sun Dec 27 14:05:09 2026\nUser :Dan\n"
                                                     "File :C:\\SYS\\userrec.idx\nError:") +
                                             strerror(ENOENT) + "\n\n");
}

TEST_F(ErrorLog, ErrorTextIsCutAt143)
{
    std::string longtext(300, 'e');
    EXPECT_EQ(log_error("%s", longtext.c_str()), 143);
    EXPECT_NE(slurp("SYS/errorlog.asc").find("Error:" + std::string(143, 'e') + "\r\n\r\n"), std::string::npos);
}

TEST_F(ErrorLog, UnopenableErrorLogIsToldOnTheConsole)
{
    strcpy(state.config.system_dir, "C:\\MISSING");
    // The result is still the text length, 4, so a caller can't tell from it that nothing was
    // written.
    EXPECT_EQ(log_error("lost"), 4);
    ::testing::internal::CaptureStderr();
    log_file_error("X", EIO);
    std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(console.rfind("Error opening errorlog: ", 0), 0u) << console;
    EXPECT_FALSE(std::filesystem::exists(host("MISSING")));
}
