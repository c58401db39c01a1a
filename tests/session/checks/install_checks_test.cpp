/*
 * Runs check_install on a scratch directory mapped as drive C and checks the directories, first
 * user record and file repairs it makes. Where the check ends the program, it runs in the child
 * process of EXPECT_EXIT: files written there are visible to the test afterwards, but changes to
 * memory or environment are not. Several tests first call it with OPTF_NO_CHECK, which returns and
 * leaves the directories in place, then plant damaged files and run it again with other flags.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/vlnr/wiring.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "session/checks/install_checks.h"
#include "store/records/runstate.h"
#include "store/users/user_password.h"
#include "tests/support/exit_text.h"

namespace {

using ::testing::ExitedWithCode;

// Where the child of a death test notes on its way out whether the first
// user's password is still in its environment.
std::string& environment_note()
{
    // Held in a function so that the exit handler, which takes no arguments, can reach the path
    // the test set before the child was started.
    static std::string path;
    return path;
}
void note_password_setting()
{
    // The note goes through a file because the parent cannot see the child's environment.
    FILE* f = std::fopen(environment_note().c_str(), "w");
    if (!f) return;
    std::fputs(std::getenv(SYSOP_PASSWORD_SETTING) ? "left" : "removed", f);
    std::fclose(f);
}

class InstallChecksTest : public ::testing::Test {
protected:
    RUNSTATE rs{};
    RUNSTATE* old = nullptr;
    MANUALCLOCK clock{};
    std::string dir;

    void SetUp() override
    {
        init_run_state(rs);
        old = set_run_state(&rs);
        install_manual_clock(&clock, 1800000000);
        // Must be a writable array: mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/vl_checks_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        set_drive_root('C', dir.c_str());
        set_password_hash_cost(1, 8192);
        bios_keyboard_attach(-1);
        // Keys left by an earlier test would otherwise answer this test's questions.
        bios_flush_keys();
        CONFIG& c = rs.config;
        set_text_field(c.sysop_name, "Ann Sysop");
        set_text_field(c.temp_dir, "C:\\BBS\\TEMP.1");
        set_text_field(c.node_dir, "C:\\BBS\\NODES");
        set_text_field(c.msgbase_dir, "C:\\BBS\\MSGS");
        set_text_field(c.filebase_dir, "C:\\BBS\\FILES");
        set_text_field(c.system_dir, "C:\\BBS\\SYS");
        set_text_field(c.attach_dir, "C:\\BBS\\ATTACH");
        rs.node_number = 1;
        wire_node_program();
        // Tests set this in the parent, and check_install removes it only in the child, so it
        // would still be set for the next test.
        unsetenv(SYSOP_PASSWORD_SETTING);
    }

    // Undoes settings that belong to the whole process. The run state above all must be put back,
    // since rs disappears with the fixture.
    void TearDown() override
    {
        set_password_hash_cost(0, 0);
        set_drive_root('C', nullptr);
        set_host_clock(nullptr);
        set_run_state(old);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    long size_of(const std::string& rel)
    {
        struct stat st {};
        // A missing file gives -1, which keeps it distinct from an empty one.
        return stat((dir + "/" + rel).c_str(), &st) == 0 ? long(st.st_size) : -1;
    }

    bool is_dir(const std::string& rel)
    {
        struct stat st {};
        return stat((dir + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    void write_bytes(const std::string& rel, long n)
    {
        std::ofstream out(dir + "/" + rel, std::ios::binary);
        // Writes 1 everywhere except at each offset divisible by 128, starting with the first
        // byte, which gets 0.
        for (long i = 0; i < n; i++) out.put(char(i & 0x7F ? 1 : 0));
    }

    std::string read(const std::string& rel)
    {
        std::ifstream in(dir + "/" + rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(InstallChecksTest, InitOnAnEmptyInstallationMakesEverythingAndEnds)
{
    rs.runopts.flags = OPTF_INIT;
    setenv(SYSOP_PASSWORD_SETTING, "Tulip7", 1);
    environment_note() = dir + "/environment";
    // The handler is registered before the check, so it runs when the check exits and sees the
    // environment as the check left it.
    EXPECT_EXIT(
        {
            std::atexit(note_password_setting);
            check_install();
        },
        ExitedWithCode(0), "");
    for (const char* d : {"BBS/TEMP.1", "BBS/NODES", "BBS/MSGS", "BBS/FILES", "BBS/SYS", "BBS/ATTACH"})
        EXPECT_TRUE(is_dir(d)) << d;
    ASSERT_EQ(size_of("BBS/SYS/USERREC"), long(USERREC_SIZE));
    EXPECT_EQ(size_of("BBS/SYS/userrec.idx"), long(sizeof(USERIDX)));
    EXPECT_EQ(read("environment"), "removed");
    std::string raw = read("BBS/SYS/USERREC");
    USERREC rec;
    std::memcpy(&rec, raw.data(), sizeof rec);
    EXPECT_STREQ(rec.alias, "Ann Sysop");
    EXPECT_STREQ(rec.real_name, "Ann Sysop");
    EXPECT_EQ(rec.online_sl, 255);
    EXPECT_EQ(rec.actual_sl, 255);
    EXPECT_EQ(rec.screen_lines, 24);
    EXPECT_EQ(rec.flags, USERF_PAUSE);
    EXPECT_EQ(rec.first_on, 1800000000u);
    // Set as Tulip7 and accepted as tulip7, so case does not matter. The searches below look for
    // both the typed and the capital spelling, neither of which may stand readable in the file.
    EXPECT_EQ(check_user_password(&rec, "tulip7"), 1);
    EXPECT_EQ(check_user_password(&rec, FIRST_USER_DEFAULT_PASSWORD), 0);
    EXPECT_EQ(raw.find("Tulip7"), std::string::npos);
    EXPECT_EQ(raw.find("TULIP7"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/BBS/SYS/USERREC").c_str(), &st), 0);
    // Only the owner may read or write the user file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InstallChecksTest, TheShippedPasswordIsNeverGivenToTheFirstUser)
{
    rs.runopts.flags = OPTF_INIT;
    setenv(SYSOP_PASSWORD_SETTING, "quilt", 1);
    // The refusal still exits with 0; the missing user file and the line in the error log are what
    // show it.
    EXPECT_EXIT(check_install(), ExitedWithCode(0), "");
    EXPECT_EQ(size_of("BBS/SYS/USERREC"), -1);
    EXPECT_NE(read("BBS/SYS/errorlog.asc").find("no password for the first user"), std::string::npos);
}

TEST_F(InstallChecksTest, ATooLongPasswordIsRefusedWithItsReason)
{
    rs.runopts.flags = OPTF_INIT;
    // Sixteen characters, one over the limit.
    setenv(SYSOP_PASSWORD_SETTING, "sixteen-letters!", 1);
    EXPECT_EXIT(check_install(), ExitedWithCode(0), "The password is longer than 15 characters.");
    EXPECT_EQ(size_of("BBS/SYS/USERREC"), -1);
}

TEST_F(InstallChecksTest, NumberedNodeGetsItsTemporaryDirectory)
{
    rs.node_number = 3;
    rs.runopts.flags = OPTF_NO_CHECK;
    check_install();  // and the program goes on
    EXPECT_STREQ(rs.config.temp_dir, "C:\\BBS\\TEMP.3");
    EXPECT_TRUE(is_dir("BBS/TEMP.3"));
    // The dot here belongs to a directory, not to the last name. TEMP.1 had its ending replaced by
    // .3, whereas here .3 is added at the end and BBS.DIR stays whole.
    set_text_field(rs.config.temp_dir, "C:\\BBS.DIR\\TEMP");
    check_install();
    EXPECT_STREQ(rs.config.temp_dir, "C:\\BBS.DIR\\TEMP.3");
}

TEST_F(InstallChecksTest, EmptyTemporaryDirectoryIsFatal)
{
    rs.config.temp_dir[0] = '\0';
    EXPECT_EXIT(
        {
            exit_text_to_stderr();
            check_install();
        },
        ExitedWithCode(1), "Temporary directory not found");
}

TEST_F(InstallChecksTest, InitTruncatesDamagedFilesToWholeRecords)
{
    rs.runopts.flags = OPTF_NO_CHECK;
    // Creates the directories first; without them write_bytes could not create its files.
    check_install();
    // One byte more than two records of 534, so 1068 remain. The other two files are also cut back
    // by a single byte.
    write_bytes("BBS/SYS/USERREC", 1069);
    write_bytes("BBS/SYS/EVENTS.DAT", 339);
    write_bytes("BBS/MSGS/7.lr", 10);
    rs.runopts.flags = OPTF_INIT;
    EXPECT_EXIT(check_install(), ExitedWithCode(0), "");
    EXPECT_EQ(size_of("BBS/SYS/USERREC"), 1068);
    EXPECT_EQ(size_of("BBS/SYS/EVENTS.DAT"), 338);
    EXPECT_EQ(size_of("BBS/MSGS/7.lr"), 9);
}

TEST_F(InstallChecksTest, HeadlessNodeDeclinesAndEndsOnABadFile)
{
    rs.runopts.flags = OPTF_NO_CHECK;
    check_install();
    write_bytes("BBS/SYS/MENUS.IDX", 37);
    rs.runopts.flags = 0;
    // No activity is set and no keys are queued, so the repair is declined: the program ends with
    // 1, the odd file keeps its 37 bytes and no user file is made.
    EXPECT_EXIT(check_install(), ExitedWithCode(1), "");
    EXPECT_EQ(size_of("BBS/SYS/MENUS.IDX"), 37);
    EXPECT_EQ(size_of("BBS/SYS/USERREC"), -1);
}

TEST_F(InstallChecksTest, SysopKeysAnswerTheQuestions)
{
    rs.runopts.flags = OPTF_NO_CHECK;
    check_install();
    write_bytes("BBS/SYS/USERREC", 534 * 2 + 1);
    write_bytes("BBS/SYS/ARCHIVE.DAT", 2 + 512 + 5);
    rs.runopts.flags = 0;
    rs.runopts.activity = 1;
    // USERREC truncate? yes; ARCHIVE.DAT truncate? no, then delete.
    bios_stuff_key('y');
    bios_stuff_key('n');
    // Not an answer to the delete question; it has to be passed over until the d arrives.
    bios_stuff_key('x');
    bios_stuff_key('d');
    check_install();  // and the program goes on
    EXPECT_EQ(size_of("BBS/SYS/USERREC"), 1068);
    EXPECT_EQ(size_of("BBS/SYS/ARCHIVE.DAT"), -1);
}

TEST_F(InstallChecksTest, VoteFileSizeRule)
{
    rs.runopts.flags = OPTF_NO_CHECK;
    check_install();
    // header, two choices, the end choice (first byte 0), three voters
    std::string good(351 + 71 * 3 + 37 * 3, '\1');
    // The choices start at 351 and take 71 bytes each, so the end mark is at 493 and the voters
    // start at 564. The 111 bytes left are exactly three voters of 37.
    good[351 + 71 * 2] = '\0';
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // check runs.
    std::ofstream(dir + "/BBS/SYS/a.vte", std::ios::binary) << good;
    std::ofstream(dir + "/BBS/SYS/b.vte", std::ios::binary) << good + "x";
    rs.runopts.flags = OPTF_INIT;
    // There is no user file yet, so this run also creates the first user and needs a password for
    // it.
    setenv(SYSOP_PASSWORD_SETTING, "Tulip7", 1);
    EXPECT_EXIT(check_install(), ExitedWithCode(0), "");
    EXPECT_EQ(size_of("BBS/SYS/a.vte"), long(good.size()));
    // One surplus byte leaves 112, not a multiple of 37, and the vote file is deleted, not cut
    // back as record files are.
    EXPECT_EQ(size_of("BBS/SYS/b.vte"), -1);
}

}  // namespace
