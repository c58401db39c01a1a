/*
 * Checks the stored form of file areas and file lists and the operations on them: reading,
 * sorting, matching, hiding, removing, refreshing from disk and walking the areas. Tests build
 * records in memory, write them as raw bytes to n.inf and n.lst in a temporary file base, run an
 * operation there, and read the list back from disk. Others call the functions on records in
 * memory. The caller has level 10 unless a test raises it, so access rules apply as for an
 * ordinary user.
 */
#include "files/lists/file_lists.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "files/lists/list_commands.h"
#include "layouts/text_field.h"
#include "store/fileareas/file_areas.h"
#include "tests/support/list_entries.h"
#include "tests/support/session_call.h"

namespace {

// File lists of a board on a fresh drive C:, file base in C:\FB.
class FileLists : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        // Sets up root and drive C:, which mkdir and the configured file base below depend on.
        use_temp_drive("flists");
        mkdir((root + "/FB").c_str(), 0755);
        mkdir((root + "/UP").c_str(), 0755);
        set_text_field(state.config.filebase_dir, "C:\\FB\\");
        set_text_field(state.config.cosysop_sacs, "s200");
        state.session.user.online_sl = 10;
    }
    // The parameters after the name are the sort keys, so a sort test can set just what it
    // compares. By default the entry is validated, has no password and no extended description.
    static FILEENTRY entry(const char* name, const char* uploader = "Ann", uint32_t downloads = 0, uint16_t cost = 0,
                           int32_t date = 1000)
    {
        FILEENTRY e;
        // The record is written and compared byte by byte, so no byte may be left undefined.
        memset(&e, 0, sizeof e);
        set_text_field(e.path, ("C:\\UP\\" + std::string(name)).c_str());
        set_text_field(e.description, (std::string("About ") + name).c_str());
        set_text_field(e.uploader, uploader);
        e.downloads = downloads;
        e.cost = cost;
        e.upload_date = date;
        e.size = 10;
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        return e;
    }
    // The tail follows the last whole record; a tail shorter than a record imitates an append that
    // was cut off.
    void put_list(int area, const std::vector<FILEENTRY>& entries, const std::string& tail = "")
    {
        std::string bytes(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(FILEENTRY));
        put("FB/" + std::to_string(area) + ".lst", bytes + tail);
    }
    void put_area(int area)
    {
        FILEAREA a;
        set_file_area_defaults(&a, static_cast<int16_t>(area), 0);
        put("FB/" + std::to_string(area) + ".inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
    }
    // Reads the list from disk again, so a test sees what was really written and not what it
    // passed in.
    std::vector<FILEENTRY> list_of(int area) { return entries_in(file("FB/" + std::to_string(area) + ".lst")); }
    static std::vector<std::string> names(const std::vector<FILEENTRY>& entries) { return entry_names(entries); }
};

