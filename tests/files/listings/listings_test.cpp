/*
 * Runs the listing and search commands for a scripted caller and compares the text that reaches
 * the line. A test writes area records and entry lists as raw bytes into a temporary file base,
 * sets the area, level or last call of the session, queues the caller's keys with type(), and then
 * calls the command. Keys have to be queued first, because the command reads its answers while it
 * runs. The prompts loaded in SetUp put markers around entries, header and footer, and shown()
 * turns those markers back into numbers and names.
 */
#include "files/listings/listings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "layouts/text_field.h"
#include "layouts/userrec.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/script_line.h"
#include "session/prompts/prompt_store.h"
#include "tests/support/session_call.h"

namespace {

// Listings of a board on a fresh drive C: (file base C:\FB) through
// prompts that show what the caller was given: "<E number name
// description>" for each entry, "[H area]" for the header, "[F count
// bytes]" for the footer.
class Listings : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        // Has to come before mkdir, put and the prompt load, which work under root and on drive
        // C:.
        use_temp_drive("flistings");
        mkdir((root + "/FB").c_str(), 0755);
        set_text_field(state.config.filebase_dir, "C:\\FB\\");
        set_text_field(state.config.cosysop_sacs, "s200");
        // Level 10 lies below the co-sysop requirement s200, so a test starts as an ordinary
        // caller; tests that need a sysop raise the level to 250.
        state.session.user.online_sl = 10;
        // Earlier than the default upload date 10000 of entry(), so a default entry is newer than
        // the last call unless a test changes one of the two.
        state.session.user.last_on = 5000;
        // The entry format has no line break, so entries run on along one line; the paging test
        // loads a format of its own that breaks the line.
        put("LIST.TXT", ":file list format:<E/DATA0 /DATA22 /DATA2>\r\n"
                        ":file list header:[H/DATA0]\r\n"
                        ":file list footer:[F/DATA0 /DATA1]\r\n"
                        ":file list more:CSNTVED?\r\n[HELP]\r\n~\r\n[MORE]\r\n"
                        ":no files found:[NONE]\r\n"
                        ":searching files:[S/DATA1]\r\n"
                        ":search keyword?:[KW]\r\n"
                        ":file list filespec:[SPEC]\r\n"
                        ":list since laston?:[SINCE /DATA]\r\n"
                        ":search all groups:YN\r\n[ALL?]\r\n");
        // A fatal failure here makes gtest skip the test body, which would otherwise run without
        // its markers.
        ASSERT_EQ(load_prompts_from("C:\\LIST.TXT"), PROMPTLOAD_OK);
    }
    // Builds an entry that an ordinary caller may see: validated, without a password and with a
    // plain description. The fixed size of 100 makes footer totals easy to check, as two entries
    // give 200 bytes.
    static FILEENTRY entry(const char* name, const char* description, int32_t date = 10000)
    {
        FILEENTRY e;
        // The record goes to disk as raw bytes, so unused fields must hold zeros, which also
        // leaves the password empty.
        memset(&e, 0, sizeof e);
        set_text_field(e.path, ("C:\\UP\\" + std::string(name)).c_str());
        set_text_field(e.description, description);
        set_text_field(e.uploader, "Ann");
        e.upload_date = date;
        e.size = 100;
        // Stands for an entry without an extended description; put_area replaces it with a
        // position in the .inf file.
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        return e;
    }
    // Area n with its entries; ext: an extended description for entry
    // ext_for (index), appended to "%d.inf".
    void put_area(int n, const std::vector<FILEENTRY>& entries, const char* name = nullptr, int ext_for = -1,
                  const std::string& ext = "")
    {
        FILEAREA a;
        set_file_area_defaults(&a, static_cast<int16_t>(n), 0);
        if (name) set_text_field(a.name, name);
        std::string inf(reinterpret_cast<const char*>(&a), sizeof a);
        std::vector<FILEENTRY> list = entries;
        if (ext_for >= 0) {
            // Taken before the text is appended, so the offset equals the size of the area record
            // and points at the first byte behind it.
            list[ext_for].ext_desc_offset = static_cast<int32_t>(inf.size());
            inf += ext + "\n";
            // The closing zero is added as a single character, since appending a C string would
            // stop in front of it.
            inf += '\0';
        }
        put("FB/" + std::to_string(n) + ".inf", inf);
        put("FB/" + std::to_string(n) + ".lst",
            std::string(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(FILEENTRY)));
    }
    // The entries shown, as "number name" in order.
    static std::vector<std::string> shown(const std::string& out)
    {
        std::vector<std::string> v;
        for (size_t at = out.find("<E"); at != std::string::npos; at = out.find("<E", at + 1)) {
            size_t end = out.find('>', at);
            std::string item = out.substr(at + 2, end - at - 2);
            // The second space ends the name: in "1 DOOM.ZIP Doom" it stands at index 10, and the
            // first ten characters are "1 DOOM.ZIP".
            size_t second = item.find(' ', item.find(' ') + 1);
            v.push_back(item.substr(0, second));
        }
        return v;
    }
    // Gives local midnight. The year counts from 1900 and the month from 0, so 10 March 2024
    // becomes 124, 2, 10; the -1 lets mktime find out whether summer time holds.
    static time_t midnight(int y, int m, int d)
    {
        struct tm tm {};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        tm.tm_isdst = -1;
        return mktime(&tm);
    }
};

