/*
 * Runs the user base through its whole life on real files in a temporary drive: adding, finding,
 * saving, packing and repairing. Users live twice, as records in USERREC and as entries in
 * userrec.idx that hold the CRC keys of both names, and a lookup by name goes through the entries.
 * The tests therefore change one file, or both, behind the code's back and then check what the
 * next call finds or rebuilds. A position in the file, a stored user number and a shown number
 * (stored number plus one) are three different things here, and many expected values depend on
 * which one a call returns.
 */
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/session/users/users_fixture.h"

namespace {

// zlib's CRC-32 of the upper-cased name, computed by Python.
uint32_t python_key(const std::string& name)
{
    // The name travels as hex digits, so quotes, spaces and bytes above 0x7F reach Python
    // unchanged by the shell.
    std::string hex;
    // Unsigned, or a byte such as 0x81 would be sign-extended where char is signed, and would not
    // print as two digits.
    for (unsigned char c : name) {
        char b[3];
        snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    std::string cmd = "python3 -c \"import zlib,sys;b=bytes.fromhex('" + hex +
                      "');print(zlib.crc32(bytes(c-32 if 97<=c<=122 else c for c in b)))\"";
    FILE* p = popen(cmd.c_str(), "r");
    // A run that fails yields 0, which is also the CRC-32 of the empty name.
    if (!p) return 0;
    unsigned long v = 0;
    if (fscanf(p, "%lu", &v) != 1) v = 0;
    pclose(p);
    return static_cast<uint32_t>(v);
}

}  // namespace

TEST_F(UserBase, IndexKeysAreTheCrc32OfTheUpperCasedName)
{
    // 0xCBF43926 is the standard CRC-32 check value for these nine digits. crc32_string takes the
    // start value and leaves out the final inversion, so it is done here.
    EXPECT_EQ(~crc32_string(0xFFFFFFFFu, "123456789"), 0xCBF43926u);
    // The bytes 0x81 and 0xFC lie outside a to z and must enter the key as they are.
    for (std::string name : {"Sy Sop", "john doe", "J\x81rgen M\xfcller", "a", "ZZ top 99", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(user_name_key(name.c_str()), python_key(name));
    }
    ASSERT_EQ(add("Night Owl", "Ann Smith"), 0);
    std::vector<USERIDX> e = index_entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].alias_crc, python_key("Night Owl"));
    EXPECT_EQ(e[0].name_crc, python_key("Ann Smith"));
    EXPECT_EQ(e[0].user_number, 0);
}

TEST_F(UserBase, LookupsByNameIgnoreTheCaseOfLettersOnly)
{
    ASSERT_EQ(add("Night Owl", "Ann Smith"), 0);
    ASSERT_EQ(add("M\x9aller", "Bob Jones"), 1);
    USERREC u;
    EXPECT_EQ(find_user_by_name("NIGHT owl", &u, USERKEY_ALIAS), 0);
    EXPECT_STREQ(u.alias, "Night Owl");
    // "Ann Smith" is a real name, so a search by alias alone must miss it.
    EXPECT_EQ(find_user_by_name("ann smith", &u, USERKEY_ALIAS), -1);
    EXPECT_EQ(find_user_by_name("ann smith", &u, USERKEY_REAL_NAME), 0);
    EXPECT_EQ(find_user_by_name("m\x9aLLER", &u, USERKEY_BOTH), 1);
    // 0x81 and 0x9A are different bytes and neither is folded, so only the spelling with 0x9A
    // finds the user.
    EXPECT_EQ(find_user_by_name("m\x81LLER", &u, USERKEY_BOTH), -1);
    EXPECT_EQ(find_user_by_name("", &u, USERKEY_BOTH), -1);
}

