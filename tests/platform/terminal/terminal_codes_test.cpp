/*
 * Checks the byte sequences for colours, cursor moves and clearing to the end of a line, and the
 * decision to move a word to the next line. The format functions fill a caller's buffer of
 * TERM_SEQ_MAX bytes and return the length used, from which the tests build strings to compare.
 * The wrap tests pass text, a column and the wrap column, and need no terminal.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/terminal_codes.h"

namespace {

std::string attr_seq(int term, uint16_t attr)
{
    uint8_t out[TERM_SEQ_MAX];
    std::size_t n = format_attr_seq(term, attr, out);
    return std::string(reinterpret_cast<char*>(out), n);
}

struct AttrCase {
    int term;
    uint16_t attr;
    const char* bytes;
    std::size_t length;  // 0: up to the NUL
};

TEST(ColourSequences, FollowTheCallersLanguage)
{
    // In 0x4A the low digit A is 8 + 2, bright green, giving 1;32, and the high digit 4 is red,
    // giving 41. In 0x8E the top bit is blink: ANSI adds 5, while AVATAR sends 0x0E and then a
    // separate \x16\x02.
    const AttrCase cases[] = {
        {TERM_ANSI, 0x1F, "\033[0;1;37;44m", 0},   {TERM_ANSI, 0x07, "\033[0;37;40m", 0},
        {TERM_ANSI, 0x8E, "\033[0;1;33;5;40m", 0}, {TERM_ANSI, 0x00, "\033[0;30;40m", 0},
        {TERM_ANSI, 0x4A, "\033[0;1;32;41m", 0},   {TERM_AVATAR, 0x8E, "\x16\x01\x0E\x16\x02", 5},
        {TERM_AVATAR, 0x1F, "\x16\x01\x1F", 3},    {TERM_ASCII, 0x1F, "", 0},
    };
    for (const AttrCase& c : cases)
        EXPECT_EQ(attr_seq(c.term, c.attr), c.length ? std::string(c.bytes, c.length) : std::string(c.bytes))
            << "term " << c.term << " attr " << c.attr;
}

TEST(CursorSequences, RowComesFirst)
{
    uint8_t out[TERM_SEQ_MAX];
    std::size_t n = format_goto_seq(TERM_ANSI, 10, 5, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "\033[5;10H");
    n = format_goto_seq(TERM_AVATAR, 10, 5, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), std::string("\x16\x08\x05\x0A", 4));
    n = format_clear_eol_seq(TERM_AVATAR, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "\x16\x07");
    n = format_clear_eol_seq(TERM_ANSI, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "\033[K");
}

struct WrapCase {
    int column;
    int word_length;
    bool wraps;
};

TEST(WordWrap, WordsThatWouldPassTheWrapColumnMove)
{
    // Traced against 79: 55 + 20 = 75 stays, 60 + 20 = 80 moves; 76 + 2 = 78 stays, 77 + 2 = 79
    // moves.
    const WrapCase cases[] = {
        {55, 25, false},  // only 20 bytes are looked at
        {60, 25, true},  {70, 15, true},
        {62, 15, false}, {77, 2, true},  // the word and the blank after it pass column 79
        {76, 2, false},
    };
    for (const WrapCase& c : cases) {
        std::string text(static_cast<std::size_t>(c.word_length), 'w');
        text += ' ';
        EXPECT_EQ(wrap_before(reinterpret_cast<const uint8_t*>(text.data()), text.size(), c.column, 79), c.wraps)
            << "column " << c.column << " length " << c.word_length;
    }
}

TEST(WordWrap, BreakCharactersEndTheLook)
{
    for (uint8_t b : {' ', '\r', '\n', '\0', '\x10', '\x1B', '\x16', '\x19', '\x1C'})
        EXPECT_TRUE(is_word_break(b)) << int(b);
    EXPECT_FALSE(is_word_break('x'));
    // The look stops at 0x10 after two letters, 75 + 2 = 77; taking all nine bytes as one word
    // would reach 84 and wrap.
    const uint8_t colour_inside[] = {'a', 'b', 0x10, 0x1F, 'c', 'd', 'e', 'f', 'g'};
    EXPECT_FALSE(wrap_before(colour_inside, sizeof colour_inside, 75, 79));
    // The end of the text is a break: the next text may start a new word.
    const uint8_t tail[] = {'a', 'b'};
    EXPECT_FALSE(wrap_before(tail, sizeof tail, 76, 79));
}

}  // namespace
