/*
 * Exercises the sysop's and callers' work on file lists: deleting, validating, adding, rebuilding,
 * moving, packing of descriptions and generating of list files. Tests write areas, lists and disk
 * files, queue the answers in the order in which the questions come, call one command, and then
 * compare lists, files and logs. Later tests cut a command off at named points or random moments,
 * or let a second process write to the same list, to show that lists and their descriptions still
 * fit together. The order of the writes inside the commands is what these tests protect.
 */
#include "files/maintenance/file_maintenance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "files/uploads/uploads.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/fault_point.h"
#include "session/providers/caller_extras.h"
#include "session/users/users.h"
#include "store/fileareas/file_areas.h"
#include "tests/support/killed_at.h"
#include "tests/support/killed_randomly.h"
#include "tests/support/list_entries.h"
#include "tests/support/session_call.h"

namespace {

constexpr time_t FILE_TIME = 1000000000;  // 9 September 2001, UTC

// Three areas on a fresh drive C:: 1 and 2 with files in C:\A1 and C:\A2,
// 3 sharing C:\A1; the file base in C:\FB.
class FileMaintenance : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("filemaint");
        // The directories must exist before put writes records and files into them.
        for (const char* d : {"FB", "A1", "A2"}) mkdir((root + "/" + d).c_str(), 0755);
        set_text_field(state.config.filebase_dir, "C:\\FB\\");
        set_text_field(state.config.cosysop_sacs, "s250");
        set_text_field(state.session.user.alias, "Ann");
        state.session.user.online_sl = 10;
        state.session.file_area = 1;
        put_area(1, "C:\\A1\\");
        put_area(2, "C:\\A2\\");
        // Shares its directory with area 1, so a move between the two changes lists but has no
        // file to move.
        put_area(3, "C:\\A1\\");
        std::string text = numbered_prompt_text({PROMPT_YESNO, PROMPT_DELETE_FILE, PROMPT_MOVE_OR_COPY_FILE});
        // Gives the question its three keys, which the tests type as c for copy, l for leave and m
        // for move.
        replace_all(&text, ":move or copy file:YN", ":move or copy file:CLM");
        // The prompt needs real answer keys in place of its marker, or the letters V, D, M, S, P
        // and R typed by the tests would not be accepted.
        replace_all(&text, ":validation keys:[P324]", ":validation keys:DRPSVIM\r\n~\r\n[Q324]");
        put("PROMPTS.NUM", text);
        // Loaded from the file after the edits, so the changed keys are the ones in use.
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    }
    // Works on the first place where the text is found. A missing text fails the test and leaves
    // the function before replace is called, since the failed assertion returns.
    static void replace_all(std::string* s, const std::string& from, const std::string& to)
    {
        size_t at = s->find(from);
        ASSERT_NE(at, std::string::npos) << from;
        s->replace(at, from.size(), to);
    }
    // The extended descriptions follow the area record in the same file, and offsets count from
    // the start of that file; text at position k of descs has the offset sizeof(FILEAREA) + k.
    void put_area(int n, const char* dir, const std::string& descs = "")
    {
        FILEAREA a;
        set_file_area_defaults(&a, static_cast<int16_t>(n), 0);
        set_text_field(a.upload_path, dir);
        put("FB/" + std::to_string(n) + ".inf", std::string(reinterpret_cast<const char*>(&a), sizeof a) + descs);
    }
    // Takes the full path, as tests need entries that point to other directories too. The upload
    // date of 1000 seconds after 1970 makes an entry old by default.
    static FILEENTRY entry(const char* path, const char* uploader = "Ann", int32_t size = 10)
    {
        FILEENTRY e;
        memset(&e, 0, sizeof e);
        set_text_field(e.path, path);
        set_text_field(e.description, "About it");
        set_text_field(e.uploader, uploader);
        e.upload_date = 1000;
        e.size = size;
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        return e;
    }
    void put_list(int area, const std::vector<FILEENTRY>& entries)
    {
        put("FB/" + std::to_string(area) + ".lst",
            std::string(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(FILEENTRY)));
    }
    std::vector<FILEENTRY> list_of(int area) { return entries_in(file("FB/" + std::to_string(area) + ".lst")); }
    static std::vector<std::string> names(const std::vector<FILEENTRY>& entries) { return entry_names(entries); }
    // Sets a known time on the file, so a test can compare file_date exactly.
    void put_dated(const std::string& rel, const std::string& bytes)
    {
        put(rel, bytes);
        struct utimbuf t {
            FILE_TIME, FILE_TIME
        };
        utime((root + "/" + rel).c_str(), &t);
    }
    // Gives what follows the area record, and an empty text when the file holds the record alone
    // or less.
    std::string inf_tail(int area)
    {
        std::string bytes = file("FB/" + std::to_string(area) + ".inf");
        return bytes.size() > sizeof(FILEAREA) ? bytes.substr(sizeof(FILEAREA)) : "";
    }
    static constexpr const char* ABOUT_B = "More about B\n\n";
};

// Case and directory are ignored: a path in C:\ELSE still finds ONE.ZIP listed in area 1.
TEST_F(FileMaintenance, FindsANameInAnyList)
{
    put_list(1, {entry("C:\\A1\\ONE.ZIP")});
    put_list(2, {entry("C:\\A2\\TWO.ZIP")});
    EXPECT_EQ(find_file_in_all_areas("two.zip"), 1);
    EXPECT_EQ(find_file_in_all_areas("C:\\ELSE\\ONE.ZIP"), 1);
    EXPECT_EQ(find_file_in_all_areas("THREE.ZIP"), 0);
}

