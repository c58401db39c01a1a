/*
 * Checks that the text store, questionnaire and BBS list entry points do nothing until an
 * implementation is installed and then pass their calls on to it. Small recorder functions write
 * to file-level globals, which the tests compare before and after installing. Those hooks outlive
 * a test, so each test ends up installing null and leaves nothing behind for the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extras/bbslist/bbslist.h"
#include "extras/questionnaires/questionnaires.h"
#include "extras/textstores/text_stores.h"

namespace {

std::vector<int> g_packed;
void record_pack(int16_t kind) { g_packed.push_back(kind); }

TEST(PackTextStore, NothingUntilInstalledThenEachKindInTurn)
{
    pack_text_store(PACKSTORE_SIGNS);
    EXPECT_TRUE(g_packed.empty());
    install_pack_text_store(record_pack);
    for (int16_t k = PACKSTORE_SIGNS; k <= PACKSTORE_RSIGNS; ++k) pack_text_store(k);
    EXPECT_EQ(g_packed, (std::vector<int>{1, 2, 3, 4}));
    install_pack_text_store(nullptr);
    pack_text_store(1);
    EXPECT_EQ(g_packed.size(), 4u);
}

std::string g_answered;
void record_answer(const char* data) { g_answered = data; }

TEST(Questionnaires, NothingUntilInstalled)
{
    answer_questionnaire("NEWUSER ?");
    view_quest_answers("NEWUSER all");
    EXPECT_EQ(g_answered, "");
    // The view slot is null, so the view call after the install must be skipped and leave the
    // recorded string as the answer command set it.
    QUESTCMDS cmds = {record_answer, nullptr};
    install_quest_cmds(&cmds);
    answer_questionnaire("NEWUSER ?");
    view_quest_answers("NEWUSER all");
    EXPECT_EQ(g_answered, "NEWUSER ?");
    install_quest_cmds(nullptr);
}

int g_bbs_adds = 0;
void record_add() { ++g_bbs_adds; }

TEST(BbsListCommands, NothingUntilInstalled)
{
    add_bbslist_entry();
    list_bbslist("");
    EXPECT_EQ(g_bbs_adds, 0);
    BBSLISTCMDS cmds = {nullptr, nullptr, record_add};
    install_bbslist_cmds(&cmds);
    add_bbslist_entry();
    EXPECT_EQ(g_bbs_adds, 1);
    install_bbslist_cmds(nullptr);
}

}  // namespace
