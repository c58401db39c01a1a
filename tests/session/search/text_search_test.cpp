/*
 * Checks the search compiler and evaluator by tables of expressions, then looks at the compiled
 * formula and at reading from streams. Rows that must compile are fed their text twice through one
 * search, and rows that must be refused are compared by error code. A search gathers marks from
 * each text or file fed to it until eval_search answers and clears them, which several tests here
 * rely on. Each test frees the searches it compiles and closes its files.
 */
#include "session/search/text_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/printed_case.h"

namespace {

// A row states only hit or no hit; an expression that fails to compile fails its test instead of
// counting as no hit.
struct MATCHROW {
    const char* expression;
    const char* text;
    bool hit;
};

// Expressions against texts: the text is one candidate, case ignored.
const MATCHROW MATCHES[] = {
    {"apple", "Green Apples", true},
    {"apple", "a pear", false},
    {"apple and pear", "PEAR then apple", true},
    {"apple and pear", "only an apple", false},
    {"apple pear", "pear, apple", true},
    {"apple pear", "pear alone", false},
    {"apple or pear", "a pear", true},
    {"apple or pear", "a plum", false},
    {"apple or pear and plum", "apple and plum", true},
    {"apple or pear and plum", "apple alone", false},
    {"apple or pear and plum", "plum alone", false},
    {"not apple", "pear", true},
    {"not apple", "an apple", false},
    {"apple not pear", "apple", true},
    {"apple not pear", "apple pear", false},
    {"apple or (pear and not plum)", "pear", true},
    {"apple or (pear and not plum)", "pear plum", false},
    {"apple or (pear and not plum)", "apple plum", true},
    {"(apple or pear) (plum)", "pear plum", true},
    {"(apple or pear) (plum)", "pear", false},
    {"\"red apple\" plum", "a red apple and a plum", true},
    {"\"red apple\" plum", "a red plum and an apple", false},
    {"\"and\"", "this and that", true},
    {"NOT (apple OR pear)", "plum", true},
    {"NOT (apple OR pear)", "pear", false},
    {"c++", "I like C++ a lot", true},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MATCHROW; without it a failing row would be printed as raw bytes.
void PrintTo(const MATCHROW& r, std::ostream* os)
{
    print_text(r.expression, os);
    *os << (r.hit ? " finds " : " does not find ");
    print_text(r.text, os);
}

class SearchMatches : public ::testing::TestWithParam<MATCHROW> {};

TEST_P(SearchMatches, HitOrNoHit)
{
    const MATCHROW& row = GetParam();
    // Preset to -1 rather than SEARCH_OK, so the check below shows that a successful compile
    // stores its result.
    int error = -1;
    SEARCH* s = compile_search(row.expression, &error);
    // The assertion leaves the test body on a null search, so the calls below do not receive one.
    ASSERT_NE(s, nullptr) << row.expression << ": " << search_error_text(error);
    EXPECT_EQ(error, SEARCH_OK);
    search_text(row.text, s);
    EXPECT_EQ(eval_search(s), row.hit ? 1 : 0) << row.expression << " / " << row.text;
    // The marks were cleared: the same candidate again gives the same answer.
    search_text(row.text, s);
    EXPECT_EQ(eval_search(s), row.hit ? 1 : 0) << row.expression << " / " << row.text << " again";
    free_search(s);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchMatches, ::testing::ValuesIn(MATCHES));

struct BADROW {
    const char* expression;
    int error;
};

// Some rows fit more than one reason and so fix which one is reported: "and" or "not" alone counts
// as no terms rather than a missing term, and an empty quoted term gives no terms even beside
// "apple". In "apple) or (pear" the brackets are equal in number, yet the closing one comes first,
// so it is unbalanced.
const BADROW BAD[] = {
    {"", SEARCH_NO_TERMS},
    {"   ", SEARCH_NO_TERMS},
    {"and", SEARCH_NO_TERMS},
    {"\"\"", SEARCH_NO_TERMS},
    {"apple \"\"", SEARCH_NO_TERMS},
    {"(apple", SEARCH_UNBALANCED},
    {"apple)", SEARCH_UNBALANCED},
    {"((apple or pear)", SEARCH_UNBALANCED},
    {"apple) or (pear", SEARCH_UNBALANCED},
    {"apple and", SEARCH_MISSING_TERM},
    {"or apple", SEARCH_MISSING_TERM},
    {"apple and or pear", SEARCH_MISSING_TERM},
    {"apple ()", SEARCH_MISSING_TERM},
    {"not", SEARCH_NO_TERMS},
    {"\"red apple", SEARCH_UNCLOSED_QUOTE},
};

// The default branch prints the bare number, so a row with a code not listed here can still be
// identified in the output.
void PrintTo(const BADROW& r, std::ostream* os)
{
    print_text(r.expression, os);
    switch (r.error) {
    case SEARCH_NO_TERMS: *os << ": no terms"; break;
    case SEARCH_UNBALANCED: *os << ": unbalanced"; break;
    case SEARCH_MISSING_TERM: *os << ": missing term"; break;
    case SEARCH_UNCLOSED_QUOTE: *os << ": unclosed quote"; break;
    default: *os << ": error " << r.error; break;
    }
}

class SearchRefuses : public ::testing::TestWithParam<BADROW> {};

TEST_P(SearchRefuses, WithItsReason)
{
    const BADROW& row = GetParam();
    // Starts as SEARCH_OK, so a refusal that forgot to store its reason would fail the comparison
    // below.
    int error = SEARCH_OK;
    EXPECT_EQ(compile_search(row.expression, &error), nullptr) << row.expression;
    EXPECT_EQ(error, row.error) << row.expression;
    EXPECT_STRNE(search_error_text(error), "");
}

INSTANTIATE_TEST_SUITE_P(Table, SearchRefuses, ::testing::ValuesIn(BAD));

// In the formula each term becomes its index in order of appearance, neighbouring terms are joined
// by &, and brackets are kept. So "apple or (pear and not plum)" gives 0 for apple, 1 for pear and
// 2 for plum, hence 0|(1&!2).
TEST(SearchFormula, IsBuiltAsDesigned)
{
    struct {
        const char* expression;
        const char* formula;
    } rows[] = {
        {"apple", "0"},
        {"apple pear", "0&1"},
        {"apple or (pear and not plum)", "0|(1&!2)"},
        {"\"red apple\" plum", "0&1"},
    };
    for (auto& r : rows) {
        SEARCH* s = compile_search(r.expression);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->formula, r.formula) << r.expression;
        free_search(s);
    }
    SEARCH* s = compile_search("\"red apple\" plum");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->terms[0].text, "RED APPLE");
    // The term is stored in capitals without its quotes, and the blank counts: 3 + 1 + 5 = 9.
    EXPECT_EQ(s->terms[0].len, 9);
    EXPECT_EQ(s->count, 2);
    free_search(s);
}

