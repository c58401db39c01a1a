/*
 * Tests how a file list entry becomes the 30 text items a prompt can print, and when
 * display_file_entry shows, filters or skips it. Each test takes the same base entry, changes a
 * few fields, and checks the text sent to the caller, the raw item array, or both. The session's
 * level, connect rate and last call, set in SetUp, feed the derived items. Loaded prompts and the
 * batch queue are shared state, so SetUp loads the former and TearDown empties the latter.
 */
#include "files/entries/file_entry_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "files/downloads/downloads.h"
#include "layouts/text_field.h"
#include "session/prompts/prompt_store.h"
#include "tests/support/session_call.h"

namespace {

// Entries shown to a caller on a scripted line through prompts that print
// a few of the items: "<170|number|description|size>" for the file list
// format, "<311|number|description|password>" for the queue's.
class EntryDisplay : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("entries");
        set_text_field(state.config.filebase_dir, "C:\\VELNOR\\FILES\\");
        // Co-sysops are the callers of level 200 and more.
        set_text_field(state.config.cosysop_sacs, "s200");
        // These three values decide derived items: level 10 fails the s200 test and hides the
        // password, 2400 gives the transfer time, and a last call at 1000 makes the base entry,
        // uploaded at 2000, count as new.
        state.session.user.online_sl = 10;
        state.session.connect_rate = 2400;
        state.session.user.last_on = 1000;
        // The number after /DATA is the index into the item array. The tests reach the first
        // prompt as ":170" and the second by its name. The file has to be written to the temporary
        // drive before it can be loaded.
        put("ENTRY.TXT", ":file list format:<170|/DATA0|/DATA2|/DATA13>\r\n"
                         ":list queue fmt:<311|/DATA0|/DATA2|/DATA24>\r\n");
        ASSERT_EQ(load_prompts_from("C:\\ENTRY.TXT"), PROMPTLOAD_OK);
    }
    void TearDown() override
    {
        clear_batch_queue();
        SessionCall::TearDown();
    }
    // An online, valid entry of status 3. The offset of -1 means it has no extended description.
    // It is returned by value, so a test may change its copy freely.
    FILEENTRY entry()
    {
        FILEENTRY e;
        memset(&e, 0, sizeof e);
        set_text_field(e.path, "C:\\FILES\\UP\\DOOM.ZIP");
        set_text_field(e.description, "Doom shareware");
        set_text_field(e.uploader, "John Smith");
        set_text_field(e.password, "*SECRET");
        e.cost = 5;
        e.upload_date = 2000;
        e.file_date = 1500;
        e.size = 100000;
        e.downloads = 42;
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID | (3 << FILEENTRY_STATUS_SHIFT);
        return e;
    }
    // The 30 items as display_file_entry hands them to the prompt;
    // "<null>" for absent ones.
    static std::vector<std::string> items_of(FILEENTRY& e, int32_t number, int16_t area)
    {
        char* items[FILE_ENTRY_ITEMS];
        build_file_entry_items(&e, number, area, items);
        std::vector<std::string> out;
        // A null pointer cannot become a std::string, and an absent item must stay distinct from
        // an empty one, because flag items use "" for yes and null for no. The copies are made
        // before the items are freed.
        for (char* item : items) out.push_back(item != nullptr ? item : "<null>");
        free_file_entry_items(items);
        return out;
    }
    // How many entries the caller was shown since the last call.
    size_t entries_shown()
    {
        std::string out = sent();
        size_t n = 0;
        // Counts openings of the file list prompt only; output of the queue prompt is not
        // included.
        for (size_t at = out.find("<170|"); at != std::string::npos; at = out.find("<170|", at + 1)) ++n;
        return n;
    }
};

