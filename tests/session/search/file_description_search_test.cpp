/*
 * Checks how search expressions compile and what they answer for a candidate given as a string or
 * as a stream. Two helpers run the full cycle of compiling, feeding, evaluating and freeing, while
 * tests that reuse or inspect a search hold the pointer themselves. The last test works on the
 * shared output state and has to leave it clean.
 */
#include "session/search/text_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/terminal/outstate.h"

namespace {

// Gives -1 for an expression that does not compile, so a refusal cannot pass for an answer of 0 or
// 1.
int matches(const char* expression, const char* text)
{
    SEARCH* s = compile_search(expression);
    if (s == nullptr) return -1;
    search_text(text, s);
    int r = eval_search(s);
    free_search(s);
    return r;
}

// Writing by size lets a NUL inside the bytes reach the stream, and the rewind makes search_file
// start at the first byte.
int stream_matches(const char* expression, const std::string& bytes)
{
    SEARCH* s = compile_search(expression);
    if (s == nullptr) return -1;
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    search_file(f, s);
    fclose(f);
    int r = eval_search(s);
    free_search(s);
    return r;
}

TEST(FileSearch, OneTermMatchesWithoutRegardToCase)
{
    EXPECT_EQ(matches("apple", "Green Apples"), 1);
    EXPECT_EQ(matches("apple", "Green pears"), 0);
}

TEST(FileSearch, AndOrNot)
{
    EXPECT_EQ(matches("apple and pear", "PEAR then apple"), 1);
    EXPECT_EQ(matches("apple and pear", "apple only"), 0);
    EXPECT_EQ(matches("apple pear", "pear apple"), 1);
    EXPECT_EQ(matches("not apple", "a plum"), 1);
    EXPECT_EQ(matches("not apple", "an apple"), 0);
    EXPECT_EQ(matches("apple | pear", "pear"), 1);
    EXPECT_EQ(matches("apple & !pear", "apple pear"), 0);
}

// The first row separates the two readings: if and bound first, "apple" alone would already give
// 1.
TEST(FileSearch, OrBindsTighterThanAnd)
{
    // (apple or pear) and plum.
    EXPECT_EQ(matches("apple or pear and plum", "apple"), 0);
    EXPECT_EQ(matches("apple or pear and plum", "pear plum"), 1);
    EXPECT_EQ(matches("apple or (pear and not plum)", "pear"), 1);
    EXPECT_EQ(matches("apple or (pear and not plum)", "pear plum"), 0);
}

TEST(FileSearch, QuotedWordsAreOneTerm)
{
    EXPECT_EQ(matches("\"red apple\" plum", "a red apple and a plum"), 1);
    EXPECT_EQ(matches("\"red apple\" plum", "red plum apple"), 0);
}

TEST(FileSearch, MarksAreClearedByTheEvaluation)
{
    SEARCH* s = compile_search("apple");
    search_text("apple", s);
    EXPECT_EQ(eval_search(s), 1);
    search_text("pear", s);
    EXPECT_EQ(eval_search(s), 0);
    free_search(s);
}

TEST(FileSearch, StreamsFindTermsAfterAFalseStartAndAcrossColourCodes)
{
    // The second A breaks the match begun by the first and must itself begin the next one, or ABC
    // is missed.
    EXPECT_EQ(stream_matches("abc", "xAABCx"), 1);
    EXPECT_EQ(stream_matches("hello", std::string("HEL\x10\x0CLO")), 1);
    // The length 11 carries the NUL and the word behind it into the file, so the 0 comes from
    // reading that ends at the NUL.
    EXPECT_EQ(stream_matches("world", std::string("hello\0world", 11)), 0);
}

TEST(FileSearch, ExpressionsWithoutTermsCompileToNothing)
{
    EXPECT_EQ(compile_search(""), nullptr);
    EXPECT_EQ(compile_search("and or ( )"), nullptr);
}

TEST(FileSearch, AtMostEightyTerms)
{
    std::string e;
    // Builds t0 to t80, one term more than the limit; the surplus is dropped and the expression
    // still compiles.
    for (int i = 0; i < 81; ++i) e += "t" + std::to_string(i) + " ";
    SEARCH* s = compile_search(e.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, SEARCH_MAX_TERMS);
    free_search(s);
}

}  // namespace

namespace {

TEST(FileSearchHighlight, AFreedSearchLeftInTheOutputStateIsNotFollowed)
{
    SEARCH* s = compile_search("rules");
    set_highlight_search(s);
    // The search is freed before its pointer is put back by hand, so highlight_terms meets a dead
    // pointer together with a text its term would have matched.
    free_search(s);
    const char text[] = "RULES";
    out_state.highlight = s;  // left behind by a listing that ended
    EXPECT_EQ(highlight_terms(text, text + 5), 0);
    // The output state outlives this test, so the dead pointer must not stay in it.
    out_state.highlight = nullptr;
}

}  // namespace
