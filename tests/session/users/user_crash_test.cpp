// Nodes killed between the steps of a write that spans USERREC and
// userrec.idx: adding a user (record, then entry) and packing (two renames).
// Whatever a kill leaves, the next open on a running node finds every user
// by name, and no name can be registered a second time.
#include <unistd.h>

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "tests/session/users/users_fixture.h"
#include "tests/support/killed_at.h"
#include "tests/support/real_wait.h"

namespace {

class UserCrash : public UserBase {
protected:
    // Runs step in a child that dies by SIGKILL at the named fault point;
    // true when it died there.
    template <typename STEP>
    bool killed_at(const char* point, STEP step)
    {
        bool died = ::killed_at(point, step);
        forget_user_index();
        return died;
    }
    bool exists(const char* name) const { return access(host(std::string("SYS/") + name).c_str(), F_OK) == 0; }
    long find(const char* name)
    {
        USERREC u;
        long index = find_user_by_name(name, &u, USERKEY_BOTH);
        if (index >= 0) {
            EXPECT_TRUE(same_user_name(u.alias, name) || same_user_name(u.real_name, name)) << name;
        }
        return index;
    }
    // A base of five with the second and fourth deleted.
    void five_with_two_deleted()
    {
        ASSERT_EQ(add("Ann", "Ann Real"), 0);
        ASSERT_EQ(add("Bob", "Bob Real", USERF_DELETED), 1);
        ASSERT_EQ(add("Cat", "Cat Real"), 2);
        ASSERT_EQ(add("Dan", "Dan Real", USERF_DELETED), 3);
        ASSERT_EQ(add("Eve", "Eve Real"), 4);
        forget_user_index();
    }
};

TEST_F(UserCrash, KillBetweenTheRecordAndItsEntryLeavesAUserTheNameCheckSees)
{
    ASSERT_EQ(add("Sysop", "Sy Sop"), 0);
    ASSERT_TRUE(killed_at("add_user: record written, index entry not yet", [this] { add("Mallory", "Mal Lory"); }));
    ASSERT_EQ(records().size(), 2u);
    ASSERT_EQ(index_entries().size(), 1u) << "the kill came after the record, before its entry";
    EXPECT_EQ(find("mallory"), 1);
    EXPECT_EQ(find("MAL LORY"), 1);
    EXPECT_EQ(add("MALLORY", "Someone Else"), ADD_USER_NAME_TAKEN);
    EXPECT_EQ(add("Another", "mal lory"), ADD_USER_NAME_TAKEN);
    EXPECT_EQ(records().size(), 2u);
    // The next user's entry goes in after the missing one is rebuilt.
    EXPECT_EQ(add("Trent", "Tr Ent"), 2);
    EXPECT_EQ(index_entries().size(), 3u);
    EXPECT_EQ(check_user_index(), 1);
}

TEST_F(UserCrash, KillBetweenThePackRenamesLeavesEveryUserFindableWithoutARestart)
{
    five_with_two_deleted();
    ASSERT_TRUE(killed_at("pack_users: user file renamed, index not yet", [] { pack_users(); }));
    ASSERT_TRUE(exists("USERIDX.NEW")) << "the kill came between the renames";
    // No start-up check runs: the lookups of a running node repair it.
    EXPECT_EQ(find("Ann"), 0);
    EXPECT_EQ(find("Cat"), 1);
    EXPECT_EQ(find("Eve Real"), 2);
    EXPECT_EQ(find("Bob"), -1);
    EXPECT_FALSE(exists("USERIDX.NEW"));
    EXPECT_FALSE(exists("USERREC.NEW"));
    EXPECT_EQ(records().size(), 3u);
    EXPECT_EQ(index_entries().size(), 3u);
    EXPECT_EQ(add("eve", "New Eve"), ADD_USER_NAME_TAKEN);
    EXPECT_EQ(check_user_index(), 1);
}

TEST_F(UserCrash, KillBeforeTheFirstRenameKeepsTheOldPairAndTheNextOpenClearsTheNewFiles)
{
    five_with_two_deleted();
    ASSERT_TRUE(killed_at("pack_users: new files written", [] { pack_users(); }));
    ASSERT_TRUE(exists("USERREC.NEW"));
    ASSERT_TRUE(exists("USERIDX.NEW"));
    EXPECT_EQ(find("Cat"), 2);
    EXPECT_EQ(find("Eve"), 4);
    EXPECT_FALSE(exists("USERREC.NEW"));
    EXPECT_FALSE(exists("USERIDX.NEW"));
    EXPECT_EQ(records().size(), 5u);
    EXPECT_EQ(index_entries().size(), 5u);
    // The pack runs whole the next time.
    pack_users();
    EXPECT_EQ(records().size(), 3u);
    EXPECT_EQ(find("Eve"), 2);
}

TEST_F(UserCrash, PacksKilledAtAnyMomentLeaveAWholePair)
{
    // Each round kills the pack as soon as it is seen at one of these
    // stages (or at once when it already ended), so the kills fall before,
    // during and after the writing of the new files.
    const auto stages = std::to_array<std::function<bool()>>({
        [] { return true; },
        [this] { return exists("USERREC.NEW"); },
        [this] { return exists("USERIDX.NEW"); },
        [this] { return !exists("USERREC.NEW") && exists("USERIDX.NEW"); },
    });
    int cut = 0;
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        unmap_temp_drive('C', root);
        root = map_temp_drive('C', "users");
        std::filesystem::create_directory(root + "/SYS");
        forget_user_index();
        five_with_two_deleted();
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(started[0]);
            char go = 'g';
            if (write(started[1], &go, 1) != 1) _exit(1);
            pack_users();
            _exit(0);
        }
        close(started[1]);
        char go = 0;
        ASSERT_EQ(read(started[0], &go, 1), 1);
        close(started[0]);
        const auto& stage = stages[size_t(round) % stages.size()];
        bool ended = false;
        EXPECT_TRUE(poll_real_until([&] { return stage() || (ended = waitpid(pid, nullptr, WNOHANG) == pid); },
                                    std::chrono::microseconds(20)));
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        forget_user_index();
        if (exists("USERREC.NEW") || exists("USERIDX.NEW")) ++cut;
        EXPECT_EQ(find("Ann"), 0);
        EXPECT_GE(find("Cat"), 1);
        EXPECT_GE(find("Eve"), 2);
        EXPECT_EQ(records().size(), index_entries().size());
        EXPECT_FALSE(exists("USERREC.NEW") || exists("USERIDX.NEW"));
    }
    RecordProperty("packs_cut", cut);
}

}  // namespace
