// The readable menu source: parsing, its errors, and compiling into the
// menu files.

#include <cstring>
#include <string>

#include "session/menufiles/menu_source.h"
#include "tests/session/menufiles/menu_fixture.h"

namespace {

// Menu source text is parsed into a linked list of menus, each with its own list of commands, and
// then compiled into the files that load_menu reads. The tests check the parsed list directly,
// then the error text of rejected sources, and last the whole way round through the files. They
// share one sample source that mixes settings, escapes, blank fields and loose spacing.
class MenuSourceTest : public MenuDirTest {};

// The doubled backslashes matter: the parser receives the four characters \x1C and has to turn
// them into one byte itself.
const char* const SOURCE = "# the first menu\n"
                           "[TOP]\n"
                           "columns = 2\n"
                           "input = one-key\n"
                           "0 | /auto\\ | \\x1C#3Main (\\x1CK): \n"
                           "21 | M | messages | | (M)essages\n"
                           "  14 | L | a \\x7C bar\n"
                           "\n"
                           "[messages]\n"
                           "global = no\n"
                           "input = line\n"
                           "22 | Q\n";

TEST_F(MenuSourceTest, ParsesMenusSettingsAndEscapes)
{
    MENUSOURCE* menus = nullptr;
    char error[120];
    ASSERT_EQ(parse_menu_source(SOURCE, &menus, error, sizeof error), 0) << error;
    ASSERT_NE(menus, nullptr);
    EXPECT_STREQ(menus->entry.name, "TOP");
    EXPECT_EQ(menus->entry.columns, 2);
    EXPECT_EQ(menus->entry.flags, MENU_INPUT_ONE_KEY);
    MENUCMD* c = menus->commands;
    EXPECT_EQ(c->command, 0);
    EXPECT_STREQ(c->key, "/AUTO\\");
    // The blank after the colon is gone because fields are trimmed; a source that needs a trailing
    // blank writes it as \x20.
    EXPECT_STREQ(c->data, "\x1C#3Main (\x1CK):");
    c = c->next;
    EXPECT_STREQ(c->key, "M");
    EXPECT_STREQ(c->data, "messages");
    // An empty field between two bars gives a null pointer, not an empty string.
    EXPECT_EQ(c->access, nullptr);
    EXPECT_STREQ(c->help, "(M)essages");
    c = c->next;
    // The escape is decoded after the line is split at its bars, so \x7C puts a bar into the text
    // without starting a new field.
    EXPECT_STREQ(c->data, "a | bar");
    ASSERT_NE(menus->next, nullptr);
    EXPECT_EQ(menus->next->entry.flags, MENU_NO_GLOBAL | MENU_INPUT_LINE);
    EXPECT_EQ(menus->next->commands->command, 22);
    free_menu_source(menus);
}

TEST_F(MenuSourceTest, ErrorsNameTheLine)
{
    struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"20 | X\n", "line 1: command or setting before the first [menu]"},
        {"[A]\nfoo = 1\n", "line 2: unknown setting: foo"},
        {"[A]\n70000 | X\n", "line 2: command number must be 0 to 65535: 70000"},
        {"[A]\n1 | a | b | c | d | e\n", "line 2: more than five fields"},
        {"[A]\n[B]\n1 | x\n", "menu A has no commands"},
        {"[A]\n1|x\n[a]\n", "line 3: menu defined twice: a"},
        {"[a name that is far too long]\n",
         "line 1: menu name must be 1 to 19 characters: a name that is far too long"},
        {"[A]\n1 | \\x00\n", "line 2: \\x00 cannot stand in a text"},
        {"[A]\ninput = sometimes\n", "line 2: input must be caller, one-key or line: sometimes"},
    };
    for (const auto& c : cases) {
        MENUSOURCE* menus = nullptr;
        char error[120];
        EXPECT_EQ(parse_menu_source(c.text, &menus, error, sizeof error), -1) << c.text;
        EXPECT_STREQ(error, c.error) << c.text;
        // A failed parse leaves the pointer null, so the loop has nothing to free.
        EXPECT_EQ(menus, nullptr);
    }
}

TEST_F(MenuSourceTest, CompiledMenusLoadAsWritten)
{
    MENUSOURCE* menus = nullptr;
    char error[120];
    ASSERT_EQ(parse_menu_source(SOURCE, &menus, error, sizeof error), 0) << error;
    ASSERT_EQ(compile_menu_source(menus, error, sizeof error), 0) << error;
    // The parsed list is gone before anything is loaded, so the checks below can only be met from
    // the files.
    free_menu_source(menus);
    MENUCMD* list = nullptr;
    MENUIDX e;
    // The source calls the menu TOP; loading it as top shows that names match whatever their case.
    ASSERT_EQ(load_menu(&list, "top", &e), MENU_OK);
    EXPECT_EQ(e.columns, 2);
    EXPECT_STREQ(list->next->help, "(M)essages");
    free_menu_commands(list);
    ASSERT_EQ(load_menu(&list, "MESSAGES", &e), MENU_OK);
    EXPECT_STREQ(list->key, "Q");
    EXPECT_EQ(list->next, nullptr);
    free_menu_commands(list);
}

}  // namespace