TEST(SearchFormula, KeepsTheFirstEightyTerms)
{
    std::string expression;
    // The last term gets no " and " behind it, since an operator with nothing after it is refused
    // as a missing term.
    for (int i = 0; i < 81; ++i) expression += "w" + std::to_string(i) + (i < 80 ? " and " : "");
    SEARCH* s = compile_search(expression.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, SEARCH_MAX_TERMS);
    // Index 79 is the eightieth term; w80, the eighty-first, is the one left out.
    EXPECT_EQ(s->terms[79].text, "W79");
    std::string all;
    // The text holds w0 to w79 but not w80. All terms are joined by and, so the answer 1 shows
    // that the dropped term is not demanded either.
    for (int i = 0; i < 80; ++i) all += "w" + std::to_string(i) + " ";
    search_text(all.c_str(), s);
    EXPECT_EQ(eval_search(s), 1);
    free_search(s);
}

TEST(SearchFormula, EachCandidateStartsFromNothing)
{
    SEARCH* s = compile_search("apple");
    ASSERT_NE(s, nullptr);
    search_text("apple", s);
    EXPECT_EQ(eval_search(s), 1);
    search_text("pear", s);
    EXPECT_EQ(eval_search(s), 0);
    free_search(s);
}

// The caller owns the stream and must close it; closing also removes the temporary file.
FILE* file_of(const std::string& bytes)
{
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

TEST(SearchFile, FindsAMatchThatRestartsInsideAPartialOne)
{
    SEARCH* s = compile_search("abc");
    ASSERT_NE(s, nullptr);
    FILE* f = file_of("xxAABCxx");
    search_file(f, s);
    std::fclose(f);
    EXPECT_EQ(eval_search(s), 1);
    // After ABA the match fails at its third letter, and the search has to go on from that A to
    // find the ABC behind it. Restarting only at the following B would miss it.
    f = file_of("xxABABCx");
    search_file(f, s);
    std::fclose(f);
    EXPECT_EQ(eval_search(s), 1);
    free_search(s);
}

TEST(SearchFile, ColourCodesDoNotBreakAMatch)
{
    SEARCH* s = compile_search("apple");
    ASSERT_NE(s, nullptr);
    // The escape \x0C ends at p, which is no hex digit, so exactly two bytes stand between "ap"
    // and "ple".
    FILE* f = file_of(std::string("an ap\x10\x0Cple"));
    search_file(f, s);
    std::fclose(f);
    EXPECT_EQ(eval_search(s), 1);
    free_search(s);
}

TEST(SearchFile, StopsAtTheEndOfTheText)
{
    SEARCH* s = compile_search("pear");
    ASSERT_NE(s, nullptr);
    // The explicit length, 5 + 1 + 4 = 10, keeps the NUL and "pear" in the file; built from the
    // bare literal, the string would end at "apple" and prove nothing.
    FILE* f = file_of(std::string("apple\0pear", 10));
    EXPECT_EQ(search_file(f, s), 0);
    std::fclose(f);
    EXPECT_EQ(eval_search(s), 0);
    free_search(s);
}

// The string supplies one term and the file the other, with no evaluation between them. Calling
// eval_search after the string would clear the mark for apple, and the final answer would be 0.
TEST(SearchFile, TextAndFileOfOneCandidateCountTogether)
{
    SEARCH* s = compile_search("apple and pear");
    ASSERT_NE(s, nullptr);
    search_text("an apple", s);
    FILE* f = file_of("and a pear");
    search_file(f, s);
    std::fclose(f);
    EXPECT_EQ(eval_search(s), 1);
    free_search(s);
}

TEST(SearchText, ReadsLongTextsWhole)
{
    SEARCH* s = compile_search("needle");
    ASSERT_NE(s, nullptr);
    // The term starts at offset 5000, so a search that read only a shorter leading part of the
    // text would miss it.
    std::string hay(5000, 'x');
    hay += "Needle";
    search_text(hay.c_str(), s);
    EXPECT_EQ(eval_search(s), 1);
    free_search(s);
}

}  // namespace
