/*
 * Checks how DOS-style paths are built, vetted and probed, and how lines, text chunks and files
 * are read and copied. The path builders join a name to a directory picked by number, and the
 * tests compare the resulting string. Probing and copying work on real files: put() and host() lay
 * them out on the host side, while the code under test reaches them through drive C. A refused
 * path gives -1 and leaves the output buffer as it was, so the tests assert success before they
 * read a result.
 */
#include "tests/session/paths/sessutil_fixture.h"

#include <fcntl.h>

#include "platform/textconv/textconv.h"
#include "session/fileops/file_copy.h"
#include "store/paths/paths.h"

using Paths = SessUtil;

TEST_F(Paths, MakePathJoinsWithOneBackslash)
{
    char out[DOS_PATH_SIZE];
    ASSERT_EQ(make_path(out, "USERREC", DIR_SYSTEM), 0);
    EXPECT_STREQ(out, "C:\\SYS\\USERREC");
    ASSERT_EQ(make_path(out, "MAIN.ANS", DIR_SCREENS), 0);
    EXPECT_STREQ(out, "C:\\SCREENS\\MAIN.ANS");
    const struct {
        int kind;
        const char* want;
    } kinds[] = {
        {DIR_MSGBASE, "C:\\MSGBASE\\x"},
        {DIR_FILEBASE, "C:\\FILES\\x"},
        {DIR_NODELIST, "C:\\NL\\x"},
        {DIR_TEMP, "C:\\TMP\\x"},
    };
    for (const auto& k : kinds) {
        ASSERT_EQ(make_path(out, "x", k.kind), 0);
        EXPECT_STREQ(out, k.want);
    }
}

// A directory number outside the table is refused, and so is a result that doesn't fit.
// "C:\SYS\USERREC" needs 15 bytes with its NUL, the small buffer has 8, and nothing is written,
// not even a shortened path.
TEST_F(Paths, KindOutsideTheTableLeavesTheOutputAlone)
{
    char out[DOS_PATH_SIZE] = "untouched";
    EXPECT_EQ(make_path(out, "x", 6), -1);
    EXPECT_EQ(make_path(out, "x", -1), -1);
    EXPECT_STREQ(out, "untouched");
    char tiny[8] = "keep";
    EXPECT_EQ(make_path(tiny, "USERREC", DIR_SYSTEM), -1);
    EXPECT_STREQ(tiny, "keep");
}

TEST_F(Paths, NodePathsTakeTheNodeNumberAsExtension)
{
    char out[DOS_PATH_SIZE];
    // Nodes 0 and 1 share the plain file name; the number appears from a higher node on.
    for (int node : {0, 1}) {
        state.node_number = static_cast<int16_t>(node);
        ASSERT_EQ(make_node_path(out, "sysstat.dat", DIR_SYSTEM), 0);
        EXPECT_STREQ(out, "C:\\SYS\\sysstat.dat");
    }
    // The node number replaces an existing extension (sysstat.dat becomes sysstat.12) and is
    // appended where there is none (scrn becomes scrn.12).
    state.node_number = 12;
    ASSERT_EQ(make_node_path(out, "sysstat.dat", DIR_SYSTEM), 0);
    EXPECT_STREQ(out, "C:\\SYS\\sysstat.12");
    ASSERT_EQ(make_node_path(out, "scrn", DIR_SYSTEM), 0);
    EXPECT_STREQ(out, "C:\\SYS\\scrn.12");
    state.node_number = 3;
    ASSERT_EQ(make_node_path(out, "sysstat.dat", DIR_SYSTEM), 0);
    EXPECT_STREQ(out, "C:\\SYS\\sysstat.3");
}

