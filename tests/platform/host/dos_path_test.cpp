/*
 * Checks the translation of DOS paths to host paths and back, and the host calls built on it. Most
 * tests map a temporary directory as drive C, put files there with plain host calls and compare
 * the translated path with the real one. The drive map, the environment and the working directory
 * belong to the whole process, so the tests that change them put them back. The last tests change
 * directories behind the translator's back to show that remembered lookups do not outlive the
 * files they describe.
 */
#include "platform/host/dos_path.h"

#include "platform/host/host_error.h"
#include "tests/support/temp_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Turns a failure into a text that no translated path can equal, so refusals and paths can be
// compared in the same way.
std::string to_host(const char* dos)
{
    char out[HOST_PATH_MAX];
    if (dos_to_host_path(dos, out, sizeof out) != 0) return "<refused>";
    return out;
}

TEST(DosPath, FindsAnExistingNameWithoutRegardToCase)
{
    TempDrive d;
    d.mkdir("velnor");
    d.mkdir("velnor/screens");
    d.write("velnor/screens/welcome.ans", "hi");
    EXPECT_EQ(to_host("C:\\VELNOR\\SCREENS\\WELCOME.ANS"), d.host("velnor/screens/welcome.ans"));
    // The drive letter may be in lower case and forward slashes separate as well as backslashes.
    EXPECT_EQ(to_host("c:/Velnor/Screens/Welcome.Ans"), d.host("velnor/screens/welcome.ans"));
}

TEST(DosPath, NewFileKeepsTheSpellingGiven)
{
    TempDrive d;
    d.mkdir("velnor");
    // The directory that exists takes its spelling from the disk; only the missing last part keeps
    // the caller's.
    EXPECT_EQ(to_host("C:\\VELNOR\\NEWFILE.DAT"), d.host("velnor/NEWFILE.DAT"));
    EXPECT_EQ(to_host("C:\\MISSING\\DIR\\X.DAT"), d.host("MISSING/DIR/X.DAT"));
}

TEST(DosPath, ExactNameWinsOverOtherCases)
{
    TempDrive d;
    d.write("Data.txt", "1");
    d.write("DATA.TXT", "2");
    EXPECT_EQ(to_host("C:\\DATA.TXT"), d.host("DATA.TXT"));
    // No exact match here, so both files qualify; 'A' sorts before 'a', which puts DATA.TXT ahead
    // of Data.txt.
    EXPECT_EQ(to_host("C:\\data.TXT"), d.host("DATA.TXT"));  // first in byte order
}

TEST(DosPath, DriveMapSendsLettersToTheirRoots)
{
    TempDrive c;
    TempDrive d;  // remaps C; put C back on the first one
    set_drive_root('C', c.root.c_str());
    set_drive_root('D', d.root.c_str());
    EXPECT_EQ(to_host("D:\\FILES\\A.ZIP"), d.host("FILES/A.ZIP"));
    EXPECT_EQ(to_host("C:\\A"), c.host("A"));
    // The default root serves letters without a root of their own, such as Q; C and D keep theirs.
    set_default_drive_root(d.root.c_str());
    EXPECT_EQ(to_host("Q:\\X"), d.host("X"));
    EXPECT_STREQ(get_drive_root('q'), d.root.c_str());
}

TEST(DosPath, EnvironmentConfiguresTheMap)
{
    TempDrive d;
    setenv("VLNR_DRIVE_E", d.root.c_str(), 1);
    setenv("VLNR_ROOT", "/nonexistent-root", 1);
    // The reset is what reads the variables, so they have to be set before it.
    reset_drive_map();
    EXPECT_EQ(to_host("E:\\x"), d.host("x"));
    EXPECT_EQ(to_host("F:\\x"), "/nonexistent-root/x");
    unsetenv("VLNR_DRIVE_E");
    unsetenv("VLNR_ROOT");
    // Without this second reset the removed variables would still be in effect. With neither set,
    // a letter falls back to the host's root directory.
    reset_drive_map();
    EXPECT_EQ(to_host("F:\\x"), "/x");
}

