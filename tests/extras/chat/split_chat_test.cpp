// The split-screen chat with an ANSI caller, seen on the local copy of the
// caller's screen: 24 caller rows, so the sysop writes on rows 2 to 12 under
// the bar on row 1, the caller on rows 14 to 22 under the bar on row 13.
#include <gtest/gtest.h>

#include <string>

#include "extras/chat/chat.h"
#include "tests/extras/chat/chat_support.h"

namespace {

constexpr int ESC = 27;
constexpr int CTRL_V = 22;

class SplitChat : public ChatCall {
protected:
    void SetUp() override
    {
        ChatCall::SetUp();
        set_text_field(state.config.sysop_chat_bar, "3-[]=");
        set_text_field(state.config.user_chat_bar, "1*<>*");
        put("chatabv.ctl", "hi\r\nHello there\r\n");
    }
    // The chat until the sysop's Esc; look() before it keeps the screen.
    void chat()
    {
        look();
        sysop(ESC);
        EXPECT_EQ(sysop_chat_key(0), 1);
    }
};

TEST_F(SplitChat, BarsAndBothHalves)
{
    caller("hello sysop");
    sysop_types("hello caller");
    caller(" again");
    chat();
    std::string bar = "---[Ann Sysop]";
    bar += std::string(79 - bar.size(), '=');
    EXPECT_EQ(seen_row(1), bar) << seen_rows();
    EXPECT_EQ(seen_row(2), "hello caller") << seen_rows();
    EXPECT_EQ(seen_row(13).substr(0, 14), "*<Carl Caller>") << seen_rows();
    EXPECT_EQ(seen_row(13).size(), 79u);
    EXPECT_EQ(seen_row(14), "hello sysop again") << seen_rows();
    // The chat clears the screen as it ends and the caller is back.
    EXPECT_EQ(state.runopts.activity, ACT_MENU);
    EXPECT_NE(received().find("[P77]"), std::string::npos);
}

TEST_F(SplitChat, TheLastWordWrapsAtTheWindowEdge)
{
    std::string text;
    while (text.size() < 70) text += "abcd ";
    text += "xx ";
    caller(text + "wrapping on");  // "wrapping" starts at column 73, passes 78
    chat();
    EXPECT_EQ(seen_row(14), text.substr(0, 72)) << seen_rows();
    EXPECT_EQ(seen_row(15), "wrapping on") << seen_rows();
}

TEST_F(SplitChat, AWordWithoutABlankInTheSecondHalfIsCutAtTheEdge)
{
    caller("a" + std::string(100, 'b'));
    chat();
    EXPECT_EQ(seen_row(14), "a" + std::string(78, 'b')) << seen_rows();
    EXPECT_EQ(seen_row(15), std::string(22, 'b')) << seen_rows();
}

TEST_F(SplitChat, AbbreviationsAndTheApostrophe)
{
    caller("hi' ");
    sysop_types("/D ");
    chat();
    EXPECT_EQ(seen_row(14), "Hello there'") << seen_rows();
    EXPECT_EQ(seen_row(2), "Sep 21, 2026") << seen_rows();
}

TEST_F(SplitChat, TabAndOverwrite)
{
    caller("abc");
    caller("\t|");
    sysop_types("12345");
    sysop(331);  // Left, three times
    sysop(331);
    sysop(331);
    sysop(CTRL_V);
    sysop_types("xy");
    chat();
    EXPECT_EQ(seen_row(14), "abc     |") << seen_rows();
    EXPECT_EQ(seen_row(2), "12xy5") << seen_rows();
}

TEST_F(SplitChat, InsertingMovesTheRestOfTheLine)
{
    caller("ac");
    caller("\x1b[D");  // Left
    caller("b");
    caller("\x1b[K");  // End
    caller("d");
    chat();
    EXPECT_EQ(seen_row(14), "abcd") << seen_rows();
}

TEST_F(SplitChat, PageUpAndDownKeepTheTextInItsHalf)
{
    for (int i = 1; i <= 20; ++i) caller("l" + std::to_string(i) + "\r");
    caller(std::string("\x1b[M", 3));  // PgUp
    caller("*");
    chat();
    std::string all = seen_rows();
    EXPECT_NE(all.find("*"), std::string::npos) << all;
    EXPECT_EQ(seen_row(12), "") << all;
    EXPECT_EQ(seen_row(23), "") << all;
}

TEST_F(SplitChat, EachHalfKeepsItsOwnCursor)
{
    caller("one\r");
    sysop_types("first\r");
    caller("two");
    sysop_types("second");
    chat();
    EXPECT_EQ(seen_row(2), "first") << seen_rows();
    EXPECT_EQ(seen_row(3), "second") << seen_rows();
    EXPECT_EQ(seen_row(14), "one") << seen_rows();
    EXPECT_EQ(seen_row(15), "two") << seen_rows();
}

TEST_F(SplitChat, AFullHalfScrolls)
{
    for (int i = 1; i <= 12; ++i) caller("line " + std::to_string(i) + "\r");
    chat();
    // Nine rows: past the last one an ANSI half is drawn again with the
    // line before the cursor's on its first row.
    EXPECT_EQ(seen_row(14), "line 9") << seen_rows();
    EXPECT_EQ(seen_row(15), "line 10") << seen_rows();
    EXPECT_EQ(seen_row(17), "line 12") << seen_rows();
    EXPECT_EQ(seen_row(18), "") << seen_rows();
    EXPECT_EQ(seen_row(12), "") << seen_rows();  // the sysop's half is untouched
}

TEST_F(SplitChat, CursorKeysOfTheCallerStayInTheirHalf)
{
    caller("top");
    for (int i = 0; i < 5; ++i) caller("\x1b[A");  // Up, past the first row
    caller("!");
    chat();
    EXPECT_EQ(seen_row(14), "top!") << seen_rows();
    EXPECT_EQ(seen_row(12), "") << seen_rows();
}

TEST_F(SplitChat, TenThousandCharactersWithoutANewLine)
{
    caller(std::string(10000, 'x'));
    std::string words;
    while (words.size() < 10000) words += "some words ";
    caller(words);
    sysop_types("still here");
    chat();
    EXPECT_EQ(seen_row(2), "still here") << seen_rows();
    EXPECT_EQ(seen_row(13).substr(0, 14), "*<Carl Caller>") << seen_rows();
    EXPECT_EQ(state.runopts.activity, ACT_MENU);
}

TEST_F(SplitChat, ControlBytesAndEscapesTypedByTheCallerAreText)
{
    caller("\x1b[2J\x1b[31mred\x1c\x10\x0f\x0c\x07\x16\x01\x19x\x05 ok\x1b");
    chat();
    // Nothing cleared the screen or moved into the sysop's half.
    std::string bar = "---[Ann Sysop]";
    EXPECT_EQ(seen_row(1).substr(0, bar.size()), bar) << seen_rows();
    EXPECT_NE(seen_row(14).find("red"), std::string::npos) << seen_rows();
    EXPECT_NE(seen_row(14).find(" ok"), std::string::npos) << seen_rows();
    for (const std::string& r : seen)
        for (char c : r) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << seen_rows();
}

TEST_F(SplitChat, AShortBarTextPrintsTheNameAlone)
{
    set_text_field(state.config.sysop_chat_bar, "--");
    chat();
    EXPECT_EQ(seen_row(1), "Ann Sysop") << seen_rows();
}

TEST_F(SplitChat, AvatarCallersScrollWithTheAvatarCommand)
{
    set_caller(TERM_AVATAR);
    for (int i = 1; i <= 10; ++i) caller("row " + std::to_string(i) + "\r");
    chat();
    EXPECT_NE(received().find(std::string("\x16\x0a\x01\x0e\x01\x16P", 7)), std::string::npos);
    // Nine rows, scrolled twice: the cursor waits on the last one.
    EXPECT_EQ(seen_row(14), "row 3") << seen_rows();
    EXPECT_EQ(seen_row(21), "row 10") << seen_rows();
    EXPECT_EQ(seen_row(22), "") << seen_rows();
}

}  // namespace