// A digit in the place of a drive letter picks a configured directory: "3:" stands for C:\FILES
// here. A real drive is kept, and a bare name goes into the directory given as the last argument.
TEST_F(Paths, ResolvePath)
{
    char out[DOS_PATH_SIZE];
    ASSERT_EQ(resolve_path("3:\\FILES.TXT", out, DIR_SYSTEM), 0);
    EXPECT_STREQ(out, "C:\\FILES\\FILES.TXT");
    ASSERT_EQ(resolve_path("C:\\X\\FILES.TXT", out, DIR_SYSTEM), 0);
    EXPECT_STREQ(out, "C:\\X\\FILES.TXT");
    ASSERT_EQ(resolve_path("FILES.TXT", out, 1), 0);
    EXPECT_STREQ(out, "C:\\SYS\\FILES.TXT");
    // Neither 7 nor 9 names a directory, so both inputs come back unchanged and the call still
    // succeeds.
    ASSERT_EQ(resolve_path("7:\\X", out, 9), 0);
    EXPECT_STREQ(out, "7:\\X");
    ASSERT_EQ(resolve_path("PLAIN", out, 9), 0);
    EXPECT_STREQ(out, "PLAIN");
}

// A ".." step is refused wherever it stands, with either slash and behind a drive or digit prefix,
// even if the path would end in another configured directory.
TEST_F(Paths, NoPathStepsUpOutOfItsDirectory)
{
    char out[DOS_PATH_SIZE] = "untouched";
    EXPECT_EQ(make_path(out, "..\\SYS\\USERREC", DIR_SCREENS), -1);
    EXPECT_EQ(make_path(out, "A\\..\\..\\USERREC", DIR_SCREENS), -1);
    EXPECT_EQ(make_path(out, "../USERREC", DIR_SCREENS), -1);
    EXPECT_EQ(resolve_path("C:\\SCREENS\\..\\SYS\\USERREC", out, DIR_SCREENS), -1);
    EXPECT_EQ(resolve_path("1:\\..\\x", out, DIR_SCREENS), -1);
    EXPECT_EQ(resolve_path("..", out, DIR_SCREENS), -1);
    EXPECT_STREQ(out, "untouched");
    // Dots inside a name are no step.
    ASSERT_EQ(make_path(out, "A..B", DIR_SCREENS), 0);
    EXPECT_STREQ(out, "C:\\SCREENS\\A..B");
    // Three dots are an ordinary name; only a component of exactly two counts as a step up.
    ASSERT_EQ(resolve_path("C:\\X\\...\\F", out, DIR_SCREENS), 0);
}

// A name from a caller may hold no slash, backslash, colon or control character, and may not be
// empty, "." or "..". Blanks and inner dots are fine. make_caller_path refuses names that break
// this rule and leaves the output untouched.
TEST_F(Paths, CallerNamesAreOnePlainFileName)
{
    for (const char* bad : {"", ".", "..", "..\\USERREC", "SYS\\USERREC", "a/b", "C:USERREC", "x\ty"})
        EXPECT_EQ(plain_file_name(bad), 0) << bad;
    for (const char* good : {"MAIN.ANS", "a..b", "...", "NEWS 1.TXT"}) EXPECT_EQ(plain_file_name(good), 1) << good;
    char out[DOS_PATH_SIZE] = "untouched";
    EXPECT_EQ(make_caller_path(out, "SYS\\USERREC", DIR_SCREENS), -1);
    EXPECT_EQ(make_caller_path(out, "C:X", DIR_SCREENS), -1);
    EXPECT_STREQ(out, "untouched");
    ASSERT_EQ(make_caller_path(out, "MAIN.ANS", DIR_SCREENS), 0);
    EXPECT_STREQ(out, "C:\\SCREENS\\MAIN.ANS");
}

