/*
 * Drives the full-screen menu editor with keys queued in advance and checks the menu files or the
 * command list it leaves. A test queues the complete key sequence first, since edit_menus and
 * edit_command_list then run until those keys have led them out. Tests of edit_menus read the
 * result back from disk, while those of edit_command_list work on a list in memory that the test
 * owns and frees.
 */
#include "session/menueditor/menu_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "layouts/command_numbers.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/bios_keys.h"
#include "platform/terminal/remote_keys.h"
#include "tests/support/local_keys.h"
#include "tests/support/session_call.h"

namespace {

// A control key is the letter's place in the alphabet: Y is the 25th, U the 21st.
constexpr uint16_t CTRL_Y = 25;
constexpr uint16_t CTRL_U = 21;

// Keys and loaded menu files are held outside the fixture, so both are dropped before and after
// each test; a leftover key would otherwise steer the next editor run. The base class is set up
// first and torn down last.
class MenuEditor : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("menueditor");
        load_numbered_prompts({PROMPT_YESNO});
        bios_flush_keys();
        forget_menu_files();
    }
    void TearDown() override
    {
        bios_flush_keys();
        forget_menu_files();
        SessionCall::TearDown();
    }
    static void press(std::initializer_list<uint16_t> keys) { press_local_keys(keys); }
    static void press_text(const char* text) { press_local_text(text); }
    // Menu names in index order, read afresh from disk. A failed read gives an empty vector, just
    // as an index without entries would.
    static std::vector<std::string> menu_names()
    {
        forget_menu_files();
        MENUIDX* entries = nullptr;
        long count = 0;
        std::vector<std::string> out;
        if (read_menu_index(&entries, &count) != MENU_OK) return out;
        for (long i = 0; i < count; ++i) out.push_back(entries[i].name);
        free(entries);
        return out;
    }
    // The commands of a menu as "key number data".
    static std::vector<std::string> commands_of(const char* name)
    {
        forget_menu_files();
        MENUIDX* entries = nullptr;
        long count = 0;
        std::vector<std::string> out;
        if (read_menu_index(&entries, &count) != MENU_OK) return out;
        for (long i = 0; i < count; ++i) {
            // The loop goes on after a match, so two menus of one name give their commands joined
            // together.
            if (strcasecmp(entries[i].name, name) != 0) continue;
            MENUCMD* list = nullptr;
            if (load_menu_commands(&list, &entries[i], 0) == MENU_OK)
                for (MENUCMD* c = list; c; c = c->next)
                    out.push_back(std::string(c->key ? c->key : "") + " " + std::to_string(c->command) + " " +
                                  (c->data ? c->data : ""));
            free_menu_commands(list);
        }
        free(entries);
        return out;
    }
    // Each key doubles as the command's data. The caller frees the list with free_menu_commands.
    static MENUCMD* make_list(std::initializer_list<const char*> keys)
    {
        MENUCMD* list = nullptr;
        for (const char* k : keys) append_menu_command(&list, CMD_PRINT_TEXT, k, k, nullptr, nullptr);
        return list;
    }
    // Joins the keys into one string, so that with one-letter keys the order of a list reads as a
    // word such as "BAC".
    static std::string keys_of(const MENUCMD* list)
    {
        std::string out;
        for (; list; list = list->next) out += list->key ? list->key : "";
        return out;
    }
};

TEST_F(MenuEditor, AnEmptySystemGetsTheMenuTopWithItsDefaultCommand)
{
    // Esc leaves the list of menus, and the last key answers whether to pack the files: 'n' keeps
    // the index order, 'y' sorts it.
    press({KEY_ESC, 'n'});
    edit_menus();
    EXPECT_EQ(menu_names(), std::vector<std::string>({"TOP"}));
    EXPECT_EQ(commands_of("TOP").size(), 1u);
    EXPECT_EQ(caller_log().back(), "Entered the menu editor");
}