TEST_F(UserBase, BothKeysGiveTheFirstRecordInFileOrder)
{
    // Older data may hold such a pair; add_user no longer makes one.
    write_base({make_user("Alpha", "Shared Name"), make_user("Shared Name", "Beta")});
    USERREC u;
    // Record 0 matches by real name and record 1 by alias. With both keys allowed the lower
    // position wins, not the alias.
    EXPECT_EQ(find_user_by_name("shared name", &u, USERKEY_BOTH), 0);
    EXPECT_EQ(find_user_by_name("shared name", &u, USERKEY_ALIAS), 1);
    // The buffer has full name size because the call writes the stored spelling back over what was
    // typed.
    char name[USER_NAME_SIZE] = "SHARED NAME";
    ASSERT_EQ(match_user_name(name, USERKEY_BOTH), 1);
    EXPECT_STREQ(name, "Shared Name");
    strcpy(name, "alpha");
    // The alias of record 0 goes in and its real name comes out, in the same buffer.
    ASSERT_EQ(resolve_user_name(name, 2), 1);
    EXPECT_STREQ(name, "Shared Name");
}

TEST_F(UserBase, DeletedRecordsKeepTheirNumberUntilPacked)
{
    ASSERT_EQ(add("One", "R One"), 0);
    ASSERT_EQ(add("Two", "R Two", USERF_DELETED), 1);
    ASSERT_EQ(add("Three", "R Three"), 2);
    USERREC u;
    // A deleted user is hidden from lookups by name, while the lookup by number below still
    // reaches the record: shown number 2 is stored number 1.
    EXPECT_EQ(find_user_by_name("Two", &u, USERKEY_ALIAS), -1);
    EXPECT_EQ(read_user_by_number(2, &u), 1);
    EXPECT_STREQ(u.alias, "Two");
    // The deleted record still holds number 1, so the lowest free number is 3.
    EXPECT_EQ(add("Four", "R Four"), 3);
    EXPECT_EQ(records()[3].user_number, 3);

    // One, Three and Four move to positions 0, 1 and 2 but keep their numbers 0, 2 and 3. Shown
    // number 2 then belongs to no one, although position 1 is in use.
    pack_users();
    std::vector<USERREC> r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_STREQ(r[1].alias, "Three");
    EXPECT_EQ(index_entries().size(), 3u);
    EXPECT_EQ(find_user_by_name("four", &u, USERKEY_ALIAS), 2);
    EXPECT_EQ(read_user_by_number(2, &u), -1);
    EXPECT_EQ(add("Five", "R Five"), 3);
    EXPECT_EQ(records()[3].user_number, 1);  // the packed-out number is free again
    EXPECT_EQ(check_user_index(), 1);
}

TEST_F(UserBase, GuestsAreFoundButNeverMatchedNorSaved)
{
    ASSERT_EQ(add("Guest", "Guest User", USERF_GUEST), 0);
    USERREC u;
    EXPECT_EQ(find_user_by_name("guest", &u, USERKEY_ALIAS), 0);
    char name[USER_NAME_SIZE] = "guest";
    // The result here is a yes or no, not a position: 0 means no match, whereas the 0 from
    // find_user_by_name above is the guest's record.
    EXPECT_EQ(match_user_name(name, USERKEY_ALIAS), 0);
    EXPECT_EQ(resolve_user_name(name, 0), 0);
    state.session.user = u;
    state.session.record_index = 0;
    state.session.user.calls = 99;
    // The 99 calls stay in the session; the guest's record on file keeps its 0.
    save_user(1);
    EXPECT_EQ(records()[0].calls, 0u);
}

TEST_F(UserBase, SaveFindsTheRecordAgainByAliasAfterAPack)
{
    ASSERT_EQ(add("Gone", "G", USERF_DELETED), 0);
    ASSERT_EQ(add("Caller", "C Aller"), 1);
    USERREC u;
    state.session.record_index = static_cast<uint16_t>(find_user_by_name("caller", &u, USERKEY_ALIAS));
    state.session.user = u;
    state.node_number = 2;
    state.session.record_index = 1;
    state.node_number = 0;
    // Dropping the deleted record 0 moves Caller from position 1 to 0, and the pack corrects this
    // session's own index as well.
    pack_users();
    EXPECT_EQ(state.session.record_index, 0);  // re-found by refind_user_records
    state.session.record_index = 1;            // as if another node had packed
    // Position 1 is now past the end of a file of one record, so the save must look the alias up
    // before it writes.
    state.session.user.calls = 7;
    save_user(1);
    EXPECT_EQ(state.session.record_index, 0);
    EXPECT_EQ(records()[0].calls, 7u);
}