TEST(DosPath, DotsResolveButNeverLeaveTheDrive)
{
    TempDrive d;
    // Neither A nor B exists, so the dots are worked out on the text of the path and not by
    // looking at the disk.
    EXPECT_EQ(to_host("C:\\A\\.\\B\\..\\C"), d.host("A/C"));
    EXPECT_EQ(to_host("C:\\.."), "<refused>");
    // One step up cancels A and the second would leave the root, so the path is refused instead of
    // being held at the root.
    EXPECT_EQ(to_host("C:\\A\\..\\..\\etc\\passwd"), "<refused>");
    char out[HOST_PATH_MAX];
    errno = 0;
    EXPECT_EQ(dos_to_host_path("C:\\..\\x", out, sizeof out), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(host_open("C:\\..\\x", O_RDONLY, 0), -1);
    // The failure is recorded under the translation step, since the path never reached the open
    // itself.
    EXPECT_STREQ(last_host_error().call, "translate");
    EXPECT_STREQ(last_host_error().path, "C:\\..\\x");
}

TEST(DosPath, PathWithoutDriveUsesTheCurrentDrive)
{
    TempDrive d;
    EXPECT_EQ(to_host("\\VELNOR\\X"), d.host("VELNOR/X"));
    char cwd[HOST_PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    d.mkdir("work");
    // From here on relative paths start in work, inside drive C: one ".." reaches the root of the
    // drive and two would pass it.
    ASSERT_EQ(chdir(d.host("work").c_str()), 0);
    EXPECT_EQ(to_host("MSGBASE\\1.IDX"), d.host("work/MSGBASE/1.IDX"));
    EXPECT_EQ(to_host("..\\X"), d.host("X"));
    EXPECT_EQ(to_host("..\\..\\X"), "<refused>");
    // The working directory has to be left before TempDrive deletes it, and later tests expect the
    // old one.
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(DosPath, BadDriveAndOverlongPathsFail)
{
    TempDrive d;
    char out[HOST_PATH_MAX];
    EXPECT_EQ(set_drive_root('1', d.root.c_str()), -1);
    // A root has to be an absolute host path.
    EXPECT_EQ(set_drive_root('C', "relative/dir"), -1);
    std::string longpath = "C:\\" + std::string(5000, 'A');
    EXPECT_EQ(dos_to_host_path(longpath.c_str(), out, sizeof out), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    // An output buffer that is too small is an error; the path is not cut to fit.
    char tiny[4];
    EXPECT_EQ(dos_to_host_path("C:\\ABCDEF", tiny, sizeof tiny), -1);
}

TEST(DosPath, HostPathsMapBackToDosForm)
{
    TempDrive d;
    char dos[HOST_PATH_MAX];
    ASSERT_EQ(host_to_dos_path(d.host("velnor/node2").c_str(), dos, sizeof dos), 0);
    EXPECT_STREQ(dos, "C:\\velnor\\node2");
    // The root itself keeps its backslash, as "C:" alone would not name the root directory.
    ASSERT_EQ(host_to_dos_path(d.root.c_str(), dos, sizeof dos), 0);
    EXPECT_STREQ(dos, "C:\\");
    // Unmapped letters normally lead to the host's root directory, which would give /usr/bin a DOS
    // form. With the default moved to a directory that does not hold it, no drive is left to name
    // it.
    set_default_drive_root(d.host("nowhere").c_str());
    EXPECT_EQ(host_to_dos_path("/usr/bin", dos, sizeof dos), -1);
}

TEST(DosPath, ProgramDirectoryComesBackInDosForm)
{
    reset_drive_map();
    char dos[HOST_PATH_MAX];
    ASSERT_EQ(get_program_dir(dos, sizeof dos), 0);
    EXPECT_EQ(dos[1], ':');
    EXPECT_EQ(dos[strlen(dos) - 1], '\\');
    char host[HOST_PATH_MAX];
    ASSERT_EQ(dos_to_host_path(dos, host, sizeof host), 0);
    char exe[HOST_PATH_MAX];
    // readlink does not end the text with a zero, so one byte is kept back for it and set below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    *strrchr(exe, '/') = 0;
    EXPECT_STREQ(host, exe);
}

TEST(DosPath, HostCallsTakeDosPaths)
{
    TempDrive d;
    ASSERT_EQ(host_mkdir("C:\\VELNOR", 0755), 0);
    int fd = host_open("C:\\velnor\\A.DAT", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The open did not ask for close-on-exec; host_open adds it so that programs started later do
    // not inherit the descriptor.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    close(fd);
    EXPECT_EQ(host_exists("C:\\VELNOR\\a.dat"), 1);
    EXPECT_EQ(host_rename("C:\\VELNOR\\A.DAT", "C:\\VELNOR\\B.DAT"), 0);
    struct stat st;
    EXPECT_EQ(host_stat("C:\\velnor\\b.dat", &st), 0);
    EXPECT_EQ(host_unlink("C:\\VELNOR\\B.DAT"), 0);
    EXPECT_EQ(host_exists("C:\\VELNOR\\B.DAT"), 0);
    EXPECT_EQ(host_unlink("C:\\VELNOR\\B.DAT"), -1);
    EXPECT_EQ(last_host_error().err, ENOENT);
    EXPECT_STREQ(last_host_error().call, "unlink");
    char text[400];
    format_host_error(last_host_error(), text, sizeof text);
    // The text is built from the recorded call, the DOS path, the system's words for the error
    // number and the name of the host function.
    EXPECT_STREQ(text, "unlink C:\\VELNOR\\B.DAT: No such file or directory (in host_unlink)");
    // rmdir takes only an empty directory, so this also shows that the rename and the unlink left
    // nothing behind.
    EXPECT_EQ(host_rmdir("C:\\VELNOR"), 0);
}

}  // namespace

namespace {

TEST(DosPath, RememberedLookupsFollowFilesThatChange)
{
    TempDrive d;
    d.write("welcome.ans", "1");
    EXPECT_EQ(to_host("C:\\WELCOME.ANS"), d.host("welcome.ans"));
    // The same lookup again, so that an answer remembered from the first is put to use before the
    // file goes away.
    EXPECT_EQ(to_host("C:\\WELCOME.ANS"), d.host("welcome.ans"));
    // Removed with the plain host call, so the translator is not told and has to notice by itself.
    unlink(d.host("welcome.ans").c_str());
    EXPECT_EQ(to_host("C:\\WELCOME.ANS"), d.host("WELCOME.ANS"));
    d.write("Welcome.Ans", "2");
    EXPECT_EQ(to_host("C:\\WELCOME.ANS"), d.host("Welcome.Ans"));
}

TEST(DosPath, WorkingDirectoryAndFreeSpaceTakeDosPaths)
{
    TempDrive d;
    d.mkdir("node1");
    char cwd[HOST_PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(host_chdir("C:\\NODE1"), 0);
    char now[HOST_PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), d.host("node1"));
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_GT(host_free_bytes("C:\\"), 0);
    EXPECT_EQ(host_free_bytes("C:\\NOWHERE\\"), -1);
}

}  // namespace

namespace {

// Puts the directory's modification time well in the past, as a directory
// that has not changed for a while has it.
void age_dir(const std::string& dir)
{
    // The access and modification times, in seconds since 1970. Creating a file in the directory
    // moves its time forward again, so this has to run after the test's files are written.
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

}  // namespace

TEST(DosPath, AMissRemembersTheDirectoryUntilItChanges)
{
    TempDrive d;
    d.mkdir("sys");
    d.write("sys/menus.idx", "x");
    age_dir(d.host("sys"));
    // The first miss may read the directory; the repeat may be answered from what was remembered,
    // and a file that was there all along still has to be found.
    EXPECT_EQ(host_exists("C:\\SYS\\CHATHOUR.CTL"), 0);
    EXPECT_EQ(host_exists("C:\\SYS\\CHATHOUR.CTL"), 0);
    EXPECT_EQ(host_exists("C:\\SYS\\MENUS.IDX"), 1);
    // A new file changes the directory: the remembered listing is read again.
    d.write("sys/chathour.ctl", "mon 8-17\n");
    EXPECT_EQ(host_exists("C:\\SYS\\CHATHOUR.CTL"), 1);
    EXPECT_EQ(to_host("C:\\SYS\\CHATHOUR.CTL"), d.host("sys/chathour.ctl"));
    // So does a removed one, and another spelling of the same name.
    ASSERT_EQ(unlink(d.host("sys/chathour.ctl").c_str()), 0);
    d.write("sys/ChatHour.Ctl", "");
    EXPECT_EQ(to_host("C:\\SYS\\CHATHOUR.CTL"), d.host("sys/ChatHour.Ctl"));
}

TEST(DosPath, AListingOfTheDirectorysLastClockTickIsNotTrusted)
{
    TempDrive d;
    d.mkdir("sys");
    EXPECT_EQ(host_exists("C:\\SYS\\NEW.DAT"), 0);
    // The directory changed just now; a change in the same tick of the file
    // system's clock may leave its time as it was, and is found all the same.
    d.write("sys/new.dat", "1");
    // Leaves the access time alone. The directory's present modification time goes into the second
    // entry and is put back after other.dat is written, so the directory looks unchanged although
    // it has a new file.
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    struct stat st;
    ASSERT_EQ(stat(d.host("sys").c_str(), &st), 0);
    times[1] = st.st_mtim;
    EXPECT_EQ(host_exists("C:\\SYS\\NEW.DAT"), 1);
    d.write("sys/other.dat", "2");
    ASSERT_EQ(utimensat(AT_FDCWD, d.host("sys").c_str(), times, 0), 0);
    EXPECT_EQ(host_exists("C:\\SYS\\OTHER.DAT"), 1);
}
