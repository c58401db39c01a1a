// RIP graphics: the terminal query and its answer, RIP lines and files sent
// unbroken, and the reset of the caller's RIP screen.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/dos_path.h"
#include "platform/terminal/rip.h"
#include "tests/support/platform_call.h"

namespace {

// Gives each test its own temporary directory as the default drive root, so that C:\MENU.RIP in a
// test is the host file MENU.RIP in that directory.
class RipTest : public PlatformCall {
protected:
    // mkdtemp overwrites the X's in place, so this must be a writable array, and host_file gives a
    // usable path only after SetUp.
    char dir[64] = "/tmp/vl_rip_XXXXXX";
    void SetUp() override
    {
        PlatformCall::SetUp();
        ASSERT_NE(mkdtemp(dir), nullptr);
        set_default_drive_root(dir);
    }
    void TearDown() override
    {
        reset_drive_map();
        std::string cmd = std::string("rm -rf '") + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        PlatformCall::TearDown();
    }
    // Copies six characters and no NUL; readers of rip_version have to give the length, as the
    // query test does.
    void make_rip_caller() { std::memcpy(state.session.rip_version, "015400", 6); }
    std::string host_file(const char* name) { return std::string(dir) + "/" + name; }
};

TEST_F(RipTest, QueryAndAnswerSetTheRipVersion)
{
    // Another terminal answer and a stray RIP come before the real one, so the search must get
    // past a partial match and take the six digits after RIPSCRIP.
    type("\033[?1;2cxRIPxRIPSCRIP015400");
    rip_detect();
    EXPECT_EQ(std::string(state.session.rip_version, 6), "015400");
    EXPECT_EQ(sent(), "\033[!");
    // The answer is already waiting, so no time may pass on the test's clock.
    EXPECT_EQ(host_now(), START_TIME);
}

TEST_F(RipTest, NoAnswerMeansNoRipAfterThirtySeconds)
{
    // Starts with a version set, so the 0 checked below proves that rip_detect cleared it.
    make_rip_caller();
    type("ANSI only");
    rip_detect();
    EXPECT_EQ(state.session.rip_version[0], 0);
    EXPECT_GE(host_now() - START_TIME, 30);
    EXPECT_LT(host_now() - START_TIME, 32);
}

TEST_F(RipTest, EndOfTheCallStopsTheWaitEvenWithKeysWaiting)
{
    make_rip_caller();
    std::strcpy(type_ahead, "RIP");
    state.session.logged_off = 1;
    rip_detect();
    EXPECT_EQ(state.session.rip_version[0], 0);
}

TEST_F(RipTest, ResetSequenceForARipCaller)
{
    make_rip_caller();
    rip_reset_screen();
    EXPECT_EQ(sent(), "!|*|w0000271610\r\n");
    EXPECT_EQ(state.runopts.term_rows, 43);
}

TEST_F(RipTest, ResetForOtherCallersTakesTheirScreenLines)
{
    rip_reset_screen();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(state.runopts.term_rows, 24);
}

TEST_F(RipTest, RipLinesAreNeverWrappedNorCounted)
{
    make_rip_caller();
    out_state.wrap_col = 79;
    set_page_length(5, 1);
    // 2 + 198 = 200 characters, well past wrap column 79, and six such lines are more than the
    // page of 5: wrapping or counting would show.
    std::string text = "!|" + std::string(198, 'L');
    for (int i = 0; i < 6; ++i) rip_send_line(text.c_str());
    EXPECT_EQ(sent(), [&] {
        std::string all;
        for (int i = 0; i < 6; ++i) all += text + "\r\n";
        return all;
    }());
    EXPECT_EQ(out_state.wrap_col, 79);
    EXPECT_EQ(line_count, 0);
    // The caller's wrap column must be back and the no-count flag off, or ordinary text after a
    // RIP line would lose its wrapping or paging.
    EXPECT_FALSE(out_state.flags & OUTF_NO_LINE_COUNT);
}

TEST_F(RipTest, NothingForACallerWithoutRip)
{
    rip_send_line("!|*");
    EXPECT_EQ(sent(), "");
}

TEST_F(RipTest, LocalCallSendsNoLineFeed)
{
    set_local_call();
    make_rip_caller();
    rip_send_line("!|*");
    rip_send_line("!|*");
    EXPECT_EQ(sent(), "");
    // Two lines were sent, so a line feed reaching the local window would have moved the cursor
    // off row 0.
    EXPECT_EQ(term()->cur_y, 0);
}

TEST_F(RipTest, RipFileGoesOutLineByLine)
{
    std::string src = std::string(VL_TESTDATA_DIR) + "/menu.rip";
    std::string cmd = "cp '" + src + "' '" + host_file("MENU.RIP") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    out_state.wrap_col = 79;
    rip_send_file("C:\\MENU.RIP");
    // The last line is 3 + 200 = 203 characters and must go out whole despite the wrap column of
    // 79.
    std::string expected = "\r\n!|*|c0F\r\n!|1K|w0000271610\r\n!|T" + std::string(200, 'R') + "\r\n";
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(out_state.wrap_col, 79);
}

TEST_F(RipTest, MissingRipFileShowsNothing)
{
    rip_send_file("C:\\NOSUCH.RIP");
    EXPECT_EQ(sent(), "");
}

TEST_F(RipTest, CarrierLossEndsAFile)
{
    std::string path = host_file("LONG.RIP");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 100; ++i) std::fprintf(f, "!|line %d\r\n", i);
    std::fclose(f);
    // The carrier goes before the first line is sent, so the send itself has to notice it and set
    // logged_off.
    drop_carrier();
    rip_send_file("C:\\LONG.RIP");
    EXPECT_EQ(state.session.logged_off, 1);
    // Only line ends went out (the LF of a RIP line bypasses the engine);
    // no line of the file did.
    EXPECT_EQ(sent().find("line"), std::string::npos);
}

// Stands in for the session's make_path; the limit of 82 matches the dest buffer of the test
// below.
void system_path(char* dest, int dirkind, const char* name)
{
    EXPECT_EQ(dirkind, 1);
    std::snprintf(dest, 82, "C:\\SYS\\%s", name);
}

// Goes through three states: no file yet, file present, and file present for a caller without RIP.
// The name in dest is replaced only in the second, while rip_prompts_exist follows the file alone
// and stays 1 in the third.
TEST_F(RipTest, RipPromptFileOnlyForRipCallersAndWhenItExists)
{
    change_session([](SESSIONLINK& link) { link.make_path = system_path; });
    char dest[82] = "PROMPTS.TXT";
    make_rip_caller();
    rip_prompt_file(dest);
    EXPECT_STREQ(dest, "PROMPTS.TXT");
    EXPECT_EQ(rip_prompts_exist(), 0);

    ASSERT_EQ(mkdir(host_file("SYS").c_str(), 0700), 0);
    FILE* f = std::fopen(host_file("SYS/prompts.rip").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    rip_prompt_file(dest);
    EXPECT_STREQ(dest, "C:\\SYS\\prompts.rip");
    EXPECT_EQ(rip_prompts_exist(), 1);

    state.session.rip_version[0] = 0;
    std::strcpy(dest, "PROMPTS.TXT");
    rip_prompt_file(dest);
    EXPECT_STREQ(dest, "PROMPTS.TXT");
    EXPECT_EQ(rip_prompts_exist(), 1);
}

}  // namespace
