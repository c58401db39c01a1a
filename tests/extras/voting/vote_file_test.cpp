// The question file image: votes, choices, damaged files and two nodes
// changing one question at the same time.
#include "extras/voting/vote_file.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "tests/support/forked_nodes.h"
#include "tests/support/temp_board.h"

namespace {

// Builds a question without votes: a zeroed header with the text at offset 162, one fixed-size
// record per choice, and an empty record as the end mark. Three choices therefore take four
// records. Each text must be shorter than VOTE_CHOICE_SIZE, as the copy into the record is not
// bounded.
std::string question(const std::vector<const char*>& choices)
{
    std::string f(VOTE_CHOICES_OFFSET, '\0');
    strcpy(&f[162], "Best editor?");
    for (const char* c : choices) {
        std::string rec(VOTE_CHOICE_SIZE, '\0');
        memcpy(&rec[0], c, strlen(c));
        f += rec;
    }
    return f + std::string(VOTE_CHOICE_SIZE, '\0');
}

// Counter 0 is the total and counter n the votes for choice n. The value is copied out with memcpy
// because its place in the string need not be aligned for a 32-bit read.
uint32_t counter(const std::string& f, int n)
{
    uint32_t v;
    memcpy(&v, &f[VOTE_COUNTERS_OFFSET + 4 * n], 4);
    return v;
}

// Keeps the question files on a temporary drive V:. The code under test gets DOS paths, while
// put() and get() go to the same files by their host names, so the checks see the raw bytes.
class VoteFile : public TempBoardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_board('V', "votefile"));
        set_text_field(state_.config.system_dir, "V:\\");
    }
    void TearDown() override { close_board(); }
    void put(const std::string& n, const std::string& bytes) { ASSERT_TRUE(write_host_file(host(n), bytes)) << n; }
    // An absent file reads as the word "missing", which tells it apart from an empty one.
    std::string get(const std::string& n) { return read_host_file(host(n), "missing"); }
    static VOTEIMAGE load(const char* path)
    {
        VOTEIMAGE image;
        FILE* f = open_vote_file(path);
        EXPECT_NE(f, nullptr) << path;
        if (f != nullptr) {
            EXPECT_TRUE(load_vote_image(f, image)) << path;
            fclose(f);
        }
        return image;
    }
};

TEST_F(VoteFile, FirstVoteAddsOneRecordAndChangingItKeepsTheLength)
{
    put("Q.vte", question({"A", "B", "C"}));
    EXPECT_EQ(get("Q.vte").size(), VOTE_CHOICES_OFFSET + 4 * VOTE_CHOICE_SIZE);
    EXPECT_EQ(update_vote_file("V:\\Q.vte", "Bob", 2), 1);
    std::string f = get("Q.vte");
    EXPECT_EQ(f.size(), VOTE_CHOICES_OFFSET + 4 * VOTE_CHOICE_SIZE + sizeof(VOTER));
    EXPECT_EQ(counter(f, 0), 1u);
    EXPECT_EQ(counter(f, 2), 1u);
    // BOB is the same voter as Bob, so his record is changed in place: the length and the total
    // stay, counter 2 falls from 1 to 0 and counter 3 rises from 0 to 1.
    EXPECT_EQ(update_vote_file("V:\\Q.vte", "BOB", 3), 1);
    f = get("Q.vte");
    EXPECT_EQ(f.size(), VOTE_CHOICES_OFFSET + 4 * VOTE_CHOICE_SIZE + sizeof(VOTER));
    EXPECT_EQ(counter(f, 0), 1u);
    EXPECT_EQ(counter(f, 2), 0u);
    EXPECT_EQ(counter(f, 3), 1u);
    // No Q.vt~ may be left beside the question once an update is done.
    EXPECT_EQ(get("Q.vt~"), "missing");
}