// Removing an entry and removing its file are separate answers, so B.ZIP leaves the list but stays
// on disk. C.TXT does not match the spec and is not offered.
TEST_F(FileMaintenance, SysopDeletesChosenEntriesAndTheirFiles)
{
    put("A1/A.ZIP", "aaaa");
    put("A1/B.ZIP", "bbbb");
    put_list(1, {entry("C:\\A1\\A.ZIP"), entry("C:\\A1\\B.ZIP"), entry("C:\\A1\\C.TXT")});
    // A: yes, the disk file too, not from the ratio; B: yes, keep the file.
    type("*.ZIP\ryyn"
         "ynn");
    EXPECT_EQ(delete_file_entries("1"), 1);
    EXPECT_EQ(names(list_of(1)), std::vector<std::string>{"C.TXT"});
    EXPECT_FALSE(exists("A1/A.ZIP"));
    EXPECT_TRUE(exists("A1/B.ZIP"));
    std::vector<std::string> log = caller_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Deleted C:\\A1\\A.ZIP");
}

// The backslash stands in place of a file spec and asks nothing for single entries. Whether an
// entry goes depends on its file being absent, and these removals are not logged.
TEST_F(FileMaintenance, ABackslashDeletesOnlyEntriesWhoseFilesAreGone)
{
    put("A1/HERE.ZIP", "x");
    put_list(1, {entry("C:\\A1\\GONE.ZIP"), entry("C:\\A1\\HERE.ZIP"), entry("C:\\A1\\ALSO.ZIP")});
    type("\\\r");
    EXPECT_EQ(delete_file_entries("1"), 1);
    EXPECT_EQ(names(list_of(1)), std::vector<std::string>{"HERE.ZIP"});
    EXPECT_TRUE(caller_log().empty());
}

TEST_F(FileMaintenance, ACallerDeletesOwnUploadsOnly)
{
    put("A1/MINE.ZIP", std::string(3000, 'm'));
    put("A1/MINE2.ZIP", "m");
    put("A1/THEIRS.ZIP", "t");
    // The uploader "ann" still belongs to the caller "Ann", since case is ignored.
    put_list(1, {entry("C:\\A1\\MINE.ZIP", "ann", 3000), entry("C:\\A1\\THEIRS.ZIP", "Bob"),
                 entry("C:\\A1\\MINE2.ZIP", "Ann", 1)});
    // One upload and one KB are less than the two deletions take away, so both counters must stop
    // at zero. The unsigned kb_up would otherwise wrap round to a huge number.
    state.session.user.uploads = 1;
    state.session.user.kb_up = 1;
    // Both own uploads are offered, one after the other; the other's never.
    type("*.ZIP\ryy");
    EXPECT_EQ(delete_own_uploads("1"), 1);
    EXPECT_EQ(names(list_of(1)), std::vector<std::string>{"THEIRS.ZIP"});
    EXPECT_FALSE(exists("A1/MINE.ZIP"));
    EXPECT_FALSE(exists("A1/MINE2.ZIP"));
    EXPECT_TRUE(exists("A1/THEIRS.ZIP"));
    EXPECT_EQ(state.session.user.uploads, 0);
    EXPECT_EQ(state.session.user.kb_up, 0u);
    std::vector<std::string> log = caller_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Deleted C:\\A1\\MINE.ZIP");
    EXPECT_EQ(log[1], "Deleted C:\\A1\\MINE2.ZIP");
}

// The path leads to C:\, outside the area's directory C:\A1\. The entry itself is removed, but the
// file it names must stay, or a forged path in a list could delete files of the board.
TEST_F(FileMaintenance, AnEntryPointingOutsideItsAreaNeverDeletesThatFile)
{
    put("CONFIG.DAT", "secret");
    put_list(1, {entry("C:\\CONFIG.DAT", "Ann")});
    type("*.*\ry");
    EXPECT_EQ(delete_own_uploads("1"), 1);
    EXPECT_TRUE(list_of(1).empty());
    EXPECT_TRUE(exists("CONFIG.DAT"));
}

TEST_F(FileMaintenance, ValidationValidatesDeletesAndMoves)
{
    put("A1/V.ZIP", "v");
    put("A1/D.ZIP", "d");
    put("A1/M.ZIP", "m");
    std::vector<FILEENTRY> v = {entry("C:\\A1\\V.ZIP"), entry("C:\\A1\\OK.ZIP"), entry("C:\\A1\\D.ZIP"),
                                entry("C:\\A1\\M.ZIP"), entry("C:\\A1\\S.ZIP")};
    // OK.ZIP keeps its valid flag, so it is not offered and no key is queued for it.
    for (FILEENTRY& e : v)
        if (strcmp(get_base_name(e.path), "OK.ZIP") != 0) e.flags = 0;
    put_list(1, v);
    // V validates; D deletes; M to its own area is refused and asked again,
    // then to area 2 (moving the file); S skips.
    type("VD"
         "M1\rM2\rm"
         "S");
    EXPECT_EQ(validate_files(0), 1);
    std::vector<FILEENTRY> left = list_of(1);
    EXPECT_EQ(names(left), (std::vector<std::string>{"V.ZIP", "OK.ZIP", "S.ZIP"}));
    EXPECT_TRUE(left[0].flags & FILEENTRY_VALID);
    EXPECT_FALSE(left[2].flags & FILEENTRY_VALID);
    EXPECT_FALSE(exists("A1/D.ZIP"));
    std::vector<FILEENTRY> moved = list_of(2);
    ASSERT_EQ(moved.size(), 1u);
    // The path is rewritten for the new area, and moving an entry out of validation also validates
    // it.
    EXPECT_STREQ(moved[0].path, "C:\\A2\\M.ZIP");
    EXPECT_TRUE(moved[0].flags & FILEENTRY_VALID);
    EXPECT_TRUE(exists("A2/M.ZIP"));
    EXPECT_FALSE(exists("A1/M.ZIP"));
    EXPECT_EQ(caller_log().back(), "validated files");
}

// Lies outside the test because the callback below captures nothing.
std::vector<std::string> settings_changed;

