/*
 * Runs the yes/no, choice and number prompts with scripted keys and compares the result and the
 * text sent. SetUp loads a small prompt file in which lines with a lone tilde part the sections of
 * a prompt, such as help, question and the texts printed for an answer. The prompts are asked for
 * by number. Keys are typed before the call, so those left over show what the prompt did not read.
 */
#include "tests/platform/terminal/vterm_screen.h"
#include "tests/session/prompts/prompt_fixture.h"

#include <fstream>

#include "session/users/user_vars.h"

class PromptInputTest : public PromptTest {
protected:
    void SetUp() override
    {
        PromptTest::SetUp();
        // The first line of a prompt lists its keys by position. In the yes/no prompt /ID1 and
        // /ID2 choose the hint for the default, and /FLAG0 chooses between two texts by the
        // answer.
        ASSERT_EQ(
            load(":yesno:YN\r\nSure\r\n/ID1 (Y/n)? \r\n/ID2 (y/N)? \r\n~\r\n/FLAG0Yes~No~\r\n~\r\nset /FLAG0on~off~\r\n"
                 ":more with ns:YNQ\r\nGo on? \r\n"
                 ":expert mode: N\r\nNo experts here.\r\n"
                 ":sex prompt:ABC\r\nA) one\x1cn\r\n/I2B) two\x1cn\r\nC) three\x1cn\r\n~\r\nWhich? "
                 "\r\n~\r\n/BDATA0,0,2,One|Two|Three|\r\n"
                 ":editor choice:123\r\nhelp\r\n~\r\nPick: \r\n"
                 ":change what:\r\n~\r\nNumber or key: \r\n"
                 ":enter key:AB\r\nKey or number: \r\n"),
            0);
    }
};

TEST_F(PromptInputTest, YesNoWithDefaults)
{
    // Enter takes the default: 1 is yes, 2 is no.
    type("\r");
    EXPECT_EQ(prompt_yes_no(0, 1), 1);
    EXPECT_EQ(text_sent(), "Sure (Y/n)? Yes");
    type("n");
    EXPECT_EQ(prompt_yes_no(0, 1), 0);
    EXPECT_EQ(text_sent(), "Sure (Y/n)? No");
    // x is not one of the keys and is passed over without an echo.
    type("xy");
    EXPECT_EQ(prompt_yes_no(0, 2), 1);
    EXPECT_EQ(text_sent(), "Sure (y/N)? Yes");
    // With default 0 there is no hint and Enter is not accepted, so three of them are skipped
    // before Y counts.
    type("\r\r\rY");
    EXPECT_EQ(prompt_yes_no(0, 0), 1);
    EXPECT_EQ(text_sent(), "SureYes");
}

TEST_F(PromptInputTest, ThreeKeyModes)
{
    // Prompt 1 has a third key, Q, whose answer is 2. Mode 5 gives that answer on Enter.
    type("\r");
    EXPECT_EQ(prompt_yes_no(1, 5), 2);
    // In mode 2 the q is not accepted; Enter then answers no, and both keys have been read.
    type("q\r");
    EXPECT_EQ(prompt_yes_no(1, 2), 0);
    EXPECT_FALSE(is_key_waiting());
    type("Q");
    EXPECT_EQ(prompt_yes_no(1, 3), 2);
}

TEST_F(PromptInputTest, BlankFirstKeyAnswersWithoutAsking)
{
    type("y");
    // The key line is a blank and N, so the text is printed and no is returned. The typed y stays
    // unread.
    EXPECT_EQ(prompt_yes_no(53, 1), 0);
    EXPECT_EQ(text_sent(), "No experts here.");
    EXPECT_TRUE(is_key_waiting());
}

TEST_F(PromptInputTest, CallEndDuringTheQuestion)
{
    drop_carrier();
    // A lost carrier gives -1, which callers can tell from a no.
    EXPECT_EQ(prompt_yes_no(0, 1), -1);
}

TEST_F(PromptInputTest, MissingPromptAnswersNo)
{
    // No prompt 40 is loaded. The answer is 0 even though the default asks for yes.
    EXPECT_EQ(prompt_yes_no(40, 1), 0);
    EXPECT_EQ(text_sent(), "");
}

TEST_F(PromptInputTest, ChoiceAnswerSectionC)
{
    print_choice_answer(0, 1);
    EXPECT_EQ(text_sent(), "set on");
    print_choice_answer(0, 0);
    EXPECT_EQ(text_sent(), "set off");
}

TEST_F(PromptInputTest, ChoiceSkipsChoicesNotOffered)
{
    // A zero marks a choice that is not offered: its help line is left out and its key b is
    // ignored. The question mark prints the help and asks again.
    const char letters[] = {'a', 0, 'c'};
    type("b?c");
    EXPECT_EQ(prompt_choice(13, 3, letters, 0, 0), 'c');
    EXPECT_EQ(text_sent(), "Which? ?\r\nA) one\r\nC) three\r\nWhich? Three");
}

