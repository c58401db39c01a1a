// Screen lists: one name, a random one of several, all of
// them with /ALL, and the /T= options.

#include <string>

#include "session/prompts/prompt_store.h"
#include "session/prompts/screen_lists.h"
#include "tests/session/menus/menu_call_fixture.h"

namespace {

// Small screen files with distinct texts are put in the screens directory, a list string is shown,
// and the output sent to the caller tells which files were picked. X exists in a plain and a
// colour version to tell the variants apart. Tests that need a known draw install their own random
// function.
class DisplaySpecTest : public MenuCallTest {
protected:
    void SetUp() override
    {
        MenuCallTest::SetUp();
        write_file("A.ASC", "file a\r\n");
        write_file("B.ASC", "file b\r\n");
        write_file("C.ASC", "file c\r\n");
        write_file("X.ASC", "plain x\r\n");
        write_file("X.ANS", "\033[1mcolour x\r\n");
    }
    void TearDown() override
    {
        // The random function is set globally, so it has to be taken out again or it would carry
        // over into the next test.
        set_prompt_random(nullptr);
        MenuCallTest::TearDown();
    }
};

TEST_F(DisplaySpecTest, OneNameIsShown)
{
    show_screen_list("a");
    EXPECT_NE(sent().find("file a"), std::string::npos) << read_file("errorlog.asc");
}

TEST_F(DisplaySpecTest, SeveralNamesShowOneDrawnAtRandom)
{
    // With n choices this draws the last one: for a,b,c it returns 2, which is c.
    set_prompt_random([](uint32_t n) { return n - 1; });
    show_screen_list("a,b,c");
    std::string out = sent();
    EXPECT_NE(out.find("file c"), std::string::npos);
    EXPECT_EQ(out.find("file a"), std::string::npos);
    EXPECT_EQ(out.find("file b"), std::string::npos);
}

TEST_F(DisplaySpecTest, AllShowsEachInOrder)
{
    show_screen_list("a,b,c /ALL");
    std::string out = sent();
    size_t a = out.find("file a"), b = out.find("file b"), c = out.find("file c");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST_F(DisplaySpecTest, ForcedAnsiVariantOnlyForAnsiCallersAndPausesAfter)
{
    // No key typed ahead (it would stop the screen); the pause then waits
    // until the idle time-out.
    show_screen_list("x/T=18");
    // Taking the output here also empties it; otherwise "colour x" would still match the search
    // for " x" after the second call.
    std::string out = sent();
    EXPECT_NE(out.find("colour x"), std::string::npos);
    EXPECT_EQ(out.find("plain x"), std::string::npos);
    ASSERT_FALSE(shown_prompts().empty());
    EXPECT_EQ(shown_prompts()[0], 18) << "the wait prompt after the file";

    set_caller(TERM_ASCII);
    forget_shown();
    show_screen_list("x/T=18");
    // Both versions of the file contain " x", so this one search shows that neither was sent.
    EXPECT_EQ(sent().find(" x"), std::string::npos);
}

TEST_F(DisplaySpecTest, AnsEntriesAreNotDrawnForPlainCallers)
{
    set_caller(TERM_ASCII);
    set_prompt_random([](uint32_t n) { return n - 1; });
    // The fixed draw picks the last entry, which would be x.ans. That file a appears shows the
    // .ans entry was left out before drawing.
    show_screen_list("a,x.ans");
    EXPECT_NE(sent().find("file a"), std::string::npos);
    // When no entry is left for the caller, nothing is sent at all, not even a line end.
    show_screen_list("x.ans,x.ANS");
    EXPECT_EQ(sent(), "");
}

TEST_F(DisplaySpecTest, ShowOnlyWhenAVariantExists)
{
    // The same missing name is shown twice: with /T=32 it is passed over silently, without it the
    // miss goes into the error log.
    show_screen_list("missing/T=32");
    EXPECT_EQ(read_file("errorlog.asc"), "");
    show_screen_list("missing");
    EXPECT_NE(read_file("errorlog.asc"), "");
}

}  // namespace
