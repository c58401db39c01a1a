// The menus that ship in data/menus compile and hold what a new board
// needs; menucomp's output in the build tree loads.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/menufiles/menu_source.h"
#include "tests/session/menufiles/menu_fixture.h"

namespace {

// The menu sources in the source tree are compiled into the fixture's private directory and loaded
// back, with spot checks on a few commands. The other tests look at the build's own results: one
// loads the compiled menus from the build tree, the other runs the menucomp program through a
// shell and checks where its output lands.
class ShippedMenusTest : public MenuDirTest {
protected:
    std::vector<std::string> sources()
    {
        std::string dir = std::string(VL_SOURCE_DIR) + "/data/menus";
        std::vector<std::string> out;
        // A directory that cannot be opened gives an empty list, which the caller's ASSERT_FALSE
        // on empty() turns into a failure.
        DIR* d = opendir(dir.c_str());
        if (!d) return out;
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // The length test keeps the subtraction from wrapping on short names, and also passes
            // over a file called just .txt.
            if (n.size() > 4 && n.substr(n.size() - 4) == ".txt") out.push_back(dir + "/" + n);
        }
        closedir(d);
        // readdir promises no order, so sorting makes the compile order the same on each machine.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Returns the first command with exactly this key, in capitals as the parser stores them. The
    // pointer belongs to the list and is dead once the list is freed.
    const MENUCMD* find(const MENUCMD* list, const char* key)
    {
        for (; list; list = list->next)
            if (std::string(list->key) == key) return list;
        return nullptr;
    }
};

TEST_F(ShippedMenusTest, EverySourceCompilesAndTheMenusLoad)
{
    std::vector<std::string> files = sources();
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        std::ifstream in(f);
        std::string text(std::istreambuf_iterator<char>(in), {});
        MENUSOURCE* menus = nullptr;
        char error[200];
        ASSERT_EQ(parse_menu_source(text.c_str(), &menus, error, sizeof error), 0) << f << ": " << error;
        // Each source file is compiled into the same system directory, so the loads below depend
        // on a later file keeping the menus of the earlier ones.
        ASSERT_EQ(compile_menu_source(menus, error, sizeof error), 0) << error;
        free_menu_source(menus);
    }
    for (const char* name : {"top", "messages", "files", "sysop", "goodbye", "NEW USER"}) {
        MENUCMD* list = nullptr;
        MENUIDX e;
        // EXPECT rather than ASSERT, so one missing menu does not hide the others.
        EXPECT_EQ(load_menu(&list, name, &e), MENU_OK) << name;
        free_menu_commands(list);
    }
    MENUCMD* top = nullptr;
    MENUIDX e;
    ASSERT_EQ(load_menu(&top, "top", &e), MENU_OK);
    const MENUCMD* m = find(top, "M");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->command, 21);
    EXPECT_STREQ(m->data, "messages");
    const MENUCMD* s = find(top, "S");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->access, "s200");
    free_menu_commands(top);
    EXPECT_EQ(has_logon_menu(), 0) << "no logon front menu: the welcome screen and name prompt";
}

TEST_F(ShippedMenusTest, BuildTreeHoldsTheCompiledMenus)
{
    std::string built = std::string(VL_BINARY_DIR) + "/data/default/SYSTEM";
    // Drive D is mapped onto the build tree and only system_dir is moved there. TearDown still
    // deletes just the temporary directory behind C.
    ASSERT_EQ(set_drive_root('D', built.c_str()), 0);
    set_text_field(state.config.system_dir, "D:\\");
    MENUCMD* list = nullptr;
    MENUIDX e;
    ASSERT_EQ(load_menu(&list, "top", &e), MENU_OK) << "build the default_menus target";
    free_menu_commands(list);
}

}  // namespace

namespace {

// menucomp run as a user runs it: from a working directory of its own,
// with a board's VLNR_ROOT in the environment.
TEST_F(ShippedMenusTest, MenucompWritesIntoARelativeOutputDirectoryWhateverVlnrRootSays)
{
    auto present = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
    // All three directories exist beforehand, so output sent to the wrong one would really appear
    // there and be caught.
    ASSERT_EQ(mkdir((dir + "/work").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/work/out").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/board").c_str(), 0755), 0);
    // The cd makes "out" relative to work, while VLNR_ROOT names board. The files must follow the
    // working directory, so out holds them and neither board nor work itself gets an index.
    std::string cmd = "cd '" + dir + "/work' && VLNR_ROOT='" + dir + "/board' '" VL_BINARY_DIR "/bin/menucomp' out '" +
                      std::string(VL_SOURCE_DIR) + "/data/menus/00-top.txt' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_TRUE(present(dir + "/work/out/menus.idx"));
    EXPECT_TRUE(present(dir + "/work/out/menus.dta"));
    EXPECT_FALSE(present(dir + "/board/menus.idx"));
    EXPECT_FALSE(present(dir + "/work/menus.idx"));
    // A missing output directory is an error, not a write elsewhere.
    cmd = "cd '" + dir + "/work' && '" VL_BINARY_DIR "/bin/menucomp' missing '" + std::string(VL_SOURCE_DIR) +
          "/data/menus/00-top.txt' 2>/dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
}

}  // namespace