// Pins the layout of the 256-byte record, since lists are read and written as plain memory.
// Numbers lie low byte first, so the date 0x01020304 appears as 04 03 02 01. A moved or resized
// field would make existing lists unreadable.
TEST_F(FileLists, EntryBytesLieAtTheirOffsets)
{
    FILEENTRY e = entry("DOOM.ZIP", "John", 42, 5, 0x01020304);
    e.file_date = 0x05060708;
    e.size = 0x0A0B0C0D;
    e.flags = FILEENTRY_VALID | FILEENTRY_FREE | (3 << FILEENTRY_STATUS_SHIFT);
    put_list(1, {e});
    std::string b = file("FB/1.lst");
    ASSERT_EQ(b.size(), 256u);
    EXPECT_EQ(b.substr(0, 12), std::string("C:\\UP\\DOOM.Z"));
    EXPECT_EQ(b.substr(81, 5), "About");
    EXPECT_EQ(static_cast<uint8_t>(b[162]), 5);
    EXPECT_EQ(std::string(b.data() + 182, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(std::string(b.data() + 186, 4), std::string("\x08\x07\x06\x05", 4));
    EXPECT_EQ(std::string(b.data() + 190, 4), std::string("\x0D\x0C\x0B\x0A", 4));
    EXPECT_EQ(b.substr(194, 4), "John");
    EXPECT_EQ(static_cast<uint8_t>(b[230]), 42);
    EXPECT_EQ(std::string(b.data() + 234, 4), std::string("\xFF\xFF\xFF\xFF", 4));
    // Status 3 shifted by two bits gives 0x0C, and the two flags add 0x21, which makes 0x2D.
    EXPECT_EQ(static_cast<uint8_t>(b[254]), 0x2D);
    // Sorting rewrites it byte for byte.
    ASSERT_EQ(sort_area_list(1, FSORT_NAME), LIST_OK);
    EXPECT_EQ(file("FB/1.lst"), b);
}

TEST_F(FileLists, AreaRecordBytesLieAtTheirOffsets)
{
    FILEAREA a;
    set_file_area_defaults(&a, 4, 0);
    const auto* b = reinterpret_cast<const uint8_t*>(&a);
    EXPECT_EQ(sizeof a, 632u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 12), "File Area #4");
    // The text "File Area #4" has twelve characters, so its closing zero is at index 12.
    EXPECT_EQ(b[12], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 112), 3), "C:\\");
    // The five access strings lie 52 bytes apart, from 228 to 436; the last one ends at 488, where
    // the numbers begin.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 228), 2), "ss");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 280), 2), "ss");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 332), 2), "ss");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 384), 2), "ss");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 436), 2), "ss");
    // Puts a two-byte number together from its low and high byte, so the check does not depend on
    // the byte order of the host.
    EXPECT_EQ(b[488] | b[489] << 8, 10);
    EXPECT_EQ(b[490] | b[491] << 8, 3);
    float f;
    // Offset 494 is not a multiple of four, so the float is copied out instead of being read
    // through a pointer.
    memcpy(&f, b + 494, 4);
    EXPECT_FLOAT_EQ(f, 1.0f);
    EXPECT_EQ(b[502], 0);
}

// Two records and 100 stray bytes make 612 bytes. Reading reports the short tail but still hands
// over both whole entries and the open file, while sort and resync refuse to rewrite the list.
TEST_F(FileLists, AListWithAPartialEntryKeepsItsWholeEntries)
{
    put_area(2);
    put_list(2, {entry("A.ZIP"), entry("B.ZIP")}, std::string(100, 'x'));
    FILE* held = nullptr;
    std::vector<FILEENTRY> entries;
    EXPECT_EQ(hold_file_list(2, &held, &entries), LIST_SHORT_TAIL);
    ASSERT_NE(held, nullptr);
    // The open file belongs to the caller of hold_file_list, also when the result is
    // LIST_SHORT_TAIL.
    fclose(held);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
    EXPECT_NE(file("errorlog.asc").find("2.lst"), std::string::npos) << file("errorlog.asc");
    // Maintenance leaves such a list as it is.
    std::string before = file("FB/2.lst");
    EXPECT_EQ(sort_area_list(2, FSORT_NAME_DOWN), LIST_SHORT_TAIL);
    EXPECT_EQ(resync_area(2, "*.*", true), -1);
    EXPECT_EQ(file("FB/2.lst"), before);
}

TEST_F(FileLists, UnterminatedTextsAreCutToTheirFields)
{
    FILEENTRY e;
    // Leaves no zero byte anywhere in the record, so without a cut strlen would run on from one
    // text into the next.
    memset(&e, 'Q', sizeof e);
    e.ext_desc_offset = -1;
    put_list(3, {e});
    FILE* held = nullptr;
    std::vector<FILEENTRY> entries;
    ASSERT_EQ(hold_file_list(3, &held, &entries), LIST_OK);
    fclose(held);
    ASSERT_EQ(entries.size(), 1u);
    // Each text keeps one byte less than its field holds, as the last byte becomes the closing
    // zero: 80 characters of the 81-byte path.
    EXPECT_EQ(strlen(entries[0].path), 80u);
    EXPECT_EQ(strlen(entries[0].description), 80u);
    EXPECT_EQ(strlen(entries[0].password), 17u);
    EXPECT_EQ(strlen(entries[0].uploader), 35u);
    EXPECT_EQ(match_file_spec("Q*", entries[0].path), 1);
}

