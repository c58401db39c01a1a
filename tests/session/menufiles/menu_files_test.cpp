// menus.idx and menus.dta: new menus, loads with and without "global menu",
// saved edits, copies, exchange files, packing and its recovery, and the
// refusal of damaged files.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "session/menufiles/menu_files.h"
#include "tests/session/menufiles/menu_fixture.h"

namespace {

// Adds helpers for building menus in the files. A menu is an entry in menus.idx whose start and
// end mark a run of command records in menus.dta, and the tests below change either side and see
// how loading reacts.
class MenuFilesTest : public MenuDirTest {
protected:
    // The keys in list order. Each key must be non-null, which holds for loaded commands, as even
    // an empty key is stored with its NUL.
    std::vector<std::string> keys(const MENUCMD* list)
    {
        std::vector<std::string> out;
        for (; list; list = list->next) out.push_back(list->key);
        return out;
    }

    // A menu of the given commands (key = "K<number>") added to the files.
    MENUIDX add_menu(const char* name, std::vector<uint16_t> commands, uint16_t flags = 0)
    {
        MENUCMD* list = nullptr;
        for (uint16_t c : commands) {
            std::string key = "K" + std::to_string(c);
            // With a one-digit command a record takes 26 bytes: a header of 12, "K1" with its NUL
            // 3, "data1" 6 and "help" 5. Later tests cut and damage files by these sizes.
            append_menu_command(&list, c, key.c_str(), ("data" + std::to_string(c)).c_str(), nullptr, "help");
        }
        MENUIDX e{};
        set_text_field(e.name, name);
        e.columns = 1;
        e.flags = flags;
        // Saving the commands comes first because it puts the run's start and end into the entry,
        // which is then written to the index.
        EXPECT_EQ(save_menu_commands(&e, list), 0);
        // Read just for the count, which is the position after the last entry. With no index file
        // yet, the count stays 0 and the null pointer can be freed.
        MENUIDX* all = nullptr;
        long count = 0;
        read_menu_index(&all, &count);
        std::free(all);
        EXPECT_EQ(write_menu_entry(count, &e), 0);
        free_menu_commands(list);
        return e;
    }
};

TEST_F(MenuFilesTest, MissingIndexGivesNoMenuAndCreateMakesBothFiles)
{
    MENUCMD* list = nullptr;
    MENUIDX e;
    // A missing index is an ordinary state: the yes/no questions answer 0, and a load reports
    // MENU_NO_FILE, not damage.
    EXPECT_EQ(menu_exists("TOP"), 0);
    EXPECT_EQ(load_menu(&list, "TOP", &e), MENU_NO_FILE);
    EXPECT_EQ(has_logon_menu(), 0);

    ASSERT_EQ(create_menu("TOP"), 0);
    EXPECT_EQ(menu_exists("top"), 1);
    std::string idx = read_file("menus.idx");
    // A two-byte count, low byte first, followed by 34 bytes for each entry.
    ASSERT_EQ(idx.size(), 2u + 34u);
    EXPECT_EQ(idx[0], 1);
    std::string dta = read_file("menus.dta");
    // One record: command 30, key "/AUTO\" with its NUL, nothing else.
    ASSERT_EQ(dta.size(), 12u + 7u);
    EXPECT_EQ(static_cast<uint8_t>(dta[0]), 30);
    // The length is given because the string would otherwise end at the NUL that is to be
    // compared.
    EXPECT_EQ(dta.substr(12), std::string("/AUTO\\\0", 7));

    ASSERT_EQ(load_menu(&list, "Top", &e), MENU_OK);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->command, 30);
    EXPECT_STREQ(list->key, "/AUTO\\");
    EXPECT_EQ(list->data, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(e.columns, 1);
    EXPECT_EQ(e.start, 0u);
    // The end is one past the last byte: 12 for the header and 7 for the key make 19.
    EXPECT_EQ(e.end, 19u);
    free_menu_commands(list);
}

TEST_F(MenuFilesTest, RecordsRoundTripWithEveryString)
{
    MENUCMD* list = nullptr;
    append_menu_command(&list, 102, "R", "/A=1", "s10", "\x1C#3(R)ead");
    // An empty key and absent strings together check that the file keeps the two apart.
    append_menu_command(&list, 23, "", nullptr, nullptr, nullptr);
    MENUIDX e{};
    set_text_field(e.name, "messages");
    e.columns = 2;
    e.flags = MENU_INPUT_LINE | MENU_NO_GLOBAL;
    ASSERT_EQ(save_menu_commands(&e, list), 0);
    ASSERT_EQ(write_menu_entry(0, &e), 0);
    free_menu_commands(list);

    MENUIDX got;
    ASSERT_EQ(load_menu(&list, "MESSAGES", &got), MENU_OK) << menu_file_error();
    EXPECT_EQ(got.columns, 2);
    EXPECT_EQ(got.flags, MENU_INPUT_LINE | MENU_NO_GLOBAL);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->command, 102);
    EXPECT_STREQ(list->key, "R");
    EXPECT_STREQ(list->data, "/A=1");
    EXPECT_STREQ(list->access, "s10");
    EXPECT_STREQ(list->help, "\x1C#3(R)ead");
    // Stored lengths count the NUL: "R" gives 2 and "/A=1" gives 5. Below, an empty key gives 1
    // and absent data 0.
    EXPECT_EQ(list->key_len, 2);
    EXPECT_EQ(list->data_len, 5);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->key, "");
    EXPECT_EQ(list->next->key_len, 1);
    EXPECT_EQ(list->next->data_len, 0);
    free_menu_commands(list);
}

