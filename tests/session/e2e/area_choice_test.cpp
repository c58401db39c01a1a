// A real telnet caller on the shipped default areas: the message and file
// area lists, a choice by number and by the next and previous keys, a
// change of group, and an area the caller may not enter.

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layouts/config.h"
#include "tests/session/e2e/board.h"

namespace {

constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* MESSAGES = R"(Messages [^(]*\(R,P,E,A,N,\?,Q or an area number\))";
constexpr const char* FILES = R"(Files [^(]*\(L,N,S,T,V,D,U,A,\?,Q or an area number\))";
constexpr const char* AREA_CHOICE = R"(Area number \(\? for list\): )";
constexpr const char* GROUP_CHOICE = "Group: ";
constexpr const char* SYSOP = R"(Sysop [^(]*\(([A-Z?],)+[A-Z?]\))";

struct STEP {
    const char* keys;
    const char* then;   // what follows (expect)
    const char* shows;  // a row seen in between ("" none)
    const char* hides;  // a text never seen in between ("" none)
};

// A caller of level 20: message areas 0 to 2 are open to them and 3 (the
// sysop's) is not; group 1 holds areas 1 and 2. File areas 0 and 1 are
// open, 2 is not; file group 1 holds area 1.
const STEP STEPS[] = {
    {"m\r", MESSAGES, "", ""},
    {"a\r", AREA_CHOICE, "Local Messages", "Sysop Only"},
    {"2\r", MESSAGES, "", ""},  // area 2
    {"]\r", MESSAGES, "", ""},  // next: wraps to 0
    {"[\r", MESSAGES, "", ""},  // previous: wraps back to 2
    {"3\r", MESSAGES, "Access denied.", ""},
    {"g\r", GROUP_CHOICE, "Networks", ""},
    {"1\r", MESSAGES, "", ""},  // group 1, area 2 is one of its
    {"]\r", MESSAGES, "", ""},  // next in group 1: wraps to 1
    {"q\r", TOP, "", ""},
    {"f\r", FILES, "", ""},
    {"a\r", AREA_CHOICE, "General Files", "Sysop Files"},
    {"1\r", FILES, "", ""},  // area 1
    {"]\r", FILES, "", ""},  // next: wraps to 0
    {"2\r", FILES, "Access denied.", ""},
    {"g\r", GROUP_CHOICE, "Uploads", ""},
    {"1\r", FILES, "", ""},  // group 1: area 0 is not of it, area 1 taken
    {"[\r", FILES, "", ""},  // the only area of the group: stays
    {"q\r", TOP, "", ""},
};

class AreaChoiceCall : public BoardTest {
protected:
    // A call through the steps (password "secret"); each step's screen
    // shows its row and hides its text.
    void call_steps(const char* name, const STEP* steps, size_t count)
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (size_t i = 0; i < count; i++) pairs.emplace_back(steps[i].keys, steps[i].then);
        int step = -1;
        std::string seen = call_with_keys(name, "secret", pairs, &step);
        ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n"
                           << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);
        for (size_t i = 0; i < count; i++) {
            const STEP& s = steps[i];
            std::string part = key_answer(seen, i + 1);
            ASSERT_FALSE(part.empty()) << i;
            std::vector<std::string> rows = screen_rows(part);
            if (s.shows[0]) {
                EXPECT_TRUE(has_row(rows, s.shows)) << "step " << i + 1 << ":\n" << part;
            }
            if (s.hides[0]) {
                EXPECT_FALSE(has_row(rows, s.hides)) << "step " << i + 1 << ":\n" << part;
            }
        }
    }

    // "Save default areas" on, so that the logoff keeps where the caller
    // ended in the user record.
    void save_default_areas()
    {
        std::string path = root + "/CONFIG.DAT";
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GE(bytes.size(), 4094u);
        uint16_t flags =
            static_cast<uint16_t>(static_cast<uint8_t>(bytes[4092]) | static_cast<uint8_t>(bytes[4093]) << 8);
        flags |= CFGF_SAVE_DEFAULT_AREAS;
        bytes[4092] = static_cast<char>(flags & 0xFF);
        bytes[4093] = static_cast<char>(flags >> 8);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
};

TEST_F(AreaChoiceCall, ACallerListsChoosesAndChangesGroupOnTheShippedAreas)
{
    lay_tree();
    save_default_areas();
    add_user("Lee Level", "secret", 20);
    call_steps("Lee Level", STEPS, std::size(STEPS));

    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].last_msg_area, 1);
    EXPECT_EQ(u[0].last_msg_group, 1);
    EXPECT_EQ(u[0].last_file_area, 1);
    EXPECT_EQ(u[0].last_file_group, 1);
}

// The sysop deletes the sysop's message area from the list of every area;
// the next list no longer offers it and its files are gone.
TEST_F(AreaChoiceCall, TheSysopDeletesAMessageAreaFromTheSysopMenu)
{
    lay_tree();
    add_user("Sam Sysop", "secret", 255);
    const STEP steps[] = {
        {"s\r", SYSOP, "", ""},         {"a\r", AREA_CHOICE, "Sysop Only", ""},
        {"3\r", SYSOP, "Deleted.", ""}, {"q\r", TOP, "", ""},
        {"m\r", MESSAGES, "", ""},      {"a\r", AREA_CHOICE, "Local Messages", "Sysop Only"},
        {"0\r", MESSAGES, "", ""},      {"q\r", TOP, "", ""},
    };
    call_steps("Sam Sysop", steps, std::size(steps));
    EXPECT_NE(read(sysfiles + "/log.asc").find("Deleted message area 3"), std::string::npos);
    EXPECT_NE(access((root + "/BBS/MSGBASE/2.idx").c_str(), F_OK), -1);
    EXPECT_EQ(access((root + "/BBS/MSGBASE/3.idx").c_str(), F_OK), -1);
    EXPECT_EQ(access((root + "/BBS/MSGBASE/3.dta").c_str(), F_OK), -1);
}

}  // namespace