// Mixed case in names and uploaders shows that case is ignored: by character code "a.zip" would
// come after "C.ZIP", and "Carl" before "ann".
TEST_F(FileLists, SortKeysAscendingAndDescending)
{
    std::vector<FILEENTRY> in = {entry("C.ZIP", "bob", 5, 2, 300), entry("a.zip", "Carl", 1, 9, 100),
                                 entry("B.ZIP", "ann", 9, 1, 200)};
    struct CASE {
        uint16_t key;
        std::vector<std::string> order;
    };
    const CASE cases[] = {
        {FSORT_NAME, {"a.zip", "B.ZIP", "C.ZIP"}},           {FSORT_DATE, {"a.zip", "B.ZIP", "C.ZIP"}},
        {FSORT_UPLOADER, {"B.ZIP", "C.ZIP", "a.zip"}},       {FSORT_DOWNLOADS, {"a.zip", "C.ZIP", "B.ZIP"}},
        {FSORT_COST, {"B.ZIP", "C.ZIP", "a.zip"}},           {FSORT_NAME_DOWN, {"C.ZIP", "B.ZIP", "a.zip"}},
        {FSORT_DATE_DOWN, {"C.ZIP", "B.ZIP", "a.zip"}},      {FSORT_UPLOADER_DOWN, {"a.zip", "C.ZIP", "B.ZIP"}},
        {FSORT_DOWNLOADS_DOWN, {"B.ZIP", "C.ZIP", "a.zip"}}, {FSORT_COST_DOWN, {"a.zip", "C.ZIP", "B.ZIP"}},
    };
    for (const CASE& c : cases) {
        // A fresh copy for each key, so that no case starts from the order the one before it left.
        std::vector<FILEENTRY> v = in;
        sort_file_entries(&v, c.key);
        EXPECT_EQ(names(v), c.order) << "key " << c.key;
    }
}

// The sort has to be stable downwards too; sorting upwards and turning the result round would give
// Z, Y, X.
TEST_F(FileLists, EqualKeysKeepTheirOrder)
{
    std::vector<FILEENTRY> v = {entry("X.ZIP", "a", 1, 3), entry("Y.ZIP", "a", 1, 3), entry("Z.ZIP", "a", 1, 3)};
    sort_file_entries(&v, FSORT_COST_DOWN);
    EXPECT_EQ(names(v), (std::vector<std::string>{"X.ZIP", "Y.ZIP", "Z.ZIP"}));
    sort_file_entries(&v, FSORT_DOWNLOADS);
    EXPECT_EQ(names(v), (std::vector<std::string>{"X.ZIP", "Y.ZIP", "Z.ZIP"}));
}

TEST_F(FileLists, NewestFirstEvenWhenTheNewestComesLast)
{
    put_list(4, {entry("OLD.ZIP", "a", 0, 0, 100), entry("MID.ZIP", "a", 0, 0, 200), entry("NEW.ZIP", "a", 0, 0, 300)});
    ASSERT_EQ(sort_area_list(4, FSORT_DATE_DOWN), LIST_OK);
    EXPECT_EQ(names(list_of(4)), (std::vector<std::string>{"NEW.ZIP", "MID.ZIP", "OLD.ZIP"}));
    // The sorted list is in place under its own name, and no 4.new is left beside it.
    EXPECT_FALSE(exists("FB/4.new"));
}