TEST_F(MenuFilesTest, GlobalMenuFollowsUnlessTheEntrySaysNot)
{
    add_menu("top", {1, 2});
    add_menu("plain", {3}, MENU_NO_GLOBAL);
    MENUCMD* list = nullptr;
    MENUIDX e;
    ASSERT_EQ(load_menu(&list, "top", &e), MENU_OK);
    EXPECT_EQ(keys(list), (std::vector<std::string>{"K1", "K2"}));
    free_menu_commands(list);

    // Added after top was loaded once, so the next load must notice the new menu and put its
    // commands behind top's own. The entry handed back is still that of top, not of the global
    // menu.
    add_menu("GLOBAL MENU", {7, 8});
    ASSERT_EQ(load_menu(&list, "top", &e), MENU_OK);
    EXPECT_EQ(keys(list), (std::vector<std::string>{"K1", "K2", "K7", "K8"}));
    EXPECT_STREQ(e.name, "top");
    free_menu_commands(list);
    ASSERT_EQ(load_menu(&list, "plain", &e), MENU_OK);
    EXPECT_EQ(keys(list), (std::vector<std::string>{"K3"}));
    free_menu_commands(list);
}

TEST_F(MenuFilesTest, AliasSettingCommandDroppedForTheEngineOnlyWithoutAliases)
{
    MENUIDX e = add_menu("settings", {300, 301});
    MENUCMD* list = nullptr;
    state.config.flags = 0;
    // The last argument is 1 for the engine and 0 for the editor. Command 300 is left out just for
    // the engine and while CFGF_ALLOW_ALIASES is off; the editor must see it, or saving the menu
    // would lose it.
    ASSERT_EQ(load_menu_commands(&list, &e, 1), MENU_OK);
    EXPECT_EQ(keys(list), (std::vector<std::string>{"K301"}));
    free_menu_commands(list);
    ASSERT_EQ(load_menu_commands(&list, &e, 0), MENU_OK);
    EXPECT_EQ(keys(list), (std::vector<std::string>{"K300", "K301"}));
    free_menu_commands(list);
    state.config.flags = CFGF_ALLOW_ALIASES;
    ASSERT_EQ(load_menu_commands(&list, &e, 1), MENU_OK);
    EXPECT_EQ(keys(list).size(), 2u);
    free_menu_commands(list);
}

TEST_F(MenuFilesTest, LongNameMatchesNothingAndFirstOfTwoNamesWins)
{
    // Names are compared without regard to case, so these two clash, and the one earlier in the
    // index is loaded.
    add_menu("same", {1});
    add_menu("SAME", {2});
    MENUCMD* list = nullptr;
    MENUIDX e;
    ASSERT_EQ(load_menu(&list, "Same", &e), MENU_OK);
    EXPECT_EQ(keys(list), (std::vector<std::string>{"K1"}));
    free_menu_commands(list);
    EXPECT_EQ(menu_exists("a name of twenty chr"), 0);
}

