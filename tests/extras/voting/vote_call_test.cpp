// The voting commands asked of a caller on a scripted line, every prompt
// shown as [P<number>].
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "extras/voting/vote_file.h"
#include "extras/voting/voting.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "tests/support/session_call.h"

namespace {

// Puts Ann on a scripted line with a temporary drive of her own. Each test queues replies with
// answers(), runs a menu feature through run(), then checks the text sent and the question file
// left on the drive. Replies have to be queued before the command that asks for them.
class VoteCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("votecall");
        load_numbered_prompts({PROMPT_SEE_WHO_VOTED});
        set_text_field(state.session.user.alias, "Ann");
    }

    // Calls the feature as a menu entry would, with the data in a writable local copy because
    // cmd.data is not const. The copy lives until the feature returns, and data_len leaves out the
    // terminating zero.
    int run(MENUFEATURE feature, uint16_t number, const char* data)
    {
        std::string text = data;
        MENUCMD cmd = {};
        cmd.command = number;
        cmd.data = text.data();
        cmd.data_len = static_cast<uint16_t>(text.size());
        return feature(&cmd);
    }

    // Leaves EDITOR.vte with two choices and no votes. Both SACS prompts get a bare Enter, and the
    // empty third choice ends the list.
    void create_editor_question()
    {
        answers({{"Enter SACS to vote on question:", "\r"},
                 {"Enter SACS to add choices:", "\r"},
                 {"Enter the question:", "Best editor?\r"},
                 {"Enter choice 1:", "vi\r"},
                 {"Enter choice 2:", "emacs\r"},
                 {"Enter choice 3:", "\r"}});
        run(create_vote_question_command, CMD_VOTE_CREATE, "EDITOR");
    }

    // Reads the question back from the host file, not from anything the command kept in memory.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value; a
    // missing file gives a failure and an unloaded image.
    VOTEIMAGE image(const char* name)
    {
        VOTEIMAGE img;
        FILE* f = fopen((root + "/" + name).c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            EXPECT_TRUE(load_vote_image(f, img));
            fclose(f);
        }
        return img;
    }
};

