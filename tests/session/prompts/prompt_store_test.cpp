/*
 * Loads small prompt files and checks what the store hands back afterwards: names, definition
 * counts, heads, body lines and the text sent to the caller. Internal prompts sit at fixed
 * numbers, while a name outside that list becomes a custom prompt reached by its name. Tests of
 * prompt text call load() first, because the lookups read what that load left behind. Where a
 * prompt has several definitions, a queue of draws and the user's level decide which one is used,
 * so both are set before the head is fetched.
 */
#include "tests/session/prompts/prompt_fixture.h"

#include <fstream>
#include <set>

#include "tests/support/exit_text.h"

namespace {

std::string head_of(uint16_t n)
{
    char head[PROMPT_LINE_SIZE];
    get_prompt_head(n, head);
    return head;
}

}  // namespace

// The lookup is exact about case: "More" gives 1 and no match, although the loader accepts a
// ":More:" line for prompt 3.
TEST_F(PromptTest, HasThreeHundredThirtyNames)
{
    EXPECT_EQ(prompt_count(), 330);
    char name[64];
    get_prompt_name(3, name);
    EXPECT_STREQ(name, "more");
    get_prompt_name(329, name);
    EXPECT_STREQ(name, "msg hdr flags keys");
    uint16_t n = 0;
    EXPECT_EQ(find_prompt_name("enter name&num", &n), 0);
    EXPECT_EQ(n, 26);
    EXPECT_EQ(find_prompt_name("More", &n), 1);
    EXPECT_TRUE(is_blank_prompt(251));
    EXPECT_FALSE(is_blank_prompt(250));
}

TEST_F(PromptTest, LoadsCrLfAndLfLinesUpToCtrlZ)
{
    // The first line after a name is the head and the following lines are the body, whichever line
    // end they use. The ^Z ends the file even in mid-text, so the "wait prompt" after it gets no
    // definition.
    ASSERT_EQ(load("; comment\r\n:More:Press Enter\r\nsecond line\n:yesno:YN\nQ?\r\n\x1a:wait prompt:never\r\n"), 0);
    EXPECT_EQ(head_of(3), "Press Enter");
    EXPECT_EQ(head_of(0), "YN");
    EXPECT_EQ(prompt_definition_count(3), 1);
    EXPECT_EQ(prompt_definition_count(18), 0);  // after the ^Z
    ASSERT_EQ(print_prompt(3), 0);
    EXPECT_EQ(text_sent(), "Press Entersecond line");
}

TEST_F(PromptTest, KeepsCp437BytesAndLongLinesWhole)
{
    // 300 characters go beyond what a one-byte length could hold, and the high bytes at both ends
    // show that neither the start nor the tail is altered.
    std::string long_line(300, 'x');
    long_line[0] = '\xDB';
    long_line[299] = '\xB0';
    ASSERT_EQ(load(":custom one:\xC9\xCD\xBB\r\n" + long_line + "\r\n"), 0);
    ASSERT_EQ(custom_prompt_count(), 1u);
    PROMPTREADER r{};
    char head[PROMPT_LINE_SIZE];
    ASSERT_EQ(open_named_prompt("custom one", &r, head), 0);
    EXPECT_STREQ(head, "\xC9\xCD\xBB");
    const char* body = next_prompt_line(&r);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body), long_line);
}

TEST_F(PromptTest, MissingInternalPromptsAreListed)
{
    ASSERT_EQ(load("; nothing but comments\r\n"), 0);
    char list[8192];
    // 318 is the 330 slots less the 12 blank ones, which are not reported because no file has to
    // define them.
    EXPECT_EQ(list_missing_prompts(list, sizeof list), 318);
    EXPECT_EQ(std::string(list).rfind("yesno,more with ns,", 0), 0u);
    EXPECT_EQ(std::string(list).find("blank prompt"), std::string::npos);
    EXPECT_EQ(print_prompt(3), -1);
    EXPECT_EQ(text_sent(), "");
}

TEST_F(PromptTest, StartupListsMissingPromptsOnTheConsole)
{
    std::string file;
    // Every name is defined except numbers 0 and 51, so exactly "yesno" and "alert" should be
    // reported.
    for (uint16_t n = 0; n < PROMPT_COUNT; ++n)
        if (!is_blank_prompt(n) && n != 0 && n != 51) file += std::string(":") + prompt_name(n) + ":x\r\n";
    state.runopts.activity = 1;
    state.node_number = 1;
    // The key is queued before load() because the report waits for one; with an empty queue there
    // would be nothing to end the wait.
    bios_stuff_key(' ');
    ASSERT_EQ(load(file), 0);
    std::string screen;
    for (int row = 0; row < 25; ++row) screen += row_text(term(), row) + "\n";
    EXPECT_NE(screen.find("Loading PROMPTS.TXT -"), std::string::npos) << screen;
    EXPECT_NE(screen.find("The following internal prompts are missing:\nyesno,alert,\nPress a key"), std::string::npos)
        << screen;
    EXPECT_FALSE(bios_key_waiting());  // the key was taken
}

TEST_F(PromptTest, MissingFileIsTheDesignedError)
{
    // The load ends the process, so it runs in a child process and the test only looks at the exit
    // code and the text on stderr.
    EXPECT_EXIT(
        {
            exit_text_to_stderr();
            load_prompts();
        },
        ::testing::ExitedWithCode(1), "PROMPTS\\.TXT Not found\n");
}

