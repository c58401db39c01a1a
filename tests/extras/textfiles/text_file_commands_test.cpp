// Commands 160 and 163 with an editor stand-in that writes msgtmp as the
// caller would.
#include <gtest/gtest.h>

#include <string>

#include "extras/textfiles/text_files.h"
#include "layouts/prompt_numbers.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "tests/support/editor_stand_in.h"
#include "tests/support/session_call.h"

namespace {

// The row attributes of a boxed journal, one per row; every row is framed
// and 80 columns of text wide.
std::string stripes(const std::string& journal)
{
    // Explicit lengths, six and seven bytes; the right frame is the left one with a closing 0x07.
    const std::string left("\x10p|o|\x10", 6);
    const std::string right("\x10p|o|\x10\x07", 7);
    std::string out;
    for (size_t at = 0; at < journal.size();) {
        // A tail without a line end is not a row and ends the walk.
        size_t end = journal.find("\r\n", at);
        if (end == std::string::npos) break;
        std::string row = journal.substr(at, end - at);
        at = end + 2;
        // Six bytes of frame, the stripe's attribute, a blank, 70 of text, a blank and seven of
        // frame make 86. The attribute follows the left frame, hence row[6] below.
        EXPECT_EQ(row.size(), 6 + 1 + 1 + 70 + 1 + 7u) << row;
        EXPECT_EQ(row.substr(0, 6), left) << row;
        EXPECT_EQ(row.substr(row.size() - 7), right) << row;
        if (row.size() > 6) out.push_back(row[6]);
    }
    return out;
}

class TextFileCommands : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("textcmds");
        for (const char* d : {"TMP", "SCREENS"}) ASSERT_EQ(mkdir((root + "/" + d).c_str(), 0750), 0);
        set_text_field(state.config.temp_dir, "C:\\TMP");
        set_text_field(state.config.screens_dir, "C:\\SCREENS");
        load_numbered_prompts({PROMPT_YESNO});
        install_editor_stand_in(root + "/TMP");
    }

    // Works for both commands, as they share a signature. FEATURE_DONE is expected of each call,
    // refused and abandoned ones included.
    void run(int (*command)(MENUCMD*), const char* data)
    {
        std::string text = data;
        MENUCMD cmd = {};
        cmd.data = text.data();
        cmd.data_len = static_cast<uint16_t>(text.size());
        EXPECT_EQ(command(&cmd), FEATURE_DONE);
    }

    // What the edit command asks of a caller: an editor chosen and ANSI emulation. The dated
    // entries do without it.
    void full_screen_caller()
    {
        state.session.user.editor = 1;
        set_session_emulation(state.session, MODE_EMU_ANSI);
    }
};