TEST_F(FileMaintenance, ValidationPricesAndTakesUploadsOffTheRatio)
{
    settings_changed.clear();
    // Starts from the installed set and replaces one function, so the other callbacks stay as they
    // are.
    CALLEREXTRAS extras = caller_extras();
    extras.change_user_setting = [](const char* spec, uint16_t setting) -> int16_t {
        settings_changed.push_back(std::to_string(setting) + " " + spec);
        return 1;
    };
    install_caller_extras(extras);
    FILEENTRY e = entry("C:\\A1\\P.ZIP", "Bob", 4096);
    e.flags = 0;
    FILEENTRY r = entry("C:\\A1\\R.ZIP", "Cy", 2048);
    r.flags = 0;
    put_list(1, {e, r});
    // P: cost 7, money -5 (validated); R: off the ratio, offered again, V.
    type("P7\r-5\r"
         "RV");
    EXPECT_EQ(validate_files(0), 1);
    std::vector<FILEENTRY> v = list_of(1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].cost, 7);
    EXPECT_TRUE(v[0].flags & FILEENTRY_VALID);
    EXPECT_TRUE(v[1].flags & FILEENTRY_VALID);
    // Bob gets -5 on setting 11, the money typed. Taking R.ZIP off the ratio costs Cy one upload
    // on setting 6 and 2 on setting 39, as 2048 bytes are 2 KB.
    EXPECT_EQ(settings_changed, (std::vector<std::string>{"11 =Bob\\-5", "6 =Cy\\-1", "39 =Cy\\-2"}));
}

// OLD.ZIP is listed already, so the questions are asked for NEW.ZIP alone, which goes to the end
// of the list.
TEST_F(FileMaintenance, RebuildListsTheFilesNotYetListed)
{
    put_dated("A1/NEW.ZIP", "12345");
    put("A1/OLD.ZIP", "1");
    put_list(1, {entry("C:\\A1\\OLD.ZIP")});
    // Marked scanned; a description for NEW.ZIP; no extended one.
    type("yA new one\rn");
    EXPECT_EQ(rebuild_file_list("1"), 1);
    std::vector<FILEENTRY> v = list_of(1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[1].path, "C:\\A1\\NEW.ZIP");
    EXPECT_STREQ(v[1].description, "A new one");
    EXPECT_EQ(v[1].size, 5);
    EXPECT_EQ(v[1].file_date, FILE_TIME);
    // Marked as scanned, the entry has no status bits beside the valid flag; a file added as not
    // scanned carries FSTATUS_UNTESTED.
    EXPECT_EQ(v[1].flags, FILEENTRY_VALID);
    EXPECT_EQ(caller_log().back(), "Rebuilt file list in File Area #1");
}

// A file with mode 0600 must stay out of the lists however it is named: found by a rebuild,
// matched by a wildcard, or written in a description list. The refusal goes to the error log.
TEST_F(FileMaintenance, OwnerOnlyFilesAreNeverListed)
{
    put("A1/CONFIG.DAT", "secret");
    chmod((root + "/A1/CONFIG.DAT").c_str(), 0600);
    put("A1/FILES.BBS", "CONFIG.DAT the board's secrets\r\n");
    put_list(1, {});
    type("n\rn");
    EXPECT_EQ(rebuild_file_list("1"), 1);
    EXPECT_EQ(names(list_of(1)), std::vector<std::string>{"FILES.BBS"});
    // Emptied again, so the last check shows that neither way of adding brought an entry in.
    put_list(1, {});
    type("C:\\A1\\*.DAT\rn");
    EXPECT_EQ(add_files("1"), 1);
    type("@FILES.BBS\rnl");
    EXPECT_EQ(add_files("1"), 1);
    EXPECT_TRUE(list_of(1).empty());
    EXPECT_NE(file("errorlog.asc").find("readable by its owner only"), std::string::npos);
}

TEST_F(FileMaintenance, AddsFilesFoundOnDiskWithTheirSizesAndDates)
{
    mkdir((root + "/IN").c_str(), 0755);
    put_dated("IN/ONE.ZIP", "123");
    put_dated("IN/TWO.ZIP", "1234567");
    // Lies in the same directory but does not match *.ZIP, so it needs no answers.
    put("IN/SKIP.TXT", "x");
    // Not scanned; ONE.ZIP: yes, description, cost 3, no password, no
    // extended description, copied; TWO.ZIP: yes, moved.
    type("C:\\IN\\*.ZIP\rn"
         "yFirst\r3\r\rnc"
         "ySecond\r0\r\rnm");
    // Area 1 has no list yet; adding the first file creates it. The entries point to the area's
    // directory and not to the one the files came from.
    EXPECT_EQ(add_files("1"), 1);
    std::vector<FILEENTRY> v = list_of(1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[0].path, "C:\\A1\\ONE.ZIP");
    EXPECT_STREQ(v[0].description, "First");
    EXPECT_EQ(v[0].cost, 3);
    EXPECT_EQ(v[0].size, 3);
    EXPECT_EQ(v[0].file_date, FILE_TIME);
    EXPECT_EQ(v[0].flags, FILEENTRY_VALID | (FSTATUS_UNTESTED << FILEENTRY_STATUS_SHIFT));
    EXPECT_STREQ(v[1].path, "C:\\A1\\TWO.ZIP");
    EXPECT_EQ(v[1].size, 7);
    // A copied file remains at its source, while a moved one is gone from there.
    EXPECT_TRUE(exists("IN/ONE.ZIP"));
    EXPECT_TRUE(exists("A1/ONE.ZIP"));
    EXPECT_FALSE(exists("IN/TWO.ZIP"));
    EXPECT_TRUE(exists("A1/TWO.ZIP"));
    EXPECT_EQ(caller_log().back(), "Added C:\\IN\\*.ZIP to File Area #1");
}

TEST_F(FileMaintenance, AddsFilesFromADescriptionList)
{
    put_dated("A1/ONE.ZIP", "123");
    // The second line names a file that is not on disk and has no description. It is listed all
    // the same, with size -1 and an empty text.
    put("A1/FILES.BBS", "ONE.ZIP   The first file\r\nGONE.ZIP\r\n");
    put_list(1, {});
    // Leave the files; marked scanned.
    type("@FILES.BBS\ryl");
    EXPECT_EQ(add_files("1"), 1);
    std::vector<FILEENTRY> v = list_of(1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[0].description, "The first file");
    EXPECT_EQ(v[0].size, 3);
    EXPECT_STREQ(v[1].path, "C:\\A1\\GONE.ZIP");
    EXPECT_STREQ(v[1].description, "");
    EXPECT_EQ(v[1].size, -1);
}