// An empty list stays an empty file, and a missing one counts as success without being created.
TEST_F(FileLists, EmptyAndMissingListsSortToThemselves)
{
    put_list(5, {});
    EXPECT_EQ(sort_area_list(5, FSORT_NAME), LIST_OK);
    EXPECT_EQ(file("FB/5.lst"), "");
    EXPECT_TRUE(exists("FB/5.lst"));
    EXPECT_EQ(sort_area_list(6, FSORT_NAME), LIST_OK);
    EXPECT_FALSE(exists("FB/6.lst"));
}

TEST_F(FileLists, TheSortCommandTakesItsKeyAndArea)
{
    load_numbered_prompts();
    put_area(12);
    put_list(12, {entry("A.ZIP", "a", 0, 1), entry("B.ZIP", "a", 0, 7), entry("C.ZIP", "a", 0, 3)});
    // Key 9 sorts by cost from the highest down, so the costs 1, 7 and 3 come out as 7, 3, 1; the
    // number behind the key is the area.
    EXPECT_EQ(sort_file_lists("/T=9 12"), 1);
    EXPECT_EQ(names(list_of(12)), (std::vector<std::string>{"B.ZIP", "C.ZIP", "A.ZIP"}));
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_FSORT4}));
}

// Area 2 does not exist, and the gap must not keep area 3 from being sorted. Without a key the
// order is by name upwards.
TEST_F(FileLists, SortingAllAreas)
{
    load_numbered_prompts();
    put_area(1);
    put_area(3);
    put_list(1, {entry("Z.ZIP"), entry("A.ZIP")});
    put_list(3, {entry("Y.ZIP"), entry("B.ZIP")});
    EXPECT_EQ(sort_file_lists("all"), 1);
    EXPECT_EQ(names(list_of(1)), (std::vector<std::string>{"A.ZIP", "Z.ZIP"}));
    EXPECT_EQ(names(list_of(3)), (std::vector<std::string>{"B.ZIP", "Y.ZIP"}));
    // "all" counts only at the start, after the key word is taken out.
    put_list(1, {entry("Z.ZIP"), entry("A.ZIP")});
    state.session.file_area = 1;
    EXPECT_EQ(sort_file_lists("/T=5 all"), 1);
    EXPECT_EQ(names(list_of(1)), (std::vector<std::string>{"Z.ZIP", "A.ZIP"}));
}

// No area record exists here, so there is nothing to sort, and the result is 0 with a message.
TEST_F(FileLists, SortWithNoAreaSaysSo)
{
    load_numbered_prompts();
    EXPECT_EQ(sort_file_lists("all"), 0);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_FSORT2}));
}

// The callback chooses what to remove, and the result is the number removed. B.TXT and C.TXT are
// neighbours, so a loop that stepped on after closing a gap would miss the second.
TEST_F(FileLists, RemovingIsOnePass)
{
    std::vector<FILEENTRY> v = {entry("A.ZIP"), entry("B.TXT"), entry("C.TXT"), entry("D.ZIP")};
    size_t n = remove_file_entries(
        &v, [](const FILEENTRY& e, void*) { return match_file_spec("*.TXT", e.path) == 1; }, nullptr);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(names(v), (std::vector<std::string>{"A.ZIP", "D.ZIP"}));
}

