// Deleting files by a pattern (menu command 161).
#include <string>

#include "extras/textfiles/text_files.h"
#include "layouts/prompt_numbers.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "tests/support/session_call.h"

namespace {

class DeleteFiles : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("delfiles");
        load_numbered_prompts();
    }
    void run(const char* data)
    {
        // The command takes a plain char pointer, so the text needs a writable copy that lives
        // until the call returns.
        std::string text = data;
        MENUCMD cmd = {};
        cmd.data = text.data();
        cmd.data_len = static_cast<uint16_t>(text.size());
        delete_files_command(&cmd);
    }
};

TEST_F(DeleteFiles, TheMatchingFilesOfTheSystemDirectoryGo)
{
    put("A.BAK", "a");
    put("B.BAK", "b");
    put("LOG.ASC", "log");
    put("KEEP.TXT", "k");
    // The prefix 1: stands for a configured directory, not a drive: the files matched by 1:\*.BAK
    // are reported under C:\.
    run("1:\\*.BAK");
    EXPECT_FALSE(exists("A.BAK"));
    EXPECT_FALSE(exists("B.BAK"));
    EXPECT_TRUE(exists("KEEP.TXT"));
    std::string shown = text_sent();
    EXPECT_NE(shown.find("C:\\A.BAK deleted"), std::string::npos) << shown;
    run("1:\\LOG.ASC");
    // Deleting LOG.ASC must leave no line in the caller log that names it.
    for (const std::string& line : caller_log()) EXPECT_EQ(line.find("LOG.ASC"), std::string::npos) << line;
}

TEST_F(DeleteFiles, ATypedPatternWithAPathIsRefused)
{
    put("A.BAK", "a");
    // Empty data makes the command ask for the pattern. What the caller types may hold neither a
    // drive nor a parent path, though the menu's own data in the test above does carry a path.
    answers({{"[P106]", "C:\\*.BAK\r"}});
    run("");
    EXPECT_TRUE(exists("A.BAK"));
    EXPECT_NE(sent().find("[P122]"), std::string::npos);
    answers({{"[P106]", "..\\*.*\r"}});
    run("");
    EXPECT_TRUE(exists("A.BAK"));
}

}  // namespace
