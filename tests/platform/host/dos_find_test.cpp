/*
 * Checks the DOS file search from the pattern match up to the attributes reported. The match is
 * tested alone with a table of cases, then with patterns full of stars in a child process that can
 * be killed if it runs away. The search tests fill a temporary drive C and compare the names,
 * sizes, attributes and DOS time words that find_first and find_next give. The archive tests cover
 * the attribute bits that a host file has to be given by other means.
 */
#include "platform/host/dos_find.h"
#include "tests/support/real_wait.h"

#include "platform/host/archive_bit.h"
#include "tests/support/temp_drive.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

// Runs a search to its end and returns the names in the order found; a first call that fails gives
// an empty list.
std::vector<std::string> search(const char* pattern, int attrib = 0)
{
    std::vector<std::string> names;
    DOSFIND f;
    for (int r = find_first(pattern, attrib, &f); r == 0; r = find_next(&f)) names.push_back(f.name);
    return names;
}

struct NameCase {
    const char* pattern;
    const char* name;
    // The exact return value expected, 1 or 0.
    int match;
};

TEST(DosNameMatch, FollowsDosRules)
{
    // Name and extension are matched apart: "*.*" takes README, which has no dot, but "*" refuses
    // "a.b". A "?" at the end of a part may stand for nothing, so "A?.DAT" takes A.DAT, while "?B"
    // refuses "B" because a letter still follows. A star has to try more than one length: in
    // "*A*B" against XAYAB the second star takes "YA" so that B falls on the end.
    const NameCase cases[] = {
        {"*.*", "README", 1},
        {"*.*", "a.b", 1},
        {"*.*", "x.tar.gz", 1},
        {"NAME.*", "NAME", 1},
        {"NAME.*", "name.txt", 1},
        {"NAME.*", "NAMES.txt", 0},
        {"*", "README", 1},
        {"*", "a.b", 0},
        {"A?.DAT", "AB.DAT", 1},
        {"A?.DAT", "A.DAT", 1},
        {"A?.DAT", "ABC.DAT", 0},
        {"?B", "AB", 1},
        {"?B", "B", 0},
        {"*.D?T", "x.dat", 1},
        {"*.D?T", "x.d", 0},
        {"1.*", "1.idx", 1},
        {"*.idx", "1.dta", 0},
        {"NODELIST.*", "NODELIST.123", 1},
        {"W*.ANS", "welcome.ans", 1},
        {"*A*B", "XAYAB", 1},
        {"*A*B", "XAYABC", 0},
        {"A**?", "A", 1},
        {"*?", "", 1},
        {"*X?", "AXB", 1},
        {"*X?", "AXBC", 0},
        {"**.**", "a.b", 1},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(dos_name_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// Runs one match in a child so that a runaway match ends with the child
// instead of holding the test; -1 when it has not finished by the deadline.
int match_in_child(const std::string& pattern, const std::string& name)
{
    pid_t pid = fork();
    // The exit status carries the answer, 0 or 1, back to the parent.
    if (pid == 0) _exit(dos_name_match(pattern.c_str(), name.c_str()));
    int status = 0;
    if (!poll_real_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::milliseconds(10),
                         std::chrono::seconds(60))) {
        // The second waitpid collects the killed child so that it does not stay behind as a
        // zombie.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // A child that crashed gives -1 too, so it cannot pass for a refused match.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DosNameMatch, ManyStarsFinishAtOnce)
{
    // 127 stars between letters that the name lacks at the end: every way
    // of sharing the name among the stars fails.
    std::string pattern;
    for (int i = 0; i < 127; i++) pattern += "*A";
    pattern += "*Z";
    std::string name(32, 'A');
    EXPECT_EQ(match_in_child(pattern, name), 0);
    // The extension matches here, so the refusal has to come from the name part.
    EXPECT_EQ(match_in_child(pattern + "*.*", name + ".TXT"), 0);
    std::string stars(127, '*');
    // Stars may stand for nothing, so 127 of them on each side of B still match 32 letters on each
    // side.
    EXPECT_EQ(match_in_child(stars + "B" + stars, name + "B" + name), 1);
    EXPECT_EQ(match_in_child("*A*A*A*A*A*A*A*B", name), 0);
}

TEST(DosFind, GivesMatchesInSortedOrder)
{
    TempDrive d;
    for (const char* n : {"zeta.dat", "ALPHA.DAT", "beta.dat", "Gamma.txt", "noext", "beta"}) d.write(n, "x");
    d.mkdir("subdir");
    // The order is by byte value, which puts upper case first: Gamma.txt comes before beta. The
    // subdirectory is left out unless FA_DIREC is given.
    EXPECT_EQ(search("C:\\*.*"),
              (std::vector<std::string>{"ALPHA.DAT", "Gamma.txt", "beta", "beta.dat", "noext", "zeta.dat"}));
    EXPECT_EQ(search("C:\\*.DAT"), (std::vector<std::string>{"ALPHA.DAT", "beta.dat", "zeta.dat"}));
    EXPECT_EQ(search("C:\\BETA.*"), (std::vector<std::string>{"beta", "beta.dat"}));
    EXPECT_EQ(search("C:\\?ETA.DAT"), (std::vector<std::string>{"beta.dat", "zeta.dat"}));
    // The six files and subdir; "." and ".." are not reported.
    EXPECT_EQ(search("C:\\*.*", FA_DIREC).size(), 7u);
    EXPECT_TRUE(search("C:\\*.ZIP").empty());
    EXPECT_TRUE(search("C:\\NODIR\\*.*").empty());
}

TEST(DosFind, SearchesDirectoriesFoundWithoutRegardToCase)
{
    TempDrive d;
    d.mkdir("nodelist");
    d.write("nodelist/NODELIST.123", "0123456789");
    DOSFIND f;
    ASSERT_EQ(find_first("C:\\NODELIST\\nodelist.*", 0, &f), 0);
    EXPECT_STREQ(f.name, "NODELIST.123");
    EXPECT_EQ(f.size, 10);
    EXPECT_EQ(f.attrib & FA_DIREC, 0);
    EXPECT_NE(f.fdate, 0);
    EXPECT_EQ(find_next(&f), -1);
}

TEST(DosFind, ReportsDosTimeWords)
{
    TempDrive d;
    d.write("a.dat", "x");
    // The zone is fixed because the DOS words are expected to hold the same clock reading that
    // timegm turns into t below.
    setenv("TZ", "UTC", 1);
    tzset();
    struct tm tm {};
    tm.tm_year = 1995 - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 17;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 30;
    time_t t = timegm(&tm);
    utimbuf times{t, t};
    ASSERT_EQ(utime(d.host("a.dat").c_str(), &times), 0);
    DOSFIND f;
    ASSERT_EQ(find_first("C:\\A.DAT", 0, &f), 0);
    // The date word holds years since 1980 from bit 9, the month from bit 5 and the day: 15, 6 and
    // 17 make 7889. tm_mon counts from 0, so 5 above is month 6 here.
    EXPECT_EQ(f.fdate, ((1995 - 1980) << 9) | (6 << 5) | 17);
    // Seconds are kept in steps of two, so 30 becomes 15; the whole word is 28079.
    EXPECT_EQ(f.ftime, (13 << 11) | (45 << 5) | 15);
    EXPECT_EQ(f.mtime, t);
    find_close(&f);
}

TEST(ArchiveBit, SetUntilClearedAndAgainAfterAChange)
{
    TempDrive d;
    d.write("nodelist.ctl", "one");
    EXPECT_TRUE(host_get_attributes("C:\\NODELIST.CTL") & FA_ARCH);
    ASSERT_EQ(host_set_attributes("C:\\NODELIST.CTL", 0), 0);
    EXPECT_FALSE(host_get_attributes("C:\\NODELIST.CTL") & FA_ARCH);
    DOSFIND f;
    ASSERT_EQ(find_first("C:\\*.CTL", 0, &f), 0);
    EXPECT_FALSE(f.attrib & FA_ARCH);
    find_close(&f);
    // Puts the modification time five seconds ahead and leaves the access time alone. Otherwise
    // both writes could fall within one tick of the file system's clock and the change might not
    // show.
    struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 5, 0}};
    d.write("nodelist.ctl", "two");
    ASSERT_EQ(utimensat(AT_FDCWD, d.host("nodelist.ctl").c_str(), later, 0), 0);
    EXPECT_TRUE(host_get_attributes("C:\\NODELIST.CTL") & FA_ARCH);
}

TEST(ArchiveBit, ReadOnlyAttributeFollowsWritePermission)
{
    TempDrive d;
    d.write("r.dat", "x");
    ASSERT_EQ(host_set_attributes("C:\\R.DAT", FA_RDONLY | FA_ARCH), 0);
    EXPECT_TRUE(host_get_attributes("C:\\R.DAT") & FA_RDONLY);
    // The call replaces the whole set of attributes: leaving FA_RDONLY out makes the file writable
    // again.
    ASSERT_EQ(host_set_attributes("C:\\R.DAT", FA_ARCH), 0);
    EXPECT_FALSE(host_get_attributes("C:\\R.DAT") & FA_RDONLY);
    // -1 has every bit set, so a failure has to be checked for before a single attribute is
    // tested.
    EXPECT_EQ(host_get_attributes("C:\\MISSING.DAT"), -1);
}

}  // namespace