TEST_F(UserBase, ChunkBoundaryIsCrossed)
{
    // 6551 records, written directly: the last one lies past the first chunk.
    std::vector<USERREC> recs(6551);
    std::vector<USERIDX> idx(6551);
    for (size_t i = 0; i < recs.size(); ++i) {
        char a[32];
        snprintf(a, sizeof a, "User %zu", i);
        recs[i] = make_user(a, a);
        recs[i].user_number = static_cast<uint16_t>(i);
        idx[i] = USERIDX{user_name_key(a), user_name_key(a), static_cast<uint16_t>(i)};
    }
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before the next line runs.
    std::ofstream(host("SYS/USERREC"), std::ios::binary)
        .write(reinterpret_cast<const char*>(recs.data()), static_cast<std::streamsize>(recs.size() * sizeof(USERREC)));
    std::ofstream(host("SYS/userrec.idx"), std::ios::binary)
        .write(reinterpret_cast<const char*>(idx.data()), static_cast<std::streamsize>(idx.size() * sizeof(USERIDX)));
    USERREC u;
    EXPECT_EQ(find_user_by_name("user 6550", &u, USERKEY_ALIAS), 6550);
    // Dropping what the first lookup loaded makes the search below read the index again, this time
    // with a user file the caller has already opened.
    forget_user_index();
    RECFILE uf;
    ASSERT_EQ(open_user_file(&uf, "rb"), REC_OK);
    EXPECT_EQ(search_user_index("USER 6550", &uf, USERKEY_REAL_NAME), 6550);
    close_user_file(&uf);
    // Shown number 6551 is stored number 6550, at position 6550.
    EXPECT_EQ(read_user_by_number(6551, &u), 6550);
    EXPECT_EQ(count_users(), 6551);
    // A second count must give the same answer as the first.
    EXPECT_EQ(count_users(), 6551);
}

TEST_F(UserBase, StaleOrMissingIndexFallsBackToTheUserFile)
{
    ASSERT_EQ(add("One", "R One"), 0);
    ASSERT_EQ(add("Two", "R Two"), 1);
    std::filesystem::remove(host("SYS/userrec.idx"));
    USERREC u;
    // Without an index a name finds no one and the count is 0, but a lookup by number still works
    // because it reads the records themselves.
    EXPECT_EQ(find_user_by_name("two", &u, USERKEY_ALIAS), -1);
    EXPECT_EQ(read_user_by_number(2, &u), 1);
    EXPECT_EQ(count_users(), 0);
    // The check returns 0 when it had to rebuild and 1 when the index already agreed with the user
    // file.
    EXPECT_EQ(check_user_index(), 0);  // rebuilt
    EXPECT_EQ(check_user_index(), 1);
    EXPECT_EQ(find_user_by_name("two", &u, USERKEY_ALIAS), 1);
    // A renamed key written in place is seen at once.
    update_user_index(1, "Deux", USERKEY_ALIAS);
    // Keys are made from the upper-cased name, so "Deux" and "DEUX" give the same one.
    EXPECT_EQ(index_entries()[1].alias_crc, user_name_key("DEUX"));
}

TEST_F(UserBase, AnIndexShorterThanTheUserFileIsRebuiltWhenAUserIsAdded)
{
    ASSERT_EQ(add("One", "R One"), 0);
    ASSERT_EQ(add("Two", "R Two"), 1);
    // Ten bytes cannot hold entries for both records. If the new entry were simply appended, it
    // would not stand at its record's position, so the rebuild has to come first.
    std::filesystem::resize_file(host("SYS/userrec.idx"), 10);
    EXPECT_EQ(add("Three", "R Three"), 2);
    std::vector<USERIDX> e = index_entries();
    ASSERT_EQ(e.size(), 3u);
    // Two's key is back, although the cut had removed it.
    EXPECT_EQ(e[1].alias_crc, user_name_key("TWO"));
    EXPECT_EQ(e[2].user_number, 2);
}