// Just the file name is compared, without its directory. A lone "*" takes names without an
// extension, while "*.*" takes those with one too. Case is ignored, also in a range such as [a-e],
// unless the spec begins with "!".
TEST_F(FileLists, FileSpecs)
{
    EXPECT_EQ(match_file_spec("*", "C:\\UP\\README"), 1);
    EXPECT_EQ(match_file_spec("*", "C:\\UP\\DOOM.ZIP"), 0);
    EXPECT_EQ(match_file_spec("*.*", "C:\\UP\\README"), 1);
    EXPECT_EQ(match_file_spec("*.*", "C:\\UP\\DOOM.ZIP"), 1);
    EXPECT_EQ(match_file_spec("d?om.z*", "C:\\UP\\DOOM.ZIP"), 1);
    EXPECT_EQ(match_file_spec("[a-e]*.ZIP", "C:\\UP\\DOOM.ZIP"), 1);
    EXPECT_EQ(match_file_spec("[f-z]*.ZIP", "C:\\UP\\DOOM.ZIP"), 0);
    EXPECT_EQ(match_file_spec("!doom.zip", "C:\\UP\\DOOM.ZIP"), 0);
    EXPECT_EQ(match_file_spec("!DOOM.ZIP", "C:\\UP\\DOOM.ZIP"), 1);
    EXPECT_EQ(match_file_spec("D:\\OTHER\\DOOM.ZIP", "C:\\UP\\DOOM.ZIP"), 1);
}

TEST_F(FileLists, GroupsByMapOrCurrentGroup)
{
    uint8_t groups[4] = {9, 0, 0, 0};
    uint8_t map[32] = {};
    // The map has one bit for each group: group 9 is bit 1 of byte 1, as 9 = 8 + 1.
    map[1] = 0x02;
    EXPECT_EQ(area_in_groups(groups, map), 1);
    map[1] = 0;
    // Sets groups 1 to 7 and leaves bit 0 clear, so the zeros in the unused slots of the area
    // match nothing.
    map[0] = 0xFE;
    EXPECT_EQ(area_in_groups(groups, map), 0);
    state.session.file_group = 9;
    // Without a map the session's current group decides.
    EXPECT_EQ(area_in_groups(groups, nullptr), 1);
    state.session.file_group = 3;
    EXPECT_EQ(area_in_groups(groups, nullptr), 0);
}

// Each reason to hide an entry is tried alone, so the reason before it is taken back first.
// Password, backslash and missing validation each hide the entry from level 10.
TEST_F(FileLists, HiddenEntries)
{
    FILEAREA a;
    set_file_area_defaults(&a, 1, 0);
    FILEENTRY e = entry("A.ZIP");
    EXPECT_TRUE(entry_visible(e, a));
    set_text_field(e.password, "*secret");
    EXPECT_FALSE(entry_visible(e, a));
    set_text_field(e.password, "");
    set_text_field(e.description, "\\For the sysop");
    EXPECT_FALSE(entry_visible(e, a));
    state.session.user.online_sl = 250;
    EXPECT_TRUE(entry_visible(e, a));
    state.session.user.online_sl = 10;
    set_text_field(e.description, "Ordinary");
    e.flags = 0;
    EXPECT_FALSE(entry_visible(e, a));
    // An empty requirement is met by anyone, so the entry shows up although it is still not
    // validated.
    set_text_field(a.view_unval_sacs, "");
    EXPECT_TRUE(entry_visible(e, a));
}

TEST_F(FileLists, AskedPasswords)
{
    FILEENTRY e = entry("A.ZIP");
    // No keys are queued, since an entry without a password passes without a question.
    EXPECT_EQ(check_entry_password(&e, 1), 1);
    set_text_field(e.password, "*Secret");
    // The star is not part of the word to type, and case does not matter.
    type("SECRET\r");
    EXPECT_EQ(check_entry_password(&e, 1), 1);
    type("wrong\r");
    EXPECT_EQ(check_entry_password(&e, 1), 0);
}

TEST_F(FileLists, ResyncRefreshesSizesAndDates)
{
    put("UP/A.ZIP", "12345");
    struct utimbuf t {
        1000000000, 1000000000
    };
    utime((root + "/UP/A.ZIP").c_str(), &t);
    put_area(7);
    FILEENTRY a = entry("A.ZIP");
    FILEENTRY gone = entry("GONE.ZIP");
    gone.file_date = 77;
    put_list(7, {a, gone});
    // Both entries change: A.ZIP gets its real size and date, and the missing file gets size -1
    // but keeps its old date.
    EXPECT_EQ(resync_area(7, "*.*", false), 2);
    std::vector<FILEENTRY> v = list_of(7);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].size, 5);
    EXPECT_EQ(v[0].file_date, 1000000000);
    EXPECT_EQ(v[1].size, -1);
    EXPECT_EQ(v[1].file_date, 77);
    // Nothing changed: nothing rewritten.
    EXPECT_EQ(resync_area(7, "*.*", false), 0);
}