// Matching ignores case unless the pattern starts with "!": "a*" takes "ABC", but "!A*" doesn't
// take "abc". A star may stand for nothing, a "?" needs one character, and a set without its
// closing bracket matches nothing. "*.txt" fails on "a.txt.txt" because the star isn't stretched
// past the first ".txt".
TEST(Wildcard, Cases)
{
    const struct {
        const char* pattern;
        const char* text;
        int want;
    } cases[] = {
        {"!A*", "abc", 0},     {"a*", "ABC", 1},          {"[a-c]x", "Bx", 1}, {"a?", "a", 0},    {"*", "", 1},
        {"*.txt", "a.txt", 1}, {"*.txt", "a.txt.txt", 0}, {"!a*", "abc", 1},   {"[xyz]", "q", 0}, {"[ab", "a", 0},
        {"a*c*e", "abcde", 1}, {"a*c", "abcx", 0},        {"?", "", 0},        {"abc", "ABC", 1}, {"!abc", "ABC", 0},
        {"a**b", "axxb", 1},   {"[0-9][0-9]", "42", 1},   {"", "", 1},         {"", "x", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.text), c.want) << c.pattern << " / " << c.text;
}

TEST_F(Paths, ProbeDisplayFileFindsTheVariants)
{
    std::filesystem::create_directory(host("SCREENS"));
    for (const char* n : {"WELCOME.ANS", "welcome.asc", "WELCOME.RIP", "WELCOME", "WELCOME.AVT", "WELCOME.LST",
                          "WELCOME.BAK", "OTHER.ANS"})
        put(std::string("SCREENS/") + n, "x");
    // Six of the files each set one bit, which makes 0x3F; the .BAK file adds none. The lower-case
    // welcome.asc counts as well, since the lookup ignores case.
    EXPECT_EQ(probe_display_file("C:\\SCREENS\\WELCOME"), 0x3F);
    EXPECT_EQ(probe_display_file("C:\\SCREENS\\OTHER"), DISPF_ANS);
    EXPECT_EQ(probe_display_file("C:\\SCREENS\\NONE"), 0);
    // A name that already has its extension is only tested for existence, without a search for
    // variants.
    EXPECT_EQ(probe_display_file("C:\\SCREENS\\Welcome.Ans"), DISPF_EXISTS);
    EXPECT_EQ(probe_display_file("C:\\SCREENS\\WELCOME.XYZ"), 0);
    EXPECT_EQ(probe_display_file("C:\\SCREENS\\WELCOME.A??"), 3);
}

TEST_F(Paths, CheckDirExists)
{
    std::filesystem::create_directory(host("DATA"));
    put("FILE", "x");
    // The paths are writable arrays, not literals, because check_dir_exists shortens its argument
    // in place. A path without a drive gives -1, as distinct from 0 for a directory that isn't
    // there.
    char p1[] = "NODRIVE\\X";
    EXPECT_EQ(check_dir_exists(p1), -1);
    char p2[] = "C:\\";
    EXPECT_EQ(check_dir_exists(p2), 1);
    char p3[] = "C:\\DATA\\";
    // The trailing backslash is cut from the caller's own buffer.
    EXPECT_EQ(check_dir_exists(p3), 1);
    EXPECT_STREQ(p3, "C:\\DATA");
    char p4[] = "C:\\NOPE";
    EXPECT_EQ(check_dir_exists(p4), 0);
    char p5[] = "c:\\data";
    EXPECT_EQ(check_dir_exists(p5), 1);
    // An existing plain file is no directory and gives 0.
    char p6[] = "C:\\FILE";
    EXPECT_EQ(check_dir_exists(p6), 0);
}

TEST(TextHelpers, FindNocase)
{
    const char* text = "Connect 14400/ARQ";
    // The result points into the searched text itself: "Connect 14400/" is 14 characters long.
    EXPECT_EQ(find_nocase(text, "arq"), text + 14);
    EXPECT_EQ(find_nocase(text, "v42"), nullptr);
    EXPECT_EQ(find_nocase(text, "CONNECT"), text);
}

