// The work on received uploads: the duplicate checks, the archive test with
// the shipped archive.dat and the real archivers, the entry with its
// description and credit, the failed file kept aside, the cost rules, and
// appends to one list from several processes at once.
#include "files/uploads/uploads.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "files/protocols/protocols.h"
#include "files/transfer/transfer.h"
#include "layouts/text_field.h"
#include "tests/support/editor_stand_in.h"
#include "tests/support/list_entries.h"
#include "tests/support/lzh_archive.h"
#include "tests/support/session_call.h"
#include "tests/support/standin_protocol.h"

namespace {

// Fixture for the intake tests. It builds a temporary C: drive with two file areas, a caller with
// known counters and prompts that print as numbers. A test puts files in TEMP, queues the caller's
// keys with type(), passes the received names to process_received_files, and then compares the
// list, the disk, the counters, the prompts and the two logs.
class UploadIntake : public SessionCall {
protected:
    // Working copy of area 1's record. Calls that take a pointer see changes to it at once, but
    // code that finds the area by number sees them only after write_area.
    FILEAREA area{};

    void SetUp() override
    {
        // The base session must be up before its config and user are filled in, and the drive must
        // be chosen before anything is created under root.
        SessionCall::SetUp();
        use_temp_drive("uploads");
        // TEMP takes the received files, FB holds the area records and lists, UP and OTHER are the
        // upload directories of areas 1 and 2. UP.BAD and HOLD are deliberately absent, so a test
        // that finds a file there also shows that the intake makes the directory itself.
        for (const char* d : {"TEMP", "FB", "UP", "OTHER"}) ASSERT_EQ(mkdir((root + "/" + d).c_str(), 0750), 0);
        set_text_field(state.config.temp_dir, "C:\\TEMP\\");
        set_text_field(state.config.filebase_dir, "C:\\FB\\");
        // The caller is no co-sysop: no password question, no move notices.
        set_text_field(state.config.cosysop_sacs, "S255");
        put("archive.dat", read_host_file(VL_SOURCE_DIR "/data/default/SYSTEM/archive.dat", ""));
        put("file_ids.ctl", read_host_file(VL_SOURCE_DIR "/data/default/SYSTEM/file_ids.ctl", ""));
        load_numbered_prompts({PROMPT_YESNO});
        set_file_area_defaults(&area, 1, 0);
        set_text_field(area.upload_path, "C:\\UP\\");
        // Starts without automatic cost, user cost or automatic validation, so each test turns on
        // just the flags it is about.
        area.flags = 0;
        write_area(1, area);
        FILEAREA other;
        set_file_area_defaults(&other, 2, 0);
        set_text_field(other.upload_path, "C:\\OTHER\\");
        write_area(2, other);
        set_text_field(state.session.user.alias, "Uma Uploader");
        // Known starting values: a credited upload shows as 5, a refused one leaves 4, and the
        // kilobytes are counted on from 10.
        state.session.user.uploads = 4;
        state.session.user.kb_up = 10;
    }
    void write_area(int n, const FILEAREA& a)
    {
        // The .inf file begins with the raw FILEAREA record, and extended descriptions are
        // appended behind it. Writing the record this way replaces the whole file, so any
        // descriptions already stored there are lost.
        put("FB/" + std::to_string(n) + ".inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
    }
    // Builds an entry as if the file had been listed earlier. Zeroing first gives the unset fields
    // known bytes, and the offset must then be set to -1, the mark for no extended description.
    static FILEENTRY listed(const char* path)
    {
        FILEENTRY e;
        memset(&e, 0, sizeof e);
        set_text_field(e.path, path);
        set_text_field(e.description, "there before");
        e.ext_desc_offset = -1;
        return e;
    }
    // Replaces the area's whole list with these entries, written back to back as raw records
    // without a header.
    void put_list(int n, const std::vector<FILEENTRY>& v)
    {
        put("FB/" + std::to_string(n) + ".lst",
            std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(FILEENTRY)));
    }
    // Reads the list back from disk, so tests see what was really stored. An area whose list was
    // not yet written gives an empty vector.
    std::vector<FILEENTRY> list(int n) const { return entries_in(file("FB/" + std::to_string(n) + ".lst")); }
    // The received files as the transfer drivers leave them: in C:\TEMP,
    // one node each.
    RECVFILE* arrived(const std::vector<std::string>& names)
    {
        RECVFILE* l = nullptr;
        // Only the name and the speed are recorded here; the test must put the file itself in
        // TEMP. The 2400 comes back in the caller log as "2400 cps".
        for (const std::string& n : names) add_received_file(&l, n.c_str(), 2400);
        return l;
    }
    // Runs a host shell command inside TEMP and returns its status, 0 for success. The parentheses
    // make the redirection cover a whole && chain and not just its last command. Since the output
    // is thrown away, callers have to check the result.
    int run(const std::string& command) const
    {
        return std::system(("cd " + root + "/TEMP && (" + command + ") >/dev/null 2>&1").c_str());
    }
    // The test result is a small number packed into the entry's flags; masking and shifting it
    // down lets it be compared with the FSTATUS values.
    static uint8_t status_of(const FILEENTRY& e)
    {
        return static_cast<uint8_t>((e.flags & FILEENTRY_STATUS_MASK) >> FILEENTRY_STATUS_SHIFT);
    }
};

TEST_F(UploadIntake, AReceivedFileIsMovedListedDescribedAndCredited)
{
    put("TEMP/NOTES.TXT", std::string(3000, 'x'));
    // The keys are queued before the intake runs: the text up to the return is the description,
    // and the n declines the extended one.
    type("Notes on the board\rn");
    process_received_files(arrived({"NOTES.TXT"}), &area, 1, 0, 0);
    std::vector<FILEENTRY> v = list(1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_STREQ(v[0].path, "C:\\UP\\NOTES.TXT");
    EXPECT_STREQ(v[0].description, "Notes on the board");
    EXPECT_STREQ(v[0].uploader, "Uma Uploader");
    // The size comes from the file on disk, while the speed in the log comes from the
    // received-file list.
    EXPECT_EQ(v[0].size, 3000);
    EXPECT_EQ(v[0].ext_desc_offset, -1);
    EXPECT_EQ(status_of(v[0]), FSTATUS_UNTESTED) << "a text file is no archive";
    // The area has no automatic validation, so the new entry waits unvalidated.
    // AutomaticCostCreditsTheUploader shows the opposite case.
    EXPECT_EQ(v[0].flags & FILEENTRY_VALID, 0);
    EXPECT_TRUE(exists("UP/NOTES.TXT"));
    EXPECT_FALSE(exists("TEMP/NOTES.TXT"));
    EXPECT_EQ(state.session.user.uploads, 5);
    // 3000 bytes count as 2 whole kilobytes (3000 / 1024, rounded down), so 10 becomes 12.
    EXPECT_EQ(state.session.user.kb_up, 12u);
    EXPECT_NE(state.session.mode & MODE_UPLOADED, 0);
    EXPECT_EQ(state.sysstat.uploads_today, 1u);
    // Even a text file goes through the archive test step. It ends as "not an archive", which is
    // logged as Non-Determinate and does not keep the file from being listed.
    std::vector<int> shown = shown_prompts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), PROMPT_TESTING_VALIDITY), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), PROMPT_NOT_AN_ARCHIVE), shown.end());
    std::vector<std::string> log = caller_log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Uploaded NOTES.TXT, 2400 cps - Non-Determinate");
    EXPECT_EQ(state.session.logged_off, 0) << "every question had its answer";
}