TEST_F(EntryDisplay, ItemsOfAnOrdinaryEntry)
{
    FILEENTRY e = entry();
    // The return value is the entry's size, and the call also makes area 3 the current one.
    EXPECT_EQ(display_file_entry(":170", &e, 7, 3, 0, 0), 100000);
    EXPECT_EQ(sent(), "<170|7|Doom shareware|100000>");
    EXPECT_EQ(current_file_area(), 3);
    const std::vector<std::string> it = items_of(e, 7, 3);
    ASSERT_EQ(it.size(), 30u);
    EXPECT_EQ(it[0], "7");
    EXPECT_EQ(it[1], "C:\\FILES\\UP\\DOOM.ZIP");
    EXPECT_EQ(it[2], "Doom shareware");
    EXPECT_EQ(it[3], "5");
    EXPECT_EQ(it[4], "2000");
    EXPECT_EQ(it[5], "C:");
    EXPECT_EQ(it[6], "\\FILES\\UP\\");
    EXPECT_EQ(it[7], "DOOM");
    EXPECT_EQ(it[8], ".ZIP");
    EXPECT_EQ(it[9], "97");
    // Whole kilobytes, rounded down: 100000 / 1024 is 97.6.
    EXPECT_EQ(it[10], "<null>");
    EXPECT_EQ(it[11], "John Smith");
    EXPECT_EQ(it[12], "42");
    EXPECT_EQ(it[13], "100000");
    // 2400 bits per second is taken as 240 characters per second: 100000 / 240 is 416.7, rounded
    // to 417 seconds, and 417 / 60 is 6.95 minutes.
    EXPECT_EQ(it[14], "6.95");  // 417 s
    EXPECT_EQ(it[15], "2000");
    EXPECT_EQ(it[16], "<null>");
    EXPECT_EQ(it[17], "0");
    EXPECT_EQ(it[18], "0");
    EXPECT_EQ(it[19], "1");
    EXPECT_EQ(it[20], "<null>");
    EXPECT_EQ(it[21], "<null>");
    EXPECT_EQ(it[22], "DOOM.ZIP");
    EXPECT_EQ(it[23], "");        // uploaded after the user's last call
    EXPECT_EQ(it[24], "<null>");  // the password only for a co-sysop
    EXPECT_EQ(it[25], "");
    EXPECT_EQ(it[26], "3");
    EXPECT_EQ(it[27], "<null>");
    EXPECT_EQ(it[28], "<null>");
    EXPECT_EQ(it[29], "<null>");
}

// The leading backslash marks the description as sysop-only and is dropped from the shown text.
// Number -1 leaves item 0 absent, which prints as nothing between the bars.
TEST_F(EntryDisplay, SysopOnlyDescriptionFreeQueuedAndCosysopPassword)
{
    FILEENTRY e = entry();
    set_text_field(e.description, "\\Sysop only");
    e.flags |= FILEENTRY_FREE;
    BATCHENTRY* q = new_batch_entry();
    q->entry = e;
    append_batch_entry(q);
    state.session.user.online_sl = 250;
    display_file_entry(":list queue fmt", &e, -1, 3, 0, 0);
    EXPECT_EQ(sent(), "<311||Sysop only|*SECRET>");
    const std::vector<std::string> it = items_of(e, -1, 3);
    EXPECT_EQ(it[0], "<null>");
    EXPECT_EQ(it[2], "Sysop only");
    // Items 10 and 16 were null for the ordinary entry; being free and queued turns them into the
    // empty string that means yes.
    EXPECT_EQ(it[10], "");
    EXPECT_EQ(it[16], "");
    EXPECT_EQ(it[24], "*SECRET");
}

// Size -1 marks an offline entry. The call returns 0 instead of -1, and every item computed from
// the size is null. The fifth argument set to 1 suppresses the output but not the return value.
TEST_F(EntryDisplay, OfflineEntryLacksSizeItemsAndCanBeSkipped)
{
    FILEENTRY e = entry();
    e.size = -1;
    EXPECT_EQ(display_file_entry(":170", &e, 1, 3, 0, 0), 0);
    EXPECT_EQ(sent(), "<170|1|Doom shareware|>");
    const std::vector<std::string> it = items_of(e, 1, 3);
    for (int i : {9, 13, 14, 15, 17, 18, 19}) EXPECT_EQ(it[i], "<null>") << i;
    EXPECT_EQ(display_file_entry(":170", &e, 1, 3, 1, 0), 0);
    EXPECT_EQ(entries_shown(), 0u);  // skipped with the flag
}

