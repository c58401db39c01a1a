/*
 * Builds voting questions byte by byte, takes one member's votes out and compares the outcome with
 * a question built without that voter. A question is a fixed header with its text and counters,
 * then choices of equal size ended by an empty one, then a record for each voter. The fixture
 * keeps the questions as .vte files in a system directory on drive V:.
 */
#include "extras/voting/voting.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/records/runstate.h"
#include "tests/support/temp_board.h"

namespace {

// Choices count from 1, because counter 0 holds the number of voters.
struct Voter {
    const char* name;
    uint8_t choice;
};

std::string vote_file(const std::vector<const char*>& choices, const std::vector<Voter>& voters)
{
    std::string f(VOTE_CHOICES_OFFSET, '\0');
    strcpy(&f[0], "");
    strcpy(&f[162], "Best editor?");
    uint32_t counters[VOTE_COUNTERS] = {};
    for (const Voter& v : voters) {
        // ADAM 2, BOB 1 and ZED 2 give counter 0 = 3, counter 1 = 1 and counter 2 = 2.
        counters[0]++;
        counters[v.choice]++;
    }
    memcpy(&f[VOTE_COUNTERS_OFFSET], counters, sizeof counters);
    for (const char* c : choices) {
        std::string rec(VOTE_CHOICE_SIZE, '\0');
        memcpy(&rec[0], c, strlen(c));
        f += rec;
    }
    // The empty choice ends the list; the voters follow directly, after three choices at
    // VOTE_CHOICES_OFFSET + 4 * VOTE_CHOICE_SIZE.
    f += std::string(VOTE_CHOICE_SIZE, '\0');
    for (const Voter& v : voters) {
        VOTER rec = {};
        // The record starts zeroed and its last name byte is never written, so the name stays
        // ended.
        strncpy(rec.name, v.name, sizeof rec.name - 1);
        rec.choice = v.choice;
        f.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    return f;
}

uint32_t counter(const std::string& f, int n)
{
    uint32_t v;
    // Counters are four bytes each; copying avoids any need for alignment within the string.
    memcpy(&v, &f[VOTE_COUNTERS_OFFSET + 4 * n], 4);
    return v;
}

class RemoveVotes : public TempBoardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_board('V', "votes"));
        set_text_field(state_.config.system_dir, "V:\\");
    }
    void TearDown() override { close_board(); }
    void put(const std::string& n, const std::string& bytes) { ASSERT_TRUE(write_host_file(host(n), bytes)) << n; }
    std::string get(const std::string& n) { return read_host_file(host(n), "missing"); }
};

TEST_F(RemoveVotes, DropsTheVoterAndBothCountersInEveryQuestion)
{
    put("EDITOR.vte", vote_file({"vi", "emacs", "nano"}, {{"ADAM", 2}, {"BOB", 1}, {"ZED", 2}}));
    put("SHELL.vte", vote_file({"sh", "csh"}, {{"BOB", 2}}));
    put("OTHER.vte", vote_file({"yes", "no"}, {{"CAROL", 1}}));
    std::string other_before = get("OTHER.vte");
    // Lower case on purpose: it must match the stored BOB.
    remove_user_votes("bob");
    std::string editor = get("EDITOR.vte");
    EXPECT_EQ(editor, vote_file({"vi", "emacs", "nano"}, {{"ADAM", 2}, {"ZED", 2}}));
    EXPECT_EQ(counter(editor, 0), 2u);
    EXPECT_EQ(counter(editor, 1), 0u);
    EXPECT_EQ(counter(editor, 2), 2u);
    std::string shell = get("SHELL.vte");
    // With its only voter gone the file ends after two choices and the empty one, hence 3.
    EXPECT_EQ(shell.size(), VOTE_CHOICES_OFFSET + 3 * VOTE_CHOICE_SIZE);
    EXPECT_EQ(counter(shell, 0), 0u);
    EXPECT_EQ(counter(shell, 2), 0u);
    EXPECT_EQ(get("OTHER.vte"), other_before);
    // The working names of the rewrite must not stay behind.
    EXPECT_EQ(get("EDITOR.vt~"), "missing");
    EXPECT_EQ(get("SHELL.vt~"), "missing");
}

TEST_F(RemoveVotes, CountersNeverGoBelowZero)
{
    std::string f = vote_file({"a"}, {{"BOB", 1}});
    // The vote stands but its counters are already 0; taking 1 away would wrap to 4294967295.
    memset(&f[VOTE_COUNTERS_OFFSET], 0, 4 * VOTE_COUNTERS);
    put("Q.vte", f);
    remove_user_votes("BOB");
    std::string after = get("Q.vte");
    EXPECT_EQ(after.size(), VOTE_CHOICES_OFFSET + 2 * VOTE_CHOICE_SIZE);
    EXPECT_EQ(counter(after, 0), 0u);
    EXPECT_EQ(counter(after, 1), 0u);
}

TEST_F(RemoveVotes, DamagedFilesAreLeftAsTheyAre)
{
    std::string shortfile(200, 'x');
    put("SHORT.vte", shortfile);
    std::string noterm = vote_file({"a"}, {});
    noterm.resize(VOTE_CHOICES_OFFSET + VOTE_CHOICE_SIZE);  // no terminator
    put("NOTERM.vte", noterm);
    // No empty choice ends this list, and the 37 bytes over do not make one either.
    std::string full(VOTE_CHOICES_OFFSET + 27 * VOTE_CHOICE_SIZE + 37, 'c');  // 27 non-empty choices
    put("FULL.vte", full);
    remove_user_votes("BOB");
    EXPECT_EQ(get("SHORT.vte"), shortfile);
    EXPECT_EQ(get("NOTERM.vte"), noterm);
    EXPECT_EQ(get("FULL.vte"), full);
}

TEST_F(RemoveVotes, TrailingPartialRecordIsDroppedWithTheRewrite)
{
    std::string f = vote_file({"a", "b"}, {{"ANN", 1}, {"BOB", 2}});
    // Three bytes are no whole voter record, so the rewrite does not carry them over.
    f += "xyz";
    put("Q.vte", f);
    remove_user_votes("Bob");
    EXPECT_EQ(get("Q.vte"), vote_file({"a", "b"}, {{"ANN", 1}}));
}

TEST_F(RemoveVotes, NoQuestionsOrNoNameDoNothing)
{
    // There is no question at all yet, so the call has nothing to open and must simply return.
    remove_user_votes("BOB");
    put("Q.vte", vote_file({"a"}, {{"BOB", 1}}));
    std::string before = get("Q.vte");
    // Neither an empty name nor a null one may match a voter or cause a rewrite.
    remove_user_votes("");
    remove_user_votes(nullptr);
    EXPECT_EQ(get("Q.vte"), before);
}

}  // namespace
