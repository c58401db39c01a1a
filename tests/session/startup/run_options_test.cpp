/*
 * Checks how command-line options and the VLNRRUN variable fill the run state, and what parsing
 * writes back to that variable. The fixture gives each test a fresh run state, a manual clock and
 * a temporary working directory; tests call parse and then read rs, the returned error or the
 * environment. Working directory, environment, clock and run state belong to the whole process, so
 * TearDown has to undo them. Tests that parse twice reset rs in between, but the published VLNRRUN
 * stays set.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "session/startup/run_options.h"
#include "store/records/runstate.h"

namespace {

class RunOptionsTest : public ::testing::Test {
protected:
    RUNSTATE rs{};
    RUNSTATE* old = nullptr;
    MANUALCLOCK clock{};
    std::string dir;
    char cwd[4096] = "";

    void SetUp() override
    {
        init_run_state(rs);
        old = set_run_state(&rs);
        install_manual_clock(&clock, 1800000000);
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vl_runopts_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Taken before the chdir, because TearDown needs the old directory to return to.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        set_default_drive_root("/");
        // A value inherited from the environment could override the options under test.
        unsetenv("VLNRRUN");
    }

    void TearDown() override
    {
        unsetenv("VLNRRUN");
        // Leaves the temporary directory before it is removed; otherwise getcwd in the next SetUp
        // would run in a deleted directory.
        ASSERT_EQ(chdir(cwd), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        set_host_clock(nullptr);
        set_run_state(old);
    }

    // Puts the program name in front, as in a real argv, so callers list options only. The outcome
    // is read from the error record.
    RUNOPTSERROR parse(std::vector<const char*> args)
    {
        args.insert(args.begin(), "vlnr");
        RUNOPTSERROR e{};
        parse_run_options(int(args.size()), args.data(), &e);
        return e;
    }

    // The file name is appended without a separator, so current_dos_dir is expected to end its
    // result with a backslash.
    std::string dos_cwd_config()
    {
        char d[4096];
        EXPECT_EQ(current_dos_dir(d, sizeof d), 0);
        return std::string(d) + "CONFIG.DAT";
    }
};

TEST_F(RunOptionsTest, NoArgumentsGivesNodeOneAndPublishesVlnrrun)
{
    RUNOPTSERROR e = parse({});
    EXPECT_EQ(e.errorlevel, 0);
    EXPECT_EQ(rs.node_number, 1);
    EXPECT_EQ(rs.runopts.end_time, -1);
    EXPECT_EQ(std::string(rs.runopts.config_path), dos_cwd_config());
    ASSERT_NE(std::getenv("VLNRRUN"), nullptr);
    EXPECT_EQ(std::string(std::getenv("VLNRRUN")), dos_cwd_config() + " 1");
}

TEST_F(RunOptionsTest, NodeAboveTwoHundredFiftyFiveIsFatal)
{
    RUNOPTSERROR e = parse({"-N256"});
    EXPECT_EQ(e.errorlevel, 1);
    EXPECT_STREQ(e.text, "Only 255 nodes allowed in this version\n");
    // A fatal option ends the parse before anything is published.
    EXPECT_EQ(std::getenv("VLNRRUN"), nullptr);
}

TEST_F(RunOptionsTest, VlnrrunWithBlankOverridesOptions)
{
    // The blank divides the value into path and node number, and both win over -N2 and -C.
    setenv("VLNRRUN", "D:\\BBS\\CONFIG.DAT 4", 1);
    RUNOPTSERROR e = parse({"-N2", "-CC:\\X.DAT"});
    EXPECT_EQ(e.errorlevel, 0);
    EXPECT_EQ(rs.node_number, 4);
    EXPECT_STREQ(rs.runopts.config_path, "D:\\BBS\\CONFIG.DAT");
    EXPECT_STREQ(std::getenv("VLNRRUN"), "D:\\BBS\\CONFIG.DAT 4");
}

TEST_F(RunOptionsTest, VlnrrunWithoutBlankIsIgnoredAndReplaced)
{
    setenv("VLNRRUN", "D:\\BBS\\CONFIG.DAT", 1);
    parse({"-N3", "-CC:\\X.DAT"});
    EXPECT_EQ(rs.node_number, 3);
    EXPECT_STREQ(rs.runopts.config_path, "C:\\X.DAT");
    EXPECT_STREQ(std::getenv("VLNRRUN"), "C:\\X.DAT 3");
}

TEST_F(RunOptionsTest, NegativeNodeFromVlnrrunIsOutOfRange)
{
    setenv("VLNRRUN", "C:\\CONFIG.DAT -4", 1);
    EXPECT_EQ(parse({}).errorlevel, 1);
}

// Both flag fields are compared whole, so an extra bit fails a case just as a missing one does.
struct WORDCASE {
    const char* arg;
    uint16_t flags;
    uint8_t flags2;
};

TEST_F(RunOptionsTest, WordsMatchAnywhereWithoutCase)
{
    const WORDCASE cases[] = {
        {"nocheck", OPTF_NO_CHECK, 0},
        {"xxNOCHECKyy", OPTF_NO_CHECK, 0},
        {"NOCHECKNOEMS", OPTF_NO_CHECK | OPTF_NO_EMS, 0},
        {"/INIT\\", OPTF_INIT, 0},
        {"EVENTS", OPTF_SINGLE_CALL, OPTF2_EVENTS},
        {"dispusr", 0, OPTF2_DISPUSR},
        {"IMPORT", OPTF_IMPORT, 0},
        {"CONFIGSTACK", OPTF_CONFIG | OPTF_STACK, 0},
        {"hello", 0, 0},
        {"-Z-Y", 0, 0},
    };
    for (const WORDCASE& c : cases) {
        // Clears the flags of the previous case, which would otherwise remain in rs and spoil the
        // comparison.
        init_run_state(rs);
        parse({c.arg});
        EXPECT_EQ(rs.runopts.flags, c.flags) << c.arg;
        EXPECT_EQ(rs.runopts.flags2, c.flags2) << c.arg;
    }
}

TEST_F(RunOptionsTest, OptionsRunTogetherInOneArgument)
{
    // The node number ends at the next dash, so a single argument yields node 2 and rate 2400.
    parse({"-N2-B2400"});
    EXPECT_EQ(rs.node_number, 2);
    EXPECT_EQ(rs.runopts.caller_rate, 2400u);
    EXPECT_TRUE(rs.runopts.flags & OPTF_HANDED_CALL);
    EXPECT_TRUE(rs.runopts.flags & OPTF_SINGLE_CALL);
}

TEST_F(RunOptionsTest, HandedCallWithErrorCorrection)
{
    parse({"-b19200", "-a"});
    EXPECT_EQ(rs.runopts.caller_rate, 19200u);
    EXPECT_TRUE(rs.runopts.flags2 & OPTF2_HANDED_ARQ);
    init_run_state(rs);
    // Without digits -B still marks a handed call, with a rate of 0.
    parse({"-B"});
    EXPECT_EQ(rs.runopts.caller_rate, 0u);
    EXPECT_TRUE(rs.runopts.flags & OPTF_HANDED_CALL);
}

// Each of the two options clears the flag of the other, so the order of the arguments decides.
TEST_F(RunOptionsTest, LaterOfLocalAndHandedCallWins)
{
    parse({"-L", "-B2400"});
    EXPECT_FALSE(rs.runopts.flags & OPTF_LOCAL_LOGON);
    EXPECT_TRUE(rs.runopts.flags & OPTF_HANDED_CALL);
    EXPECT_TRUE(rs.runopts.flags & OPTF_SINGLE_CALL);
    init_run_state(rs);
    parse({"-B2400", "-L"});
    EXPECT_TRUE(rs.runopts.flags & OPTF_LOCAL_LOGON);
    EXPECT_FALSE(rs.runopts.flags & OPTF_HANDED_CALL);
}

TEST_F(RunOptionsTest, ExitCodeEndTimeAndNoModem)
{
    parse({"-E5", "-T600", "-K", "-D"});
    EXPECT_EQ(rs.runopts.exit_code, 5);
    EXPECT_TRUE(rs.runopts.flags & OPTF_SINGLE_CALL);
    // -T counts minutes from the current time: 600 * 60 = 36000 seconds after the manual clock's
    // start.
    EXPECT_EQ(rs.runopts.end_time, 1800000000 + 600 * 60);
    EXPECT_TRUE(rs.runopts.flags & OPTF_NO_MODEM);
    EXPECT_TRUE(rs.runopts.flags2 & OPTF2_KEEP_QUEUE);
}

TEST_F(RunOptionsTest, ConfigPathIsMadeFullyQualified)
{
    parse({"-Csub\\..\\other\\CONFIG.DAT"});
    char d[4096];
    ASSERT_EQ(current_dos_dir(d, sizeof d), 0);
    std::string want = std::string(d) + "other\\CONFIG.DAT";
    // The record keeps at most 79 characters of the path, and a long temporary directory could
    // exceed that.
    if (want.size() > 79) want.resize(79);
    EXPECT_EQ(std::string(rs.runopts.config_path), want);
}

// The "." goes away, "x" is cancelled by the ".." after it, and the drive letter is raised while
// the other letters keep their case. A ".." at the root has nothing to remove and stays there.
TEST_F(RunOptionsTest, CanonicalPathResolvesDots)
{
    char p[80] = "c:\\bbs\\.\\x\\..\\CONFIG.DAT";
    canonical_path(p, sizeof p);
    EXPECT_STREQ(p, "C:\\bbs\\CONFIG.DAT");
    char q[80] = "C:\\..\\..";
    canonical_path(q, sizeof q);
    EXPECT_STREQ(q, "C:\\");
}

TEST_F(RunOptionsTest, ShareWorksOnThisHost) { EXPECT_EQ(share_installed(), 1); }

}  // namespace
