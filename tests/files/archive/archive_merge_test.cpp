// Loose files of a file area packed into archives of the area's kind, and
// a file whose archive name is taken merged into it or reported.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "files/archive/archive_commands.h"
#include "files/archive/archives.h"
#include "files/areas/area_records.h"
#include "layouts/text_field.h"
#include "tests/support/session_call.h"

namespace {

// Sets up file area 0 on a temporary drive: its record in 0.inf, its entries in 0.lst and its
// files in FILES. A test adds files and entries, replaces placeholders with real archives made by
// the host's zip or arj, runs a command, and compares both the list and the directory.
class MergeArchives : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("arcmerge");
        set_text_field(state.config.filebase_dir, "C:\\");
        load_numbered_prompts();
        // The commands look up their packers here, so the tests run with the archiver records of
        // the default data.
        put("archive.dat", read_host_file(VL_SOURCE_DIR "/data/default/SYSTEM/archive.dat", ""));
        ASSERT_EQ(mkdir((root + "/FILES").c_str(), 0750), 0);
        FILEAREA a;
        set_file_area_defaults(&a, 0, 0);
        // Makes ZIP the area's kind, which is why loose files are expected to end up in archives
        // of that extension.
        set_text_field(a.default_ext, "ZIP");
        put("0.inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
    }
    // Writes the file and rewrites 0.lst whole from the list in memory, so entries stand in the
    // order of the calls. A command's changes to 0.lst would be lost by a later call: add all
    // entries before running anything.
    void add_entry(const char* name, const std::string& bytes)
    {
        put(std::string("FILES/") + name, bytes);
        FILEENTRY e{};
        set_text_field(e.path, (std::string("C:\\FILES\\") + name).c_str());
        // Marks an entry without an extended description; 0 would be a valid offset.
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        list.push_back(e);
        std::string bytes_out;
        for (const FILEENTRY& x : list) bytes_out.append(reinterpret_cast<const char*>(&x), sizeof x);
        put("0.lst", bytes_out);
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        std::string lst = file("0.lst");
        // Steps by whole records, so an incomplete one at the end is ignored.
        for (size_t at = 0; at + sizeof(FILEENTRY) <= lst.size(); at += sizeof(FILEENTRY))
            out.push_back(reinterpret_cast<const FILEENTRY*>(lst.data() + at)->path);
        return out;
    }
    // Lists the member names in archive order, each followed by a newline, using the host's unzip.
    // Errors are discarded, so a missing or unreadable archive gives an empty string.
    std::string members(const char* zip) const
    {
        std::string names;
        FILE* p = popen(("unzip -Z1 " + root + "/FILES/" + zip + " 2>/dev/null").c_str(), "r");
        char buf[128];
        while (p && fgets(buf, sizeof buf, p)) names += buf;
        if (p) pclose(p);
        return names;
    }
    int run(const char* data)
    {
        std::string text = data;
        MENUCMD c{};
        c.data = text.data();
        return merge_archives_command(&c);
    }
    // The entries as the test added them. Commands change 0.lst and not this copy, so results are
    // read through paths().
    std::vector<FILEENTRY> list;
};

TEST_F(MergeArchives, DuplicateIsReportedWithoutMergingAndOthersArePacked)
{
    add_entry("README.TXT", "read me\n");
    add_entry("NOTES.DOC", "notes\n");
    add_entry("GAME.ZIP", "");
    // GAME.ZIP starts as an empty placeholder and becomes a copy of README.ZIP. That copy is
    // needed because add_entry() below empties README.ZIP, whose bytes are then restored from it.
    ASSERT_EQ(
        std::system(
            ("cd " + root + "/FILES && rm GAME.ZIP && zip -q README.ZIP NOTES.DOC && cp README.ZIP GAME.ZIP").c_str()),
        0);
    add_entry("README.ZIP", "");
    put("FILES/README.ZIP", file("FILES/GAME.ZIP"));
    // /N turns merging off. README.TXT would go into README.ZIP, which exists, so file and entry
    // are kept and the clash is reported and logged. NOTES.DOC has no such clash: it is packed and
    // deleted, and its entry is renamed in place.
    run("0 *.* /N");
    EXPECT_NE(text_sent().find("C:\\FILES\\README.ZIP is a duplicate filename"), std::string::npos) << text_sent();
    EXPECT_EQ(paths(), (std::vector<std::string>{"C:\\FILES\\README.TXT", "C:\\FILES\\NOTES.ZIP", "C:\\FILES\\GAME.ZIP",
                                                 "C:\\FILES\\README.ZIP"}));
    EXPECT_TRUE(exists("FILES/README.TXT"));
    EXPECT_FALSE(exists("FILES/NOTES.DOC"));
    EXPECT_EQ(members("NOTES.ZIP"), "NOTES.DOC\n");
    EXPECT_NE(file("errorlog.asc").find("Couldn't pack C:\\FILES\\README.ZIP"), std::string::npos);
}

