// The archive browser through the real program and a real telnet caller:
// the sysop looks into an area file's archive, keeps two of its three
// members, and views the archive packed again with only those.

#include <cstdlib>
#include <cstring>
#include <string>

#include "layouts/filearea.h"
#include "tests/session/e2e/board.h"
#include "tests/support/host_files.h"

namespace {

// Both patterns match a menu prompt by its shape: some text, then a bracket of single keys parted
// by commas, such as (A,B,?). The menu's exact keys may change without breaking the test, while
// CHOICE has to match word for word.
constexpr const char* SYSOP = R"(Sysop [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* CHOICE = "Archive file command: ";

class ArchiveBrowserCall : public BoardTest {};

TEST_F(ArchiveBrowserCall, SysopKeepsTwoMembersAndViewsTheArchivePackedAgain)
{
    lay_tree();
    add_user("Sam Sysop", "secret", 255);
    std::string files = root + "/BBS/FILES";
    // The sizes checked below come from these texts: "first" and a line end make 6 bytes, "second"
    // 7 and "third" 6. The loose files are removed, so the members exist only inside GAME.ZIP.
    ASSERT_EQ(std::system(("mkdir -p " + files + " && cd " + files +
                           " && printf 'first\\n' > ALPHA.TXT && printf 'second\\n' > BRAVO.TXT && "
                           "printf 'third\\n' > CHARLIE.TXT && zip -q GAME.ZIP ALPHA.TXT BRAVO.TXT CHARLIE.TXT && "
                           "rm ALPHA.TXT BRAVO.TXT CHARLIE.TXT")
                              .c_str()),
              0);
    // The area the sysop starts in (0) lists GAME.ZIP.
    FILEENTRY e{};
    strcpy(e.path, "C:\\BBS\\FILES\\GAME.ZIP");
    strcpy(e.description, "A game");
    e.ext_desc_offset = -1;
    e.flags = FILEENTRY_VALID;
    // The list is a row of raw FILEENTRY records, so adding the bytes of one at the end adds a
    // file to the area.
    std::string lst = read(root + "/BBS/FILEXFER/0.lst");
    lst.append(reinterpret_cast<const char*>(&e), sizeof e);
    ASSERT_TRUE(write_host_file(root + "/BBS/FILEXFER/0.lst", lst));

    int step = -1;
    // Keys count from 1, as key_answer does. Key 4 opens the browser on ALPHA, key 5 marks it
    // kept, keys 6 and 7 move on to BRAVO and CHARLIE, key 8 keeps CHARLIE, key 9 leaves for the
    // sysop menu and key 10 views the result.
    std::string seen = call_with_keys("Sam Sysop", "secret",
                                      {
                                          {"s\r", SYSOP},
                                          {"b\r", "Enter filename: "},
                                          {"GAME\r", "Archive type: "},
                                          {"1\r", CHOICE},
                                          {"s", CHOICE},
                                          {"n", CHOICE},
                                          {"n", CHOICE},
                                          {"s", CHOICE},
                                          {"d", SYSOP},
                                          {"v\r", SYSOP},
                                          {"q\r", TOP},
                                      },
                                      &step);
    // The checks below need the answer of each key, so a call that stopped early ends the test
    // here with the end of its transcript.
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << ":\n"
                       << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);
    std::string offered = key_answer(seen, 4);
    EXPECT_TRUE(has_row(screens_rows(offered), "ALPHA.TXT 6 bytes")) << joined(screens_rows(offered));
    EXPECT_TRUE(has_row(screens_rows(key_answer(seen, 5)), "ALPHA.TXT 6 bytes (kept)"))
        << joined(screens_rows(key_answer(seen, 5)));
    EXPECT_TRUE(has_row(screens_rows(key_answer(seen, 6)), "BRAVO.TXT 7 bytes"));
    EXPECT_TRUE(has_row(screens_rows(key_answer(seen, 8)), "CHARLIE.TXT 6 bytes (kept)"));
    std::vector<std::string> listing = screens_rows(key_answer(seen, 10));
    EXPECT_TRUE(has_row(listing, "ALPHA.TXT")) << joined(listing);
    EXPECT_TRUE(has_row(listing, "CHARLIE.TXT")) << joined(listing);
    EXPECT_FALSE(has_row(listing, "BRAVO.TXT")) << joined(listing);
    // The area's own file is not changed.
    std::string names;
    // If unzip cannot be started, names stays empty and the comparison fails. The names are
    // expected in the order zip was given them.
    FILE* p = popen(("unzip -Z1 " + files + "/GAME.ZIP").c_str(), "r");
    char buf[128];
    while (p && fgets(buf, sizeof buf, p)) names += buf;
    if (p) pclose(p);
    EXPECT_EQ(names, "ALPHA.TXT\nBRAVO.TXT\nCHARLIE.TXT\n");
}

}  // namespace