TEST_F(UserBase, UserFileIsOwnerOnly)
{
    ASSERT_EQ(add("One", "R One"), 0);
    struct stat st {};
    ASSERT_EQ(stat(host("SYS/USERREC").c_str(), &st), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The pack puts a newly written file in USERREC's place, so the new file needs the same mode.
    pack_users();
    ASSERT_EQ(stat(host("SYS/USERREC").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UserBase, ReloadAndRelocateFollowTheRecord)
{
    ASSERT_EQ(add("Zero", "Z"), 0);
    ASSERT_EQ(add("One", "O"), 1);
    USERREC u;
    find_user_by_name("one", &u, USERKEY_ALIAS);
    state.session.user = u;
    // Deliberately the wrong position: relocate_user has to find "One" by the name in the session
    // copy.
    state.session.record_index = 0;
    relocate_user();
    EXPECT_EQ(state.session.record_index, 1);
    state.session.user.calls = 5;
    // The reload replaces the session copy with the record on file, so the unsaved 5 is lost.
    reload_user();
    EXPECT_EQ(state.session.user.calls, 0u);
}

TEST_F(UserBase, ANameThatIsTakenIsNotAddedTwice)
{
    ASSERT_EQ(add("Night Owl", "Ann Smith"), 0);
    EXPECT_EQ(add("night owl", "Other Person"), ADD_USER_NAME_TAKEN);
    EXPECT_EQ(add("Someone", "ANN SMITH"), ADD_USER_NAME_TAKEN);
    EXPECT_EQ(add("Ann Smith", "X"), ADD_USER_NAME_TAKEN);  // a real name is no one's alias
    EXPECT_EQ(records().size(), 1u);
    // The result is the record's position, so the refused attempts above have used none up.
    EXPECT_EQ(add("Gone", "G", USERF_DELETED), 1);
    EXPECT_EQ(add("Gone", "G2"), 2);  // a deleted record's name may be taken again
}

TEST_F(UserBase, NodeMessagesKeepTheSessionCopyCurrent)
{
    ASSERT_EQ(add("Zero", "Z"), 0);
    ASSERT_EQ(add("One", "O"), 1);
    USERREC u;
    state.session.record_index = static_cast<uint16_t>(find_user_by_name("one", &u, USERKEY_ALIAS));
    state.session.user = u;
    USERREC changed = u;
    // Written straight to the file as another node would do, so the session copy still holds 0.
    changed.money = 500;
    RECFILE uf;
    ASSERT_EQ(open_user_file(&uf, "r+b"), REC_OK);
    ASSERT_EQ(recfile_write(&uf, 1, &changed), REC_OK);
    close_user_file(&uf);
    // The message names record 0, but this session is on record 1, so nothing is reloaded.
    user_saved_elsewhere(0);
    EXPECT_EQ(state.session.user.money, 0u);
    user_saved_elsewhere(1);
    EXPECT_EQ(state.session.user.money, 500u);
    state.session.record_index = 0;
    // After a move the old position means nothing, and the session's record is found again by
    // name.
    users_moved_elsewhere();
    EXPECT_EQ(state.session.record_index, 1);
}

TEST_F(UserBase, APackCutShortIsRecoveredAtTheNextStart)
{
    ASSERT_EQ(add("One", "R One"), 0);
    ASSERT_EQ(add("Two", "R Two", USERF_DELETED), 1);
    ASSERT_EQ(add("Three", "R Three"), 2);
    // Kept to prove that clearing the leftovers does not change a byte of the user file.
    std::vector<unsigned char> users = slurp("SYS/USERREC");
    // Cut after the new files were written: the old ones are untouched.
    std::ofstream(host("SYS/USERREC.NEW"), std::ios::binary) << "partial";
    std::ofstream(host("SYS/USERIDX.NEW"), std::ios::binary) << "partial";
    EXPECT_EQ(check_user_index(), 1);
    EXPECT_FALSE(std::filesystem::exists(host("SYS/USERREC.NEW")));
    EXPECT_FALSE(std::filesystem::exists(host("SYS/USERIDX.NEW")));
    EXPECT_EQ(slurp("SYS/USERREC"), users);
    // Cut between the two renames: the new index meets the old user file.
    std::vector<USERIDX> e = index_entries();
    // Without the deleted user's entry the index has two entries for three records.
    e.erase(e.begin() + 1);
    std::ofstream(host("SYS/userrec.idx"), std::ios::binary)
        .write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size() * sizeof(USERIDX)));
    EXPECT_EQ(check_user_index(), 0);
    // The rebuild follows the user file, so the deleted record has its entry again and Three stays
    // at position 2.
    EXPECT_EQ(index_entries().size(), 3u);
    USERREC u;
    EXPECT_EQ(find_user_by_name("three", &u, USERKEY_ALIAS), 2);
}

TEST_F(UserBase, TheStartUpCheckSeedsTheLookupsAndAddsKeepThemCurrent)
{
    std::vector<USERREC> recs{make_user("Ann", "Ann Real"), make_user("Bob", "Bob Real"), make_user("Cy", "Cy Real")};
    write_base(recs);
    // A gap in the numbers: the lowest free one is given to the next user.
    std::vector<USERREC> on_file = records();
    // The stored numbers are now 0, 7 and 2, which leaves 1 as the lowest free one.
    on_file[1].user_number = 7;
    std::ofstream(host("SYS/USERREC"), std::ios::binary)
        .write(reinterpret_cast<const char*>(on_file.data()),
               static_cast<std::streamsize>(on_file.size() * sizeof(USERREC)));
    EXPECT_EQ(check_user_index(), 0);  // the index named another number: rebuilt
    EXPECT_EQ(check_user_index(), 1);  // and the lookups start from this reading
    USERREC u;
    EXPECT_EQ(find_user_by_name("bob", &u, USERKEY_ALIAS), 1);
    EXPECT_EQ(find_user_by_name("CY REAL", &u, USERKEY_REAL_NAME), 2);
    EXPECT_EQ(add("Dee", "Dee Real"), 3);
    EXPECT_EQ(records()[3].user_number, 1);
    EXPECT_EQ(add("Eve", "Eve Real"), 4);
    // With 0, 7, 2 and 1 taken, the next free number is 3, although Eve stands at position 4.
    EXPECT_EQ(records()[4].user_number, 3);
    EXPECT_EQ(find_user_by_name("dee", &u, USERKEY_ALIAS), 3);
    EXPECT_EQ(find_user_by_name("eve real", &u, USERKEY_BOTH), 4);
    EXPECT_EQ(find_user_by_name("ann", &u, USERKEY_ALIAS), 0);
    EXPECT_EQ(add("eve", "Someone Else"), ADD_USER_NAME_TAKEN);
    // Shown 2 means stored number 1, which is Dee at position 3: the number does not tell the
    // position.
    EXPECT_EQ(read_user_by_number(2, &u), 3);  // shown number = number + 1
    // What another node adds behind this one's back is found as well.
    EXPECT_EQ(check_user_index(), 1);
    USERREC extra = make_user("Fay", "Fay Real");
    extra.user_number = 9;
    // Read again so that Dee and Eve, added since the last reading, are not lost when the file is
    // rewritten.
    on_file = records();
    on_file.push_back(extra);
    std::ofstream(host("SYS/USERREC"), std::ios::binary)
        .write(reinterpret_cast<const char*>(on_file.data()),
               static_cast<std::streamsize>(on_file.size() * sizeof(USERREC)));
    // The entry is added along with the record, so the two files agree and only this node's
    // lookups in memory are behind.
    std::vector<USERIDX> idx = index_entries();
    idx.push_back(USERIDX{user_name_key("FAY"), user_name_key("FAY REAL"), 9});
    std::ofstream(host("SYS/userrec.idx"), std::ios::binary)
        .write(reinterpret_cast<const char*>(idx.data()), static_cast<std::streamsize>(idx.size() * sizeof(USERIDX)));
    EXPECT_EQ(find_user_by_name("fay", &u, USERKEY_ALIAS), 5);
}