TEST_F(MenuFilesTest, ThreeEditsThenPackLeavesOneRunEachInSortedOrder)
{
    add_menu("top", {1});
    add_menu("Alpha", {2});
    add_menu("alpha", {3});
    // Edit top three times: three runs in menus.dta, the index at the last.
    MENUIDX* all = nullptr;
    long count = 0;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(read_menu_index(&all, &count), MENU_OK);
        MENUCMD* list = nullptr;
        ASSERT_EQ(load_menu_commands(&list, &all[0], 0), MENU_OK);
        // Each round loads the run saved by the round before, so the commands add up: K1, then one
        // more X per round.
        append_menu_command(&list, static_cast<uint16_t>(10 + round), "X", nullptr, nullptr, nullptr);
        ASSERT_EQ(save_menu_commands(&all[0], list), 0);
        ASSERT_EQ(write_menu_entry(0, &all[0]), 0);
        free_menu_commands(list);
        std::free(all);
    }
    size_t before = read_file("menus.dta").size();
    ASSERT_EQ(pack_menus(), 0);
    std::string dta = read_file("menus.dta");
    // The three first runs take 26 bytes each, and top's edits add runs of 40, 54 and 68, in all
    // 240. Packing keeps 26 + 26 + 68 = 120.
    EXPECT_LT(dta.size(), before);
    EXPECT_FALSE(exists("menus.dtn"));
    EXPECT_FALSE(exists("menus.idn"));

    ASSERT_EQ(read_menu_index(&all, &count), MENU_OK);
    ASSERT_EQ(count, 3);
    // Byte order: upper case before lower case.
    EXPECT_STREQ(all[0].name, "Alpha");
    EXPECT_STREQ(all[1].name, "alpha");
    EXPECT_STREQ(all[2].name, "top");
    // The runs must follow each other without a gap, from 0 to the end of the file: 0 to 26, 26 to
    // 52 and 52 to 120.
    uint32_t pos = 0;
    for (long i = 0; i < count; ++i) {
        EXPECT_EQ(all[i].start, pos);
        pos = all[i].end;
    }
    EXPECT_EQ(pos, dta.size());
    MENUCMD* list = nullptr;
    ASSERT_EQ(load_menu_commands(&list, &all[2], 0), MENU_OK);
    EXPECT_EQ(keys(list), (std::vector<std::string>{"K1", "X", "X", "X"}));
    free_menu_commands(list);
    std::free(all);
}

TEST_F(MenuFilesTest, PackCutShortBeforeTheDataRenameKeepsTheOldFiles)
{
    add_menu("top", {1, 2});
    std::string idx = read_file("menus.idx");
    std::string dta = read_file("menus.dta");
    // A pack that died after writing its new files, before renaming.
    write_file("menus.dtn", "partial");
    // This index claims five entries and has none, so using it in place of the old one would show.
    write_file("menus.idn", std::string("\x05\x00", 2));
    // As menus.dtn is still there, the data was not renamed and the old pair still belongs
    // together. Recovery therefore removes both new files and keeps the old ones.
    recover_menu_pack();
    EXPECT_FALSE(exists("menus.dtn"));
    EXPECT_FALSE(exists("menus.idn"));
    EXPECT_EQ(read_file("menus.idx"), idx);
    EXPECT_EQ(read_file("menus.dta"), dta);
    EXPECT_EQ(menu_exists("top"), 1);
}