// Three of five entries are withheld, for a star password, a backslash description and a missing
// valid flag. The visible ones keep their list positions 1 and 5, while the footer counts just the
// two shown and their 200 bytes.
TEST_F(Listings, AnAreaListsWhatTheCallerMaySee)
{
    FILEENTRY hidden = entry("HIDDEN.ZIP", "has a star password");
    set_text_field(hidden.password, "*pw");
    FILEENTRY sysop = entry("SYSOP.ZIP", "\\for the sysop");
    FILEENTRY unvalidated = entry("NEW.ZIP", "not yet valid");
    unvalidated.flags = 0;
    put_area(1, {entry("DOOM.ZIP", "Doom"), hidden, sysop, unvalidated, entry("README", "Read me")});
    state.session.file_area = 1;
    type("\r\r");  // every file; then Enter at the end of the area
    EXPECT_EQ(scan_file_lists("", SCAN_SPEC), 1);
    std::string out = text_sent();
    EXPECT_EQ(shown(out), (std::vector<std::string>{"1 DOOM.ZIP", "5 README"}));
    EXPECT_NE(out.find("[HFile Area #1]"), std::string::npos) << out;
    EXPECT_NE(out.find("[F2 200]"), std::string::npos) << out;
    EXPECT_NE(out.find("[MORE]"), std::string::npos) << out;
}

// The line's writes, counted: the caller's line is a script line whose
// every write is counted before it is taken.
LINEOPS counting_ops;
// Holds the script line's own write function, so that count_write can pass the bytes on after
// counting them.
int (*script_write)(void*, const uint8_t*, int) = nullptr;
int line_writes = 0;

int count_write(void* ctx, const uint8_t* bytes, int count)
{
    ++line_writes;
    return script_write(ctx, bytes, count);
}

