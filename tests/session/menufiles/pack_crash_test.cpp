// Packing killed at arbitrary points: after the recovery every menu loads
// whole with its own commands, whichever pair of files survived.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "session/menufiles/menu_files.h"
#include "tests/session/menufiles/menu_fixture.h"
#include "tests/support/killed_at.h"

namespace {

// A child process packs the menu files and is killed, and the parent then runs the recovery and
// reloads each menu to compare it with what was saved. One test kills by the clock at many delays,
// the other stops at named points to reach a recovery that was itself cut short. Both start from
// files holding dead data, so an old index paired with new data, or the reverse, shows up as wrong
// commands.
class PackCrashTest : public MenuDirTest {
protected:
    void add(const char* name, int first, int count)
    {
        MENUCMD* list = nullptr;
        for (int i = 0; i < count; ++i) {
            std::string key = std::string(name) + std::to_string(first + i);
            append_menu_command(&list, static_cast<uint16_t>(first + i), key.c_str(), "some data text", "s10",
                                "a help line for the listing");
        }
        MENUIDX e{};
        set_text_field(e.name, name);
        e.columns = 1;
        ASSERT_EQ(save_menu_commands(&e, list), 0);
        MENUIDX* all = nullptr;
        long n = 0;
        // Index positions count from 0, so the number of entries read is the position just past
        // the last one, where the new menu goes.
        read_menu_index(&all, &n);
        std::free(all);
        ASSERT_EQ(write_menu_entry(n, &e), 0);
        free_menu_commands(list);
    }

    // Garbage runs for a pack to drop: every menu saved twice, so the packed
    // data differs from the old and an index never fits the other's data.
    void add_menus_with_garbage()
    {
        for (int round = 0; round < 2; ++round) {
            // Only the index is removed. The first round's commands stay in the data file with no
            // entry pointing at them.
            if (round == 1) std::remove(host("menus.idx").c_str());
            add("zeta", 100, 40);
            add("alpha", 600, 30);
            add("mid", 500, 50);
        }
    }

    void expect_all_whole()
    {
        expect_whole("zeta", 100, 40);
        expect_whole("alpha", 600, 30);
        expect_whole("mid", 500, 50);
    }

    // The number ranges do not overlap (zeta 100 to 139, mid 500 to 549, alpha 600 to 629) and
    // each key carries the menu's name, so a command read from another menu's run fails here.
    void expect_whole(const char* name, int first, int count)
    {
        MENUCMD* list = nullptr;
        MENUIDX e;
        ASSERT_EQ(load_menu(&list, name, &e), MENU_OK) << name << ": " << menu_file_error();
        int i = 0;
        for (MENUCMD* c = list; c; c = c->next, ++i) {
            EXPECT_EQ(c->command, first + i) << name;
            EXPECT_EQ(std::string(c->key), std::string(name) + std::to_string(first + i));
        }
        EXPECT_EQ(i, count) << name;
        free_menu_commands(list);
    }
};

TEST_F(PackCrashTest, KilledPacksLeaveWholeMenus)
{
    add_menus_with_garbage();
    int cut_before_rename = 0, cut_between_renames = 0;
    // The delays run from 50 to 19935 microseconds in steps of 97, which makes 206 kills. Each
    // round starts from the files the last recovery left.
    for (int kill_after_us = 50; kill_after_us < 20000; kill_after_us += 97) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child packs until it is killed, so it cannot fall through into the rest of the
            // test or delete the shared directory.
            for (;;) pack_menus();
        }
        usleep(static_cast<useconds_t>(kill_after_us));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        // The data file is renamed first. If menus.dtn is still there, no rename was done; if only
        // menus.idn is left, the data has been replaced and the index has not.
        if (exists("menus.dtn"))
            ++cut_before_rename;
        else if (exists("menus.idn"))
            ++cut_between_renames;
        recover_menu_pack();
        EXPECT_FALSE(exists("menus.dtn"));
        EXPECT_FALSE(exists("menus.idn"));
        expect_all_whole();
        // A failed ASSERT inside expect_whole only leaves that helper, so the loop has to look for
        // failures itself.
        if (HasFailure()) break;
    }
    RecordProperty("cut_before_rename", cut_before_rename);
    RecordProperty("cut_between_renames", cut_between_renames);
    std::printf("packs cut before the renames: %d, between them: %d\n", cut_before_rename, cut_between_renames);
}

TEST_F(PackCrashTest, AnUndoCutShortStillLeavesTheOldPair)
{
    add_menus_with_garbage();
    ASSERT_TRUE(killed_at("menu pack: new files written", [] { pack_menus(); }));
    ASSERT_TRUE(exists("menus.dtn") && exists("menus.idn"));
    // The next node's recovery dies half-way through dropping the new pair.
    ASSERT_TRUE(killed_at("menu pack undone: new index dropped, new data not yet", [] { recover_menu_pack(); }));
    recover_menu_pack();
    EXPECT_FALSE(exists("menus.dtn"));
    EXPECT_FALSE(exists("menus.idn"));
    expect_all_whole();
}

}  // namespace