TEST_F(MenuFilesTest, PackCutShortAfterTheDataRenameFinishesWithTheNewIndex)
{
    // Added in reverse order so that packing swaps the runs: b moves from 0 to 26, and a from 26
    // to 0.
    add_menu("b", {1});
    add_menu("a", {2});
    std::string old_idx = read_file("menus.idx");
    ASSERT_EQ(pack_menus(), 0);
    std::string new_idx = read_file("menus.idx");
    // As if the pack had died between its two renames: the new data is in
    // place, the new index still beside the old one.
    write_file("menus.idn", new_idx);
    write_file("menus.idx", old_idx);
    MENUCMD* list = nullptr;
    MENUIDX e;
    // The load itself finishes the pack, with no call to recover_menu_pack here. A lone menus.idn
    // means that the data was already renamed, so it must replace the index. The old index would
    // look for a at 26, where b now lies, and give K1.
    ASSERT_EQ(load_menu(&list, "a", &e), MENU_OK);
    EXPECT_EQ(keys(list), (std::vector<std::string>{"K2"}));
    free_menu_commands(list);
    EXPECT_FALSE(exists("menus.idn"));
    EXPECT_EQ(read_file("menus.idx"), new_idx);
}

TEST_F(MenuFilesTest, DuplicateAndExchangeCopyTheRun)
{
    MENUIDX e = add_menu("files", {400, 403, 407}, MENU_INPUT_ONE_KEY);
    // Changed in memory and not in the index, so the 3 read back later shows that the exchange
    // file takes the header from the entry passed in.
    e.columns = 3;
    MENUIDX copy = e;
    // Success is 1 here and for the exchange functions, whereas saving, creating, packing and
    // deleting return 0. The copy's start and end are changed to its own new run.
    ASSERT_EQ(duplicate_menu_commands(&copy), 1);
    EXPECT_NE(copy.start, e.start);
    EXPECT_EQ(copy.end - copy.start, e.end - e.start);
    std::string dta = read_file("menus.dta");
    EXPECT_EQ(dta.substr(copy.start, copy.end - copy.start), dta.substr(e.start, e.end - e.start));

    ASSERT_EQ(write_menu_exchange(&e, "C:\\files.mnu"), 1);
    std::string x = read_file("files.mnu");
    // An exchange file is the 34-byte entry followed by the run: three records of 30 bytes, as the
    // keys and data have three digits, give 124.
    ASSERT_EQ(x.size(), 34u + (e.end - e.start));
    MENUIDX in{};
    ASSERT_EQ(read_menu_exchange(&in, "C:\\files.mnu"), 1);
    EXPECT_STREQ(in.name, "files");
    EXPECT_EQ(in.columns, 3);
    EXPECT_EQ(in.flags, MENU_INPUT_ONE_KEY);
    MENUCMD* a = nullptr;
    MENUCMD* b = nullptr;
    ASSERT_EQ(load_menu_commands(&a, &e, 0), MENU_OK);
    // Loading through the imported entry works because the import has copied the run into
    // menus.dta and set start and end to match.
    ASSERT_EQ(load_menu_commands(&b, &in, 0), MENU_OK);
    EXPECT_EQ(keys(a), keys(b));
    free_menu_commands(a);
    free_menu_commands(b);
}

TEST_F(MenuFilesTest, DeleteMovesLaterEntriesDownAndCutsTheIndex)
{
    add_menu("one", {1});
    add_menu("two", {2});
    add_menu("three", {3});
    // Positions count from 0, so this removes "two" and "three" moves into its place. The file
    // shrinks to 2 + 2 * 34 = 70 bytes; position 5 is then past the end and refused.
    ASSERT_EQ(delete_menu_entry(1), 0);
    EXPECT_EQ(read_file("menus.idx").size(), 2u + 2u * 34u);
    EXPECT_EQ(menu_exists("two"), 0);
    EXPECT_EQ(menu_exists("three"), 1);
    EXPECT_EQ(delete_menu_entry(5), -1);
}

// ---- damaged files ---------------------------------------------------------

TEST_F(MenuFilesTest, CountThatDoesNotFitTheIndexIsRefused)
{
    add_menu("top", {1});
    std::string idx = read_file("menus.idx");
    idx[0] = 9;  // nine entries claimed, one present
    write_file("menus.idx", idx);
    MENUCMD* list = nullptr;
    MENUIDX e;
    // Nine entries would need 2 + 9 * 34 = 308 bytes, but the file has 36.
    EXPECT_EQ(load_menu(&list, "top", &e), MENU_DAMAGED);
    EXPECT_EQ(list, nullptr);
    EXPECT_NE(std::strstr(menu_file_error(), "count of 9"), nullptr) << menu_file_error();
    // This answer does not tell a damaged index from an absent menu; the load result above does.
    EXPECT_EQ(menu_exists("top"), 0);
    // Nothing is written to a damaged index: no new menu, no entry, no pack.
    EXPECT_EQ(create_menu("new"), -1);
    MENUIDX other{};
    EXPECT_EQ(write_menu_entry(1, &other), -1);
    EXPECT_EQ(pack_menus(), -1);
    EXPECT_EQ(read_file("menus.idx"), idx);
}