TEST_F(Listings, AWholeListingLeavesInBlocksNotAWritePerEntry)
{
    LINE fresh = create_script_line();
    set_script_signals(&fresh, LINE_DCD | LINE_CTS | LINE_DSR);
    // The whole table is copied and then one member replaced, so the other operations of the line
    // work as before.
    counting_ops = *fresh.ops;
    script_write = fresh.ops->write;
    counting_ops.write = count_write;
    // A LINE points to its table of operations, which is why counting_ops lives outside the test
    // body. The context stays that of the script line, so the script still receives the bytes.
    ASSERT_EQ(attach_fossil_line(0, LINE{&counting_ops, fresh.ctx}), 0);
    line = fresh;
    ASSERT_EQ(fossil_init(0), 0);

    constexpr int COUNT = 300;
    std::vector<FILEENTRY> entries;
    std::vector<std::string> expected;
    for (int i = 0; i < COUNT; ++i) {
        std::string name = "F" + std::to_string(1000 + i) + ".ZIP";
        entries.push_back(entry(name.c_str(), ("file number " + std::to_string(i)).c_str()));
        expected.push_back(std::to_string(i + 1) + " " + name);
    }
    put_area(1, entries);
    state.session.file_area = 1;
    // With paging on, pauses within the listing would add writes that have nothing to do with the
    // entries.
    state.session.user.flags = static_cast<uint16_t>(state.session.user.flags & ~USERF_PAUSE);  // paging off
    type("\r\r");  // every file; then Enter at the end of the area
    // Reset after the line is attached and opened, so that just the listing is counted.
    line_writes = 0;
    EXPECT_EQ(scan_file_lists("", SCAN_SPEC), 1);
    std::string out = text_sent();
    EXPECT_EQ(shown(out), expected);
    EXPECT_NE(out.find("[F300 30000]"), std::string::npos) << out;
    // The prompts, the echo of the typed keys and the pause each take a
    // write of their own; the 300 entries go together.
    EXPECT_LT(line_writes, 30) << "the entries leave together, not one write each";
}

// Nine of the sixty entries, at indexes 3, 10 and so on to 59, are not valid. The 51 shown must
// skip those numbers, going from 3 to 5 for instance, and a pause must neither lose nor repeat an
// entry.
TEST_F(Listings, EntriesKeepTheirNumbersOverThePagesPauses)
{
    std::vector<FILEENTRY> entries;
    for (int i = 0; i < 60; ++i) {
        FILEENTRY e = entry(("F" + std::to_string(1000 + i) + ".ZIP").c_str(), "file");
        if (i % 7 == 3) e.flags = 0;  // not yet valid: not shown, still numbered
        entries.push_back(e);
    }
    put_area(1, entries);
    // One entry a line, so that the pages fill.
    put("PAGED.TXT", ":file list format:<E/DATA0 /DATA22 /DATA2>\x1cn\r\n"
                     ":file list header:[H/DATA0]\r\n"
                     ":file list footer:[F/DATA0 /DATA1]\r\n"
                     ":file list more:CSNTVED?\r\n[HELP]\r\n~\r\n[MORE]\r\n"
                     ":file list filespec:[SPEC]\r\n");
    ASSERT_EQ(load_prompts_from("C:\\PAGED.TXT"), PROMPTLOAD_OK);
    state.session.file_area = 1;
    state.session.user.flags |= USERF_PAUSE;
    type("\r" + std::string(10, '\r'));  // every file; Enter at every pause
    EXPECT_EQ(scan_file_lists("", SCAN_SPEC), 1);
    std::string out = text_sent();
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i)
        if (i % 7 != 3) expected.push_back(std::to_string(i + 1) + " F" + std::to_string(1000 + i) + ".ZIP");
    EXPECT_EQ(shown(out), expected);
    int pauses = 0;
    for (size_t at = out.find("[MORE]"); at != std::string::npos; at = out.find("[MORE]", at + 1)) ++pauses;
    EXPECT_GE(pauses, 2) << "the pages paused: " << out;
}

// The backslash marks an entry for sysops and is not part of the text, so level 250 sees the
// description without it.
TEST_F(Listings, ACoSysopSeesSysopOnlyEntriesWithoutTheBackslash)
{
    put_area(1, {entry("SYSOP.ZIP", "\\for the sysop")});
    state.session.file_area = 1;
    state.session.user.online_sl = 250;
    type("\r\r");
    EXPECT_EQ(scan_file_lists("", SCAN_SPEC), 1);
    std::string out = text_sent();
    EXPECT_NE(out.find("<E1 SYSOP.ZIP for the sysop>"), std::string::npos) << out;
}

