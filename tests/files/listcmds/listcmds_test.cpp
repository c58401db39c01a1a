// The choice between the current file group and all groups, asked of a
// caller on a scripted line.
#include "files/listcmds/file_list_cmds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layouts/prompt_numbers.h"
#include "session/prompts/prompt_store.h"
#include "tests/support/session_call.h"

namespace {

class AllGroups : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("listcmds");
        load_numbered_prompts({PROMPT_SEARCH_ALL_GROUPS});
    }
    // How often "search all groups" was asked.
    size_t asked()
    {
        size_t n = 0;
        for (int p : shown_prompts())
            if (p == PROMPT_SEARCH_ALL_GROUPS) ++n;
        return n;
    }
};

TEST_F(AllGroups, SlashAgInAnyCaseNeedsNoQuestion)
{
    EXPECT_EQ(ask_all_groups("/AG"), 1);
    EXPECT_EQ(ask_all_groups("12 /ag"), 1);
    EXPECT_EQ(ask_all_groups("x/Ag/GA"), 1);
    EXPECT_EQ(asked(), 0u);
    EXPECT_EQ(sent(), "");
}

TEST_F(AllGroups, SlashGaAsksAndTakesTheAnswer)
{
    type("y");
    EXPECT_EQ(ask_all_groups("/GA"), 1);
    type("n");
    EXPECT_EQ(ask_all_groups("sall/GA"), 0);
    type("\r");  // Enter is yes
    EXPECT_EQ(ask_all_groups("/GA"), 1);
    EXPECT_EQ(asked(), 3u);
}

TEST_F(AllGroups, TheEndOfTheCallIsNo)
{
    // The caller hangs up while the question is on the screen.
    play("expect [Q" + std::to_string(PROMPT_SEARCH_ALL_GROUPS) + "]\ncarrier off\n");
    EXPECT_EQ(ask_all_groups("/GA"), 0);
    EXPECT_EQ(asked(), 1u);
    EXPECT_TRUE(state.session.logged_off);
}

TEST_F(AllGroups, OtherTextsGiveZeroWithoutAsking)
{
    EXPECT_EQ(ask_all_groups(""), 0);
    EXPECT_EQ(ask_all_groups("/ga"), 0);  // only /AG is found in any case
    EXPECT_EQ(ask_all_groups("/A G"), 0);
    EXPECT_EQ(ask_all_groups(nullptr), 0);
    EXPECT_EQ(asked(), 0u);
}

TEST_F(AllGroups, NoQuestionInThePromptStoreMeansNo)
{
    free_prompts();
    type("y");
    EXPECT_EQ(ask_all_groups("/GA"), 0);
    EXPECT_EQ(sent(), "");
}

}  // namespace
