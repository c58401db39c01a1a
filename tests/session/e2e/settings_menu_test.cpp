// The caller's own settings as a real telnet caller reaches them on the
// shipped defaults: the settings menu behind O of the extras, the editor
// choice stored as chosen, and the new files of every area on the files
// menu.

#include <string>
#include <vector>

#include "tests/session/e2e/board.h"

namespace {

constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* EXTRAS = R"(Extras [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* SETTINGS = R"(Settings [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* FILES = R"(Files [^(]*\(L,N,S,T,V,D,U,A,\?,Q or an area number\))";
// Matches only the tail of the question, up to its question mark, so it fits whether the choice is
// shown as (f/L) or (F/l).
constexpr const char* EDITOR = R"(line editor \(L\)[^?]*\? )";

class SettingsMenu : public BoardTest {};

// Makes one call through the extras, the settings and the files menu, then checks chosen answers
// by their place in the key list, counted from 1. A key put in or taken out shifts the numbers
// used below.
TEST_F(SettingsMenu, EverySettingIsOnTheMenuAndTheEditorIsStoredAsChosen)
{
    lay_tree();
    // An ordinary caller's level, not the 255 the sysop tests use.
    add_user("Rita Returning", "secret", 20);
    int step = -1;
    std::string seen = call_with_keys("Rita Returning", "secret",
                                      {{"x\r", EXTRAS},
                                       {"?\r", EXTRAS},
                                       {"o\r", SETTINGS},
                                       {"?\r", SETTINGS},
                                       {"e\r", EDITOR},
                                       {"l", SETTINGS},
                                       {"e\r", EDITOR},
                                       {"f", SETTINGS},
                                       {"s\r", R"(\([yY]/[nN]\)\? )"},
                                       {"y", SETTINGS},
                                       {"q\r", EXTRAS},
                                       {"q\r", TOP},
                                       {"f\r", FILES},
                                       {"w\r01/01/20\r\r\r", FILES},
                                       {"q\r", TOP}},
                                      &step);
    // The answers below exist only if every key got its prompt, so a stuck call ends the test
    // here.
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n"
                       << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);
    // Key 2 is the ? pressed in the extras menu.
    std::vector<std::string> rows = screens_rows(key_answer(seen, 2));
    EXPECT_NE(joined(rows).find("(O) Your settings"), std::string::npos) << joined(rows);
    // The menu lists every setting a caller may change.
    rows = screens_rows(key_answer(seen, 4));
    std::string listed = joined(rows);
    // Each item is looked for on its own, so a failure names the missing setting and the order on
    // the screen does not matter.
    for (const char* item :
         {"Password", "Hot keys (one-key input)", "Screen pause", "Lines per screen", "Terminal (ANSI, Avatar, plain)",
          "RIP graphics on or off", "Default transfer protocol", "Editor (full-screen or line)",
          "Full-screen file viewer", "Expert mode (no menus shown)", "Told when callers log on", "Name (alias)",
          "Real name", "Phone number", "Address", "Birth date", "Male or female"})
        EXPECT_NE(listed.find(item), std::string::npos) << item << "\n" << listed;
    // Key 5 is the first e. The whole question is checked here, as the EDITOR pattern saw only its
    // end.
    rows = screens_rows(key_answer(seen, 5));
    EXPECT_TRUE(has_row(rows, "Use the full-screen editor (F) or the line editor (L) (f/L)?")) << joined(rows);
    // Key 6 is the l, and key 8 below is the f: both choices are made, and each must be confirmed
    // by name.
    rows = screens_rows(key_answer(seen, 6));
    EXPECT_TRUE(has_row(rows, "Line editor")) << joined(rows);
    rows = screens_rows(key_answer(seen, 8));
    EXPECT_TRUE(has_row(rows, "Full-screen editor")) << joined(rows);
    // Key 14 is the w of the files menu, asked for files since 01/01/20.
    rows = screens_rows(key_answer(seen, 14));
    EXPECT_TRUE(has_row(rows, "ASCIIART.TXT")) << joined(rows);

    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 1u);
    // F was pressed after L, so the later choice must be the one stored.
    EXPECT_EQ(u[0].editor, 1) << "F chose the full-screen editor";
    // Tests one bit, whatever other flags the user has; it comes from the y given to the s
    // setting.
    EXPECT_NE(u[0].flags & USERF_PAUSE, 0) << "the pause was set";
}

}  // namespace
