// The BBS list commands asked of a caller on a scripted line, every prompt
// shown as [P<number>].
#include <cstring>
#include <string>

#include "extras/bbslist/bbslist.h"
#include "layouts/prompt_numbers.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "tests/support/editor_stand_in.h"
#include "tests/support/session_call.h"

namespace {

class BbsListCall : public SessionCall {
protected:
    // The prompts are loaded last, because PROMPTS.NUM is written to and read from the temporary
    // drive. Both edits look for their marker and stop the setup if it is missing; the second
    // searches afresh because the first has made the text longer.
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("bbslist");
        // The entry prompt shows its values.
        std::string text = numbered_prompt_text({PROMPT_BBS_MORE_INFO});
        size_t at = text.find("[P241]");
        ASSERT_NE(at, std::string::npos);
        // The 6 is the length of "[P241]". The four data fields put an entry's values into the
        // text sent, which is where the listing tests look for names and phone numbers.
        text.replace(at, 6, "[P241:/DATA0|/DATA1|/DATA2|/DATA3]");
        at = text.find("[P280]");
        ASSERT_NE(at, std::string::npos);
        // The lines go in ahead of the [P280] marker, so the marker itself stays whole for
        // answers() to wait on. The keys the browse tests press (-, D, X and Q) are all among the
        // letters of the first line.
        text.insert(at, "NPTBX+-ADSQ\r\nhelp\r\n~\r\n");
        put("PROMPTS.NUM", text);
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    }

    int run(MENUFEATURE feature, const char* data)
    {
        // The command gets a writable copy of the data, which lives until the feature returns. The
        // length is narrowed to 16 bits, so data must stay below 65536 bytes.
        std::string text = data;
        MENUCMD cmd = {};
        cmd.data = text.data();
        cmd.data_len = static_cast<uint16_t>(text.size());
        return feature(&cmd);
    }

    // Builds the bytes of one stored record. Zeroing it first makes the bytes behind each string
    // the same every time, so whole files can be compared with ==. strcpy checks no length: each
    // argument must fit its field with its NUL. A desc_offset of -1 is what an entry added without
    // a description has.
    static std::string entry(const char* name, const char* phone, const char* software, const char* baud)
    {
        BBSENTRY e = {};
        strcpy(e.name, name);
        strcpy(e.phone, phone);
        strcpy(e.software, software);
        strcpy(e.baud, baud);
        e.desc_offset = -1;
        return std::string(reinterpret_cast<const char*>(&e), sizeof e);
    }
};

TEST_F(BbsListCall, AnEntryIsAddedAndFoundBySearch)
{
    // The software is asked for before the phone number, so the answers are not in the order of
    // entry()'s arguments. The "n" to question 240 declines the description and leaves desc_offset
    // at -1.
    answers({{"[P232]", "Netherworld\r"},
             {"[P233]", "Velnor\r"},
             {"[P234]", "8005551234\r"},
             {"[P235]", "33600\r"},
             {"[Q240]", "n"}});
    run(add_bbslist_command, "");
    std::string list = file("bbslist");
    ASSERT_EQ(list.size(), sizeof(BBSENTRY));
    BBSENTRY e;
    memcpy(&e, list.data(), sizeof e);
    EXPECT_STREQ(e.name, "Netherworld");
    EXPECT_STREQ(e.phone, "8005551234");
    EXPECT_STREQ(e.software, "Velnor");
    EXPECT_STREQ(e.baud, "33600");
    EXPECT_EQ(e.desc_offset, -1);
    // Drops what the add command sent, which could otherwise satisfy the searches of the listing
    // below.
    forget_received();

    put("bbslist", list + entry("FIDONET HUB", "2125550000", "X", "2400") + entry("Other", "1", "Y", "9600"));
    // "net" is found at the start of "Netherworld" and inside "FIDONET HUB", so the search ignores
    // case and matches anywhere in the name. "Other" does not contain it and stays out.
    answers({{"[P263]", "net\r"}});
    run(list_bbslist_command, "");
    std::string shown = text_sent();
    EXPECT_NE(shown.find("Netherworld"), std::string::npos) << shown;
    EXPECT_NE(shown.find("(800)555-1234"), std::string::npos);
    EXPECT_NE(shown.find("FIDONET HUB"), std::string::npos);
    EXPECT_EQ(shown.find("Other"), std::string::npos);
}

