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
constexpr char CTRL_A = 1;
constexpr char CTRL_F = 6;
constexpr char CTRL_U = 21;

// An extended key as a caller's terminal program sends it: NUL and the
// PC scan code.
std::string scan(char code) { return std::string(1, '\0') + code; }
const std::string CTRL_LEFT = scan(0x73);
const std::string CTRL_RIGHT = scan(0x74);
const std::string CTRL_HOME = scan(0x77);
const std::string CTRL_PGUP = scan(static_cast<char>(0x84));
const std::string CTRL_PGDN = scan(0x76);
const std::string HOME_KEY = scan(0x47);
const std::string INS_KEY = scan(0x52);
const std::string DEL_KEY = scan(0x53);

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

TEST_F(FullScreen, CtrlLeftAndCtrlAMoveToTheStartOfTheWordBefore)
{
    std::string keys = "one two three" + CTRL_LEFT + "X" + CTRL_A + CTRL_A + "Y" + CTRL_Z;
    EXPECT_EQ(edit(keys), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0bone Ytwo Xthree\n");
}

TEST_F(FullScreen, TheWordMovesCrossLinesAndStopAtTheEndsOfTheText)
{
    // From the start: beta, then gamma on the next line; past the last
    // word the cursor goes to the end of its line; back again across the
    // line end to beta.
    std::string keys = "alpha beta\rgamma" + CTRL_PGUP + CTRL_RIGHT + CTRL_F + "1" + CTRL_RIGHT + "2" + CTRL_A +
                       CTRL_LEFT + "3" + CTRL_PGUP + CTRL_LEFT + "4" + CTRL_Z;
    EXPECT_EQ(edit(keys), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0b"
                                   "4alpha 3beta\n1gamma2\n");
}

TEST_F(FullScreen, TheWordMovesPassOverQuotedLines)
{
    put("TEMP/msgtmp", " B> quoted words\n");
    // The quote goes above the typed line; a word move from the typed line
    // back never stops in the quote.
    std::string keys =
        "mine" + std::string(1, CTRL_Q) + "\r" + CTRL_Q + "more" + CTRL_LEFT + CTRL_LEFT + CTRL_LEFT + "X" + CTRL_Z;
    EXPECT_EQ(edit(keys), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0bXmine\n B> quoted words\nmore\n");
}

TEST_F(FullScreen, CtrlHomeErasesTheWholeText)
{
    // Not right after Enter: a telnet client's NUL after CR is no key.
    EXPECT_EQ(edit("some text\rmore lines" + CTRL_HOME + "new" + CTRL_Z), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0bnew\n");
}

TEST_F(FullScreen, AnErasedTextComesBackLineByLineWithCtrlU)
{
    EXPECT_EQ(edit("first\rsecond" + CTRL_HOME + std::string(2, CTRL_U) + CTRL_Z), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0b"
                                   "first\nsecond\n\n");
}

TEST_F(FullScreen, CtrlPgUpAndCtrlPgDnGoToTheStartAndTheEndOfTheText)
{
    EXPECT_EQ(edit("abc\rdef" + CTRL_PGUP + "1" + CTRL_PGDN + "2" + CTRL_Z), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0b"
                                   "1abc\ndef2\n");
}

TEST_F(FullScreen, CtrlPgDnAndCtrlPgUpGoToTheLastAndFirstQuoteLine)
{
    put("TEMP/msgtmp", " B> one\n B> two\n B> three\n");
    // Up between Enter and Ctrl-PgUp: a NUL right after CR is a telnet
    // client's, never a key.
    std::string keys = std::string(1, CTRL_Q) + CTRL_PGDN + "\r" + UP + CTRL_PGUP + "\r" + CTRL_Q + CTRL_Z;
    EXPECT_EQ(edit(keys), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), " B> three\n B> one\n\n");
}

TEST_F(FullScreen, InsSwitchesToOvertypeAndDelDeletesUnderTheCursor)
{
    EXPECT_EQ(edit("abc" + HOME_KEY + DEL_KEY + INS_KEY + "X" + CTRL_Z), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0bXc\n");
    EXPECT_NE(text_sent().find("Ovrtyp"), std::string::npos);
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

TEST_F(FullScreen, AFortyThousandLineMessageIsToldItsLimitAtTheKeyThatWouldPassIt)
{
    std::string text;
    for (int i = 0; i < 40000; ++i) text += std::string(11, 'x') + "\n";
    while (text.size() + 61 <= EDIT_TEXT_MAX - 250) text += std::string(60, 'y') + "\n";
    text += std::string(EDIT_TEXT_MAX - 250 - text.size() - 1, 'z') + "\n";
    put("TEMP/msgtmp", text);
    EXPECT_EQ(edit(CTRL_PGDN + "abcdefghijklmnop\rqrs" + CTRL_Z, EDITF_LOAD_AS_TEXT), EDIT_SAVED);
    EXPECT_NE(text_sent().find(EDIT_LIMIT_TEXT), std::string::npos);
    std::string saved = file("TEMP/msgtmp");
    EXPECT_LE(saved.size(), MESSAGE_TEXT_MAX) << "what was saved can be posted";
    EXPECT_NE(saved.find("abc"), std::string::npos) << "the keys before the limit were taken";
    EXPECT_EQ(saved.find("qrs"), std::string::npos) << "none after it";
}

}  // namespace