TEST_F(MergeArchives, WithMergingTheFileJoinsTheArchiveAndItsEntryIsDropped)
{
    add_entry("README.TXT", "read me\n");
    add_entry("OTHER.TXT", "other\n");
    add_entry("README.ZIP", "");
    // The empty placeholder is removed first so that zip starts a new archive. The X.BIN member
    // shows later whether the archive was added to or replaced.
    ASSERT_EQ(std::system(
                  ("cd " + root + "/FILES && rm README.ZIP && printf x > X.BIN && zip -q README.ZIP X.BIN && rm X.BIN")
                      .c_str()),
              0);
    // /Y turns merging on, and the extensions after the semicolon are left out of packing.
    // README.TXT joins README.ZIP, which has an entry already, so the text file's own entry goes
    // and three entries become two. OTHER.TXT has no archive yet and its entry is renamed.
    run("0 *.* /Y;BIN");
    EXPECT_EQ(paths(), (std::vector<std::string>{"C:\\FILES\\OTHER.ZIP", "C:\\FILES\\README.ZIP"}));
    EXPECT_EQ(members("README.ZIP"), "X.BIN\nREADME.TXT\n");
    EXPECT_EQ(members("OTHER.ZIP"), "OTHER.TXT\n");
    EXPECT_FALSE(exists("FILES/README.TXT"));
}

TEST_F(MergeArchives, ExcludedExtensionsAndUnmatchedSpecsAreLeftAlone)
{
    add_entry("A.TXT", "a\n");
    add_entry("B.DOC", "b\n");
    add_entry("C.BIN", "c\n");
    // Several excluded extensions are separated by blanks; C.BIN is the one file left to pack.
    run("0 *.* /Y;TXT DOC");
    EXPECT_EQ(paths(), (std::vector<std::string>{"C:\\FILES\\A.TXT", "C:\\FILES\\B.DOC", "C:\\FILES\\C.ZIP"}));
    // Without exclusions the file spec decides: B.DOC is packed now, while A.TXT does not match
    // and stays loose.
    run("0 B.* /Y");
    EXPECT_EQ(paths(), (std::vector<std::string>{"C:\\FILES\\A.TXT", "C:\\FILES\\B.ZIP", "C:\\FILES\\C.ZIP"}));
    int16_t area;
    std::string spec;
    // Zero means success here. The word all is turned into area 1000, and 1001 is rejected.
    EXPECT_EQ(parse_area_and_spec("1001 *.*", &area, &spec), 1);
    EXPECT_EQ(parse_area_and_spec("all \\NEW", &area, &spec), 0);
    EXPECT_EQ(area, 1000);
    EXPECT_EQ(spec, "\\NEW");
}