// A description list is plain text that may name anything, so its paths are limited to the
// directory of the list and what lies below it, and to that of the area. The caller log and the
// file in A2 are turned down, and the rest of the list is still worked through.
TEST_F(FileMaintenance, ADescriptionListNamesOnlyFilesBesideItOrInTheArea)
{
    mkdir((root + "/A1/SUB").c_str(), 0755);
    put("A1/SUB/DEEP.ZIP", "deep");
    put("A2/OTHER.ZIP", "other");
    put("log.asc", "the caller log");
    put("A1/FILES.BBS", "C:\\A1\\SUB\\DEEP.ZIP below the list\r\n"
                        "C:\\log.asc the board's log\r\n"
                        "C:\\A1\\..\\A2\\OTHER.ZIP another area's file\r\n");
    put_list(1, {});
    type("@FILES.BBS\rnc");
    EXPECT_EQ(add_files("1"), 1);
    EXPECT_EQ(names(list_of(1)), std::vector<std::string>{"DEEP.ZIP"});
    EXPECT_FALSE(exists("A1/log.asc"));
    EXPECT_FALSE(exists("A1/OTHER.ZIP"));
    EXPECT_NE(file("errorlog.asc").find("outside its own and the area's directory"), std::string::npos);
}

TEST_F(FileMaintenance, MovesEntriesWithExtendedDescriptionsAndFiles)
{
    put("A1/A.ZIP", "a");
    put("A1/B.ZIP", "bb");
    FILEENTRY b = entry("C:\\A1\\B.ZIP");
    // The six bytes of the dead block, with its zero, come first, so the text of B.ZIP starts six
    // bytes behind the area record.
    b.ext_desc_offset = static_cast<int32_t>(sizeof(FILEAREA)) + 6;
    // The explicit length keeps the zero byte, at which a plain C string would end.
    put_area(1, "C:\\A1\\", std::string("dead\n\0", 6) + ABOUT_B + std::string(1, '\0'));
    put_list(1, {entry("C:\\A1\\A.ZIP"), b});
    // B to area 2, moving its file; A stays (Enter names no area).
    type("*.ZIP\r\r2\rm");
    EXPECT_EQ(move_files("1"), 1);
    EXPECT_EQ(names(list_of(1)), std::vector<std::string>{"A.ZIP"});
    std::vector<FILEENTRY> to = list_of(2);
    ASSERT_EQ(to.size(), 1u);
    EXPECT_STREQ(to[0].path, "C:\\A2\\B.ZIP");
    // Offsets belong to one .inf file. Area 2 had no descriptions, so the copied text lands right
    // behind its record, and the entry must get the new position.
    EXPECT_EQ(to[0].ext_desc_offset, static_cast<int32_t>(sizeof(FILEAREA)));
    EXPECT_EQ(inf_tail(2), std::string(ABOUT_B) + std::string(1, '\0'));
    EXPECT_TRUE(exists("A2/B.ZIP"));
    EXPECT_FALSE(exists("A1/B.ZIP"));
    EXPECT_EQ(caller_log().back(), "Moved files from File Area #1");
}

// A co-sysop adding files is shown each file moved once, and each copied.
TEST_F(FileMaintenance, ACoSysopSeesEachMoveOnce)
{
    // Meets the co-sysop requirement s250, which makes the command show each copy and move on
    // screen.
    state.session.user.online_sl = 255;
    mkdir((root + "/IN").c_str(), 0755);
    put_dated("IN/ONE.ZIP", "123");
    put_dated("IN/TWO.ZIP", "1234567");
    type("C:\\IN\\*.ZIP\rn"
         "yFirst\r3\r\rnc"
         "ySecond\r0\r\rnm");
    EXPECT_EQ(add_files("1"), 1);
    EXPECT_FALSE(exists("IN/TWO.ZIP"));
    // Read once and kept, so both counts look at the same output.
    std::string shown = sent();
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = shown.find(what); at != std::string::npos; at = shown.find(what, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("Copying:C:\\IN\\ONE.ZIP"), 1u) << shown;
    EXPECT_EQ(count("Moving:C:\\IN\\TWO.ZIP"), 1u) << shown;
}

TEST_F(FileMaintenance, AMoveBetweenAreasOfOneDirectoryLeavesTheFile)
{
    put("A1/A.ZIP", "a");
    put_list(1, {entry("C:\\A1\\A.ZIP")});
    // There is no key for copying, leaving or moving: both areas use C:\A1\, so the file is
    // already where it belongs and the question does not come.
    type("A.ZIP\r3\r");
    EXPECT_EQ(move_files("1"), 1);
    EXPECT_TRUE(list_of(1).empty());
    ASSERT_EQ(list_of(3).size(), 1u);
    EXPECT_STREQ(list_of(3)[0].path, "C:\\A1\\A.ZIP");
    EXPECT_TRUE(exists("A1/A.ZIP"));
}

// Names must stay unique within a list. The refused entry remains in its old area, although the
// command still returns 1.
TEST_F(FileMaintenance, AMoveToANameTheAreaHasIsRefused)
{
    put_list(1, {entry("C:\\A1\\A.ZIP")});
    put_list(2, {entry("C:\\A2\\A.ZIP")});
    type("*.*\r2\r");
    EXPECT_EQ(move_files("1"), 1);
    EXPECT_EQ(list_of(1).size(), 1u);
    EXPECT_EQ(list_of(2).size(), 1u);
}