TEST_F(MenuFilesTest, RunPastTheEndOfTheDataIsRefused)
{
    MENUIDX e = add_menu("top", {1});
    e.end = 5000;
    // Writing an entry does not check its run against the data. The bad end of 5000 is found on
    // loading and on packing, and the pack must then leave the data as it was.
    ASSERT_EQ(write_menu_entry(0, &e), 0);
    MENUCMD* list = nullptr;
    MENUIDX got;
    EXPECT_EQ(load_menu(&list, "top", &got), MENU_DAMAGED);
    EXPECT_EQ(list, nullptr);
    EXPECT_NE(std::strstr(menu_file_error(), "past the end of menus.dta"), nullptr) << menu_file_error();
    std::string dta = read_file("menus.dta");
    EXPECT_EQ(pack_menus(), -1);
    EXPECT_EQ(read_file("menus.dta"), dta);
}

TEST_F(MenuFilesTest, StringLengthPastTheEndOfTheRunIsRefused)
{
    add_menu("top", {1, 2});
    std::string dta = read_file("menus.dta");
    // Low byte first, F0 7F is a length of 32752, far more than the run of 52 bytes holds.
    dta[10] = static_cast<char>(0xF0);  // help_len of the first record
    dta[11] = 0x7F;
    write_file("menus.dta", dta);
    MENUCMD* list = nullptr;
    MENUIDX e;
    EXPECT_EQ(load_menu(&list, "top", &e), MENU_DAMAGED);
    EXPECT_EQ(list, nullptr);
    EXPECT_NE(std::strstr(menu_file_error(), "string lengths"), nullptr) << menu_file_error();
}

TEST_F(MenuFilesTest, RecordHeaderCutByTheRunEndIsRefused)
{
    // Two records make a run of 52 bytes. Cut to 32, it holds the first record and 6 of the 12
    // header bytes of the second, which starts at 26.
    MENUIDX e = add_menu("top", {1, 2});
    e.end -= 20;  // the second record's header now straddles the end
    ASSERT_EQ(write_menu_entry(0, &e), 0);
    MENUCMD* list = nullptr;
    EXPECT_EQ(load_menu_commands(&list, &e, 1), MENU_DAMAGED);
    // One bad record refuses the whole menu: the first command, though intact, is not handed out.
    EXPECT_EQ(list, nullptr);
}

TEST_F(MenuFilesTest, ZeroKeyLengthIsRefused)
{
    add_menu("top", {1});
    std::string dta = read_file("menus.dta");
    // Bytes 4 and 5 hold the key length. Unlike the other strings a key cannot be absent, so even
    // an empty one has length 1 and a 0 means damage.
    dta[4] = 0;
    dta[5] = 0;
    write_file("menus.dta", dta);
    MENUCMD* list = nullptr;
    MENUIDX e;
    EXPECT_EQ(load_menu(&list, "top", &e), MENU_DAMAGED);
}

TEST_F(MenuFilesTest, StringWithoutItsNulIsCutAtItsLength)
{
    add_menu("top", {1});
    std::string dta = read_file("menus.dta");
    // key "K1\0": overwrite the NUL; the loaded key still ends within key_len.
    dta[12 + 2] = 'Z';
    write_file("menus.dta", dta);
    MENUCMD* list = nullptr;
    MENUIDX e;
    // A missing NUL is not treated as damage. The length of 3 covers K, 1 and Z, and the last of
    // these gives way to the terminator, leaving "K1".
    ASSERT_EQ(load_menu(&list, "top", &e), MENU_OK);
    EXPECT_STREQ(list->key, "K1");
    free_menu_commands(list);
}

