// Every key of every shipped menu, pressed by a real telnet caller with the
// sysop's level on the default tree: what the caller is shown for each.

#include <iterator>
#include <string>
#include <vector>

#include "tests/session/e2e/board.h"

namespace {

// The prompts, as expect's regular expressions: the menu a key leads to.
constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
// Spelled out key by key, since the closing words "or an area number" do not fit the general key
// list that SYSOP and its like use. Brackets and the question mark are escaped because this is a
// regular expression.
constexpr const char* MESSAGES = R"(Messages [^(]*\(R,P,E,A,N,\?,Q or an area number\))";
constexpr const char* FILES = R"(Files [^(]*\(L,N,S,T,V,D,U,A,\?,Q or an area number\))";
// Takes any list of single keys: pairs of a key and a comma, then a last key before the bracket.
// "(?,C,J,L,Q)" is four pairs and Q. Which keys are really there is left to the plain rows below.
constexpr const char* SYSOP = R"(Sysop [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* LISTS = R"(File lists [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* CHAT = R"(Teleconference [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* EXTRAS = R"(Extras [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* STATS = R"(Statistics [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* GOODBYE = R"(Log off now [^(]*\(Y/n\))";
constexpr const char* AREA_CHOICE = R"(Area number \(\? for list\): )";
constexpr const char* GROUP_CHOICE = "Group: ";
constexpr const char* PROTOCOL_CHOICE = R"(Protocol \(Enter to quit\): )";

// One press within a single long call. The order matters: each row starts in the menu where the
// row before it ended, so a row put in or taken out must leave the caller where the next one
// begins.
struct MENUKEY {
    // Printed only when a check fails; it steers nothing.
    const char* menu;
    const char* keys;   // as typed: a line, or one key in a one-key menu
    const char* then;   // the prompt that follows (expect)
    // Plain text, not a pattern: the same question is escaped in then and written as "Save?" here.
    const char* shows;  // a row the caller's screen shows in between
};

// The exact keys, in order. The TOP pattern accepts any key list, so it is strings like this one
// that fail when a menu gains, loses or moves a key.
constexpr const char* TOP_SHOWN = "Main menu (?,B,C,F,G,I,M,N,S,T,U,V,W,X)";  // S: the level allows it
constexpr const char* STATS_SHOWN = "Statistics (?,C,D,G,P,Q,R,T,U)";
constexpr const char* EXTRAS_SHOWN = "Extras (?,A,B,C,D,E,H,L,N,O,P,Q,R,S,T,U,V,W)";
constexpr const char* MESSAGES_SHOWN = "Messages (R,P,E,A,N,?,Q or an area number)";
constexpr const char* FILES_SHOWN = "Files (L,N,S,T,V,D,U,A,?,Q or an area number)";
constexpr const char* SYSOP_SHOWN = "Sysop (?,A,B,C,D,E,F,H,I,L,M,P,Q,R,V)";
constexpr const char* LISTS_SHOWN = "File lists (?,A,D,G,M,Q,R,S,V,W)";
// A question asked between the key and the next prompt. The rows that look for it answer with an
// empty line, except m, which types NONE.ZIP.
constexpr const char* SPEC_SHOWN = "File names (wildcards allowed):";

// In the order pressed: each menu's keys (the area and group numbers too),
// then its way back. The last key, G then Y, is the logoff.
const MENUKEY KEYS[] = {
    {"top", "b\r", "Enter a bulletin number, or Enter to go back.", "Bulletins"},
    {"bulletins", "1", "This board runs Velnor BBS on Linux", "This board runs Velnor BBS on Linux."},
    {"bulletins", "\r", TOP, TOP_SHOWN},
    {"top", "c\r", TOP, "The sysop is not available now."},
    {"top", "w\r", TOP, "Node  User                 Activity"},
    {"top", "n\r\r\r", TOP, "Node 1: Sam Sysop"},
    {"top", "t\r", CHAT, "Teleconference (?,C,J,L,Q)"},
    {"chat", "l\r", CHAT, "No chat groups exist!"},
    {"chat", "c\r\r", CHAT, "Enter name:"},
    {"chat", "j\r\r", CHAT, "Enter number:"},
    {"chat", "?\r", CHAT, "(C) Create a room"},
    {"chat", "q\r", TOP, TOP_SHOWN},
    {"top", "u\r\r", TOP, "Sam Sysop (Springfield)"},
    {"top", "i\r", STATS, STATS_SHOWN},
    {"stats", "u\r", STATS, "Top uploaders"},
    {"stats", "d\r", STATS, "User                 Downloads"},
    {"stats", "p\r", STATS, "Top posters"},
    {"stats", "c\r", STATS, "Top callers"},
    {"stats", "t\r", STATS, "Caller               City and state            On-off      Node"},
    {"stats", "g\r", STATS, "Usage by day:"},
    {"stats", "r\r", STATS, "Thanks to everyone who tested it."},
    {"stats", "?\r", STATS, "(U) Top uploaders"},
    {"stats", "q\r", TOP, TOP_SHOWN},
    {"top", "v\r", TOP, "Written by the Velnor BBS developers. Free software."},
    {"top", "?\r", TOP, "M  Message areas        F  File areas"},
    {"top", "m\r", MESSAGES, "Messages (R,P,E,A,N,?,Q or an area number)"},
    {"messages", "r\ry", MESSAGES, "End of messages."},  // y: the sysop reads private mail
    {"messages", "p\r\r", MESSAGES, "Subject:"},         // an empty subject posts nothing
    {"messages", "e\r", MESSAGES, "Checking for your mail... none."},
    {"messages", "a\r", AREA_CHOICE, "Sysop Only"},
    {"message areas", "0\r", MESSAGES, MESSAGES_SHOWN},
    {"messages", "]\r", MESSAGES, MESSAGES_SHOWN},
    {"messages", "[\r", MESSAGES, MESSAGES_SHOWN},
    {"messages", "g\r", GROUP_CHOICE, "Networks"},
    {"message groups", "0\r", MESSAGES, MESSAGES_SHOWN},
    {"messages", "n\r", MESSAGES, "Local Messages                   N/A   N/A     0     0"},
    {"messages", "1\r", MESSAGES, MESSAGES_SHOWN},
    {"messages", "/1\r", MESSAGES, MESSAGES_SHOWN},
    {"messages", "?\r", MESSAGES, "(R) Read messages"},
    {"messages", "q\r", TOP, TOP_SHOWN},
    {"top", "f\r", FILES, "Files (L,N,S,T,V,D,U,A,?,Q or an area number)"},
    {"files", "l\r\r\r", FILES, "Files in General Files (area 0)"},
    {"files", "n\r01/01/20\r\r", FILES, "ASCIIART.TXT"},
    {"files", "s\rrules\r\r", FILES, "RULES.TXT"},
    {"files", "t\r\r", FILES, "Queued: 0 files, 0 KB, about 0.0 minutes"},  // an empty line tags nothing
    {"files", "v\r", FILES, "Your queue is empty."},
    {"files", "d\r\r\r", FILES, "Files added by name:"},  // an empty queue asks for names first
    {"files", "u\r", PROTOCOL_CHOICE, "Key  Protocol"},
    {"protocols", "\r", FILES, FILES_SHOWN},
    {"files", "k\r\r", FILES, SPEC_SHOWN},
    {"files", "a\r", AREA_CHOICE, "Sysop Files"},
    {"file areas", "0\r", FILES, FILES_SHOWN},
    {"files", "]\r", FILES, FILES_SHOWN},
    {"files", "[\r", FILES, FILES_SHOWN},
    {"files", "g\r", GROUP_CHOICE, "Uploads"},
    {"file groups", "0\r", FILES, FILES_SHOWN},
    {"files", "1\r", FILES, FILES_SHOWN},
    {"files", "/1\r", FILES, FILES_SHOWN},
    {"files", "?\r", FILES, "(L) List the files"},
    {"files", "q\r", TOP, TOP_SHOWN},
    {"top", "s\r", SYSOP, SYSOP_SHOWN},
    {"sysop", "c\r", "Page Sound Directory", "Sysop name                :Ann Sysop"},
    {"config", "\x1b", "Save\\?", "Save?"},
    {"config", "n", SYSOP, SYSOP_SHOWN},
    {"sysop", "a\r\r", SYSOP, "Sysop Only"},
    {"sysop", "r\r\r", SYSOP, "Sysop Files"},
    {"sysop", "m\r\x1bn", SYSOP, "Command (C,D,DEL,F,I,R,X,ENT,ESC):"},
    {"sysop", "e\r\x1b", SYSOP, "Nightly maintenance"},
    {"sysop", "p\r\x1b", SYSOP, "Xmodem-CRC"},
    {"sysop", "f\r\r", SYSOP, SYSOP_SHOWN},
    {"sysop", "l\r99\r", SYSOP, "Send to which node:"},
    {"sysop", "h\r99\r", SYSOP, "Send to which node:"},
    {"sysop", "d\r99\r", SYSOP, "Send to which node:"},
    {"sysop", "b\r\r", SYSOP, "Enter filename:"},
    {"sysop", "v\r", SYSOP, SYSOP_SHOWN},
    {"sysop", "i\r", LISTS, LISTS_SHOWN},
    {"file lists", "a\r\r", LISTS, SPEC_SHOWN},
    {"file lists", "d\r\r", LISTS, SPEC_SHOWN},
    {"file lists", "m\rNONE.ZIP\r", LISTS, SPEC_SHOWN},
    // The current area (1, Uploads) has a directory of its own, empty on a
    // new board: nothing to add, only the question of the scan.
    {"file lists", "r\rn", LISTS, "Mark files as having been scanned OK?"},
    {"file lists", "v\r", LISTS, LISTS_SHOWN},
    {"file lists", "w\r", LISTS, LISTS_SHOWN},
    {"file lists", "g\r", LISTS, LISTS_SHOWN},
    {"file lists", "s\r\r", LISTS, SPEC_SHOWN},
    {"file lists", "?\r", LISTS, "(A) Add files found on disk"},
    {"file lists", "q\r", SYSOP, SYSOP_SHOWN},
    {"sysop", "?\r", SYSOP, "(C) Configuration"},
    {"sysop", "q\r", TOP, TOP_SHOWN},
    {"top", "g\r", GOODBYE, "Log off now (Y/n)"},
    {"goodbye", "n", TOP, TOP_SHOWN},
};

// The ending that picks a row for the caller-log check. "The sysop is not available now." is not
// picked, as its last word differs.
constexpr char NOT_AVAILABLE[] = " is not available yet.";

class MenuKeysTest : public BoardTest {};

// Moves on by one character after each hit, so overlapping hits count too: "aa" is in "aaa" twice.
size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// Plays the whole table in one call, then judges each press from the captured output, the caller
// log and the user records.
TEST_F(MenuKeysTest, EveryShippedMenuKeyShowsItsFeatureOrSaysItIsNotAvailable)
{
    lay_tree();
    // The table relies on this name: n shows "Node 1: Sam Sysop" and u lists "Sam Sysop
    // (Springfield)". The level is what puts S on the main menu.
    add_user("Sam Sysop", "secret", 255);
    std::vector<std::pair<std::string, std::string>> pairs;
    // Keeps the table's order, so the answer to KEYS[i] can be found by its position alone.
    for (const MENUKEY& k : KEYS) pairs.emplace_back(k.keys, k.then);
    // Starts at a value that is not success, so a call that never sets it cannot pass the check
    // for 0.
    int step = -1;
    std::string seen = call_with_keys("Sam Sysop", "secret", pairs, &step);
    // Stops the test here, since the presses after a stuck one have no answers to judge. As 11 is
    // the first key, step 15 means KEYS[4], the w of the main menu. Only the last 3000 characters
    // are printed, or everything when there are fewer.
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n"
                       << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0);

    std::string log = read(sysfiles + "/log.asc");
    for (size_t i = 0; i < std::size(KEYS); i++) {
        const MENUKEY& k = KEYS[i];
        // Answers are numbered from 1, so KEYS[0] has answer 1.
        std::string answer = key_answer(seen, i + 1);
        ASSERT_FALSE(answer.empty()) << k.menu << " " << k.keys;
        std::vector<std::string> rows = screens_rows(answer);
        // A missing row is reported without ending the loop, so one run names every key that shows
        // the wrong thing.
        EXPECT_TRUE(has_row(rows, k.shows)) << k.menu << " " << k.keys << ":\n" << joined(rows);
        // What is not there yet also writes one caller-log line per press.
        std::string shows = k.shows;
        if (!shows.ends_with(NOT_AVAILABLE)) continue;
        // The log line is the user's name and the shown text without its full stop.
        std::string line = "Sam Sysop " + shows.substr(0, shows.size() - 1);
        size_t presses = 0;
        // Compares the text, because shows is a std::string; comparing the two fields directly
        // would compare pointers.
        for (const MENUKEY& other : KEYS) presses += other.shows == shows ? 1 : 0;
        // The line end keeps a longer line that merely starts the same from counting. Equality
        // catches a line written twice as well as one left out.
        EXPECT_EQ(count_of(log, line + "\r\n"), presses) << line << "\n" << log;
    }

    // The table ends with n at the log-off question, back at the main menu, so the real logoff
    // lies beyond the last row, after this marker.
    size_t logoff = seen.find("@@logoff@@");
    // Needed before the substr below, which throws when given npos.
    ASSERT_NE(logoff, std::string::npos);
    EXPECT_TRUE(has_row(screens_rows(seen.substr(logoff)), "Thanks for calling"));
    EXPECT_NE(log.find("Sam Sysop Logged off"), std::string::npos) << log;
    std::vector<USERREC> u = users();
    // No key may have added or removed a user, and u[0] needs a record to be there.
    ASSERT_EQ(u.size(), 1u);
    // The whole table was one call, so it is counted once.
    EXPECT_EQ(u[0].calls, 1u);
}

}  // namespace
