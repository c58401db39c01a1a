// Prompts as a real telnet caller meets them on the shipped defaults: a
// prompt read as a question line is one, never the raw definition of a
// yes/no prompt.

#include <string>
#include <vector>

#include "tests/session/e2e/board.h"

namespace {

constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* EXTRAS = R"(Extras [^(]*\(([A-Z?],)+[A-Z?]\))";

class PromptShapes : public BoardTest {};

TEST_F(PromptShapes, PurgingUsersAsksForTheDaysInWords)
{
    lay_tree();
    add_user("Sam Sysop", "secret", 255);
    int step = -1;
    std::string seen = call_with_keys(
        "Sam Sysop", "secret",
        {{"x\r", EXTRAS}, {"p\r", R"(how many days \(0 to cancel\): )"}, {"0\r", EXTRAS}, {"q\r", TOP}}, &step);
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n"
                       << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);
    std::string answer = key_answer(seen, 2);
    std::vector<std::string> rows = screens_rows(answer);
    EXPECT_TRUE(has_row(rows, "Purge the users not on for how many days (0 to cancel):")) << joined(rows);
    EXPECT_EQ(answer.find("/ID"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("/FLAG"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("YN"), std::string::npos) << answer;
    EXPECT_EQ(users().size(), 1u);
}

}  // namespace