TEST_F(MenuEditor, CreatesDuplicatesRenamesAndDeletesMenus)
{
    ASSERT_EQ(create_menu("TOP"), 0);
    press({'c'});
    press_text("MAIN\r");
    press({KEY_ESC, 'n'});
    edit_menus();
    EXPECT_EQ(menu_names(), std::vector<std::string>({"TOP", "MAIN"}));

    // The cursor starts on TOP: a copy named COPY, then TOP renamed.
    press({'d'});
    press_text("COPY\r");
    press({KEY_ESC, 'n'});
    edit_menus();
    press({'r'});
    press_text("FIRST\r");
    press({KEY_ESC, 'n'});
    edit_menus();
    EXPECT_EQ(menu_names(), std::vector<std::string>({"FIRST", "MAIN", "COPY"}));
    EXPECT_EQ(commands_of("COPY"), commands_of("FIRST"));

    // Del and 'y' remove FIRST under the cursor, leaving MAIN and COPY in some order; the final
    // 'y' packs, which puts COPY first.
    press({BIOS_KEY_DEL, 'y', KEY_ESC, 'y'});
    edit_menus();
    EXPECT_EQ(menu_names(), std::vector<std::string>({"COPY", "MAIN"}));  // packed: sorted by name
}

TEST_F(MenuEditor, ACommandAddedAtTheEndIsSavedIntoTheMenuFiles)
{
    ASSERT_EQ(create_menu("main menu"), 0);
    // Enter opens the list; End adds: number 9, key H; Esc ends the form,
    // the next new form is cancelled; Esc leaves the list and saves.
    press({'\r', KEY_END, '9', '\r', 'h', '\r', KEY_ESC, KEY_ESC, KEY_ESC, 'y', KEY_ESC, 'n'});
    edit_menus();
    std::vector<std::string> cmds = commands_of("main menu");
    ASSERT_EQ(cmds.size(), 2u);
    // The key is stored in upper case, and the data left unentered becomes the menu's default help
    // name.
    EXPECT_EQ(cmds[1], "H 9 mainmenu");
}

TEST_F(MenuEditor, NotSavingLeavesTheMenuAsItWas)
{
    ASSERT_EQ(create_menu("TOP"), 0);
    std::vector<std::string> before = commands_of("TOP");
    // The same path as when adding a command, but 'n' at the save question must drop the new
    // command 5.
    press({'\r', KEY_END, '5', '\r', KEY_ESC, KEY_ESC, KEY_ESC, 'n', KEY_ESC, 'n'});
    edit_menus();
    EXPECT_EQ(commands_of("TOP"), before);
}

TEST_F(MenuEditor, TheOnlyCommandIsNeitherDeletedNorCut)
{
    MENUCMD* list = make_list({"A"});
    // Both ways of removing a command are tried on a list of one; a menu must keep at least one
    // command.
    press({BIOS_KEY_DEL, CTRL_Y, KEY_ESC, 'n'});
    EXPECT_EQ(edit_command_list(&list, "TOP"), 0);
    EXPECT_EQ(keys_of(list), "A");
    free_menu_commands(list);
}

TEST_F(MenuEditor, CutAndPasteMovesACommand)
{
    MENUCMD* list = make_list({"A", "B", "C"});
    // Cutting A leaves B and C, and the paste puts A behind B, not in front of it: BAC. The return
    // value 1 tells that the list is to be saved.
    press({CTRL_Y, CTRL_U, KEY_ESC, 'y'});
    EXPECT_EQ(edit_command_list(&list, "TOP"), 1);
    EXPECT_EQ(keys_of(list), "BAC");
    free_menu_commands(list);
}

TEST_F(MenuEditor, InsertPutsANewCommandBeforeTheCursor)
{
    MENUCMD* list = make_list({"A", "B"});
    // Down moves to B, so the new X lands between A and B. After an insert no further empty form
    // opens, so one Esc fewer is needed than after adding with End.
    press({KEY_DOWN, BIOS_KEY_INS, '3', '\r', 'x', '\r', KEY_ESC, KEY_ESC, 'y'});
    EXPECT_EQ(edit_command_list(&list, "TOP"), 1);
    EXPECT_EQ(keys_of(list), "AXB");
    free_menu_commands(list);
}