TEST_F(UploadIntake, TheCallersExtendedDescriptionGoesToTheAreasFile)
{
    install_editor_stand_in(root + "/TEMP");
    editor_stand_in.writes = "Line one\nLine two\n\n";
    put("TEMP/MANUAL.TXT", "how to");
    type("The manual\ry");
    process_received_files(arrived({"MANUAL.TXT"}), &area, 1, 0, 0);
    std::vector<FILEENTRY> v = list(1);
    ASSERT_EQ(v.size(), 1u);
    // This is the first description of the area, so its block starts directly behind the FILEAREA
    // record.
    ASSERT_EQ(v[0].ext_desc_offset, static_cast<int32_t>(sizeof(FILEAREA)));
    std::string inf = file("FB/1.inf");
    // A block is the text followed by one zero byte. There is no length field, so the zero is what
    // ends it.
    EXPECT_EQ(inf.substr(sizeof(FILEAREA)), std::string("Line one\nLine two\n\n") + '\0');
    EXPECT_FALSE(exists("TEMP/msgtmp"));

    // Abandoned in the editor: no description block.
    editor_stand_in.writes = "";
    put("TEMP/OTHER.TXT", "more");
    type("Another\ry");
    process_received_files(arrived({"OTHER.TXT"}), &area, 1, 0, 0);
    v = list(1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].ext_desc_offset, -1);
    // The unchanged size shows that an abandoned text leaves not even an empty block behind.
    EXPECT_EQ(file("FB/1.inf").size(), inf.size());
    EXPECT_EQ(state.session.logged_off, 0);
}

TEST_F(UploadIntake, AGoodZipTestsOkAndTakesItsFileIdDiz)
{
    put("TEMP/FILE_ID.DIZ", "A game of skill\nfor two players\n");
    put("TEMP/GAME.EXE", "MZ-----");
    // Removing the loose files leaves only the archive in TEMP, so the description can have come
    // from nowhere but the FILE_ID.DIZ inside it.
    ASSERT_EQ(run("zip -q GAME.ZIP FILE_ID.DIZ GAME.EXE && rm FILE_ID.DIZ GAME.EXE"), 0);
    // Only the short description is queued. With a FILE_ID.DIZ found, the intake must not ask
    // about an extended description, and no answer is supplied for it.
    type("Skill game\r");
    process_received_files(arrived({"GAME.ZIP"}), &area, 1, 0, 0);
    std::vector<FILEENTRY> v = list(1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(status_of(v[0]), FSTATUS_TESTED_GOOD);
    EXPECT_STREQ(v[0].description, "Skill game");
    ASSERT_GE(v[0].ext_desc_offset, static_cast<int32_t>(sizeof(FILEAREA)));
    std::string inf = file("FB/1.inf");
    // The two lines are 16 bytes each with their newlines, 32 together, compared at the offset the
    // entry names.
    EXPECT_EQ(inf.compare(static_cast<size_t>(v[0].ext_desc_offset), 32, "A game of skill\nfor two players\n"), 0);
    EXPECT_EQ(LineCall::received().find("Add extended description?"), std::string::npos)
        << "the archive's own description is the extended one";
    EXPECT_EQ(caller_log().back(), "Uploaded GAME.ZIP, 2400 cps - Ok");
}

TEST_F(UploadIntake, ADamagedArchiveIsNeverListedAndIsKeptAsideBesideTheArea)
{
    // The four leading bytes are a ZIP signature, so the file is treated as an archive, but the
    // filler behind them cannot pass a test. Together they make 504 bytes.
    put("TEMP/BROKEN.ZIP", std::string("PK\x03\x04", 4) + std::string(500, '\x7f'));
    // No keys are queued: a file that fails its test is put aside before any question about it is
    // asked.
    process_received_files(arrived({"BROKEN.ZIP"}), &area, 1, 0, 0);
    EXPECT_TRUE(list(1).empty());
    EXPECT_FALSE(exists("UP/BROKEN.ZIP"));
    EXPECT_FALSE(exists("TEMP/BROKEN.ZIP"));
    EXPECT_EQ(file("UP.BAD/BROKEN.ZIP"), std::string("PK\x03\x04", 4) + std::string(500, '\x7f'));
    EXPECT_EQ(state.session.user.uploads, 4) << "no credit for a failed upload";
    EXPECT_EQ(state.sysstat.uploads_today, 0u);
    std::vector<int> shown = shown_prompts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), PROMPT_ARCHIVE_BAD), shown.end());
    EXPECT_EQ(caller_log().back(), "Uploaded BROKEN.ZIP, 2400 cps - Bad, kept in C:\\UP.BAD\\BROKEN.ZIP");
    EXPECT_NE(file("errorlog.asc").find("BROKEN.ZIP failed its archive test"), std::string::npos);

    // A second one of the same name keeps the first.
    put("TEMP/BROKEN.ZIP", "PK\x03\x04 again");
    process_received_files(arrived({"BROKEN.ZIP"}), &area, 1, 0, 0);
    // When the name is taken, the extension gives way to a number: BROKEN.ZIP becomes BROKEN.1.
    EXPECT_EQ(file("UP.BAD/BROKEN.1"), "PK\x03\x04 again");
    EXPECT_EQ(file("UP.BAD/BROKEN.ZIP").size(), 504u);
}

