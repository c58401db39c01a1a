// The line editor on msgtmp of a caller on a scripted line: typing with
// word wrap, the commands, text uploads and what the saved file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "messages/editor/editor.h"
#include "tests/messages/posting/posting_fixture.h"

namespace {

// Drives the line editor through a scripted caller and compares the msgtmp file it leaves.
// answers() pairs a text to wait for with the keys to send then, so the order of a list is the
// order of the dialogue: [P70] comes where text entry begins, [P72] where a command letter is
// awaited. An empty line ends text entry, hence the doubled carriage returns in the scripts.
class LineEditor : public PostingCall {
protected:
    int edit(int flags = 0) { return edit_message_file(flags); }
};

TEST_F(LineEditor, ListEditInsertDeleteAndSave)
{
    answers({{"[P70]", "one\rtwo\rthree\r\r"},
             {"[P72]", "L"},
             {"[P72]", "E"},
             {"Edit which line? ", "2\r"},
             {"two", "\b\b\bTWO\r"},
             {"[P72]", "I"},
             {"Insert before which line? ", "1\r"},
             {"[P70]", "zero\r\r"},
             {"[P72]", "D"},
             {"Enter starting line #:", "4\r"},
             {"Enter ending line #:", "4\r"},
             {"[P72]", "S"}});
    EXPECT_EQ(edit(), EDIT_SAVED);
    // The colour code opens each stretch of typing: zero, which was inserted, and one, where the
    // first entry began. TWO follows one in the same entry and has no code of its own.
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0bzero\n\x10\x0bone\nTWO\n");
}

TEST_F(LineEditor, AbortLeavesNoFile)
{
    answers({{"[P70]", "lost\r\r"}, {"[P72]", "Q"}});
    EXPECT_EQ(edit(), EDIT_NOT_SAVED);
    EXPECT_FALSE(exists("TEMP/msgtmp"));
}

TEST_F(LineEditor, AMessageThatMayNotBeAbortedCannotBeSavedEmpty)
{
    // On an empty text both Q and S are refused under EDITF_NO_ABORT, and C leads back to text
    // entry.
    answers({{"[P70]", "\r"},
             {"[P72]", "Q"},
             {"Can't abort this message", "S"},
             {"Can't abort this message", "C"},
             {"[P70]", "now\r\r"},
             {"[P72]", "S"}});
    EXPECT_EQ(edit(EDITF_NO_ABORT), EDIT_SAVED);
    EXPECT_NE(file("TEMP/msgtmp").find("now\n"), std::string::npos);
}

TEST_F(LineEditor, WordsWrapAtSeventyCharactersAndAParagraphIsSavedAsOneLine)
{
    // Twenty times five characters make exactly 100, ending in a blank, and that last blank is
    // expected in the file too.
    std::string words;
    while (words.size() < 100) words += "word ";
    words.resize(100);
    answers({{"[P70]", words + "\r\r"}, {"[P72]", "S"}});
    EXPECT_EQ(edit(), EDIT_SAVED);
    // The wrapped lines are joined by their blank again.
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0b" + words + "\n");
}

TEST_F(LineEditor, AQuotedTextIsLoadedAndTypingGoesOnBelowIt)
{
    put("TEMP/msgtmp", " B> quoted line\n");
    answers({{"[P70]", "mine\r\r"}, {"[P72]", "S"}});
    EXPECT_EQ(edit(), EDIT_SAVED);
    // The loaded quote is saved with colour 13 and the typed line with 11, so both lines open with
    // a code.
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0d B> quoted line\n\x10\x0bmine\n");
}

TEST_F(LineEditor, DisplayCodesAndControlKeysAreNotTaken)
{
    // The literals are split because a hex escape takes in every hex digit after it: \x1c with b
    // right behind it would be read as one longer escape.
    answers({{"[P70]", std::string("a\x1c"
                                   "b\x1b[2Jc\x01"
                                   "d\r\r")},
             {"[P72]", "S"}});
    EXPECT_EQ(edit(), EDIT_SAVED);
    std::string saved = file("TEMP/msgtmp");
    EXPECT_EQ(saved.substr(0, 4), "\x10\x0b"
                                  "ab");
    // Comparing just the two ends leaves open what becomes of the printable rest of the sequence,
    // while the control bytes may not appear anywhere.
    EXPECT_EQ(saved.substr(saved.size() - 3), "cd\n");
    EXPECT_EQ(saved.find_first_of(std::string("\x1b\x1c\x01", 3)), std::string::npos) << saved;
}

TEST_F(LineEditor, CtrlPPutsAColourCodeAtTheEndOfTheLine)
{
    // Byte 16 is Ctrl-P. The picker asks at [P20], and the answer 12 becomes the bytes 16 and 12
    // in the line, after which typing goes on.
    answers({{"[P70]", "ab\x10"}, {"[P20]", "12\r"}, {"ab", "cd\r\r"}, {"[P72]", "S"}});
    EXPECT_EQ(edit(), EDIT_SAVED);
    EXPECT_EQ(file("TEMP/msgtmp"), "\x10\x0b"
                                   "ab\x10\x0c"
                                   "cd\n");
}

TEST_F(LineEditor, LongLinesOfALoadedFileAreCutIntoLinesOfTheEditor)
{
    put("TEMP/msgtmp", std::string(150, 'x') + "\n");
    answers({{"[P70]", "\r"}, {"[P72]", "S"}});
    EXPECT_EQ(edit(EDITF_KEEP_COLORS), EDIT_SAVED);
    std::string saved = file("TEMP/msgtmp");
    // 69 + 69 + 12 letters, joined again by blanks when saved.
    EXPECT_EQ(saved,
              "\x10\x0b" + std::string(69, 'x') + " " + std::string(69, 'x') + " " + std::string(12, 'x') + "\n");
}

// A text of about 40,000 short lines, then lines of 60 letters up to bytes.
std::string long_text(size_t bytes)
{
    std::string text;
    // Each line is 12 bytes with its newline, so these alone take 480,000. The size asked for must
    // be at least that, or the result comes out longer.
    for (int i = 0; i < 40000; ++i) text += std::string(11, 'x') + "\n";
    while (text.size() + 61 <= bytes) text += std::string(60, 'y') + "\n";
    // The loop stops with at most 60 bytes to go, and here at least 1 is left, so the letter count
    // cannot fall below zero and the text ends at exactly the size asked for.
    if (text.size() < bytes) text += std::string(bytes - text.size() - 1, 'z') + "\n";
    return text;
}

TEST_F(LineEditor, AFortyThousandLineMessageIsToldItsLimitWhileTypingAndSavesWhole)
{
    // Room for the line being typed, not for one more.
    put("TEMP/msgtmp", long_text(EDIT_TEXT_MAX - 270));
    // No empty line comes before the S: with this line taken the limit is reached, and the next
    // key is already a command.
    type_when_waiting("Typed at the limit!\rS");
    EXPECT_EQ(edit(EDITF_KEEP_COLORS), EDIT_SAVED);
    std::string seen = text_sent();
    EXPECT_NE(seen.find(EDIT_LIMIT_TEXT), std::string::npos);
    std::string saved = file("TEMP/msgtmp");
    EXPECT_LE(saved.size(), MESSAGE_TEXT_MAX) << "what was saved can be posted";
    EXPECT_NE(saved.find("Typed at the limit!\n"), std::string::npos);
    // A count above 40,000 shows that the short loaded lines kept their own newlines and were not
    // joined into paragraphs.
    EXPECT_GT(std::count(saved.begin(), saved.end(), '\n'), 40000);
}

}  // namespace
