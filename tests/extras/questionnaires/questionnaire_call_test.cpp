// Questionnaire scripts run for a caller on a scripted line, every prompt
// shown as [P<number>] (questions as [Q<number>]).
#include <string>

#include "extras/questionnaires/questionnaires.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "tests/support/session_call.h"

namespace {

// Runs scripts and answer files from a temporary drive for a caller named Ann, whose alias goes
// into the header of each record. The again prompt is loaded as a yes/no question, so it shows as
// [Q111].
class QuestionnaireCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("quest");
        load_numbered_prompts({PROMPT_ANSWER_QUEST_AGAIN});
        set_text_field(state.session.user.alias, "Ann");
    }

    void run(MENUFEATURE feature, const char* data)
    {
        // The command takes a writable pointer, so the literal is copied first; the copy lives
        // until the feature returns. The length leaves out the closing zero.
        std::string text = data;
        MENUCMD cmd = {};
        cmd.data = text.data();
        cmd.data_len = static_cast<uint16_t>(text.size());
        feature(&cmd);
    }

    // The answers file without its header line.
    std::string answers_after_header(const std::string& rel)
    {
        std::string f = file(rel);
        // The header holds a date that changes from run to run, so it is cut off at the first
        // newline before an exact comparison.
        size_t nl = f.find('\n');
        return nl == std::string::npos ? "" : f.substr(nl + 1);
    }
};

TEST_F(QuestionnaireCall, TheShippedQuestionnaireAndItsAnswers)
{
    put("newuser.qst", read_host_file(VL_SOURCE_DIR "/data/default/SYSTEM/newuser.qst", ""));
    answers({{"Where do you call from? ", "nEW yORK\r"}, {"hear of this board? ", "a friend\r"}, {"(Y/N)? ", "y"}});
    run(answer_questionnaire_command, "newuser");
    std::string asw = file("newuser.asw");
    EXPECT_EQ(asw.rfind("*** Ann answered questionaire on ", 0), 0u) << asw;
    EXPECT_EQ(answers_after_header("newuser.asw"), " City: New York\r\n Heard of us: A Friend\r\n Offers to help\r\n");
    EXPECT_NE(text_sent().find("Thank you! The sysop will be in touch."), std::string::npos);
    // Drops the output of the answering run, so the searches below can match only what the view
    // command sends.
    forget_received();

    set_text_field(state.session.user.alias, "Sysop");
    run(view_answers_command, "newuser all");
    std::string shown = text_sent();
    EXPECT_NE(shown.find("*** Ann answered"), std::string::npos);
    EXPECT_NE(shown.find("City: New York"), std::string::npos);
}

TEST_F(QuestionnaireCall, CaseModesAndConditions)
{
    put("q.qst", "\\U ALL\r\n\\A\r\n\\O1 \x1cn\r\n\\=2 yes\r\n\\I2 yes\r\n\\W two is yes\x1cn\r\n\\E\r\n"
                 "\\I9 = x\r\n\\I2 = yes\r\n\\W never\r\n\\E\r\n\\E\r\n\\A 0 3\r\n\\A 81\r\n\\Q\r\n\\W after quit\r\n");
    type_when_waiting("nEW yORK\r");
    run(answer_questionnaire_command, "q");
    EXPECT_EQ(answers_after_header("q.asw"), "NEW YORK\r\n two is yes\r\n");
}

TEST_F(QuestionnaireCall, AnUnclosedBlockEndsTheScript)
{
    // Variable 1 is a, so the test for b fails and the skip looks for an \E that never comes. It
    // runs to the end of the script, writes neither line, and the questionnaire still counts as
    // answered in the log.
    put("q.qst", "\\=1 a\r\n\\I1 = b\r\n\\W inside\r\n\\W still inside\r\n");
    run(answer_questionnaire_command, "q");
    EXPECT_EQ(answers_after_header("q.asw"), "");
    EXPECT_EQ(caller_log().back(), "Answered questionaire:q");
}