TEST_F(UploadIntake, TheConfigurationNamesThePlaceOrDeletion)
{
    const std::string bad = std::string("PK\x03\x04", 4) + std::string(64, '\x01');
    // A line starting with a semicolon is a comment. The word after "failed" is a directory, which
    // replaces the .BAD default and is made when needed.
    put("upload.ctl", "; where uploads that fail their test go\nfailed C:\\HOLD\n");
    put("TEMP/ONE.ZIP", bad);
    process_received_files(arrived({"ONE.ZIP"}), &area, 1, 0, 0);
    EXPECT_EQ(file("HOLD/ONE.ZIP"), bad);

    // "delete" in place of a directory removes failed files. The changed file takes effect on the
    // next intake without any reload call.
    put("upload.ctl", "failed delete\n");
    put("TEMP/TWO.ZIP", bad);
    process_received_files(arrived({"TWO.ZIP"}), &area, 1, 0, 0);
    EXPECT_FALSE(exists("TEMP/TWO.ZIP"));
    EXPECT_FALSE(exists("UP/TWO.ZIP"));
    // Covers both runs: once upload.ctl names a place or deletion, the default directory is not
    // created.
    EXPECT_FALSE(exists("UP.BAD"));
    EXPECT_TRUE(list(1).empty());
    EXPECT_EQ(caller_log().back(), "Uploaded TWO.ZIP, 2400 cps - Bad, deleted");
}

// The three files meet three kinds of duplicate: SAME.TXT is listed in this area but not on its
// disk, ONDISK.TXT is on the disk but not listed, and ELSEWHER.TXT is listed in area 2 alone.
TEST_F(UploadIntake, DuplicatesAreRefusedInTheAreaAndWithCheckAllInAnyArea)
{
    put_list(1, {listed("C:\\UP\\SAME.TXT")});
    put_list(2, {listed("C:\\OTHER\\ELSEWHER.TXT")});
    put("UP/ONDISK.TXT", "already in the directory");
    for (const char* n : {"SAME.TXT", "ONDISK.TXT", "ELSEWHER.TXT"}) put(std::string("TEMP/") + n, "new");
    type("only this one\rn");
    // The name is given as same.txt while the list has SAME.TXT, so the match must ignore case.
    // The first 0 after the area number turns off the search of the other areas.
    process_received_files(arrived({"same.txt", "ONDISK.TXT", "ELSEWHER.TXT"}), &area, 1, 0, 0);
    std::vector<FILEENTRY> v = list(1);
    ASSERT_EQ(v.size(), 2u) << "without /CHKALL the other area's list is not asked";
    EXPECT_STREQ(v[1].path, "C:\\UP\\ELSEWHER.TXT");
    EXPECT_EQ(file("UP/ONDISK.TXT"), "already in the directory");
    EXPECT_FALSE(exists("TEMP/SAME.TXT")) << "the temporary directory is emptied";

    put("TEMP/ELSEWHER.TXT", "new");
    // The first round put ELSEWHER.TXT into area 1. Its entry and its file on disk must both go,
    // or the second round would be refused because of area 1 and prove nothing about area 2.
    put_list(1, {listed("C:\\UP\\SAME.TXT")});
    remove((root + "/UP/ELSEWHER.TXT").c_str());
    process_received_files(arrived({"ELSEWHER.TXT"}), &area, 1, 1, 0);
    EXPECT_EQ(list(1).size(), 1u);
    // Only the file name counts: the directory given is ignored, and so is the case.
    EXPECT_EQ(find_file_in_all_areas("X:\\ANY\\elsewher.txt"), 1);
    EXPECT_EQ(find_file_in_all_areas("NOWHERE.TXT"), 0);
}

TEST_F(UploadIntake, UnsafeReceivedNamesAreRefused)
{
    put("secret.txt", "not for callers");
    // One name is the parent directory and the other carries a drive colon. Neither is a bare file
    // name, so nothing may be listed and the file above TEMP must stay as it was.
    process_received_files(arrived({"..", "A:B"}), &area, 1, 0, 0);
    EXPECT_TRUE(list(1).empty());
    EXPECT_EQ(file("secret.txt"), "not for callers");
}