TEST_F(VoteCall, CreateVoteAndSeeTheResults)
{
    create_editor_question();
    EXPECT_NE(sent().find("Question created."), std::string::npos);
    // Three records for two choices: vi, emacs and the empty record that ends the list.
    ASSERT_EQ(file("EDITOR.vte").size(), VOTE_CHOICES_OFFSET + 3 * VOTE_CHOICE_SIZE);

    answers({{"[P118]", "b"}});
    run(vote_command, CMD_VOTE, "EDITOR");
    VOTEIMAGE img = image("EDITOR.vte");
    // The alias is Ann, but the vote is looked up as ANN; b is the second letter, hence choice 2.
    EXPECT_EQ(find_user_vote(img, "ANN"), 2);
    EXPECT_NE(state.session.mode & MODE_VOTED, 0);
    forget_received();

    set_text_field(state.session.user.alias, "Bob");
    answers({{"[P118]", "a"}});
    run(vote_command, CMD_VOTE, "EDITOR");
    forget_received();

    run(show_vote_results_command, CMD_SHOW_VOTE_RESULTS, "EDITOR 2");
    std::string shown = text_sent();
    EXPECT_NE(shown.find("Best editor?"), std::string::npos);
    // The percentage starts at the same column for each choice: 2 letters and 68 blanks, or 5
    // letters and 65 blanks, both make 70. One vote out of two is 50%.
    EXPECT_NE(shown.find("vi" + std::string(68, ' ') + "50%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("emacs" + std::string(65, ' ') + "50%"), std::string::npos);
    EXPECT_NE(shown.find("BOB"), std::string::npos);
    EXPECT_NE(shown.find("ANN"), std::string::npos);
}

TEST_F(VoteCall, ACallerAddsAChoiceAndVotesForIt)
{
    create_editor_question();
    forget_received();
    // A plus at the vote prompt asks for a new choice. With A and B taken, the new line is
    // labelled C, and the one command both stores the text and votes for it.
    answers({{"[P118]", "+"}, {"C. ", "nano\r"}});
    run(vote_command, CMD_VOTE, "EDITOR");
    VOTEIMAGE img = image("EDITOR.vte");
    EXPECT_EQ(img.choices, 3);
    EXPECT_EQ(vote_choice(img, 3), "nano");
    EXPECT_EQ(find_user_vote(img, "ANN"), 3);
}

TEST_F(VoteCall, GuestsCannotVote)
{
    create_editor_question();
    forget_received();
    // Set after the question is created, so that the vote command is the one thing run as a guest.
    state.session.user.flags |= USERF_GUEST;
    run(vote_command, CMD_VOTE, "EDITOR");
    EXPECT_NE(sent().find("[P315]"), std::string::npos);
    EXPECT_EQ(voter_count(image("EDITOR.vte")), 0);
}

TEST_F(VoteCall, QuestionNamesWithPathPartsAreRefused)
{
    ASSERT_EQ(mkdir((root + "/SUB").c_str(), 0750), 0);
    // A file that really exists behind the path, filled with a known byte, so that any write
    // through one of these names would show in the comparison below.
    put("SUB/X.vte", std::string(500, 'q'));
    run(vote_command, CMD_VOTE, "..\\X");
    run(vote_command, CMD_VOTE, "SUB\\X");
    run(vote_command, CMD_VOTE, "a.b");
    EXPECT_EQ(file("SUB/X.vte"), std::string(500, 'q'));
    // With empty menu data the create command asks for the name itself, so a typed path has to be
    // refused as well.
    answers({{"Enter 8 character filename(RET for 0):", "..\\evil\r"}});
    run(create_vote_question_command, CMD_VOTE_CREATE, "");
    EXPECT_NE(sent().find("Error creating voting question"), std::string::npos);
}

TEST_F(VoteCall, StoredTextPrintsAsText)
{
    std::string f(VOTE_CHOICES_OFFSET, '\0');
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the C
    // would become part of the \x1c escape.
    strcpy(&f[162], "Q\x1b[2JQ\x1c"
                    "C");
    std::string choice(VOTE_CHOICE_SIZE, '\0');
    strcpy(&choice[0], "X\x1b[5mX");
    // The second, all-zero record ends the list after the one choice.
    f += choice + std::string(VOTE_CHOICE_SIZE, '\0');
    put("CODES.vte", f);
    run(show_vote_results_command, CMD_SHOW_VOTE_RESULTS, "CODES 1");
    std::string shown = sent();
    EXPECT_EQ(shown.find("Q\x1b[2JQ"), std::string::npos);
    EXPECT_EQ(shown.find("X\x1b[5mX"), std::string::npos);
    // The escape byte comes out as a dot while the rest of the sequence stays readable, so the
    // caller's terminal gets no clear-screen command from stored text.
    EXPECT_NE(shown.find("Q.[2JQ"), std::string::npos) << shown;
    EXPECT_NE(shown.find("X.[5mX"), std::string::npos);
}

TEST_F(VoteCall, DeletingAChoiceByMenuDataClearsItsVotes)
{
    create_editor_question();
    answers({{"[P118]", "a"}});
    run(vote_command, CMD_VOTE, "EDITOR");
    // The letter after the question name picks the choice. Ann's vote for vi goes with it: emacs
    // moves up to number 1, and both the total in counter 0 and the voter list drop to nothing.
    run(delete_vote_choice_command, CMD_VOTE_DEL_CHOICE, "EDITOR A");
    VOTEIMAGE img = image("EDITOR.vte");
    EXPECT_EQ(img.choices, 1);
    EXPECT_EQ(vote_choice(img, 1), "emacs");
    EXPECT_EQ(vote_counter(img, 0), 0u);
    EXPECT_EQ(voter_count(img), 0);
}

TEST_F(VoteCall, ChangingTheQuestionKeepsItOnEnter)
{
    create_editor_question();
    // The script matches just the end of the prompt. A bare Enter has to leave the stored question
    // as it was; the second round shows that typed text does replace it.
    answers({{"):", "\r"}});
    run(modify_vote_question_command, CMD_VOTE_SET_QUESTION, "EDITOR");
    EXPECT_EQ(vote_text(image("EDITOR.vte"), 162, 81), "Best editor?");
    answers({{"):", "Which editor?\r"}});
    run(modify_vote_question_command, CMD_VOTE_SET_QUESTION, "EDITOR");
    EXPECT_EQ(vote_text(image("EDITOR.vte"), 162, 81), "Which editor?");
}

TEST_F(VoteCall, TheNoticeShowsWhileAQuestionIsUnvoted)
{
    create_editor_question();
    forget_received();
    run(check_unvoted_command, CMD_VOTE_NOTICE, "Vote now!");
    EXPECT_NE(sent().find("Vote now!"), std::string::npos);
    answers({{"[P118]", "a"}});
    run(vote_command, CMD_VOTE, "EDITOR");
    // Drops the first notice from the captured output; otherwise the last check would find the old
    // text and fail.
    forget_received();
    run(check_unvoted_command, CMD_VOTE_NOTICE, "Vote now!");
    EXPECT_EQ(sent().find("Vote now!"), std::string::npos);
}

}  // namespace
