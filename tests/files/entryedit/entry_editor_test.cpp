#include "files/entryedit/entry_editor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "layouts/text_field.h"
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
    std::vector<FILEENTRY> list()
    {
        std::string b = file("FB/1.lst");
        std::vector<FILEENTRY> v(b.size() / sizeof(FILEENTRY));
        memcpy(v.data(), b.data(), v.size() * sizeof(FILEENTRY));
        return v;
    }
};

TEST_F(EntryEditor, DescriptionsOfTheMatchingEntries)
{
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
    EXPECT_EQ(list()[0].flags & FILEENTRY_VALID, 0);
    type("DOOM.ZIP\r7\r");
    EXPECT_EQ(edit_file_entry("/T=COST"), 1);
    EXPECT_EQ(list()[0].cost, 7);
    type("DOOM.ZIP\r9\r");
    EXPECT_EQ(edit_file_entry("/T=STATUS"), 0);
    type("DOOM.ZIP\r3\r");
    EXPECT_EQ(edit_file_entry("/T=STATUS"), 1);
    EXPECT_EQ((list()[0].flags & FILEENTRY_STATUS_MASK) >> FILEENTRY_STATUS_SHIFT, 3);
    load_numbered_prompts({PROMPT_YESNO});
    type("DOOM.ZIP\ry");
    EXPECT_EQ(edit_file_entry("/T=CLR#DL"), 1);
    EXPECT_EQ(list()[0].downloads, 0u);
    type("DOOM.ZIP\r\r");
    EXPECT_EQ(edit_file_entry("/T=WHO"), 0);
    EXPECT_STREQ(list()[0].uploader, "Ann");
    EXPECT_EQ(edit_file_entry("/T=NOSUCH"), 0);
}

TEST_F(EntryEditor, AskedKeywordAfterTheList)
{
    type("\rfree\rDUKE.ZIP\r");
    EXPECT_EQ(edit_file_entry("/ASK"), 1);
    EXPECT_NE(text_sent().find("DESC WHO COST CLR#DL UPTIME VALID PASSWORD EXTDESC UFDATE FREE STATUS LIST"),
              std::string::npos);
    EXPECT_NE(list()[2].flags & FILEENTRY_FREE, 0);
}

}  // namespace