TEST_F(UploadIntake, AutomaticCostCreditsTheUploader)
{
    area.flags = FILEAREA_AUTO_COST;
    // 5000 bytes are 4 whole kilobytes, and 4 / 10 rounds down to 0, which is raised to a cost of
    // 1. The uploader is credited the cost times the ratio, 1 * 3, so 7 becomes 10.
    area.cost_base = 10;
    area.comp_ratio = 3;
    put("UP/SMALL.TXT", std::string(5000, 'a'));
    FILEENTRY e;
    memset(&e, 0, sizeof e);
    set_text_field(e.description, "small");
    state.session.user.money = 7;
    // The answers of both entries: no extended descriptions, and the
    // second one's cost at a half.
    type("nn3");
    // make_file_entry works on a file that already lies in the area's upload directory, so these
    // tests put it in UP and not in TEMP.
    ASSERT_EQ(make_file_entry("SMALL.TXT", &area, &e, 1, ENTRY_BY_CALLER), 0);
    EXPECT_EQ(e.cost, 1) << "a cost of 0 becomes 1";
    EXPECT_EQ(state.session.user.money, 10u);
    // Offset 0 would point at the area record itself, where no description can start, so it is
    // stored as -1.
    EXPECT_EQ(e.ext_desc_offset, -1) << "a zeroed offset is none";
    EXPECT_STREQ(list(1)[0].path, "C:\\UP\\SMALL.TXT");

    // The cost now depends on the caller's key and no longer on AUTO_COST. 40 KB at one per
    // kilobyte proposes 40, and key 3 takes half of it, 20.
    area.flags = FILEAREA_USER_COST | FILEAREA_AUTO_VALIDATE;
    area.cost_base = 1;
    put("UP/BIG.TXT", std::string(40 * 1024, 'b'));
    // The entry is reused, so the cost, flags and offset of the first file must be cleared before
    // the second is made.
    memset(&e, 0, sizeof e);
    set_text_field(e.description, "big");
    // The cost keys as a choice prompt of six keys.
    std::string prompts = numbered_prompt_text({PROMPT_YESNO});
    std::string numbered = ":user file cost keys:[P327]\r\n";
    size_t at = prompts.find(numbered);
    ASSERT_NE(at, std::string::npos);
    // The numbered text for this prompt has no list of keys. The replacement supplies 012345, so
    // the queued 3 is accepted, and the whole prompt file must be loaded again for it to count.
    prompts.replace(at, numbered.size(), ":user file cost keys:012345\r\n[Q327]\r\n");
    put("PROMPTS.NUM", prompts);
    ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    ASSERT_EQ(make_file_entry("BIG.TXT", &area, &e, 1, ENTRY_BY_CALLER), 0);
    EXPECT_EQ(e.cost, 20) << "half the proposed 40";
    EXPECT_NE(e.flags & FILEENTRY_VALID, 0);
    EXPECT_EQ(list(1).size(), 2u);
    EXPECT_EQ(state.session.logged_off, 0);
}

TEST_F(UploadIntake, MovingNeverReplacesAFileWhenAskedNotTo)
{
    put("TEMP/A.TXT", "new");
    put("UP/A.TXT", "old");
    // The fourth argument forbids replacing an existing file, and the fifth removes the source
    // after the copy. Here both are on: the old file stays and the source is not lost.
    EXPECT_EQ(move_file_to_dir("A.TXT", "C:\\TEMP\\", "C:\\UP", 1, 1), MOVE_EXISTS);
    EXPECT_EQ(file("UP/A.TXT"), "old");
    EXPECT_EQ(file("TEMP/A.TXT"), "new");
    // With the fifth argument 0 the source stays in place. The directories may be given with or
    // without a closing backslash.
    EXPECT_EQ(move_file_to_dir("A.TXT", "C:\\TEMP", "C:\\OTHER\\", 1, 0), MOVE_DONE);
    EXPECT_EQ(file("OTHER/A.TXT"), "new");
    EXPECT_TRUE(exists("TEMP/A.TXT")) << "a copy leaves the source";
    // With the fourth argument 0 the existing file is replaced, and with the fifth 1 the source is
    // gone afterwards.
    EXPECT_EQ(move_file_to_dir("A.TXT", "C:\\TEMP", "C:\\UP", 0, 1), MOVE_DONE);
    EXPECT_EQ(file("UP/A.TXT"), "new");
    EXPECT_FALSE(exists("TEMP/A.TXT"));
    ASSERT_EQ(symlink((root + "/secret").c_str(), (root + "/TEMP/LINK.TXT").c_str()), 0);
    EXPECT_EQ(move_file_to_dir("LINK.TXT", "C:\\TEMP", "C:\\UP", 1, 1), MOVE_FAILED) << "only plain files move";
}