TEST_F(QuestionnaireCall, AnEndWithoutABlockDoesNothing)
{
    put("q.qst", "\\E\r\n\\E\r\n\\W done\r\n");
    run(answer_questionnaire_command, "q");
    EXPECT_EQ(answers_after_header("q.asw"), " done");
}

TEST_F(QuestionnaireCall, ALoopWithoutQuestionsIsEnded)
{
    // The jump goes back to its own label for ever and never waits for the caller, so the
    // interpreter has to break off by itself; it notes this in the error log.
    put("q.qst", ":top\r\n\\Gtop\r\n");
    run(answer_questionnaire_command, "q");
    EXPECT_NE(file("errorlog.asc").find("without a question"), std::string::npos);
}

TEST_F(QuestionnaireCall, LabelsAreFoundForwardThenFromTheTop)
{
    // Variable 1 starts as x, so the first block is skipped. It is then set to y, and \Gback finds
    // no such label ahead and takes the one near the top. Now the condition holds and \Gend jumps
    // forward to :END, which also shows that labels match in either case.
    put("q.qst", "\\=1 x\r\n:back\r\n\\I1 = y\r\n\\Gend\r\n\\E\r\n\\=1 y\r\n\\Gback\r\n:END\r\n\\W end\r\n");
    run(answer_questionnaire_command, "q");
    EXPECT_EQ(answers_after_header("q.asw"), " end");
}

TEST_F(QuestionnaireCall, AnsweringAgainMarksTheOldRecord)
{
    put("q.qst", "\\W x\x1cn\r\n");
    run(answer_questionnaire_command, "q");
    std::string first = file("q.asw");
    // Answering no leaves the file byte for byte as it was. Answering yes adds a new record and
    // takes the blank after the stars out of the old header, so "*** Ann" becomes "***Ann" and no
    // longer reads as current.
    answers({{"[Q111]", "n"}});
    run(answer_questionnaire_command, "q");
    EXPECT_EQ(file("q.asw"), first);
    answers({{"[Q111]", "y"}});
    run(answer_questionnaire_command, "q");
    std::string twice = file("q.asw");
    EXPECT_EQ(twice.rfind("***Ann answered questionaire on ", 0), 0u) << twice;
    EXPECT_NE(twice.find("\n*** Ann answered"), std::string::npos);
    // With ? and a record already on file nothing is added, and no answer to the again question is
    // scripted.
    run(answer_questionnaire_command, "q ?");
    EXPECT_EQ(file("q.asw"), twice);
}

TEST_F(QuestionnaireCall, AnswersShowAsText)
{
    // The escape byte in a stored answer comes out as a dot, so the text cannot clear the viewer's
    // screen.
    put("q.asw", "*** Ann answered questionaire on Mon Jan  1 00:00:00 2024 ***\r\nA\x1b[2JB\r\n");
    run(view_answers_command, "q");
    std::string shown = sent();
    EXPECT_EQ(shown.find("A\x1b[2JB"), std::string::npos);
    EXPECT_NE(shown.find("A.[2JB"), std::string::npos);
}

TEST_F(QuestionnaireCall, NamesWithPathPartsAreRefused)
{
    put("SUB.qst", "\\W x\r\n");
    run(answer_questionnaire_command, "..\\SUB");
    run(answer_questionnaire_command, "a/b");
    EXPECT_FALSE(exists("SUB.asw"));
    EXPECT_NE(sent().find("[P9]"), std::string::npos);
}

TEST_F(QuestionnaireCall, MaskedInputWithBackspace)
{
    put("q.qst", "\\#1 (###) ###-####\r\n\\O1\r\n");
    // The backspace takes back the 3, so the digits are 124, 567 and 8901. The mask is then full
    // and the last 2 and 3 are dropped; brackets, blank and dash come from the mask.
    answers({{"(", "123\b4567890123\r"}});
    run(answer_questionnaire_command, "q");
    EXPECT_EQ(answers_after_header("q.asw"), "(124) 567-8901");
}

}  // namespace