// An entry passes when its date is at or after the threshold: 2000 passes 2000 and fails 2001. A
// negative threshold filters by its absolute value without printing, so only one of these four
// calls shows the entry. 0 turns the filter off.
TEST_F(EntryDisplay, DateThresholdOnTheUploadDate)
{
    FILEENTRY e = entry();
    EXPECT_EQ(display_file_entry(":170", &e, 1, 3, 0, 2001), -1);
    EXPECT_EQ(display_file_entry(":170", &e, 1, 3, 0, 2000), 100000);
    EXPECT_EQ(display_file_entry(":170", &e, 1, 3, 0, -2001), -1);
    EXPECT_EQ(display_file_entry(":170", &e, 1, 3, 0, -1999), 100000);  // silent
    EXPECT_EQ(entries_shown(), 1u);
}

TEST_F(EntryDisplay, FileDateEntriesShowAndFilterByTheFileDate)
{
    FILEENTRY e = entry();
    set_text_field(e.path, "C:\\NO\\SUCH\\FILE.ZIP");  // missing: the stored file date counts
    e.flags |= FILEENTRY_USE_FILE_DATE;
    // An upload date of 10 would fail the threshold of 1400 below, so passing it shows that the
    // file date of 1500 is compared.
    e.upload_date = 10;
    EXPECT_EQ(display_file_entry(":170", &e, 1, 3, 0, 0), 100000);
    EXPECT_EQ(entries_shown(), 1u);
    const std::vector<std::string> it = items_of(e, 1, 3);
    EXPECT_EQ(it[4], "1500");
    EXPECT_EQ(it[15], "1500");
    EXPECT_EQ(it[23], "");  // file date after the last call
    EXPECT_EQ(display_file_entry(":170", &e, 1, 3, 0, 1600), -1);
    EXPECT_EQ(entries_shown(), 0u);
    EXPECT_EQ(display_file_entry(":170", &e, 1, 3, 0, 1400), 100000);
    EXPECT_EQ(entries_shown(), 1u);
}

TEST_F(EntryDisplay, OldEntryIsNotNewAndExtendedTextIsAFileReference)
{
    FILEENTRY e = entry();
    // 500 lies before the last call at 1000, so the flag in item 23 must be null.
    e.upload_date = 500;
    e.ext_desc_offset = 700;
    display_file_entry(":170", &e, 1, 12, 0, 0);
    char* items[FILE_ENTRY_ITEMS];
    build_file_entry_items(&e, 1, 12, items);
    EXPECT_EQ(items[23], nullptr);
    ASSERT_NE(items[29], nullptr);
    // Item 29 is binary: a byte of value 1, four bytes of offset, then the path of the area's .inf
    // file. The offset 700 contains zero bytes, so string functions would stop inside it; that is
    // why this test reads the raw array and not items_of. The memcpy copes with the unaligned
    // position.
    EXPECT_EQ(items[29][0], 1);
    uint32_t off;
    memcpy(&off, items[29] + 1, 4);
    EXPECT_EQ(off, 700u);
    EXPECT_STREQ(items[29] + 5, "C:\\VELNOR\\FILES\\12.inf");
    free_file_entry_items(items);
    // Freeing also resets the pointers to null.
    EXPECT_EQ(items[1], nullptr);
}

// Missing parts of a path are null, not empty strings; items 5 to 8 are drive, directory, base
// name and extension.
TEST_F(EntryDisplay, PathWithoutDriveOrExtension)
{
    FILEENTRY e = entry();
    set_text_field(e.path, "README");
    char* items[FILE_ENTRY_ITEMS];
    build_file_entry_items(&e, 1, 3, items);
    EXPECT_EQ(items[5], nullptr);
    EXPECT_EQ(items[6], nullptr);
    EXPECT_STREQ(items[7], "README");
    EXPECT_EQ(items[8], nullptr);
    EXPECT_STREQ(items[22], "README");
    free_file_entry_items(items);
}

// The size comes back even when nothing could be printed, first for an undefined prompt number,
// then with no prompts loaded. The result therefore tells whether the entry passed the filters,
// not whether the caller saw it.
TEST_F(EntryDisplay, NothingShownWithoutAPromptDefinition)
{
    FILEENTRY e = entry();
    EXPECT_EQ(display_file_entry(":171", &e, 1, 3, 0, 0), 100000);
    free_prompts();
    EXPECT_EQ(display_file_entry(":170", &e, 1, 3, 0, 0), 100000);
    EXPECT_EQ(sent(), "");
}

}  // namespace