// "all" passes over the CD-ROM area and leaves the size at 10. When the area is the current one
// and "?" asks for a spec, the same area is refreshed and the size becomes 5.
TEST_F(FileLists, ResyncOfAllSkipsCdRomAreas)
{
    put("UP/A.ZIP", "12345");
    FILEAREA area;
    set_file_area_defaults(&area, 8, 0);
    area.flags = FILEAREA_CD_ROM;
    put("FB/8.inf", std::string(reinterpret_cast<const char*>(&area), sizeof area));
    put_list(8, {entry("A.ZIP")});
    EXPECT_EQ(resync_file_lists("all"), 1);
    EXPECT_EQ(list_of(8)[0].size, 10);
    state.session.file_area = 8;
    type("*.ZIP\r");
    EXPECT_EQ(resync_file_lists("?"), 1);
    EXPECT_EQ(list_of(8)[0].size, 5);
}

TEST_F(FileLists, AnAreaRecordCutShortIsPassedOver)
{
    put_area(1);
    // 600 bytes are fewer than the 632 of a record; the walk has to go on to area 3 instead of
    // ending there.
    put("FB/2.inf", std::string(600, 'x'));
    put_area(3);
    // A walk starts from zeros, keeps its place between calls, and is finished with
    // end_search_areas.
    AREAWALK walk{};
    FILEAREA a;
    int16_t n = 0;
    std::vector<int> seen;
    while (next_search_area(&a, &walk, &n, 1)) seen.push_back(n);
    end_search_areas(&walk);
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
}

TEST_F(FileLists, SearchableAreasInOrder)
{
    // Written out of order, so the result 2, 5, 9 shows that the walk goes by number and not by
    // creation.
    for (int n : {5, 2, 9}) put_area(n);
    FILEAREA closed;
    set_file_area_defaults(&closed, 4, 0);
    // Requires level 255, which the caller with level 10 does not have; asking for all groups does
    // not open the area.
    set_text_field(closed.access_sacs, "s255");
    put("FB/4.inf", std::string(reinterpret_cast<const char*>(&closed), sizeof closed));
    AREAWALK walk{};
    FILEAREA a;
    int16_t n = 0;
    std::vector<int> seen;
    while (next_search_area(&a, &walk, &n, 0)) seen.push_back(n);
    end_search_areas(&walk);
    EXPECT_EQ(seen, (std::vector<int>{2, 5, 9}));
    AREAWALK all{};
    seen.clear();
    while (next_search_area(&a, &all, &n, 1)) seen.push_back(n);
    end_search_areas(&all);
    EXPECT_EQ(seen, (std::vector<int>{2, 5, 9}));
    // Every group with all, the closed area still closed.
    FILEAREA other;
    set_file_area_defaults(&other, 6, 0);
    // Every group slot gets 7, which is not the current group, so area 6 turns up just when the
    // last argument is 1.
    memset(other.groups, 7, sizeof other.groups);
    put("FB/6.inf", std::string(reinterpret_cast<const char*>(&other), sizeof other));
    AREAWALK again{};
    seen.clear();
    while (next_search_area(&a, &again, &n, 0)) seen.push_back(n);
    end_search_areas(&again);
    EXPECT_EQ(seen, (std::vector<int>{2, 5, 9}));
    AREAWALK every{};
    seen.clear();
    while (next_search_area(&a, &every, &n, 1)) seen.push_back(n);
    end_search_areas(&every);
    EXPECT_EQ(seen, (std::vector<int>{2, 5, 6, 9}));
}

}  // namespace