TEST_F(PromptInputTest, ChoiceDefaultOnEnter)
{
    const char letters[] = {'x', 'y', 'z'};
    type("\r");
    // The default counts from 1, so 2 picks the second letter.
    EXPECT_EQ(prompt_choice(13, 3, letters, 2, 0), 'y');
    EXPECT_EQ(text_sent(), "Which? Two");
}

TEST_F(PromptInputTest, ChoiceNumberEntry)
{
    const char letters[] = {'a', 'b', 'c'};
    uint16_t out = 0;
    // This prompt's keys are letters, so digits are gathered into a number until Enter.
    type("12\r");
    EXPECT_EQ(prompt_choice_num(13, 3, letters, 0, 0, &out), CHOICE_NUMBER_TYPED);
    EXPECT_EQ(out, 12);
    out = 0;
    type("2");
    EXPECT_EQ(prompt_choice_num(5, 3, letters, 0, 0, &out), 'b');  // digits are keys here
    EXPECT_EQ(out, 0);
    EXPECT_EQ(text_sent().substr(0, 6), "Which?");
}

TEST_F(PromptInputTest, ChoiceWithoutSectionCEchoesTheKey)
{
    const char letters[] = {'1', '2', '3'};
    type("3");
    EXPECT_EQ(prompt_choice(5, 3, letters, 0, 0), '3');
    // With no answer section the key itself is echoed, followed by a line end.
    EXPECT_EQ(text_sent(), "Pick: 3\r\n");
}

namespace {
int32_t byte_variable(const char* name)
{
    size_t pos = 0;
    // Starts at -1 so that a variable that was not read does not pass for a stored 0.
    int32_t value = -1;
    EXPECT_GE(get_var(name, &pos, &value), 0) << name;
    return value;
}
}  // namespace

TEST_F(PromptInputTest, ChooseIntoVariable)
{
    type("B");
    choose_into_variable("5 12 :17");
    EXPECT_EQ(byte_variable("C5"), 11);  // the position of B among 0..9, A, B
    // A variable or a count out of range, or no prompt: nothing is asked or stored.
    type("1");
    choose_into_variable("61 12 :17");
    choose_into_variable("5 37 :17");
    choose_into_variable("5 12");
    EXPECT_EQ(byte_variable("C5"), 11);
    // The typed 1 is still waiting, so none of the three calls read a key.
    EXPECT_TRUE(is_key_waiting());
}

TEST_F(PromptInputTest, KeyOrNumber)
{
    const char letters[] = "xy";
    long value = 0;
    type("b");
    // b is the second key of the prompt and is answered with the second of the given letters.
    EXPECT_EQ(prompt_key_or_number(109, letters, "%ld", &value), 'y');
    // The backspace takes away the 2, so 43 is read. A number returns 0 and goes out through the
    // pointer.
    type("42\b3\r");
    EXPECT_EQ(prompt_key_or_number(109, letters, "%ld", &value), 0);
    EXPECT_EQ(value, 43);
    type("\r");
    // Enter alone is neither key nor number and gives -1.
    EXPECT_EQ(prompt_key_or_number(109, letters, "%ld", &value), -1);
}

TEST_F(PromptInputTest, KeyHelpers)
{
    // Positions count from 1 and 0 means not found; the last argument limits how many keys are
    // searched.
    EXPECT_EQ(find_key_index('C', "ABC", 3), 3);
    EXPECT_EQ(find_key_index('C', "ABC", 2), 0);
    char text[32] = "area\"rest";
    cut_at_quote(text);
    EXPECT_STREQ(text, "area");
    restore_quote(text);
    // The quote is put back and the text ends there; the rest is not recovered.
    EXPECT_STREQ(text, "area\"");
}

TEST_F(PromptInputTest, GetYesNoAsksTheYesNoPromptInTheLowByte)
{
    type("\r");
    // The low byte 1 acts as the default yes, as the hint shows.
    EXPECT_EQ(get_yes_no(0x101), 1);
    EXPECT_EQ(text_sent(), "Sure (Y/n)? Yes");
}

TEST_F(PromptInputTest, ShippedTextsOnAnAnsiTerminal)
{
    // Loads the shipped texts in place of those from SetUp.
    std::ifstream in(std::string(VL_SOURCE_DIR) + "/data/default/SYSTEM/PROMPTS.TXT", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(load(bytes), 0);
    set_caller(TERM_ANSI);
    type("n");
    EXPECT_EQ(prompt_yes_no(53, 1), 0);
    const char* args[] = {"Ann", "3", "9"};
    ASSERT_EQ(print_prompt_data(156, 3, args), 0);
    VtermScreen screen;
    screen.feed(sent());
    EXPECT_EQ(screen.row_text(0), "Use expert mode (no menus shown) (Y/n)? No");
    EXPECT_EQ(screen.row_text(1), "Messages: Ann (3 to 9)");
    EXPECT_EQ(screen.attr(0, 0), 0x0E);
    // Column 10 is the first letter of Ann, right after "Messages: ".
    EXPECT_EQ(screen.attr(1, 10), 0x0F);
}
