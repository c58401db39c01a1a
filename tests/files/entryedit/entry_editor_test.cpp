/*
 * Drives edit_file_entry as a sysop would, with the answers typed ahead, and checks the result by
 * reading the area's files back from disk. SetUp lays down area 1 as a record file and a list of
 * three entries. The /T= keyword picks the field to edit, and without one the descriptions are
 * edited. The return value is the number of entries changed, so a refused or empty answer gives 0.
 * Input has to be queued before each call, because the call consumes it.
 */
#include "files/entryedit/entry_editor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "layouts/text_field.h"
#include "session/providers/caller_extras.h"
#include "tests/support/session_call.h"

namespace {

class EntryEditor : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("entryedit");
        mkdir((root + "/FB").c_str(), 0755);
        set_text_field(state.config.filebase_dir, "C:\\FB\\");
        FILEAREA a;
        set_file_area_defaults(&a, 1, 0);
        put("FB/1.inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
        // Two .ZIP entries around a .TXT one, so a wildcard must pass over the middle entry and
        // still reach the last.
        std::vector<FILEENTRY> v = {entry("DOOM.ZIP"), entry("README.TXT"), entry("DUKE.ZIP")};
        put("FB/1.lst", std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(FILEENTRY)));
        state.session.file_area = 1;
    }
    static FILEENTRY entry(const char* name)
    {
        FILEENTRY e;
        memset(&e, 0, sizeof e);
        set_text_field(e.path, ("C:\\UP\\" + std::string(name)).c_str());
        set_text_field(e.description, "old");
        set_text_field(e.uploader, "Ann");
        e.cost = 4;
        e.downloads = 9;
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        return e;
    }
    // Reads the list file afresh on each call, so the checks see what was saved and not a copy in
    // memory.
    std::vector<FILEENTRY> list()
    {
        std::string b = file("FB/1.lst");
        std::vector<FILEENTRY> v(b.size() / sizeof(FILEENTRY));
        memcpy(v.data(), b.data(), v.size() * sizeof(FILEENTRY));
        return v;
    }
};

// The message editor as EXTDESC meets it: what it was given, and the text
// the sysop "saved" into msgtmp.
std::vector<std::pair<int32_t, std::string>> stored_asked;
std::string stored_msgtmp;
int stored_text_stand_in(int32_t offset, const char* store_path)
{
    stored_asked.push_back({offset, store_path});
    FILE* f = std::fopen(stored_msgtmp.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fputs("Shareware episode one.\nThree levels.\n", f);
    std::fclose(f);
    return 1;
}

// The first edit passes offset -1, as there is no text yet, and the new block lands right behind
// the area record, at FILEAREA_SIZE. The second passes that offset and gets a block at the former
// end of the file.
TEST_F(EntryEditor, ExtendedDescriptionsGoOnAsANewBlock)
{
    mkdir((root + "/TMP").c_str(), 0755);
    set_text_field(state.config.temp_dir, "C:\\TMP\\");
    stored_msgtmp = root + "/TMP/msgtmp";
    CALLEREXTRAS before = caller_extras();
    // Changes one member of a copy so the other providers stay as they were; the saved set goes
    // back in on the last line.
    CALLEREXTRAS with_editor = before;
    with_editor.edit_stored_text = stored_text_stand_in;
    install_caller_extras(with_editor);
    stored_asked.clear();
    type("DOOM.ZIP\r");
    EXPECT_EQ(edit_file_entry("/T=EXTDESC"), 1);
    ASSERT_EQ(stored_asked.size(), 1u);
    EXPECT_EQ(stored_asked[0], (std::pair<int32_t, std::string>{-1, "C:\\FB\\1.inf"}));
    EXPECT_EQ(list()[0].ext_desc_offset, static_cast<int32_t>(FILEAREA_SIZE));
    std::string inf = file("FB/1.inf");
    // The stored text ends with a zero byte, which is part of the block and so counts toward the
    // next offset.
    EXPECT_EQ(inf.substr(FILEAREA_SIZE), std::string("Shareware episode one.\nThree levels.\n") + '\0');
    // A second edit starts from the first block and leaves it as dead space.
    type("DOOM.ZIP\r");
    EXPECT_EQ(edit_file_entry("/T=EXTDESC"), 1);
    ASSERT_EQ(stored_asked.size(), 2u);
    EXPECT_EQ(stored_asked[1].first, static_cast<int32_t>(FILEAREA_SIZE));
    EXPECT_EQ(list()[0].ext_desc_offset, static_cast<int32_t>(inf.size()));
    EXPECT_FALSE(exists("TMP/msgtmp"));
    install_caller_extras(before);
}

TEST_F(EntryEditor, DescriptionsOfTheMatchingEntries)
{
    // One pattern, then one answer for each match in list order.
    type("*.ZIP\rnew one\rnew two\r");
    EXPECT_EQ(edit_file_entry(""), 2);
    std::vector<FILEENTRY> v = list();
    EXPECT_STREQ(v[0].description, "new one");
    EXPECT_STREQ(v[1].description, "old");
    EXPECT_STREQ(v[2].description, "new two");
    EXPECT_FALSE(exists("FB/1.new"));
}

TEST_F(EntryEditor, KeywordsAfterT)
{
    type("DOOM.ZIP\r");
    EXPECT_EQ(edit_file_entry("/A=1 /T=valid"), 1);
    // VALID takes no answer: it flips the flag, and the entry started with it set.
    EXPECT_EQ(list()[0].flags & FILEENTRY_VALID, 0);
    type("DOOM.ZIP\r7\r");
    EXPECT_EQ(edit_file_entry("/T=COST"), 1);
    EXPECT_EQ(list()[0].cost, 7);
    // Status 9 is refused and nothing changes; 3 is accepted by the next call.
    type("DOOM.ZIP\r9\r");
    EXPECT_EQ(edit_file_entry("/T=STATUS"), 0);
    type("DOOM.ZIP\r3\r");
    EXPECT_EQ(edit_file_entry("/T=STATUS"), 1);
    EXPECT_EQ((list()[0].flags & FILEENTRY_STATUS_MASK) >> FILEENTRY_STATUS_SHIFT, 3);
    // CLR#DL asks for confirmation, so the yes/no prompt has to be loaded first.
    load_numbered_prompts({PROMPT_YESNO});
    type("DOOM.ZIP\ry");
    EXPECT_EQ(edit_file_entry("/T=CLR#DL"), 1);
    EXPECT_EQ(list()[0].downloads, 0u);
    // An empty answer keeps the old uploader and counts as no change.
    type("DOOM.ZIP\r\r");
    EXPECT_EQ(edit_file_entry("/T=WHO"), 0);
    EXPECT_STREQ(list()[0].uploader, "Ann");
    EXPECT_EQ(edit_file_entry("/T=NOSUCH"), 0);
}

TEST_F(EntryEditor, AskedKeywordAfterTheList)
{
    // The first empty line brings up the keyword list; then come the keyword, accepted in lower
    // case, and the file name.
    type("\rfree\rDUKE.ZIP\r");
    EXPECT_EQ(edit_file_entry("/ASK"), 1);
    EXPECT_NE(text_sent().find("DESC WHO COST CLR#DL UPTIME VALID PASSWORD EXTDESC UFDATE FREE STATUS LIST"),
              std::string::npos);
    EXPECT_NE(list()[2].flags & FILEENTRY_FREE, 0);
}

}  // namespace