TEST_F(MenuEditor, HelpTextsAreMadeOnceAndSkipSpecialAndRepeatedKeys)
{
    MENUCMD* list = make_list({"M", "/AUTO\\", "m", "1"});
    // The three numbers are the colours of the brackets, the key and the text that follows.
    // "/AUTO\" gets no help as a special key, and "m" gets none because it repeats "M" in the
    // other case.
    generate_help_texts(list, 3, 15, 14);
    const char* m = list->help;
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m, "\x1c#3(\x1c#15M\x1c#3) \x1c#14");
    EXPECT_EQ(list->next->help, nullptr);
    EXPECT_EQ(list->next->next->help, nullptr);
    // A digit key needs an extra \x1c before it, or colour 15 and key 1 would read as 151. The
    // literal is split in two because C++ would otherwise take the 1 as part of the hex escape.
    EXPECT_STREQ(list->next->next->next->help, "\x1c#3(\x1c#15\x1c"
                                               "1\x1c#3) \x1c#14");
    // Copied before the second call, which has other colours and must leave an existing help text
    // alone.
    std::string first = m;
    generate_help_texts(list, 1, 2, 4);
    EXPECT_EQ(std::string(list->help), first);
    free_menu_commands(list);
}

TEST_F(MenuEditor, PageUpAndHelpNames)
{
    // A page is 88 entries: 100 - 88 = 12, and 88 - 88 = 0.
    EXPECT_EQ(page_up_top(100), 12);
    EXPECT_EQ(page_up_top(88), 0);
    char name[16];
    default_help_name("main menu", name, sizeof name);
    EXPECT_STREQ(name, "mainmenu");
    // Blanks are dropped first and the rest is cut to eight characters: "alongmenuname" becomes
    // "alongmen".
    default_help_name("a long menu name", name, sizeof name);
    EXPECT_STREQ(name, "alongmen");
}

TEST_F(MenuEditor, TheHeaderSettingsAreWrittenBack)
{
    ASSERT_EQ(create_menu("TOP"), 0);
    // The two Enters change two header lines; read back, they are the global menu switch and the
    // input type.
    press({'f', '\r', KEY_DOWN, '\r', KEY_ESC, KEY_ESC, 'n'});
    edit_menus();
    forget_menu_files();
    MENUIDX* entries = nullptr;
    long count = 0;
    ASSERT_EQ(read_menu_index(&entries, &count), MENU_OK);
    ASSERT_EQ(count, 1);
    EXPECT_TRUE(entries[0].flags & MENU_NO_GLOBAL);
    EXPECT_EQ(entries[0].flags & MENU_INPUT_TYPE, MENU_INPUT_ONE_KEY);
    free(entries);
}

TEST_F(MenuEditor, AMenuExportedAndImportedComesBackWithItsCommands)
{
    ASSERT_EQ(create_menu("TOP"), 0);
    press({'x'});
    press_text("top.mnu\r");
    press({KEY_ESC, 'n'});
    edit_menus();
    press({'i'});
    press_text("top.mnu\r");
    press({KEY_ESC, 'n'});
    edit_menus();
    // An import adds an entry even when the name is taken. With two menus called TOP, the commands
    // are compared through the index entries, as a search by name could not tell them apart.
    EXPECT_EQ(menu_names(), std::vector<std::string>({"TOP", "TOP"}));
    MENUIDX* entries = nullptr;
    long count = 0;
    forget_menu_files();
    ASSERT_EQ(read_menu_index(&entries, &count), MENU_OK);
    ASSERT_EQ(count, 2);
    MENUCMD* a = nullptr;
    MENUCMD* b = nullptr;
    ASSERT_EQ(load_menu_commands(&a, &entries[0], 0), MENU_OK);
    ASSERT_EQ(load_menu_commands(&b, &entries[1], 0), MENU_OK);
    EXPECT_EQ(keys_of(a), keys_of(b));
    EXPECT_EQ(a->command, b->command);
    free_menu_commands(a);
    free_menu_commands(b);
    free(entries);
}

TEST_F(MenuEditor, ExchangeFilesStayInTheSystemDirectory)
{
    ASSERT_EQ(create_menu("TOP"), 0);
    press({'x'});
    // A name with a parent directory must leave no file above the system directory; the plain name
    // typed next must work.
    press_text("..\\top.mnu\r");
    press({KEY_ESC, 'n'});
    edit_menus();
    press({'x'});
    press_text("top.mnu\r");
    press({KEY_ESC, 'n'});
    edit_menus();
    EXPECT_TRUE(exists("top.mnu"));
    EXPECT_FALSE(exists("../top.mnu"));
}

}  // namespace
