// Nodes killed between the steps of a write that spans USERREC and
// userrec.idx: adding a user (record, then entry) and packing (two renames).
// Whatever a kill leaves, the next open on a running node finds every user
// by name, and no name can be registered a second time.
#include <unistd.h>

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "session/users/users.h"
#include "tests/session/users/users_fixture.h"
#include "tests/support/killed_at.h"
#include "tests/support/killed_randomly.h"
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

namespace {

// Registration, a logoff's save and the pack, one after the other, killed
// at moments spread over their run: after the start-up check every record
// decodes whole, every user is found once by name, the saved record is the
// old one or the new one, and a pack is either done or undone.
TEST_F(UserCrash, UserFileWritesKilledAtRandomMomentsLeaveAWholeFile)
{
    auto base = [this] {
        unmap_temp_drive('C', root);
        root = map_temp_drive('C', "users");
        std::filesystem::create_directory(root + "/SYS");
        forget_user_index();
        five_with_two_deleted();
        std::vector<USERREC> recs = records();
        recs[2].calls = 5;
        write_base(recs);
    };
    auto writes = [this] {
        add("Newer", "Newer Real");
        forget_user_index();
        USERREC cat;
        long at = find_user_by_name("Cat", &cat, USERKEY_ALIAS);
        state.session.user = cat;
        state.session.user.calls = 6;
        state.session.record_index = static_cast<uint16_t>(at);
        save_user(1);
        pack_users();
    };
    // The shortest of three runs: a slow one would put most kills past
    // the end.
    long span = -1;
    for (int i = 0; i < 3; ++i) {
        base();
        long took = step_duration(writes);
        if (took > 0 && (span < 0 || took < span)) span = took;
    }
    ASSERT_GT(span, 0);
    RecordProperty("span_us", static_cast<int>(span));
    std::mt19937 random(4242);
    int killed = 0;
    for (int round = 0; round < 60 && !HasFailure(); ++round) {
        base();
        long at = 1 + static_cast<long>(random() % static_cast<unsigned long>(span + span / 4 + 1));
        if (killed_after(at, writes)) ++killed;
        forget_user_index();
        check_user_index();
        forget_user_index();
        std::vector<USERREC> recs = records();
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(at) + " us");
        EXPECT_TRUE(recs.size() == 4 || recs.size() == 5 || recs.size() == 6) << recs.size();
        EXPECT_EQ(recs.size(), index_entries().size());
        int newer = 0;
        for (const USERREC& u : recs) {
            EXPECT_NE(memchr(u.alias, 0, sizeof u.alias), nullptr) << "a whole record";
            EXPECT_NE(u.alias[0], '\0');
            if (same_user_name(u.alias, "Newer")) ++newer;
        }
        EXPECT_LE(newer, 1);
        for (const char* name : {"Ann", "Cat", "Eve"}) EXPECT_GE(find(name), 0) << name;
        USERREC cat;
        ASSERT_GE(find_user_by_name("Cat", &cat, USERKEY_ALIAS), 0);
        EXPECT_TRUE(cat.calls == 5 || cat.calls == 6) << cat.calls;
        EXPECT_STREQ(cat.real_name, "Cat Real");
        EXPECT_EQ(find("Newer") >= 0, newer == 1);
        EXPECT_FALSE(exists("USERREC.NEW") || exists("USERIDX.NEW"));
        if (newer == 1) {
            EXPECT_EQ(add("NEWER", "Someone"), ADD_USER_NAME_TAKEN);
        }
    }
    RecordProperty("writes_killed", killed);
    EXPECT_GT(killed, 0);
}

}  // namespace