TEST_F(Paths, ReadLineDropsTheLineFeed)
{
    put("t.txt", "one\ntwo\nthree");
    FILE* f = fopen(host("t.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[16];
    EXPECT_STREQ(read_line(buf, sizeof buf, f), "one");
    EXPECT_STREQ(read_line(buf, sizeof buf, f), "two");
    // The last line has no line feed and is still returned whole; the null comes only with the
    // next call.
    EXPECT_STREQ(read_line(buf, sizeof buf, f), "three");
    EXPECT_EQ(read_line(buf, sizeof buf, f), nullptr);
    fclose(f);
}

TEST_F(Paths, CopyTextChunkStopsBehindTheNul)
{
    // The explicit length is needed because the constructor would otherwise stop at the first NUL.
    put("store", std::string("first\0second\0", 13));
    FILE* in = fopen(host("store").c_str(), "rb");
    FILE* out = fopen(host("out").c_str(), "wb");
    ASSERT_EQ(copy_text_chunk(in, out), 0);
    // Five letters and the NUL make 6, so the next chunk starts exactly at "second".
    EXPECT_EQ(ftell(in), 6);
    ASSERT_EQ(copy_text_chunk(in, out), 0);
    // Nothing is left to copy, yet the result is 0 again, so it can't serve as the sign of the
    // end.
    ASSERT_EQ(copy_text_chunk(in, out), 0);
    fclose(in);
    fclose(out);
    EXPECT_EQ(slurp("out"), std::string("first\0second\0", 13));
}

TEST_F(Paths, CopyFileKeepsContentAndTime)
{
    std::string data(200000, '\0');
    // As 7 is odd, the values run through all 256 bytes, line ends and NUL included, so any text
    // translation during the copy would show.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    put("SRC.BIN", data);
    // A fixed time long past can't be mistaken for the moment the copy was made.
    struct timespec t[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, host("SRC.BIN").c_str(), t, 0);
    std::filesystem::create_directory(host("DEST"));
    ASSERT_EQ(copy_file_to_dir("C:\\SRC.BIN", "C:\\DEST"), 0);
    EXPECT_EQ(slurp("DEST/SRC.BIN"), data);
    struct stat st;
    ASSERT_EQ(stat(host("DEST/SRC.BIN").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(copy_file("C:\\NOSUCH", "C:\\X", 0), -1);
    EXPECT_EQ(copy_file("C:\\SRC.BIN", "C:\\NODIR\\X", 0), -1);
}

TEST_F(Paths, CopyFileSkipsAnEmptySourceWhenAsked)
{
    put("EMPTY", "");
    // Success doesn't mean that a target exists: with this flag an empty source gives 0 and
    // creates no file.
    EXPECT_EQ(copy_file("C:\\EMPTY", "C:\\COPY", COPYF_SKIP_EMPTY), 0);
    EXPECT_FALSE(std::filesystem::exists(host("COPY")));
    EXPECT_EQ(copy_file("C:\\EMPTY", "C:\\COPY", 0), 0);
    EXPECT_TRUE(std::filesystem::exists(host("COPY")));
}

TEST_F(Paths, DiskLowMeasuresTheDriveAgainstTheConfiguredMinimum)
{
    // A letter whose directory is gone: no space to be had there.
    ASSERT_EQ(set_drive_root('Q', host("GONE").c_str()), 0);
    // With a minimum of zero no drive counts as low, not even Q, which has no directory behind it.
    EXPECT_EQ(is_disk_low('C'), 0);  // no minimum configured
    EXPECT_EQ(is_disk_low('Q'), 0);
    state.config.min_disk_free = 100;  // KB
    ASSERT_GE(disk_free_bytes('C'), 100u * 1024) << "the test's file system is nearly full";
    EXPECT_EQ(is_disk_low('C'), 0);
    EXPECT_EQ(is_disk_low('Q'), 1);
    state.config.min_disk_free = 65535;
    // The free space of the test machine isn't known beforehand, so the expected answer is worked
    // out from it: low if less than 65535 KB is free.
    EXPECT_EQ(is_disk_low('C'), disk_free_bytes('C') < 65535u * 1024 ? 1 : 0);
    // Takes the mapping of Q away again so that it doesn't outlast this test.
    set_drive_root('Q', nullptr);
}