TEST_F(MergeArchives, AreaTestMovesEachEntryOnByItsStatus)
{
    add_entry("PLAIN.TXT", "not an archive\n");
    add_entry("GOOD.ZIP", "");
    add_entry("BROKEN.ZIP", "");
    add_entry("TESTED.ARJ", "");
    // BROKEN.ZIP is the first 40 bytes of a good archive. A ZIP keeps its directory at the end, so
    // the cut file fails its test.
    ASSERT_EQ(std::system(("cd " + root +
                           "/FILES && rm GOOD.ZIP BROKEN.ZIP TESTED.ARJ && zip -q GOOD.ZIP PLAIN.TXT && "
                           "head -c 40 GOOD.ZIP > BROKEN.ZIP && arj a -y TESTED.ARJ PLAIN.TXT >/dev/null")
                              .c_str()),
              0);
    // Replaces the status bits and keeps the other flags, FILEENTRY_VALID among them. It changes
    // just the list in memory, which is why 0.lst is written again below.
    auto set_status = [&](size_t i, int status) {
        list[i].flags =
            static_cast<uint8_t>((list[i].flags & ~FILEENTRY_STATUS_MASK) | (status << FILEENTRY_STATUS_SHIFT));
    };
    set_status(0, FSTATUS_UNTESTED);
    set_status(1, FSTATUS_UNTESTED);
    set_status(2, FSTATUS_UNTESTED);
    // The state an archive reaches after a good test, so this entry is converted in the first run,
    // while GOOD.ZIP needs one run to be tested and another to be processed.
    set_status(3, 3);
    std::string bytes;
    for (const FILEENTRY& x : list) bytes.append(reinterpret_cast<const char*>(&x), sizeof x);
    put("0.lst", bytes);
    // The host's true command ignores its argument and exits with 0, so a scan succeeds without a
    // real scanner.
    set_text_field(state.config.virus_scanner, "true %1");
    state.config.virus_errorlevel = 0;
    test_area_archives(0, "");
    std::string lst = file("0.lst");
    ASSERT_EQ(lst.size(), 4 * sizeof(FILEENTRY));
    // Captures lst by reference, so after the second run the same lambda reads the newly loaded
    // list.
    auto status = [&](size_t i) {
        const FILEENTRY* e = reinterpret_cast<const FILEENTRY*>(lst.data() + i * sizeof(FILEENTRY));
        return (e->flags & FILEENTRY_STATUS_MASK) >> FILEENTRY_STATUS_SHIFT;
    };
    EXPECT_EQ(status(0), FSTATUS_DONE);  // not an archive, scanned clean
    EXPECT_EQ(status(1), 3);             // tested good, to be processed
    EXPECT_EQ(status(2), FSTATUS_DONE);  // the test failed, the scan found nothing
    EXPECT_EQ(status(3), FSTATUS_DONE);  // converted to the area's kind
    // The conversion renames the entry and replaces the file, so no ARJ may be left behind.
    EXPECT_EQ(paths()[3], "C:\\FILES\\TESTED.ZIP");
    EXPECT_FALSE(exists("FILES/TESTED.ARJ"));
    EXPECT_EQ(members("TESTED.ZIP"), "PLAIN.TXT\n");
    // The next run processes the good ZIP: already of the area's kind, it
    // is not packed again.
    std::string before = file("FILES/GOOD.ZIP");
    test_area_archives(0, "/NI");
    lst = file("0.lst");
    EXPECT_EQ(status(1), FSTATUS_DONE);
    EXPECT_EQ(file("FILES/GOOD.ZIP"), before);
}

TEST_F(MergeArchives, ConvertCommandLeavesTheConvertedArchiveInTheTemporaryDirectory)
{
    ASSERT_EQ(mkdir((root + "/TEMP").c_str(), 0750), 0);
    // The directory setting ends in a backslash, like the other directory settings in these tests.
    set_text_field(state.config.temp_dir, "C:\\TEMP\\");
    add_entry("GAME.ARJ", "");
    ASSERT_EQ(std::system(("cd " + root +
                           "/FILES && rm GAME.ARJ && printf 'a game\\n' > GAME.TXT && "
                           "arj a -y GAME.ARJ GAME.TXT >/dev/null && rm GAME.TXT")
                              .c_str()),
              0);
    // The file name (the area's default extension is ZIP), the target
    // (record 1, ZIP); the numbered prompts answer no to inner archives.
    type("GAME.ARJ\r1\r");
    // Holds the area number. It has to outlive both command calls, since the menu record points
    // into it.
    std::string data = "0";
    MENUCMD c{};
    c.data = data.data();
    convert_archive_command(&c);
    // The result is named temp with the target's extension; the working copy of the ARJ has to be
    // gone.
    EXPECT_TRUE(exists("TEMP/temp.ZIP"));
    EXPECT_FALSE(exists("TEMP/temp.ARJ"));
    std::string names;
    FILE* p = popen(("unzip -Z1 " + root + "/TEMP/temp.ZIP").c_str(), "r");
    char buf[64];
    while (p && fgets(buf, sizeof buf, p)) names += buf;
    if (p) pclose(p);
    EXPECT_EQ(names, "GAME.TXT\n");
    // The conversion works on a copy, so the area's list still names the original archive.
    EXPECT_EQ(paths(), std::vector<std::string>{"C:\\FILES\\GAME.ARJ"});
    // A second conversion waits for that archive to be removed: nothing
    // is copied or converted.
    std::string before = file("TEMP/temp.ZIP");
    // A name without a target this time. The temp.ZIP left by the first run must stay byte for
    // byte the same.
    type("GAME.ARJ\r");
    convert_archive_command(&c);
    EXPECT_FALSE(exists("TEMP/temp.ARJ"));
    EXPECT_EQ(file("TEMP/temp.ZIP"), before);
}

}  // namespace