// "\O" chooses entries with size -1, whose files are offline, and "\D" those uploaded too long
// ago. OLD.ZIP has the default date of 1970 and goes; FRESH.ZIP has today's and stays.
TEST_F(FileMaintenance, AMoveOfOfflineOrOldEntriesChoosesThem)
{
    FILEENTRY gone = entry("C:\\A1\\GONE.ZIP", "Ann", -1);
    FILEENTRY fresh = entry("C:\\A1\\FRESH.ZIP");
    fresh.upload_date = static_cast<int32_t>(time(nullptr));
    put_list(1, {gone, fresh, entry("C:\\A1\\OLD.ZIP")});
    type("\\O\r2\r");
    EXPECT_EQ(move_files("1"), 1);
    EXPECT_EQ(names(list_of(2)), std::vector<std::string>{"GONE.ZIP"});
    // Older than 30 days: OLD.ZIP, not FRESH.ZIP.
    type("\\D\r2\r");
    EXPECT_EQ(move_files("1"), 1);
    EXPECT_EQ(names(list_of(1)), std::vector<std::string>{"FRESH.ZIP"});
    EXPECT_EQ(names(list_of(2)), (std::vector<std::string>{"GONE.ZIP", "OLD.ZIP"}));
}

// Text that no entry points to is dropped, and the offsets of the rest are moved to match. An
// entry without a description keeps -1.
TEST_F(FileMaintenance, PackKeepsOnlyTheBlocksEntriesPointTo)
{
    std::string blocks = std::string("dead one\n\n", 10) + std::string(1, '\0') + ABOUT_B + std::string(1, '\0');
    put_area(1, "C:\\A1\\", blocks);
    FILEENTRY b = entry("C:\\A1\\B.ZIP");
    // Ten bytes of dead text and its zero come before the text of B.ZIP, which makes 11. After the
    // pack the same text starts directly behind the record.
    b.ext_desc_offset = static_cast<int32_t>(sizeof(FILEAREA)) + 11;
    put_list(1, {entry("C:\\A1\\A.ZIP"), b});
    put_area(2, "C:\\A2\\", "dead\n\n" + std::string(1, '\0'));
    put_list(2, {entry("C:\\A2\\X.ZIP")});
    EXPECT_EQ(pack_ext_descs(), 0) << file("errorlog.asc");
    EXPECT_EQ(inf_tail(1), std::string(ABOUT_B) + std::string(1, '\0'));
    EXPECT_EQ(list_of(1)[1].ext_desc_offset, static_cast<int32_t>(sizeof(FILEAREA)));
    EXPECT_EQ(list_of(1)[0].ext_desc_offset, -1);
    // No entry of area 2 points to a description, so nothing but the record remains.
    EXPECT_EQ(file("FB/2.inf").size(), sizeof(FILEAREA));
    // The working files of the pack must be gone when it ends, as their presence would look like a
    // pack cut short.
    EXPECT_FALSE(exists("FB/1.pak"));
    EXPECT_FALSE(exists("FB/1.inp"));
}

// Area 2 has a record but no list file. Without entries nothing can point to the text behind the
// record, so the pack drops it.
TEST_F(FileMaintenance, AnAreaWithoutAListIsCutToItsRecord)
{
    put_area(2, "C:\\A2\\", "left over\n\n" + std::string(1, '\0'));
    EXPECT_EQ(pack_ext_descs(), 0);
    EXPECT_EQ(file("FB/2.inf").size(), sizeof(FILEAREA));
}

// Lists and descriptions are two files that cannot be replaced in one step. A kill between the
// replacements leaves new offsets beside old text or the other way round, until recovery finishes
// the change or goes back.
TEST_F(FileMaintenance, APackKilledAtAnyStepLeavesTheOldPairOrTheNew)
{
    std::string blocks = std::string("dead\n\n", 6) + std::string(1, '\0') + ABOUT_B + std::string(1, '\0');
    FILEENTRY b = entry("C:\\A1\\B.ZIP");
    b.ext_desc_offset = static_cast<int32_t>(sizeof(FILEAREA)) + 7;
    for (const char* point : {"pack: new files written", "pack: committed", "pack: new list in place"}) {
        // Both files are written again for each point, so that a round does not begin with the
        // pair the one before it repaired.
        put_area(1, "C:\\A1\\", blocks);
        put_list(1, {b});
        ASSERT_TRUE(killed_at(point, [] { pack_ext_descs(); })) << point;
        // Whatever is on disk after the next pack's recovery is a whole pair:
        // the entry's offset names its own text.
        recover_interrupted_pack(1);
        std::vector<FILEENTRY> v = list_of(1);
        ASSERT_EQ(v.size(), 1u) << point;
        std::string inf = file("FB/1.inf");
        // Checked before substr, which throws when the start lies beyond the end. An offset of -1
        // fails here too, as the cast turns it into a huge number.
        ASSERT_LT(static_cast<size_t>(v[0].ext_desc_offset), inf.size()) << point;
        EXPECT_EQ(inf.substr(static_cast<size_t>(v[0].ext_desc_offset), strlen(ABOUT_B)), ABOUT_B) << point;
        // Recovery must also clear its working files, or the next one would act on them again.
        EXPECT_FALSE(exists("FB/1.pak")) << point;
        EXPECT_FALSE(exists("FB/1.inp")) << point;
        EXPECT_FALSE(exists("FB/1.lsp")) << point;
    }
}

// The destination list is written before the entry leaves the source list. A kill in between
// leaves the entry and its file in both places, which can be put right, whereas the other order
// could lose the entry.
TEST_F(FileMaintenance, AMoveKilledBeforeTheSourceListLeavesTheEntryInBoth)
{
    put("A1/B.ZIP", "bb");
    put_list(1, {entry("C:\\A1\\B.ZIP")});
    put_list(2, {});
    ASSERT_TRUE(killed_at("move: destination list written", [this] {
        // Typed inside the function that is killed, so the keys are there for the move it starts.
        type("*.*\r2\rm");
        move_files("1");
    }));
    EXPECT_EQ(names(list_of(1)), std::vector<std::string>{"B.ZIP"});
    EXPECT_EQ(names(list_of(2)), std::vector<std::string>{"B.ZIP"});
    EXPECT_TRUE(exists("A1/B.ZIP"));
    EXPECT_TRUE(exists("A2/B.ZIP"));
}

// The writing end of the pipe that wakes the second process; it lies outside the test because the
// fault handler captures nothing.
int other_node_go = -1;