TEST_F(PromptTest, RandomDefinitionsChooseByTheDraw)
{
    ASSERT_EQ(load(":yesno:first\r\n:yesno:second\r\n:yesno:third\r\n"), 0);
    EXPECT_EQ(prompt_definition_count(0), 3);
    // Draws count from 0 in file order, so 0, 1, 2, 1 give first, second, third, second.
    draws() = {0, 1, 2, 1};
    EXPECT_EQ(head_of(0), "first");
    EXPECT_EQ(head_of(0), "second");
    EXPECT_EQ(head_of(0), "third");
    EXPECT_EQ(head_of(0), "second");
}

TEST_F(PromptTest, ConditionalDefinitionWinsWhenItHolds)
{
    ASSERT_EQ(load(":yesno:/S=s50:A\r\n:yesno:B\r\n"), 0);
    state.session.user.online_sl = 60;
    // At level 60 the condition s50 holds, and A is taken for either draw.
    draws() = {0, 1};
    EXPECT_EQ(head_of(0), "A");
    EXPECT_EQ(head_of(0), "A");
    // Below s50 only the plain definition counts: a draw of 1 takes it, a
    // draw of 2 runs past it and the prompt shows nothing.
    state.session.user.online_sl = 10;
    // The queue counts from 0: its 0 is the first draw, which takes B, and its 1 is the second,
    // which finds no further definition.
    draws() = {0, 1};
    EXPECT_EQ(head_of(0), "B");
    EXPECT_EQ(head_of(0), "");
}

TEST_F(PromptTest, BodyConditionLines)
{
    // A /S= line is shown only when its condition holds. A /E= line ends the body when its
    // condition holds; at level 5 it does not, and the line itself is printed as text.
    ASSERT_EQ(load(":more:H\r\n/S=s100:boss\r\nall\r\n/E=s10\r\nlow only\r\n"), 0);
    state.session.user.online_sl = 5;
    ASSERT_EQ(print_prompt(3), 0);
    EXPECT_EQ(text_sent(), "Hall/E=s10low only");
    state.session.user.online_sl = 100;
    ASSERT_EQ(print_prompt(3), 0);
    EXPECT_EQ(text_sent(), "Hbossall");
}

TEST_F(PromptTest, NamedPromptLookups)
{
    ASSERT_EQ(load(":welcome:hi\r\n:more:M\r\n:123:x\r\n"), 0);
    PROMPTREADER r{};
    char head[PROMPT_LINE_SIZE];
    EXPECT_EQ(open_named_prompt("welcome", &r, head), 0);
    EXPECT_STREQ(head, "hi");
    EXPECT_EQ(open_named_prompt("Welcome", &r, head), -1);
    // A leading colon selects the internal prompts, by name or by number, so ":welcome" fails
    // although a custom prompt of that name is loaded.
    EXPECT_EQ(open_named_prompt(":more", &r, head), 0);
    EXPECT_STREQ(head, "M");
    EXPECT_EQ(open_named_prompt(":3", &r, head), 0);
    EXPECT_STREQ(head, "M");
    EXPECT_EQ(open_named_prompt(":welcome", &r, head), -1);
}

TEST_F(PromptTest, BlankPromptSlotFailsAndIsLogged)
{
    ASSERT_EQ(load(":blank prompt:should never show\r\n"), 0);
    EXPECT_EQ(print_prompt(251), -1);  // and the program goes on
    EXPECT_EQ(text_sent(), "");
    std::string log = file("SYS/errorlog.asc");
    // The log is looked for under both spellings, since the host's file names may be
    // case-sensitive.
    if (log.empty()) log = file("SYS/ERRORLOG.ASC");
    EXPECT_NE(log.find("Attempt to access blank prompt #251"), std::string::npos);
}

TEST_F(PromptTest, ShippedPromptFileHasEveryInternalName)
{
    std::ifstream in(std::string(VL_SOURCE_DIR) + "/data/default/SYSTEM/PROMPTS.TXT", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(load(bytes), 0);
    char list[8192];
    EXPECT_EQ(list_missing_prompts(list, sizeof list), 0) << list;
    for (uint16_t n = 0; n < PROMPT_COUNT; ++n) {
        if (is_blank_prompt(n)) continue;
        // A second definition would make the choice random, and a misspelt name would be counted
        // as a custom prompt below.
        EXPECT_EQ(prompt_definition_count(n), 1) << prompt_name(n);
    }
    EXPECT_EQ(custom_prompt_count(), 0u);
    EXPECT_EQ(head_of(0), "YN");
}

TEST_F(PromptTest, WithoutAnInstalledSourceTheChoiceIsRandom)
{
    set_prompt_random(nullptr);
    ASSERT_EQ(load(":yesno:/S=S50:high\r\n:yesno:low\r\n:more:M\r\n/S=S100:boss \r\nall\r\n"), 0);
    state.session.user.online_sl = 60;
    EXPECT_EQ(head_of(0), "high");
    state.session.user.online_sl = 10;
    // The fixed seed makes the 64 draws repeatable.
    srandom(1);
    std::set<std::string> heads;
    for (int i = 0; i < 64; ++i) heads.insert(head_of(0));
    EXPECT_EQ(heads, (std::set<std::string>{"", "low"}));  // both draws of two come up
    state.session.user.online_sl = 100;
    ASSERT_EQ(print_prompt(3), 0);
    EXPECT_EQ(text_sent(), "Mboss all");
}