// DUKE.ZIP is the second match but keeps number 3, its place in the list. The area comes from the
// argument "2", not from the session.
TEST_F(Listings, ASpecChoosesTheFiles)
{
    put_area(2, {entry("DOOM.ZIP", "Doom"), entry("QUAKE.ARJ", "Quake"), entry("DUKE.ZIP", "Duke")});
    type("*.ZIP\r\r");
    EXPECT_EQ(scan_file_lists("2", SCAN_SPEC), 1);
    EXPECT_EQ(shown(text_sent()), (std::vector<std::string>{"1 DOOM.ZIP", "3 DUKE.ZIP"}));
}

// Area 3 has a record and an empty list, area 77 has neither; both give 0.
TEST_F(Listings, AnEmptyOrMissingAreaFindsNothing)
{
    put_area(3, {});
    type("\r");
    EXPECT_EQ(scan_file_lists("3", SCAN_NEW), 0);
    EXPECT_NE(text_sent().find("[NONE]"), std::string::npos);
    EXPECT_EQ(scan_file_lists("77", SCAN_SPEC), 0);
}

TEST_F(Listings, NewFilesSinceATypedDate)
{
    int32_t d = static_cast<int32_t>(midnight(2024, 3, 10));
    // Its upload date is far too old, so it can be listed just through the flag that makes
    // file_date count instead.
    FILEENTRY by_file_date = entry("FDATE.ZIP", "new by its file date", d - 100000);
    by_file_date.flags |= FILEENTRY_USE_FILE_DATE;
    by_file_date.file_date = d + 10;
    put_area(4, {entry("OLD.ZIP", "old", d - 1), entry("NEW.ZIP", "new", d + 5), by_file_date});
    type("03/10/24\r\r");
    EXPECT_EQ(scan_file_lists("4", SCAN_NEW), 1);
    std::string out = text_sent();
    EXPECT_NE(out.find("[SINCE "), std::string::npos) << out;
    EXPECT_EQ(shown(out), (std::vector<std::string>{"2 NEW.ZIP", "3 FDATE.ZIP"}));
}

// An empty answer falls back to last_on: with 20000 there, 19999 is left out and 20001 is listed.
TEST_F(Listings, NewFilesSinceTheLastCallWhenTheDateIsLeftEmpty)
{
    state.session.user.last_on = 20000;
    put_area(4, {entry("OLD.ZIP", "old", 19999), entry("NEW.ZIP", "new", 20001)});
    type("\r\r");
    EXPECT_EQ(scan_file_lists("4", SCAN_NEW), 1);
    EXPECT_EQ(shown(text_sent()), (std::vector<std::string>{"2 NEW.ZIP"}));
}

// Numbers start again in each area, so both hits are number 1. "[S2]" shows that area 2 was
// searched although it had nothing new.
TEST_F(Listings, NewFilesOfEveryAreaAskTheDateOnce)
{
    put_area(1, {entry("A.ZIP", "a", 20001)});
    put_area(2, {entry("B.ZIP", "b", 100)});
    put_area(3, {entry("C.ZIP", "c", 30000)});
    state.session.user.last_on = 20000;
    type("\r\r\r");
    EXPECT_EQ(scan_file_lists("", SCAN_NEW_ALL), 1);
    std::string out = text_sent();
    EXPECT_EQ(shown(out), (std::vector<std::string>{"1 A.ZIP", "1 C.ZIP"}));
    // The first and the last match are at the same place when the question was sent once.
    EXPECT_EQ(out.find("[SINCE "), out.rfind("[SINCE ")) << out;
    EXPECT_NE(out.find("[S2]"), std::string::npos) << out;
}