// A move reads the destination list, adds its entry and writes it back. An upload appended by
// another node in the meantime would be overwritten unless it has to wait for the list, so the
// child tries its append in just that moment.
TEST_F(FileMaintenance, AnotherNodesAppendWaitsForTheMoveAndIsKept)
{
    put("A1/B.ZIP", "bb");
    put_list(1, {entry("C:\\A1\\B.ZIP")});
    put_list(2, {entry("C:\\A2\\OLD.ZIP")});
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    // The other node appends to area 2's list as an upload does ("r-b",
    // then at the end), once the move holds that list.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char c = 0;
        // Blocks until the move has reached the chosen point, so the append cannot come too early.
        if (read(go[0], &c, 1) != 1) _exit(1);
        FILEENTRY up = entry("C:\\A2\\UPLOAD.ZIP", "Bob");
        FILE* f = shared_open("C:\\FB\\2.lst", "r-b");
        bool ok = f != nullptr && fseek(f, 0, SEEK_END) == 0 && fwrite(&up, sizeof up, 1, f) == 1;
        // fclose stands before ok so that an open file is closed even after a failed write. Its
        // own result counts as well, since buffered bytes may reach the disk only then.
        ok = f != nullptr && fclose(f) == 0 && ok;
        c = ok ? 'y' : 'n';
        (void)!write(done[1], &c, 1);
        // Ends the child at once, without the rest of the test and without the exit handlers it
        // has inherited from the test program.
        _exit(0);
    }
    other_node_go = go[1];
    // Starts the other node when the move has copied the description and is holding the
    // destination list.
    set_fault_handler([](const char* point) {
        if (strcmp(point, "move: extended description copied") == 0) (void)!write(other_node_go, "g", 1);
    });
    type("*.*\r2\rm");
    EXPECT_EQ(move_files("1"), 1);
    // Taken out again so that it does not fire in a later test, when the pipe is closed.
    set_fault_handler(nullptr);
    char c = 0;
    // Waits until the child has finished its append; reading the list before that could miss
    // UPLOAD.ZIP.
    EXPECT_EQ(read(done[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    waitpid(pid, nullptr, 0);
    for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
    // UPLOAD.ZIP stands behind B.ZIP, which shows that the append came after the move had written
    // its list.
    EXPECT_EQ(names(list_of(2)), (std::vector<std::string>{"OLD.ZIP", "B.ZIP", "UPLOAD.ZIP"}));
    EXPECT_TRUE(list_of(1).empty());
}

// Capital letters give numbers with leading zeros: %N turns 7 into 007 and %D turns 4 into 04,
// while %n and %d leave them plain. %Y counts years from 1900 and %m counts months from 0, so
// January 2020 gives 120 and 0.
TEST_F(FileMaintenance, NameTemplates)
{
    FILEAREA a;
    set_file_area_defaults(&a, 7, 0);
    set_text_field(a.name, "Games");
    // Room for the largest limit used here, 80 characters, and the closing zero.
    char out[81];
    time_t jan = 1578096000;  // 4 January 2020
    expand_name_template(out, "FL%N", 7, &a, jan, 12);
    EXPECT_STREQ(out, "FL007");
    expand_name_template(out, "%s %n %D/%M/%y %Y %d %m 100%%", 7, &a, jan, 80);
    EXPECT_STREQ(out, "Games 7 04/00/20 120 4 0 100%");
    // The limit counts characters without the closing zero, so twelve of the sixteen letters
    // remain.
    expand_name_template(out, "ABCDEFGHIJKLMNOP", 7, &a, jan, 12);
    EXPECT_STREQ(out, "ABCDEFGHIJKL");
}

// Areas 1 to 3 each get a list in their own directory, and one list of all three goes to area 4.
// The section is found whatever its case, and the sections before and after it, both for area 4,
// must have no effect.
TEST_F(FileMaintenance, GeneratesListsForThreeAreas)
{
    put_area(4, "C:\\A2\\");
    put_list(1, {entry("C:\\A1\\ONE.ZIP"), entry("C:\\A1\\HIDE.ZIP")});
    std::vector<FILEENTRY> two = {entry("C:\\A2\\TWO.ZIP"), entry("C:\\A2\\SYSOP.ZIP"), entry("C:\\A2\\PW.ZIP")};
    set_text_field(two[1].description, "\\only the sysop");
    set_text_field(two[2].password, "*secret");
    put_list(2, two);
    put_list(3, {entry("C:\\A1\\THREE.ZIP")});
    put_list(4, {entry("C:\\A2\\FOUR.ZIP")});
    put("diskdesc.ctl", ":other\r\nAREAS:ONLY 4\r\n"
                        ":weekly\r\n"
                        "AREAS:ONLY 1-3\r\n"
                        "HDR:hdr\r\nFMT:fmt\r\nFTR:ftr\r\nGFTR:gftr\r\n"
                        "FILESPEC:*.ZIP\r\n"
                        "INAME:FL%N.TXT\r\nIDESC:Files of %s\r\n"
                        "GNAME:ALLFILES.TXT\r\nGAREA:4\r\nGDESC:Every file\r\n"
                        ":next\r\nAREAS:ONLY 4\r\n");
    std::string prompts = file("PROMPTS.NUM");
    // The control file refers to these four texts by name, so they have to be in the prompt store
    // before the lists are made.
    prompts += ":hdr:== /DATA0 (/DATA1) ==\x1cn\r\n:fmt:/DATA22 /DATA2\x1cn\r\n:ftr:-- /DATA0 files\x1cn\r\n"
               ":gftr:== /DATA0 files in all\x1cn\r\n";
    put("PROMPTS.NUM", prompts);
    ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    set_text_field(state.config.system_dir, "C:\\");
    // The result counts entries and not files: two from area 1, one visible entry from area 2 and
    // one from area 3.
    EXPECT_EQ(generate_file_lists("WEEKLY"), 4);
    std::string one = file("A1/FL001.TXT");
    EXPECT_NE(one.find("ONE.ZIP About it"), std::string::npos) << one;
    EXPECT_NE(one.find("-- 2 files"), std::string::npos) << one;
    std::string two_text = file("A2/FL002.TXT");
    EXPECT_NE(two_text.find("TWO.ZIP"), std::string::npos) << two_text;
    EXPECT_EQ(two_text.find("SYSOP.ZIP"), std::string::npos) << two_text;
    EXPECT_EQ(two_text.find("PW.ZIP"), std::string::npos) << two_text;
    std::string all = file("A2/ALLFILES.TXT");
    for (const char* name : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"})
        EXPECT_NE(all.find(name), std::string::npos) << name << "\n" << all;
    // Area 4 just receives the common list; its own entries are not among areas 1 to 3.
    EXPECT_EQ(all.find("FOUR.ZIP"), std::string::npos) << all;
    EXPECT_NE(all.find("== 4 files in all"), std::string::npos) << all;
    // Each list has its entry, made again in place by a second run.
    EXPECT_EQ(generate_file_lists("weekly"), 4);
    std::vector<FILEENTRY> first = list_of(1);
    // FL001.TXT appears once although the lists were made twice, so the second run renewed the
    // entry it found.
    ASSERT_EQ(names(first), (std::vector<std::string>{"ONE.ZIP", "HIDE.ZIP", "FL001.TXT"}));
    EXPECT_STREQ(first[2].description, "Files of File Area #1");
    EXPECT_STREQ(first[2].uploader, "Velnor BBS");
    // The stored size must be that of the newly written file.
    EXPECT_EQ(first[2].size, static_cast<int32_t>(file("A1/FL001.TXT").size()));
    std::vector<FILEENTRY> fourth = list_of(4);
    ASSERT_EQ(names(fourth), (std::vector<std::string>{"FOUR.ZIP", "ALLFILES.TXT"}));
    EXPECT_STREQ(fourth[1].description, "Every file");
}

// The area's default extension decides the kind of archive. The text file is an intermediate step
// and must be gone afterwards, and the list entry names the archive with the archive's size.
TEST_F(FileMaintenance, AGeneratedListIsPackedIntoTheAreasArchiveKind)
{
    put("archive.dat", read_host_file(VL_SOURCE_DIR "/data/default/SYSTEM/archive.dat", ""));
    FILEAREA a;
    set_file_area_defaults(&a, 1, 0);
    set_text_field(a.upload_path, "C:\\A1\\");
    set_text_field(a.default_ext, "ZIP");
    put("FB/1.inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
    put_list(1, {entry("C:\\A1\\ONE.ZIP")});
    put("diskdesc.ctl", ":packed\r\nAREAS:ONLY 1\r\nFMT::170\r\nARCHIVE\r\nINAME:FL%N.TXT\r\n");
    EXPECT_EQ(generate_file_lists("packed"), 1);
    EXPECT_FALSE(exists("A1/FL001.TXT"));
    ASSERT_TRUE(exists("A1/FL001.ZIP")) << file("errorlog.asc");
    // A ZIP file begins with the letters PK.
    EXPECT_EQ(file("A1/FL001.ZIP").substr(0, 2), "PK");
    std::vector<FILEENTRY> v = list_of(1);
    ASSERT_EQ(names(v), (std::vector<std::string>{"ONE.ZIP", "FL001.ZIP"}));
    EXPECT_EQ(v[1].size, static_cast<int32_t>(file("A1/FL001.ZIP").size()));
}

// The USER line lends the rights of another user while a list is made. The caller sees one entry
// and the sysop two, and a user who cannot be found gives no list at all instead of one with the
// caller's rights.
TEST_F(FileMaintenance, ListsAreBuiltWithTheRightsOfTheUserNamed)
{
    FILEENTRY hidden = entry("C:\\A1\\NEW.ZIP");
    hidden.flags = 0;
    put_list(1, {entry("C:\\A1\\ONE.ZIP"), hidden});
    // View Unv. SACS s200: the sysop (level 255) sees the entry that is not
    // valid yet, the caller running the command (10) does not.
    FILEAREA a;
    set_file_area_defaults(&a, 1, 0);
    set_text_field(a.upload_path, "C:\\A1\\");
    set_text_field(a.view_unval_sacs, "s200");
    put("FB/1.inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
    // Starts from zeros, so the fields not set here are empty in the stored user.
    USERREC sysop{};
    set_text_field(sysop.alias, "Sam Sysop");
    sysop.online_sl = sysop.actual_sl = 255;
    set_text_field(state.config.system_dir, "C:\\");
    ASSERT_GE(add_user(&sysop), 0);
    state.session.record_index = 1;
    put("diskdesc.ctl", ":mine\r\nAREAS:ONLY 1\r\nFMT::170\r\nNOINC\r\nINAME:MINE.TXT\r\n"
                        ":sam\r\nAREAS:ONLY 1\r\nFMT::170\r\nNOINC\r\nINAME:SAM.TXT\r\nUSER:Sam Sysop\r\n"
                        ":nobody\r\nAREAS:ONLY 1\r\nINAME:NOBODY.TXT\r\nUSER:Nobody Here\r\n");
    EXPECT_EQ(generate_file_lists("mine"), 1);
    EXPECT_EQ(generate_file_lists("sam"), 2);
    EXPECT_EQ(generate_file_lists("nobody"), 0);
    EXPECT_FALSE(exists("A1/NOBODY.TXT"));
    EXPECT_NE(file("errorlog.asc").find("Unable to load user Nobody Here"), std::string::npos);
    // The borrowed level 255 must not stay with the caller after the command.
    EXPECT_EQ(state.session.user.online_sl, 10);
    // NOINC keeps the generated files out of the area's list, so it still has its two entries.
    EXPECT_EQ(list_of(1).size(), 2u);
}

// A section name that does not exist must not fall back to another section; the miss is logged and
// the result is 0.
TEST_F(FileMaintenance, AMissingSectionWritesNothing)
{
    put("diskdesc.ctl", ":weekly\r\nAREAS:ONLY 1\r\nINAME:X.TXT\r\n");
    EXPECT_EQ(generate_file_lists("monthly"), 0);
    EXPECT_FALSE(exists("A1/X.TXT"));
    EXPECT_NE(file("errorlog.asc").find("monthly not found in disk descriptions"), std::string::npos);
}

// %s puts the area's name into the file name, and this name contains steps up to the parent
// directory. Nothing may be written outside C:\A1\, and no entry may be added for it.
TEST_F(FileMaintenance, AnAreaNameCannotLeadAGeneratedFileOutOfItsDirectory)
{
    FILEAREA a;
    set_file_area_defaults(&a, 1, 0);
    set_text_field(a.name, "..\\..\\X");
    set_text_field(a.upload_path, "C:\\A1\\");
    put("FB/1.inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
    put_list(1, {entry("C:\\A1\\ONE.ZIP")});
    put("diskdesc.ctl", ":s\r\nAREAS:ONLY 1\r\nFMT::170\r\nINAME:%s\r\n");
    generate_file_lists("s");
    EXPECT_FALSE(exists("X"));
    EXPECT_EQ(list_of(1).size(), 1u);
}

}  // namespace

namespace {

// An entry appended, one deleted, one validated and one moved, killed at
// moments spread over the whole run: after each kill both lists hold whole
// entries only, no name twice, and every entry that was not deleted is
// still listed (a moved one in its old area, its new one or both).
TEST_F(FileMaintenance, FileListEditsKilledAtRandomMomentsLeaveWholeLists)
{
    // Restores the whole starting state, since the round before may have stopped anywhere. M.ZIP
    // may have been moved to A2 already, so it is deleted there and written again in A1.
    auto base = [this] {
        for (const char* n : {"V.ZIP", "OK.ZIP", "D.ZIP", "M.ZIP", "S.ZIP", "NEW.ZIP"}) put(std::string("A1/") + n, n);
        unlink((root + "/A2/M.ZIP").c_str());
        std::vector<FILEENTRY> v = {entry("C:\\A1\\V.ZIP"), entry("C:\\A1\\OK.ZIP"), entry("C:\\A1\\D.ZIP"),
                                    entry("C:\\A1\\M.ZIP"), entry("C:\\A1\\S.ZIP")};
        // Four entries need validation and OK.ZIP does not, which fits the four answers V, D, M
        // and S.
        for (FILEENTRY& e : v)
            if (strcmp(get_base_name(e.path), "OK.ZIP") != 0) e.flags = 0;
        put_list(1, v);
        put_list(2, {});
    };
    auto edits = [this] {
        // The appended entry is valid already, so validation does not offer it and the queued keys
        // still fit.
        ASSERT_EQ(append_file_entry(1, entry("C:\\A1\\NEW.ZIP")), 0);
        // V validates, D deletes, M moves to area 2 with its file, S skips.
        type("VDM2\rmS");
        validate_files(0);
    };
    // Keeps the shortest of three measured runs, leaving out failed measurements; -1 means that
    // there is none yet.
    long span = -1;
    for (int i = 0; i < 3; ++i) {
        base();
        long took = step_duration(edits);
        if (took > 0 && (span < 0 || took < span)) span = took;
    }
    ASSERT_GT(span, 0);
    base();
    // One run without a kill shows that the answers lead to the expected end, as otherwise the
    // rounds below would test something else.
    edits();
    ASSERT_EQ(names(list_of(1)), (std::vector<std::string>{"V.ZIP", "OK.ZIP", "S.ZIP", "NEW.ZIP"}))
        << "the edits run whole";
    // A fixed seed gives the same series of numbers in each run of the test.
    std::mt19937 random(2026);
    int killed = 0;
    // Stops at the first failure, so that the next round does not write over the files that show
    // it.
    for (int round = 0; round < 60 && !HasFailure(); ++round) {
        base();
        // Reaches a little beyond the measured time: with a span of 1000 the values run from 1 to
        // 1251. Late steps are hit as well, and some rounds may finish before the kill.
        long at = 1 + static_cast<long>(random() % static_cast<unsigned long>(span + span / 4 + 1));
        if (killed_after(at, edits)) ++killed;
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(at) + " us");
        std::vector<std::string> one = names(list_of(1)), two = names(list_of(2));
        for (const std::vector<std::string>* list : {&one, &two}) {
            // Sorting a copy brings equal names next to each other, where adjacent_find can see
            // them.
            std::vector<std::string> sorted = *list;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a name listed twice";
        }
        // A path without a closing zero would mean that part of a record was taken for a whole
        // one.
        for (const FILEENTRY& e : list_of(1)) EXPECT_NE(memchr(e.path, 0, sizeof e.path), nullptr);
        auto listed = [](const std::vector<std::string>& v, const char* n) {
            return std::find(v.begin(), v.end(), n) != v.end();
        };
        // D.ZIP and NEW.ZIP are not checked, because the kill may come before the deletion or
        // before the append.
        for (const char* n : {"V.ZIP", "OK.ZIP", "S.ZIP"}) EXPECT_TRUE(listed(one, n)) << n;
        EXPECT_TRUE(listed(one, "M.ZIP") || listed(two, "M.ZIP"));
        EXPECT_TRUE(exists("A1/M.ZIP") || exists("A2/M.ZIP")) << "the moved file is somewhere";
        // Area 2 starts empty and can gain nothing but the moved entry.
        EXPECT_EQ(two.size(), listed(two, "M.ZIP") ? 1u : 0u);
        // What the next append finds: whole entries, a fragment replaced.
        ASSERT_EQ(append_file_entry(1, entry("C:\\A1\\LATER.ZIP")), 0);
        std::vector<std::string> after = names(list_of(1));
        EXPECT_EQ(after.back(), "LATER.ZIP");
        // A fragment left by the kill would make the length uneven and shift later entries, so the
        // append has to replace it.
        EXPECT_EQ(file("FB/1.lst").size() % sizeof(FILEENTRY), 0u);
    }
    RecordProperty("edits_killed", killed);
    // If no round was cut off, the checks above would have proved nothing about kills.
    EXPECT_GT(killed, 0);
}

}  // namespace