// Each child fills its records with its own letter and appends them while the others do the same.
// A lost, torn or overlapping append then shows up as a wrong file size, a wrong name or a foreign
// letter.
TEST_F(UploadIntake, AppendsFromSeveralProcessesAtOnceKeepEveryEntryWhole)
{
    constexpr int WRITERS = 4;
    constexpr int EACH = 150;
    std::vector<pid_t> pids;
    for (int w = 0; w < WRITERS; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int bad = 0;
            for (int i = 0; i < EACH; ++i) {
                FILEENTRY e;
                // Every byte gets the writer's letter first, A for writer 0, B for writer 1. The
                // path is then written over the front of the record, and the rest keeps the letter
                // for the check below.
                memset(&e, 'A' + w, sizeof e);
                snprintf(e.path, sizeof e.path, "C:\\UP\\W%d_%03d.BIN", w, i);
                if (append_file_entry(1, e) != 0) ++bad;
            }
            // _exit leaves the child without running the test program's cleanup or flushing output
            // buffers inherited from the parent. The status carries whether any append failed.
            _exit(bad == 0 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    // All writers must have ended before the list is read, or its size would still be changing.
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string bytes = file("FB/1.lst");
    // 4 writers times 150 entries make 600 records, with no bytes between or after them.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(WRITERS * EACH) * sizeof(FILEENTRY));
    std::vector<int> next(WRITERS, 0);
    for (size_t at = 0; at < bytes.size(); at += sizeof(FILEENTRY)) {
        FILEENTRY e;
        memcpy(&e, bytes.data() + at, sizeof e);
        // In C:\UP\W2_017.BIN the writer's digit is at index 7. It is a single digit, so the name
        // format allows at most ten writers.
        int w = e.path[7] - '0';
        ASSERT_GE(w, 0);
        ASSERT_LT(w, WRITERS);
        char want[sizeof e.path];
        // next[w] counts per writer: the first record of writer 2 must be W2_000, the next W2_001.
        // Writers may interleave in any way, but each one's own entries must stay in sequence.
        snprintf(want, sizeof want, "C:\\UP\\W%d_%03d.BIN", w, next[w]++);
        ASSERT_STREQ(e.path, want) << "each writer's entries in its own order";
        // Starts just behind the path, which is taken to be the first field. Bytes of the path
        // after its ending zero are not compared.
        for (size_t i = sizeof e.path; i < sizeof e; ++i)
            ASSERT_EQ(reinterpret_cast<const unsigned char*>(&e)[i], 'A' + w) << at;
    }
}

TEST_F(UploadIntake, APartialTailIsReplacedByTheNewEntry)
{
    put_list(1, {listed("C:\\UP\\FIRST.TXT")});
    // One whole entry followed by 100 stray bytes, as an append cut off halfway would leave them.
    std::string b = file("FB/1.lst") + std::string(100, 'z');
    put("FB/1.lst", b);
    FILEENTRY e = listed("C:\\UP\\SECOND.TXT");
    ASSERT_EQ(append_file_entry(1, e), 0);
    std::vector<FILEENTRY> v = list(1);
    // Exactly two records: the new entry starts where the tail began. Had it been added behind the
    // tail, this entry and those after it would be read at shifted positions.
    ASSERT_EQ(file("FB/1.lst").size(), 2 * sizeof(FILEENTRY));
    EXPECT_STREQ(v[1].path, "C:\\UP\\SECOND.TXT");
    EXPECT_NE(file("errorlog.asc").find("partial entry"), std::string::npos);
}

}  // namespace

namespace {

// Tests the upload command itself: upload_files takes an area number, a directory or a question
// mark, runs the caller's protocol and returns 1 when files were taken, 0 when not. It reads area
// records from disk, so changes to the area must be written first.
class UploadCommand : public UploadIntake {
protected:
    void SetUp() override
    {
        UploadIntake::SetUp();
        // The shipped protocols are the starting point. put_standin replaces this file with a
        // single protocol.
        put("prtcls.dat", read_host_file(VL_SOURCE_DIR "/data/default/SYSTEM/prtcls.dat", ""));
        state.session.user.protocol = 'Z';
    }
    // prtcls.dat of one outside protocol, the test's stand-in transfer
    // program, receiving the files its command names.
    void put_standin(const std::string& files)
    {
        PROTOCOL p;
        ASSERT_TRUE(standin_protocol(root, "recv %2 " + files, false, &p)) << "the command line fits the record";
        // A batch protocol brings its own file names, so the caller is not asked for one before
        // the transfer.
        p.type = PROTO_BATCH;
        put("prtcls.dat", protocol_file_of(p));
    }
    // Tells whether the prompt appeared at any time since the start of the test or the last
    // forget_shown.
    bool shown(int prompt)
    {
        std::vector<int> v = shown_prompts();
        return std::find(v.begin(), v.end(), prompt) != v.end();
    }
};

TEST_F(UploadCommand, FilesAnOutsideProtocolReceivedAreListed)
{
    put_standin("NEW.TXT Z OLD.TXT Z");
    put_list(1, {listed("C:\\UP\\OLD.TXT")});
    state.session.user.protocol = 'S';
    // The program has the line while it runs: the caller answers once the
    // questions come (the runner's pause after it first).
    answers({{"[P18]", "\r"}, {"[P184]", "Received by the stand-in\r"}, {"Add extended description?", "n"}});
    // The line holds the area number and an option; /CHKALL makes the duplicate check look at
    // every area's list.
    EXPECT_EQ(upload_files("1 /CHKALL"), 1);
    EXPECT_TRUE(shown(PROMPT_SUCCESFUL_UPLOAD));
    std::vector<FILEENTRY> v = list(1);
    ASSERT_EQ(v.size(), 2u) << "OLD.TXT is listed already";
    EXPECT_STREQ(v[1].path, "C:\\UP\\NEW.TXT");
    EXPECT_STREQ(v[1].description, "Received by the stand-in");
    EXPECT_EQ(file("UP/NEW.TXT"), "data of NEW.TXT\n");
    EXPECT_FALSE(exists("TEMP/OLD.TXT"));
    // Two files arrived but one was a duplicate, so only one is credited: 4 becomes 5.
    EXPECT_EQ(state.session.user.uploads, 5);
    EXPECT_EQ(state.session.logged_off, 0);
}

TEST_F(UploadCommand, AnOutsideUploadWhoseLogIsMissingTellsTheCallerAndTheErrorLog)
{
    PROTOCOL p;
    // The log goes nowhere: nothing says the file arrived.
    ASSERT_TRUE(standin_protocol(root, "recv /dev/null NEW.TXT Z", false, &p));
    p.type = PROTO_BATCH;
    put("prtcls.dat", protocol_file_of(p));
    state.session.user.protocol = 'S';
    EXPECT_EQ(upload_files("1"), 0);
    EXPECT_NE(text_sent().find("Upload with Stand-in failed; the sysop has been told."), std::string::npos)
        << text_sent();
    // The program itself ended with code 0. The upload still counts as failed, because the log is
    // what tells which files arrived.
    EXPECT_NE(file("errorlog.asc").find("Upload with Stand-in failed: exit code 0"), std::string::npos)
        << file("errorlog.asc");
    EXPECT_TRUE(list(1).empty());
    EXPECT_FALSE(exists("UP/NEW.TXT"));
}

TEST_F(UploadCommand, ADirectoryTheSysopNamesGetsTheFilesWithoutEntries)
{
    ASSERT_EQ(mkdir((root + "/IN").c_str(), 0750), 0);
    put("IN/KEEP.TXT", "there before");
    // Stands for a message being written in TEMP while its attachment is uploaded. An upload to an
    // area empties TEMP, but one to a directory has to leave this file alone.
    put("TEMP/msgtmp", "a message being written");
    put_standin("ATTACH.BIN Z KEEP.TXT Z");
    state.session.user.protocol = 'S';
    // Only the pause after the program needs an answer: files sent to a directory get no entry, so
    // no description is asked.
    answers({{"[P18]", "\r"}});
    // The result is 1 although KEEP.TXT was refused; one accepted file is enough.
    EXPECT_EQ(upload_files("C:\\IN\\"), 1);
    EXPECT_EQ(file("IN/ATTACH.BIN"), "data of ATTACH.BIN\n");
    EXPECT_EQ(file("IN/KEEP.TXT"), "there before") << "an upload never replaces a file";
    EXPECT_FALSE(exists("TEMP/KEEP.TXT")) << "the refused one is not left behind";
    EXPECT_EQ(file("TEMP/msgtmp"), "a message being written") << "the temporary directory is not emptied";
    EXPECT_TRUE(list(1).empty());
    EXPECT_EQ(state.session.user.uploads, 4) << "no credit";
    std::vector<std::string> log = caller_log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Uploaded C:\\IN\\ATTACH.BIN"), log.end());
}

// A plain protocol carries no file name, so the caller types it. The name is checked before the
// ready prompt, so a refused one never starts a transfer.
TEST_F(UploadCommand, APlainProtocolsNameMustBeABareName)
{
    state.session.user.protocol = 'X';
    type("..\\EVIL\r");
    EXPECT_EQ(upload_files("1"), 0);
    EXPECT_TRUE(shown(PROMPT_DOWNLOAD_FNAME));
    EXPECT_TRUE(shown(PROMPT_UPLOAD_FILENAME));
    EXPECT_FALSE(shown(PROMPT_READY_TO_RECEIVE));
    put_list(1, {listed("C:\\UP\\TAKEN.TXT")});
    // Without this the prompts of the first upload would still be counted, and the checks below
    // could not tell the two apart.
    forget_shown();
    type("taken.txt\r");
    EXPECT_EQ(upload_files("1"), 0);
    EXPECT_TRUE(shown(PROMPT_DUPLICATE_FILENAME));
    EXPECT_FALSE(shown(PROMPT_READY_TO_RECEIVE));
}

TEST_F(UploadCommand, TheSysopTypesADirectoryAndAPlainProtocolsName)
{
    set_text_field(state.config.cosysop_sacs, "");
    state.session.user.protocol = 'X';
    // The first return ends the directory, and the second gives an empty file name, so nothing is
    // received and the result is 0.
    type("C:\\IN\r\r");
    EXPECT_EQ(upload_files("?"), 0);
    EXPECT_NE(LineCall::received().find("Enter path:"), std::string::npos);
    EXPECT_TRUE(shown(PROMPT_DOWNLOAD_FNAME)) << "the directory road asks the name too";
}

TEST_F(UploadIntake, TheTimeOfAnUploadIsGivenBackByTheAreasFactor)
{
    area.upload_time_mod = 2.0f;
    state.session.user.time_today = 1000;
    // 60 seconds times 2.0 give back 120, so 1000 becomes 880.
    give_upload_time_back(60, &area);
    EXPECT_EQ(state.session.user.time_today, 880u);
    area.upload_time_mod = 0.5f;
    // 3 seconds times 0.5 are 1.5; the fraction is dropped and 880 becomes 879.
    give_upload_time_back(3, &area);
    EXPECT_EQ(state.session.user.time_today, 879u) << "whole seconds";
    // 2500 seconds would be given back but only 879 are used, so the count stops at 0.
    give_upload_time_back(5000, &area);
    EXPECT_EQ(state.session.user.time_today, 0u) << "never below nothing used";
}

// The guest is turned away before the ready prompt, but after TEMP was emptied.
TEST_F(UploadCommand, AGuestReceivesNothing)
{
    state.session.user.flags = USERF_GUEST;
    put("TEMP/LEFT.TXT", "from before");
    EXPECT_EQ(upload_files("1"), 0);
    EXPECT_TRUE(shown(PROMPT_BAD_GUEST_FUNCTION));
    EXPECT_FALSE(shown(PROMPT_READY_TO_RECEIVE));
    EXPECT_FALSE(exists("TEMP/LEFT.TXT")) << "the temporary directory is emptied first";
    EXPECT_TRUE(list(1).empty());
}

TEST_F(UploadCommand, AnAreaTheCallerMayNotUploadIntoIsRefused)
{
    area.upload_sacs[0] = '\0';
    set_text_field(area.upload_sacs, "S255");
    // upload_files is given only the number 1, so the new access string must be on disk to have
    // any effect.
    write_area(1, area);
    EXPECT_EQ(upload_files("1"), 0);
    EXPECT_TRUE(shown(PROMPT_NO_UPLOAD_ACCESS));
    EXPECT_EQ(upload_files("7"), 0) << "an area that does not exist";
    EXPECT_FALSE(shown(PROMPT_READY_TO_RECEIVE));
}

// The fixture's S255 keeps this caller from being a co-sysop, so the refusal must come before the
// path is even asked.
TEST_F(UploadCommand, ATypedDirectoryIsForTheSysopAlone)
{
    EXPECT_EQ(upload_files("?"), 0);
    EXPECT_TRUE(shown(PROMPT_NO_UPLOAD_ACCESS));
    EXPECT_EQ(LineCall::received().find("Enter path:"), std::string::npos);
}

TEST_F(UploadCommand, AnExclamationMarkLogsOffAtOnce)
{
    // The x comes first to show that an ordinary key does not cancel the countdown as Esc does;
    // the exclamation mark then ends it.
    type("x!");
    auto_logoff_countdown();
    EXPECT_TRUE(shown(PROMPT_AUTO_LOGOFFED));
    EXPECT_EQ(state.session.logged_off, 1);
    std::vector<std::string> log = caller_log();
    ASSERT_FALSE(log.empty());
    // rfind with position 0 tests the start of the line only, so the rest of the log text is left
    // open.
    EXPECT_EQ(log.back().rfind("Logged off", 0), 0u) << log.back();
}

TEST_F(UploadCommand, EscCancelsTheLogoffCountdown)
{
    type("\x1b");
    auto_logoff_countdown();
    EXPECT_TRUE(shown(PROMPT_AUTO_LOGOFF));
    EXPECT_FALSE(shown(PROMPT_AUTO_LOGOFFED));
    EXPECT_EQ(state.session.logged_off, 0);
}

}  // namespace

namespace {

// An archive the archiver's own test passes but whose headers refuse it is
// no good upload: it is kept aside, never listed.
TEST_F(UploadIntake, AnArchiveWhoseMembersLeaveTheDirectoryFailsItsTest)
{
    // Besides one harmless member, the archive has names that climb out of the directory, start at
    // the root, or name a drive. Running unzip's test here proves that the later refusal comes
    // from the intake's own look at the headers.
    ASSERT_EQ(run("python3 -c \"import zipfile\n"
                  "z = zipfile.ZipFile('EVIL.ZIP', 'w')\n"
                  "z.writestr('README.TXT', 'fine')\n"
                  "z.writestr('../../etc/EVIL.TXT', 'x')\n"
                  "z.writestr('/abs/EVIL.TXT', 'x')\n"
                  "z.writestr('C:/EVIL.TXT', 'x')\n"
                  "z.close()\" && unzip -tqq EVIL.ZIP"),
              0)
        << "unzip's test passes it";
    // The bytes are read now because the intake moves the file out of TEMP.
    std::string evil = file("TEMP/EVIL.ZIP");
    process_received_files(arrived({"EVIL.ZIP"}), &area, 1, 0, 0);
    EXPECT_TRUE(list(1).empty());
    EXPECT_FALSE(exists("UP/EVIL.ZIP"));
    EXPECT_EQ(file("UP.BAD/EVIL.ZIP"), evil);
    std::vector<int> shown = shown_prompts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), PROMPT_ARCHIVE_BAD), shown.end());
    // The caller must not be told the archive is good after the archiver's pass and then bad after
    // the header check.
    EXPECT_EQ(std::find(shown.begin(), shown.end(), PROMPT_ARCHIVE_OK), shown.end());
    EXPECT_EQ(caller_log().back(), "Uploaded EVIL.ZIP, 2400 cps - Bad, kept in C:\\UP.BAD\\EVIL.ZIP");
    EXPECT_NE(file("errorlog.asc").find("refused: a member's name leaves the directory"), std::string::npos);
    EXPECT_EQ(state.session.user.uploads, 4);
}