TEST_F(Listings, TheCommandsOwnPrompts)
{
    put_area(5, {entry("A.ZIP", "a"), entry("B.ZIP", "b")});
    type("\r");
    // The fourth field names area 5. The empty fields around the entry format go with a listing
    // that has no header and no footer.
    EXPECT_EQ(list_file_area(",:170,,5"), 1);
    std::string out = text_sent();
    EXPECT_EQ(shown(out), (std::vector<std::string>{"1 A.ZIP", "2 B.ZIP"}));
    EXPECT_EQ(out.find("[H"), std::string::npos) << out;
    EXPECT_EQ(out.find("[F"), std::string::npos) << out;
    // With one comma fewer, 5 is no longer in the fourth field and nothing is listed.
    EXPECT_EQ(list_file_area(",,,5"), 0);
}

// Both words must be found. DOOM.ZIP has them in its description and NOTES.TXT in its extended
// one; SHOOT.TXT has just one of them, and SECRET.ZIP is hidden by its password.
TEST_F(Listings, SearchAcrossAllAreas)
{
    FILEENTRY secret = entry("SECRET.ZIP", "space game");
    set_text_field(secret.password, "*x");
    put_area(1, {entry("DOOM.ZIP", "A space shooter"), secret, entry("TETRIS.ZIP", "Blocks")}, "Games");
    put_area(2, {entry("NOTES.TXT", "Plain notes"), entry("SHOOT.TXT", "Tips")}, "Texts", 0,
             "All about a space shooter");
    type("space and shoot\r\r\r");
    EXPECT_EQ(search_file_lists("sall"), 1);
    std::string out = text_sent();
    EXPECT_EQ(shown(out), (std::vector<std::string>{"1 DOOM.ZIP", "1 NOTES.TXT"})) << out;
}

TEST_F(Listings, SearchHidesSysopOnlyAndUnvalidatedEntries)
{
    FILEENTRY sysop = entry("SYSOP.ZIP", "\\space tools for the sysop");
    FILEENTRY unvalidated = entry("NEW.ZIP", "space news");
    unvalidated.flags = 0;
    put_area(1, {sysop, unvalidated, entry("OPEN.ZIP", "open space")});
    type("space\r\r");
    EXPECT_EQ(search_file_lists(""), 1);
    EXPECT_EQ(shown(text_sent()), (std::vector<std::string>{"3 OPEN.ZIP"}));
    state.session.user.online_sl = 250;
    type("space\r\r");
    EXPECT_EQ(search_file_lists(""), 1);
    // The sysop passes the View Unv. SACS too.
    EXPECT_EQ(shown(text_sent()), (std::vector<std::string>{"1 SYSOP.ZIP", "2 NEW.ZIP", "3 OPEN.ZIP"}));
}

TEST_F(Listings, SearchWithNothingFound)
{
    put_area(1, {entry("DOOM.ZIP", "A space shooter")});
    type("pinball\r");
    EXPECT_EQ(search_file_lists(""), 0);
    EXPECT_NE(text_sent().find("[NONE]"), std::string::npos);
    // The text consists of nothing but joining words, which leaves no word to look for.
    type("and or\r");
    EXPECT_EQ(search_file_lists(""), 0);
}

// Slashes or dashes and years of two or four digits are accepted. Month 13, 30 February, plain
// words and two different separators in one date give -1.
TEST_F(Listings, TypedDates)
{
    EXPECT_EQ(parse_typed_date("03/10/24"), static_cast<int32_t>(midnight(2024, 3, 10)));
    EXPECT_EQ(parse_typed_date("03-10-2024"), static_cast<int32_t>(midnight(2024, 3, 10)));
    EXPECT_EQ(parse_typed_date("13/10/24"), -1);
    EXPECT_EQ(parse_typed_date("02/30/24"), -1);
    EXPECT_EQ(parse_typed_date("yesterday"), -1);
    EXPECT_EQ(parse_typed_date("03/10-24"), -1);
}

}  // namespace