TEST_F(TextFileCommands, TheNewestEntryComesFirstWithItsDate)
{
    put("news.txt", "12/01/26 at 09:00 AM\r\n\r\nOld news\r\n\r\n");
    // Blank lines within the entry are kept, while those at its end shrink to the single one that
    // parts it from the older entry.
    editor_stand_in.writes = "First line\n\n\nAfter two blanks\n\n\n";
    run(dated_entry_command, "C:\\news.txt");
    std::string got = file("news.txt");
    // The test's clock is UTC; the date line is the first line.
    size_t end = got.find("\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(got.substr(0, end).find(" at "), std::string::npos) << got;
    EXPECT_EQ(got.substr(end + 2),
              "\r\nFirst line\r\n\r\n\r\nAfter two blanks\r\n\r\n12/01/26 at 09:00 AM\r\n\r\nOld news\r\n\r\n");
    // Neither the caller's work file nor the new journal's working name may stay behind.
    EXPECT_FALSE(exists("TMP/msgtmp"));
    EXPECT_FALSE(exists("news.new"));
}

TEST_F(TextFileCommands, LongLinesAreCutAtABlank)
{
    std::string words;
    for (int i = 0; i < 20; ++i) words += "word" + std::to_string(i % 10) + " ";
    // One line of 20 * 6 = 120 characters, far too long for a row.
    editor_stand_in.writes = words + "\n";
    run(dated_entry_command, "C:\\j.txt");
    std::string got = file("j.txt");
    // Skips the date line's end and the blank line after it, four bytes in all, to reach the
    // entry.
    size_t at = got.find("\r\n\r\n") + 4;
    std::string first = got.substr(at, got.find("\r\n", at) - at);
    // Eleven words of six characters fill 66 columns; the twelfth would
    // reach column 69, so the cut is at the blank before it.
    EXPECT_EQ(first, words.substr(0, 65));
}

TEST_F(TextFileCommands, BoxedRowsStripeAndCarryTheOldStripesOn)
{
    // The literal is split because B is a hex digit and would otherwise become part of the \x10
    // escape.
    editor_stand_in.writes = "one\ntwo \x10"
                             "Bcoloured\n";
    run(dated_entry_command, "C:\\box.txt /G");
    EXPECT_EQ(editor_stand_in.flags, 0x84);
    std::string got = file("box.txt");
    // date, blank, one, two, blank: five rows, dark and light in turn.
    EXPECT_EQ(stripes(got), "\x70\x20\x70\x20\x70");
    // The colour code is taken out of a boxed row, as its two bytes would upset the fixed width.
    EXPECT_NE(got.find(" two coloured "), std::string::npos);
    // A second entry: the old rows go on with the stripes after the new ones.
    editor_stand_in.writes = "three\n";
    run(dated_entry_command, "C:\\box.txt /g");
    // The second entry adds four rows: date, blank, three, blank. Four is even, so the five old
    // rows keep the attributes they had and the stripes still alternate over all nine.
    EXPECT_EQ(stripes(file("box.txt")), "\x70\x20\x70\x20\x70\x20\x70\x20\x70");
}

TEST_F(TextFileCommands, AnEntryNotSavedChangesNothing)
{
    put("news.txt", "Old\r\n");
    run(dated_entry_command, "C:\\news.txt");
    EXPECT_EQ(file("news.txt"), "Old\r\n");
}

TEST_F(TextFileCommands, ATypedJournalNameStaysInTheScreensDirectory)
{
    editor_stand_in.writes = "x\n";
    answers({{"Enter filename:", "..\\evil.txt\r"}});
    run(dated_entry_command, "");
    EXPECT_FALSE(exists("evil.txt"));
    // The flags still read -1 when the editor was never opened; the refusals below are checked the
    // same way.
    EXPECT_EQ(editor_stand_in.flags, -1);
    answers({{"Enter filename:", "diary.txt\r"}});
    run(dated_entry_command, "");
    EXPECT_NE(file("SCREENS/diary.txt").find("x\r\n"), std::string::npos);
}

TEST_F(TextFileCommands, AFileIsEditedAndReplacedWhole)
{
    full_screen_caller();
    put("SCREENS/HELLO.ASC", "old text\r\n");
    editor_stand_in.writes = "new text\r\n";
    answers({{"[P105]", "HELLO.ASC\r"}, {"strip color codes?", "n"}});
    run(edit_text_file_command, "");
    // The editor starts from the present contents, not from an empty text.
    EXPECT_EQ(editor_stand_in.saw, "old text\r\n");
    EXPECT_EQ(editor_stand_in.flags, 0x10);
    EXPECT_EQ(file("SCREENS/HELLO.ASC"), "new text\r\n");
    EXPECT_FALSE(exists("TMP/msgtmp"));
}

TEST_F(TextFileCommands, StrippingColoursIsAskedOfTheEditor)
{
    full_screen_caller();
    put("menu.ans", "\x1b[1mBold\r\n");
    editor_stand_in.writes = "Bold\r\n";
    answers({{"strip color codes?", "y"}});
    run(edit_text_file_command, "C:\\menu.ans");
    // 0x16 against 0x10 in the test before: the answer y adds 0x06 to the editor's flags.
    EXPECT_EQ(editor_stand_in.flags, 0x16);
    EXPECT_EQ(file("menu.ans"), "Bold\r\n");
}

TEST_F(TextFileCommands, AnAbandonedEditLeavesTheFile)
{
    full_screen_caller();
    put("menu.ans", "keep\r\n");
    answers({{"strip color codes?", "n"}});
    run(edit_text_file_command, "C:\\menu.ans");
    EXPECT_EQ(file("menu.ans"), "keep\r\n");
}

TEST_F(TextFileCommands, OnlyFullScreenEditorCallersMayEdit)
{
    // Without full_screen_caller() the command must end in the apology, before any editor is
    // opened.
    put("menu.ans", "keep\r\n");
    run(edit_text_file_command, "C:\\menu.ans");
    EXPECT_NE(sent().find("Sorry, you need to be able to use the full screen editor"), std::string::npos);
    EXPECT_EQ(editor_stand_in.flags, -1);
}

TEST_F(TextFileCommands, ATypedFileNameHasNoPathParts)
{
    full_screen_caller();
    // A parent path, a drive and a subdirectory. A path is accepted only from the menu's data, as
    // in the tests above.
    for (const char* name : {"..\\CONFIG.DAT\r", "C:\\CONFIG.DAT\r", "SUB\\X\r"}) {
        answers({{"[P105]", name}});
        run(edit_text_file_command, "");
        EXPECT_EQ(editor_stand_in.flags, -1) << name;
    }
}

}  // namespace