TEST_F(VoteFile, VotersAreStoredUpperCasedInNameOrder)
{
    put("Q.vte", question({"A", "B"}));
    // Cast out of order on purpose: each new record has to be inserted at its sorted place, not
    // just appended.
    update_vote_file("V:\\Q.vte", "Zed", 1);
    update_vote_file("V:\\Q.vte", "Adam", 2);
    update_vote_file("V:\\Q.vte", "mia", 2);
    VOTEIMAGE image = load("V:\\Q.vte");
    ASSERT_EQ(voter_count(image), 3);
    EXPECT_STREQ(voter_at(image, 0).name, "ADAM");
    EXPECT_STREQ(voter_at(image, 1).name, "MIA");
    EXPECT_STREQ(voter_at(image, 2).name, "ZED");
    EXPECT_EQ(find_user_vote(image, "zed"), 1);
    // Choices count from 1, so 0 is free to mean that the user has not voted.
    EXPECT_EQ(find_user_vote(image, "nobody"), 0);
}

TEST_F(VoteFile, DeletingAChoiceClearsItsVotersAndItsCounter)
{
    put("Q.vte", question({"A", "B", "C"}));
    update_vote_file("V:\\Q.vte", "ANN", 2);
    update_vote_file("V:\\Q.vte", "BOB", 3);
    update_vote_file("V:\\Q.vte", "CAT", 1);
    // A negative number with empty text deletes that choice. ANN voted for 2 and loses her record,
    // C becomes choice 2, and BOB's vote is renumbered from 3 to 2. What remains is a total of 2,
    // with one vote each for choices 1 and 2.
    EXPECT_EQ(update_vote_file("V:\\Q.vte", "", -2), 1);
    VOTEIMAGE image = load("V:\\Q.vte");
    EXPECT_EQ(image.choices, 2);
    EXPECT_EQ(vote_choice(image, 2), "C");
    ASSERT_EQ(voter_count(image), 2);
    EXPECT_EQ(find_user_vote(image, "BOB"), 2);
    EXPECT_EQ(find_user_vote(image, "ANN"), 0);
    std::string bytes = get("Q.vte");
    EXPECT_EQ(counter(bytes, 0), 2u);
    EXPECT_EQ(counter(bytes, 1), 1u);
    EXPECT_EQ(counter(bytes, 2), 1u);
    EXPECT_EQ(counter(bytes, 3), 0u);
}

TEST_F(VoteFile, ANewChoiceGoesLastAndATwentySeventhIsRefused)
{
    std::vector<std::string> texts;
    std::vector<const char*> choices;
    for (int i = 0; i < 25; ++i) texts.push_back("choice " + std::to_string(i));
    // The pointers are taken in a second loop, after texts has stopped growing: a push_back that
    // reallocates may move the strings and leave earlier c_str() pointers dangling.
    for (const std::string& t : texts) choices.push_back(t.c_str());
    put("Q.vte", question(choices));
    update_vote_file("V:\\Q.vte", "ANN", 25);
    // The negative of one past the last choice, with a text, adds that choice: 25 exist, so -26
    // appends. The next attempt returns 0, since 26 is the limit.
    EXPECT_EQ(update_vote_file("V:\\Q.vte", "the last", -26), 1);
    EXPECT_EQ(update_vote_file("V:\\Q.vte", "one more", -27), 0);
    VOTEIMAGE image = load("V:\\Q.vte");
    EXPECT_EQ(image.choices, 26);
    EXPECT_EQ(vote_choice(image, 26), "the last");
    // The voter records lie behind the choices, so inserting a choice record must shift them
    // without changing Ann's vote for 25.
    EXPECT_EQ(find_user_vote(image, "ANN"), 25);
}

