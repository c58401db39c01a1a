#include "files/listcmds/file_list_cmds.h"

#include <gtest/gtest.h>

#include "files/uploads/uploads.h"

namespace {

int g_asked = 0;
int16_t g_answer = 0;
int16_t answer_prompt(uint16_t prompt, uint16_t mode)
{
    ++g_asked;
    EXPECT_EQ(prompt, 52);
    EXPECT_EQ(mode, 1);
    return g_answer;
}

class AllGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_asked = 0;
        install_file_list_prompt(answer_prompt);
    }
    void TearDown() override { install_file_list_prompt(nullptr); }
};

TEST_F(AllGroups, SlashAgInAnyCaseNeedsNoQuestion)
{
    EXPECT_EQ(ask_all_groups("/AG"), 1);
    EXPECT_EQ(ask_all_groups("12 /ag"), 1);
    EXPECT_EQ(ask_all_groups("x/Ag/GA"), 1);
    EXPECT_EQ(g_asked, 0);
}

TEST_F(AllGroups, SlashGaAsksAndTakesTheAnswer)
{
    g_answer = 1;
    EXPECT_EQ(ask_all_groups("/GA"), 1);
    g_answer = 0;
    EXPECT_EQ(ask_all_groups("sall/GA"), 0);
    g_answer = -1;  // the call ended
    EXPECT_EQ(ask_all_groups("/GA"), 0);
    EXPECT_EQ(g_asked, 3);
}

TEST_F(AllGroups, OtherTextsGiveZeroWithoutAsking)
{
    EXPECT_EQ(ask_all_groups(""), 0);
    EXPECT_EQ(ask_all_groups("/ga"), 0);  // only /AG is found in any case
    EXPECT_EQ(ask_all_groups("/A G"), 0);
    EXPECT_EQ(ask_all_groups(nullptr), 0);
    EXPECT_EQ(g_asked, 0);
}

TEST(AllGroupsUninstalled, NoQuestionMeansNo)
{
    install_file_list_prompt(nullptr);
    EXPECT_EQ(ask_all_groups("/GA"), 0);
}

int16_t fake_scan(const char*, int16_t mode) { return static_cast<int16_t>(mode + 10); }

TEST(FileListCommands, ReturnZeroUntilInstalled)
{
    EXPECT_EQ(scan_file_lists("", 3), 0);
    EXPECT_EQ(edit_file_area("/A=3"), 0);
    EXPECT_EQ(pack_ext_descs(), 0);
    EXPECT_EQ(validate_files(1), 0);
    sort_file_lists("all");
    FILELISTCMDS cmds = {};
    cmds.scan_file_lists = fake_scan;
    install_file_list_cmds(&cmds);
    EXPECT_EQ(scan_file_lists("", 3), 13);
    EXPECT_EQ(list_file_area(""), 0);
    install_file_list_cmds(nullptr);
    EXPECT_EQ(scan_file_lists("", 3), 0);
}

const char* g_upload_data = nullptr;
void fake_upload(const char* data) { g_upload_data = data; }

TEST(UploadCommand, ReceivesNothingUntilInstalled)
{
    upload_files("C:\\ATTACH\\");
    EXPECT_EQ(g_upload_data, nullptr);
    install_upload_files(fake_upload);
    upload_files("C:\\ATTACH\\");
    EXPECT_STREQ(g_upload_data, "C:\\ATTACH\\");
    install_upload_files(nullptr);
}

}  // namespace