TEST_F(UploadIntake, ATruncatedLzhFailsItsTest)
{
    // The closing zero byte marks the end of the archive. Keeping the first 60 bytes drops that
    // mark and most of the 1060 bytes of member data.
    std::string lzh = lzh_level0("README.TXT", std::string(1060, '\0'), "-lh5-", 0) + std::string(1, '\0');
    put("TEMP/CUT.LZH", lzh.substr(0, 60));
    ASSERT_EQ(run("lha tq CUT.LZH"), 0) << "lha's test passes it";
    process_received_files(arrived({"CUT.LZH"}), &area, 1, 0, 0);
    EXPECT_TRUE(list(1).empty());
    EXPECT_EQ(file("UP.BAD/CUT.LZH"), lzh.substr(0, 60));
    EXPECT_EQ(caller_log().back(), "Uploaded CUT.LZH, 2400 cps - Bad, kept in C:\\UP.BAD\\CUT.LZH");
    EXPECT_NE(file("errorlog.asc").find("CUT.LZH refused: damaged headers"), std::string::npos);

    // A whole one is good.
    put("TEMP/WHOLE.LZH", lzh_level0("README.TXT", "A readme\r\n") + std::string(1, '\0'));
    type("An lzh\rn");
    process_received_files(arrived({"WHOLE.LZH"}), &area, 1, 0, 0);
    std::vector<FILEENTRY> v = list(1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(status_of(v[0]), FSTATUS_TESTED_GOOD);
}

// A batch of three: a text, a good ARJ and a damaged ZIP, into an area that
// asks for a password and the uploader's cost. The caller hangs up at one
// step of the intake (parameter: the file, 0 or 1, times six steps, then
// the damaged file's test); every file is listed or kept.
class UploadHangUp : public UploadIntake, public ::testing::WithParamInterface<int> {};

// The steps are: 0 the archive test, 1 the description, 2 the extended description question, 3 the
// editor, 4 the password, 5 the cost. Adding one needs a matching line in the script below; the
// parameter range follows this constant.
constexpr int HANG_UP_STEPS = 6;

TEST_P(UploadHangUp, EveryFileOfTheBatchIsListedOrKept)
{
    put("TEMP/NOTES.TXT", std::string(3000, 'n'));
    // The archive is also tested with arj itself, so a bad ARJ would fail here and not be mistaken
    // for a fault of the intake.
    ASSERT_EQ(run("printf 'inside\\n' > A.TXT && arj a -y GOOD.ARJ A.TXT && rm A.TXT && arj t -y GOOD.ARJ"), 0);
    std::string good = file("TEMP/GOOD.ARJ");
    std::string broken = std::string("PK\x03\x04", 4) + std::string(700, '\x33');
    put("TEMP/BROKEN.ZIP", broken);
    const std::string notes = file("TEMP/NOTES.TXT");

    set_text_field(area.add_pw_sacs, "");
    area.flags |= FILEAREA_USER_COST;
    area.cost_base = 1;
    write_area(1, area);
    std::string prompts = numbered_prompt_text({PROMPT_YESNO});
    std::string keys = ":user file cost keys:[P" + std::to_string(PROMPT_USER_FILE_COST_KEYS) + "]\r\n";
    size_t keys_at = prompts.find(keys);
    ASSERT_NE(keys_at, std::string::npos);
    prompts.replace(keys_at, keys.size(),
                    ":user file cost keys:012345\r\n~\r\n[Q" + std::to_string(PROMPT_USER_FILE_COST_KEYS) + "]\r\n");
    put("PROMPTS.NUM", prompts);
    ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);

    // Parameter 9 gives file 1 and step 3, a hang-up in the editor during GOOD.ARJ. Parameter 12
    // gives file 2 and step 0, the test of the damaged ZIP.
    int at_file = GetParam() / HANG_UP_STEPS;
    int step = GetParam() % HANG_UP_STEPS;
    std::string script;
    for (int f = 0; f < 2; ++f) {
        std::string testing = "expect [P" + std::to_string(PROMPT_TESTING_VALIDITY) + "]\n";
        std::string desc = "expect [P" + std::to_string(PROMPT_ENTER_DESC) + "]\n";
        std::string more = "expect Add extended description?\n";
        std::string password = "expect Password for this file (Enter for none):\n";
        std::string cost = "expect [Q" + std::to_string(PROMPT_USER_FILE_COST_KEYS) + "]\n";
        // Files before the hang-up get a full set of answers: a description, no extended one, an
        // empty password and cost key 4.
        if (f < at_file) {
            script += testing + desc + "send File " + std::to_string(f) + "\r\n" + more + "send n\n" + password +
                      "send \r\n" + cost + "send 4\n";
            continue;
        }
        if (f == at_file) {
            // Each step repeats the answers of the steps before it and ends on a prompt still
            // waiting. Step 3 alone answers y, since that leads into the editor in place of the
            // password.
            if (step == 0) script += testing;
            if (step == 1) script += testing + desc;
            if (step == 2) script += testing + desc + "send File\r\n" + more;
            if (step == 3)
                script += testing + desc + "send File\r\n" + more + "send y\nexpect [P" +
                          std::to_string(PROMPT_LINEED_HEADER) + "]\n";
            if (step == 4) script += testing + desc + "send File\r\n" + more + "send n\n" + password;
            if (step == 5)
                script += testing + desc + "send File\r\n" + more + "send n\n" + password + "send \r\n" + cost;
            // The carrier drops right after the prompt just expected, and the break leaves the
            // later files without any caller.
            script += "carrier off\n";
            break;
        }
    }
    if (at_file == 2) script += "expect [P" + std::to_string(PROMPT_ARCHIVE_BAD) + "]\ncarrier off\n";
    // The script must be in place before the intake starts, because the intake asks its questions
    // while this thread is inside the call.
    play(script);
    process_received_files(arrived({"NOTES.TXT", "GOOD.ARJ", "BROKEN.ZIP"}), &area, 1, 0, 0);
    // With parameter 12 the questions are all over when the carrier drops, so whether the session
    // noticed is not checked.
    if (at_file < 2) {
        EXPECT_NE(state.session.logged_off, 0) << "the caller hung up";
    }
    // The steps were reached: the password for a file before the hang-up
    // or at it, the cost likewise.
    if (at_file > 0 || step >= 4) {
        EXPECT_NE(LineCall::received().find("Password for this file (Enter for none):"), std::string::npos);
    }
    if (at_file > 0 || step == 5) {
        EXPECT_NE(LineCall::received().find("[Q" + std::to_string(PROMPT_USER_FILE_COST_KEYS) + "]"),
                  std::string::npos);
    }
    if (step == 3 && at_file < 2) {
        EXPECT_NE(LineCall::received().find("[P" + std::to_string(PROMPT_LINEED_HEADER) + "]"), std::string::npos)
            << "the caller was in the editor";
    }

    std::vector<FILEENTRY> v = list(1);
    // The outcome must be the same for every parameter: two entries in the order received,
    // whatever was left unanswered.
    ASSERT_EQ(v.size(), 2u) << script;
    EXPECT_STREQ(v[0].path, "C:\\UP\\NOTES.TXT");
    EXPECT_STREQ(v[1].path, "C:\\UP\\GOOD.ARJ");
    EXPECT_EQ(status_of(v[1]), FSTATUS_TESTED_GOOD);
    EXPECT_EQ(file("UP/NOTES.TXT"), notes);
    EXPECT_EQ(file("UP/GOOD.ARJ"), good);
    EXPECT_EQ(file("UP.BAD/BROKEN.ZIP"), broken);
    // A good archive whose entry was interrupted must not be treated like a failed one.
    EXPECT_FALSE(exists("UP.BAD/GOOD.ARJ"));
    EXPECT_EQ(file("errorlog.asc").find("could not be kept"), std::string::npos) << file("errorlog.asc");
    // Both listed files are credited even if the caller was gone by then: 4 + 2.
    EXPECT_EQ(state.session.user.uploads, 6);
    EXPECT_FALSE(exists("INTAKE.1")) << "nothing is left to take in";
    EXPECT_FALSE(exists("RECEIVED.1/NOTES.TXT"));
}

