/*
 * Checks by table how a modem line is compared with a configured pattern.
 */
#include <gtest/gtest.h>

#include "session/answer/answer.h"

namespace {

struct REPLYCASE {
    const char* line;
    const char* pattern;
    int match;
};

TEST(MatchModemReply, ExactComparisonIgnoringLineEnds)
{
    // A backslash before digits gives a character code, so \67 is C and \88 is X; before a letter
    // it is dropped.
    const REPLYCASE cases[] = {
        {"CONNECT 1200\r", "CONNECT 1200", 1},
        {"CONNECT 1200\r", "CONNECT", 0},
        {"\r\nRING\r\n", "RING", 1},
        {"RI\rNG", "RING", 1},
        {"ring\r", "RING", 0},
        {"\r", "", 1},
        {"A\r", "", 0},
        {"CONNECT\r", "\\67ONNECT", 1},
        {"CONNECT\r", "C\\ONNECT", 1},
        {"X\r", "\\88", 1},
    };
    for (const REPLYCASE& c : cases)
        EXPECT_EQ(match_modem_reply(c.line, c.pattern), c.match) << c.line << " / " << c.pattern;
}

}  // namespace