TEST_F(BbsListCall, NoSearchWithNA)
{
    put("bbslist", entry("One", "1234567890", "a", "b") + entry("Two", "1234567890", "a", "b"));
    run(list_bbslist_command, "/NA");
    std::string shown = text_sent();
    EXPECT_EQ(shown.find("[P263]"), std::string::npos);
    EXPECT_NE(shown.find("One"), std::string::npos);
    EXPECT_NE(shown.find("Two"), std::string::npos);
}

TEST_F(BbsListCall, AFileNotAWholeNumberOfRecordsListsItsWholeRecords)
{
    // One record of 78 bytes and 40 stray ones make 118. Listing shows the whole record, logs the
    // odd size and leaves the file as it was.
    std::string bytes = entry("One", "1234567890", "a", "b") + std::string(40, 'z');
    put("bbslist", bytes);
    run(list_bbslist_command, "/NA");
    EXPECT_NE(text_sent().find("One"), std::string::npos);
    EXPECT_EQ(file("bbslist"), bytes);
    EXPECT_NE(file("errorlog.asc").find("whole number"), std::string::npos);

    // The new record goes to offset 78, over the stray bytes, and not to the end at 118. The file
    // is then 156 bytes, two whole records.
    answers({{"[P232]", "Two\r"}, {"[P233]", "a\r"}, {"[P234]", "1234567890\r"}, {"[P235]", "b\r"}, {"[Q240]", "n"}});
    run(add_bbslist_command, "");
    std::string after = file("bbslist");
    ASSERT_EQ(after.size(), 2 * sizeof(BBSENTRY));
    EXPECT_STREQ(after.data() + sizeof(BBSENTRY), "Two");
}

TEST_F(BbsListCall, StoredNamesPrintAsText)
{
    // The literal is split after \x1c because the C of "CLS" is a hex digit and would be read as
    // part of the escape.
    put("bbslist", entry("A\x1c"
                         "CLS\x1b[2JB",
                         "1234567890", "a", "b"));
    run(list_bbslist_command, "/NA");
    EXPECT_EQ(sent().find("\x1b[2JB"), std::string::npos);
}

TEST_F(BbsListCall, BrowseWrapsAndDeletes)
{
    put("bbslist", entry("One", "1234567890", "a", "b") + entry("Two", "1234567890", "a", "b"));
    put("bbslist.txt", "");
    // "-" on the first entry wraps round to the last, so "D" deletes "Two" and the file keeps
    // "One" alone.
    answers({{"[P280]", "-"}, {"[P280]", "D"}, {"[P280]", "Q"}});
    run(browse_bbslist_command, "");
    std::string shown = text_sent();
    EXPECT_LT(shown.find("One"), shown.find("Two"));
    EXPECT_EQ(file("bbslist"), entry("One", "1234567890", "a", "b"));
}

TEST_F(BbsListCall, ChangingADescriptionStartsFromTheOneStored)
{
    BBSENTRY e = {};
    strcpy(e.name, "One");
    strcpy(e.phone, "1234567890");
    // Offset 0 is the first byte of bbslist.txt, where the description starts; it runs up to its
    // NUL.
    e.desc_offset = 0;
    put("bbslist", std::string(reinterpret_cast<const char*>(&e), sizeof e));
    put("bbslist.txt", std::string("Old words\n") + '\0');
    install_editor_stand_in(root);
    editor_stand_in.writes = "Old words and new\n";
    answers({{"[P280]", "X"}, {"[P280]", "Q"}});
    run(browse_bbslist_command, "");
    EXPECT_EQ(editor_stand_in.saw, "Old words\n");
    EXPECT_EQ(editor_stand_in.flags, 0x10);
    // The new text is longer than the old, yet the file holds just the new one with its NUL:
    // nothing of the old description is left before or after it.
    EXPECT_EQ(file("bbslist.txt"), std::string("Old words and new\n") + '\0');
}

}  // namespace