TEST_F(MenuFilesTest, ShortIndexIsRefused)
{
    // One byte is too short even for the two-byte count.
    write_file("menus.idx", std::string("\x01", 1));
    write_file("menus.dta", "");
    MENUIDX* all = nullptr;
    long count = 0;
    EXPECT_EQ(read_menu_index(&all, &count), MENU_DAMAGED);
    EXPECT_EQ(all, nullptr);
}

TEST_F(MenuFilesTest, ExchangeFileWithABadRunIsRefused)
{
    MENUIDX e{};
    set_text_field(e.name, "bad");
    // The file ends after the 34-byte entry, so a run from 34 to 9999 has no data behind it.
    e.start = 34;
    e.end = 9999;
    write_file("bad.mnu", std::string(reinterpret_cast<char*>(&e), sizeof e));
    MENUIDX in{};
    EXPECT_EQ(read_menu_exchange(&in, "C:\\bad.mnu"), 0);
}

}  // namespace

namespace {

void set_mtime(const std::string& path, time_t seconds)
{
    // UTIME_OMIT leaves the access time alone; the second element sets the modification time. A
    // failed ASSERT here ends this helper, not the test that called it.
    timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Loads by name, the way that may use a copy kept in memory, and does not call for that copy to be
// dropped. Returns 0 if the menu does not load or is empty.
uint16_t first_command(const char* name)
{
    MENUCMD* list = nullptr;
    MENUIDX e;
    if (load_menu(&list, name, &e) != MENU_OK || !list) return 0;
    uint16_t command = list->command;
    free_menu_commands(list);
    return command;
}

}  // namespace

TEST_F(MenuFilesTest, MenusAreReadAgainOnlyWhenTheirFilesChange)
{
    ASSERT_EQ(create_menu("TOP"), 0);
    // Both times are set far back so that the files count as long unchanged when they are first
    // read; the next test covers files read right after a change.
    set_mtime(host("menus.idx"), 1000000000);
    set_mtime(host("menus.dta"), 1000000000);
    EXPECT_EQ(first_command("TOP"), 30);
    // Another node's edit of the same size: its modification time differs.
    std::string dta = read_file("menus.dta");
    dta[0] = 31;
    write_file("menus.dta", dta);
    set_mtime(host("menus.dta"), 1000000100);
    EXPECT_EQ(first_command("TOP"), 31);
    // A new menu in the index: its size differs.
    MENUIDX e{};
    set_text_field(e.name, "OTHER");
    // OTHER shares TOP's run, so it needs no new data and its first command must be 31 too.
    e.start = 0;
    e.end = static_cast<uint32_t>(dta.size());
    e.columns = 1;
    std::string idx = read_file("menus.idx");
    // The count must agree with the number of entries, or the index would be refused as damaged.
    idx[0] = 2;
    idx.append(reinterpret_cast<const char*>(&e), sizeof e);
    write_file("menus.idx", idx);
    // The old time is put back so that the growth from 36 to 70 bytes is the one sign of change.
    set_mtime(host("menus.idx"), 1000000000);
    EXPECT_EQ(menu_exists("OTHER"), 1);
    EXPECT_EQ(first_command("OTHER"), 31);
}

TEST_F(MenuFilesTest, MenusReadInTheClockTickOfAChangeAreLookedAtAgain)
{
    ASSERT_EQ(create_menu("TOP"), 0);
    EXPECT_EQ(first_command("TOP"), 30);
    // A change that leaves size and time as they were (the same tick of the
    // file system's clock) is found: the copy was read too near the last
    // change to be trusted.
    struct stat st;
    // Taken before the rewrite, so that the exact time, down to the nanoseconds, can be put back
    // afterwards.
    ASSERT_EQ(stat(host("menus.dta").c_str(), &st), 0);
    std::string dta = read_file("menus.dta");
    dta[0] = 32;
    write_file("menus.dta", dta);
    timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, host("menus.dta").c_str(), times, 0), 0);
    // Size and time match those of the first read, so comparing them alone would give the old 30.
    EXPECT_EQ(first_command("TOP"), 32);
}
