// The full-screen editor of an ANSI caller who chose it, on msgtmp: typing
// with word wrap, cursor keys, the quote window, the menu, and the bounded
// line buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "messages/editor/editor.h"
#include "tests/messages/posting/posting_fixture.h"

namespace {

constexpr const char* LEFT = "\x1b[D";
constexpr const char* UP = "\x1b[A";
constexpr char CTRL_Q = 17;
constexpr char CTRL_Z = 26;
constexpr char CTRL_Y = 25;
constexpr char CTRL_B = 2;
constexpr char CTRL_P = 16;

class FullScreen : public PostingCall {
protected:
    void SetUp() override
    {
        PostingCall::SetUp();
        state.session.user.editor = 1;
        state.session.mode =
            static_cast<uint16_t>((state.session.mode & ~MODE_EMULATION) | MODE_EMU_ANSI << MODE_EMULATION_SHIFT);
    }
    int edit(const std::string& keys, int flags = 0)
    {
        type(keys);
        return edit_message_file(flags);
    }
};

TEST_F(FullScreen, TypedTextIsSavedWithTheMessageColour)
{
    EXPECT_EQ(edit(std::string("Hello world") + CTRL_Z), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0bHello world\n");
    // The text stood on the first text row, from column 2.
    EXPECT_NE(text_sent().find("Hello world"), std::string::npos);
}

TEST_F(FullScreen, CursorKeysMoveWithinAndBetweenLines)
{
    std::string keys = std::string("abc\rdef") + UP + LEFT + "X" + CTRL_Z;
    EXPECT_EQ(edit(keys), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0b"
                                   "abXc\ndef\n");
}

TEST_F(FullScreen, AParagraphWrapsAsTypedAndIsSavedAsOneLine)
{
    std::string words;
    while (words.size() < 200) words += "words ";
    EXPECT_EQ(edit(words + "\r" + std::string(100, 'w') + CTRL_Z), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0b" + words + "\n" + std::string(100, 'w') + "\n");
}

TEST_F(FullScreen, QuoteLinesAreCopiedFromTheQuoteWindow)
{
    put("TEMP/msgtmp", " B> line one\n B> line two\n");
    std::string keys = std::string(1, CTRL_Q) + "\r" + CTRL_Q + "my answer" + CTRL_Z;
    EXPECT_EQ(edit(keys), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), " B> line one\nmy answer\n");
    EXPECT_NE(text_sent().find("Quote window: CTRL-Q switch, CTRL-K kill window"), std::string::npos);
}

TEST_F(FullScreen, TheMenuSavesOrAbortsAndALineCanBeDeleted)
{
    EXPECT_EQ(edit(std::string("gone") + CTRL_Y + "/S"), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0b\n");
    EXPECT_EQ(edit("text\r/AY"), EDIT_NOT_SAVED);
    EXPECT_FALSE(exists("TEMP/msgtmp"));
}

TEST_F(FullScreen, AMessageThatMayNotBeAbortedSaysSo)
{
    EXPECT_EQ(edit("/AY x" + std::string(1, CTRL_Z), EDITF_NO_ABORT), EDIT_SAVED);
    EXPECT_NE(text_sent().find("Can't abort this message"), std::string::npos);
}

TEST_F(FullScreen, AnUploadedTextStandsAsOneLineAndIsCopiedInWhenSaved)
{
    put("UP.TXT", "uploaded\x1b[5m text\r\nsecond\r\n");
    std::string keys = std::string(1, CTRL_B) + "YC:\\UP.TXT\r" + "mine" + CTRL_Z;
    EXPECT_EQ(edit(keys), EDIT_SAVED);
    EXPECT_NE(text_sent().find("<Text File #1>"), std::string::npos);
    EXPECT_EQ(file("TEMP/msgtmp"), "uploaded[5m text\nsecond\nmine\n");
    EXPECT_FALSE(exists("TEMP/1.tmp"));
}

TEST_F(FullScreen, TheColourPickerPutsAColourCodeAtTheCursorAndChangesItAgain)
{
    std::string keys = std::string("ab") + CTRL_P + "12\r" + CTRL_P + "14\r" + "cd" + CTRL_P + "\x1b[C\r" + CTRL_Z;
    EXPECT_EQ(edit(keys), EDIT_SAVED);
    // The second choice replaced the first code; the third took sample 8 of row 0.
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0b"
                                   "ab\x10\x0e"
                                   "cd\x10\x08\n");
}

TEST_F(FullScreen, APastedFloodCannotOverflowALine)
{
    // No blank to wrap at: every line is cut at its width, and the display
    // codes and DEL bytes pasted in between are never taken into a line.
    std::string flood;
    for (int i = 0; i < 1200; ++i)
        flood += "\x1c\x7f"
                 "z";
    EXPECT_EQ(edit(flood + CTRL_Z), EDIT_SAVED);
    std::string saved = file("TEMP/msgtmp");
    EXPECT_EQ(static_cast<size_t>(std::count(saved.begin(), saved.end(), 'z')), 1200u);
    EXPECT_EQ(saved.find_first_of("\x1c\x7f"), std::string::npos);
}

}  // namespace