// The range excludes its end, so with six steps it runs from 0 to 12: twelve hang-ups within the
// first two files and one at the damaged file's test.
INSTANTIATE_TEST_SUITE_P(AtEveryStep, UploadHangUp, ::testing::Range(0, 2 * HANG_UP_STEPS + 1));

// What a node that stopped after the transfer left in its holding place is
// taken in when it starts again: listed as a hung-up upload, finished when
// its entry was made, or kept as failed.
TEST_F(UploadIntake, ANodeStartingTakesInWhatAStoppedOneReceived)
{
    // Writes the note of a running intake for area 1. It must come before the alias is cleared
    // below, because the uploader's name is later taken from it.
    ASSERT_EQ(begin_intake(1, 0), 0);
    put("RECEIVED.1/LEFT.TXT", "received before the stop");
    put("RECEIVED.1/BROKEN.ZIP", std::string("PK\x03\x04", 4) + std::string(99, '\x11'));
    // The list already has this file, but the file is still in the holding place, as if the node
    // stopped between making the entry and moving the file. It should be moved without a second
    // entry.
    put("RECEIVED.1/DONE.TXT", "listed before the stop");
    FILEENTRY done = listed("C:\\UP\\DONE.TXT");
    put_list(1, {done});
    // A starting node has no caller, so the uploader's name can no longer come from the session.
    set_text_field(state.session.user.alias, "");

    // The count covers all three outcomes: one file newly listed, one finished and one kept as
    // failed.
    EXPECT_EQ(take_in_received_files(), 3);
    std::vector<FILEENTRY> v = list(1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[1].path, "C:\\UP\\LEFT.TXT");
    EXPECT_STREQ(v[1].uploader, "Uma Uploader");
    // Nobody is there to describe the file, so it gets the text used for a caller who hung up.
    EXPECT_STREQ(v[1].description, "Hungup during entry");
    EXPECT_EQ(v[1].size, 24);
    EXPECT_EQ(file("UP/LEFT.TXT"), "received before the stop");
    EXPECT_EQ(file("UP/DONE.TXT"), "listed before the stop");
    EXPECT_EQ(file("UP.BAD/BROKEN.ZIP").size(), 103u);
    EXPECT_FALSE(exists("INTAKE.1"));
    EXPECT_FALSE(exists("RECEIVED.1/LEFT.TXT"));
    std::string log = file("errorlog.asc");
    EXPECT_NE(log.find("Upload LEFT.TXT of Uma Uploader, received before the node stopped, taken in"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Upload BROKEN.ZIP of Uma Uploader, received before the node stopped, failed its archive test"),
              std::string::npos)
        << log;
    EXPECT_EQ(state.session.logged_off, 0);
    // The stored uploader's name must not stay behind in the session that did the work.
    EXPECT_STREQ(state.session.user.alias, "");
    // Nothing waits: nothing happens.
    EXPECT_EQ(take_in_received_files(), 0);
}

}  // namespace