TEST_F(VoteFile, CountersPastTheRecordsAreRecountedFromThem)
{
    std::string f = question({"A", "B"});
    uint32_t wild[VOTE_COUNTERS];
    // Far more votes than there are records, so the old values cannot simply be adjusted by one;
    // they have to be rebuilt from the voter list.
    for (uint32_t& c : wild) c = 0xFFFFFFF0u;
    memcpy(&f[VOTE_COUNTERS_OFFSET], wild, sizeof wild);
    VOTER v = {};
    strcpy(v.name, "ANN");
    v.choice = 1;
    // Voter records start right after the empty choice record. ANN and then ZOE keeps the name
    // order that stored voters have.
    f.append(reinterpret_cast<const char*>(&v), sizeof v);
    VOTER stray = {};
    strcpy(stray.name, "ZOE");
    stray.choice = 9;  // beyond the two choices: kept, never counted
    f.append(reinterpret_cast<const char*>(&stray), sizeof stray);
    put("Q.vte", f);
    EXPECT_EQ(update_vote_file("V:\\Q.vte", "BOB", 2), 1);
    std::string after = get("Q.vte");
    // The total is 3 because ANN, BOB and ZOE each have a record. ZOE's choice 9 does not exist,
    // so counters 1 and 2 hold one vote each and counter 9 stays 0.
    EXPECT_EQ(counter(after, 0), 3u);
    EXPECT_EQ(counter(after, 1), 1u);
    EXPECT_EQ(counter(after, 2), 1u);
    for (int n = 3; n < VOTE_COUNTERS; ++n) EXPECT_EQ(counter(after, n), 0u) << n;
    // Grows by BOB's record alone, which shows that the stray one was kept.
    EXPECT_EQ(after.size(), f.size() + sizeof(VOTER));
}

TEST_F(VoteFile, DamagedFilesAreNotChanged)
{
    // Room for 26 choices and the end mark, but all 27 records are filled, so the list has no end.
    std::string noterm(VOTE_CHOICES_OFFSET + 27 * VOTE_CHOICE_SIZE, 'c');
    put("FULL.vte", noterm);
    put("SHORT.vte", std::string(100, 'x'));
    // A file that cannot be loaded, or is not there, gives -1, unlike the 0 of a refused change.
    // The comparisons below make sure that nothing was written on the way.
    EXPECT_EQ(update_vote_file("V:\\FULL.vte", "BOB", 1), -1);
    EXPECT_EQ(update_vote_file("V:\\SHORT.vte", "BOB", 1), -1);
    EXPECT_EQ(update_vote_file("V:\\NONE.vte", "BOB", 1), -1);
    EXPECT_EQ(get("FULL.vte"), noterm);
    EXPECT_EQ(get("SHORT.vte"), std::string(100, 'x'));
}

TEST_F(VoteFile, TwoNodesVotingAtOnceAreBothCounted)
{
    put("Q.vte", question({"yes", "no"}));
    constexpr int VOTES_EACH = 40;
    // The node number, 1 or 2, serves as the choice too, so each node's votes land in a counter of
    // their own. The user names differ by node and index, which makes every vote a new record.
    EXPECT_TRUE(run_nodes_at_once(2, [&](int node) {
        state_.node_number = static_cast<int16_t>(node);
        int bad = 0;
        for (int i = 0; i < VOTES_EACH; ++i) {
            std::string name = "NODE" + std::to_string(node) + "USER" + std::to_string(i);
            // Failed updates are counted and reported through the return value, so that the runner
            // can pass on each node's verdict.
            if (update_vote_file("V:\\Q.vte", name.c_str(), node) != 1) ++bad;
        }
        return bad == 0;
    }));
    std::string f = get("Q.vte");
    // Two times 40 votes. If one node wrote back an image it had read before the other's update, a
    // vote would be lost and the total, a counter or the file length would come out short.
    EXPECT_EQ(counter(f, 0), 2u * VOTES_EACH);
    EXPECT_EQ(counter(f, 1), static_cast<uint32_t>(VOTES_EACH));
    EXPECT_EQ(counter(f, 2), static_cast<uint32_t>(VOTES_EACH));
    EXPECT_EQ(f.size(), VOTE_CHOICES_OFFSET + 3 * VOTE_CHOICE_SIZE + 2 * VOTES_EACH * sizeof(VOTER));
}

}  // namespace
