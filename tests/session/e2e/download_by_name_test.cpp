// Downloading by name as a real telnet caller does it on the shipped
// defaults: a whole 8.3 name, dot and all, finds its file.

#include <string>
#include <vector>

#include "tests/session/e2e/board.h"

namespace {

// One scripted call goes from the main menu to the file menu, starts a download, types a name and
// goes back. Each pair holds the keys to type and the pattern to wait for, so a missing answer
// stops the call at that key. The text printed after a chosen key is then cut out of the
// transcript and checked as screen rows.
constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* FILES = R"(Files [^(]*\(L,N,S,T,V,D,U,A,\?,Q or an area number\))";
constexpr const char* NAME_PROMPT = "File name to add: ";

class DownloadByName : public BoardTest {};

TEST_F(DownloadByName, ATwelveCharacterNameIsTakenWhole)
{
    lay_tree();
    add_user("Sam Sysop", "secret", 255);
    int step = -1;
    std::string seen = call_with_keys("Sam Sysop", "secret",
                                      {{"f\r", FILES},
                                       {"d\r", R"(Search all groups[^?]*\? )"},
                                       {"y", NAME_PROMPT},
                                       {"ASCIIART.TXT\r", NAME_PROMPT},
                                       {"\r", R"(Download now [^(]*\(D/a/e/r/g/\?\))"},
                                       {"r\r", FILES},
                                       {"q\r", TOP}},
                                      &step);
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n"
                       << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);
    // Key 4 is the typed name: eight characters, the dot and three more make twelve.
    std::vector<std::string> rows = screens_rows(key_answer(seen, 4));
    EXPECT_TRUE(has_row(rows, "ASCIIART.TXT")) << joined(rows);
    EXPECT_TRUE(has_row(rows, "Adding ASCIIART.TXT...")) << joined(rows);
    // The entry added is named, not numbered.
    EXPECT_TRUE(has_row(rows, "ASCIIART.TXT added.")) << joined(rows);
    // ASCIIART.TXT is the fourth entry of the shipped area, so a numbered message would read like
    // this.
    EXPECT_FALSE(has_row(rows, "4 added.")) << joined(rows);
    EXPECT_FALSE(has_row(rows, "File not found.")) << joined(rows);
    rows = screens_rows(key_answer(seen, 5));
    // A count of one shows that the name was added once.
    EXPECT_TRUE(has_row(rows, "1 files, 0 KB, 0 points, about 0.0 minutes")) << joined(rows);
}

}  // namespace
