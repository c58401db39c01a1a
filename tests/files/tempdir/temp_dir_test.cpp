/*
 * Checks against real directories that emptying a node's temporary directory removes its contents
 * and leaves its surroundings alone. The fixture opens a scratch board as drive T: and points the
 * configured directory at NODE.2. A test then lays out entries by host path and calls the code
 * under test with a DOS path or through the configuration. The result is 0 on success and -1 on
 * refusal or failure; the disk is looked at too, since the result alone does not show what was
 * deleted.
 */
#include "files/tempdir/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/records/runstate.h"
#include "tests/support/temp_board.h"

namespace {

class TempDir : public TempBoardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_board('T', "tempdir"));
        set_text_field(state_.config.temp_dir, "T:\\NODE.2");
        mk("NODE.2");
    }
    void TearDown() override { close_board(); }
    // A failed assertion here ends this helper only, so the calling test runs on.
    void mk(const std::string& rel) { ASSERT_EQ(mkdir(host(rel).c_str(), 0755), 0) << rel; }
    void touch(const std::string& rel)
    {
        FILE* f = fopen(host(rel).c_str(), "wb");
        ASSERT_NE(f, nullptr) << rel;
        fputs("x", f);
        fclose(f);
    }
    bool exists(const std::string& rel)
    {
        struct stat st;
        // lstat looks at the link itself, so a link left behind counts as existing even if its
        // target is gone.
        return lstat(host(rel).c_str(), &st) == 0;
    }
};

TEST_F(TempDir, ClearEmptiesEverythingButKeepsTheDirectory)
{
    touch("NODE.2/msgtmp");
    touch("NODE.2/.hidden");
    mk("NODE.2/WORK1");
    touch("NODE.2/WORK1/A.TXT");
    mk("NODE.2/WORK1/DEEP");
    touch("NODE.2/WORK1/DEEP/B.TXT");
    EXPECT_EQ(clear_temp_dir(), 0);
    EXPECT_TRUE(exists("NODE.2"));
    EXPECT_FALSE(exists("NODE.2/msgtmp"));
    EXPECT_FALSE(exists("NODE.2/.hidden"));
    EXPECT_FALSE(exists("NODE.2/WORK1"));
}

TEST_F(TempDir, KeepsTheNamedEntryInAnyCase)
{
    touch("NODE.2/KEEP.ME");
    touch("NODE.2/other");
    // The closing backslash is accepted, and keep.me spares KEEP.ME because case is ignored.
    EXPECT_EQ(delete_dir_tree("T:\\NODE.2\\", "keep.me"), 0);
    EXPECT_TRUE(exists("NODE.2/KEEP.ME"));
    EXPECT_FALSE(exists("NODE.2/other"));
}

TEST_F(TempDir, ReadOnlyEntriesAreDeletedToo)
{
    mk("NODE.2/RO");
    touch("NODE.2/RO/F");
    chmod(host("NODE.2/RO/F").c_str(), 0444);
    // Without write permission on RO an ordinary user cannot unlink F, so the deletion has to lift
    // the directory's mode first; F's own mode does not block an unlink.
    chmod(host("NODE.2/RO").c_str(), 0555);
    EXPECT_EQ(clear_temp_dir(), 0);
    EXPECT_FALSE(exists("NODE.2/RO"));
}

TEST_F(TempDir, LinksAreRemovedNeverFollowed)
{
    mk("OUTSIDE");
    touch("OUTSIDE/precious");
    ASSERT_EQ(symlink(host("OUTSIDE").c_str(), host("NODE.2/link").c_str()), 0);
    ASSERT_EQ(symlink(host("OUTSIDE/precious").c_str(), host("NODE.2/flink").c_str()), 0);
    EXPECT_EQ(clear_temp_dir(), 0);
    EXPECT_FALSE(exists("NODE.2/link"));
    EXPECT_FALSE(exists("NODE.2/flink"));
    EXPECT_TRUE(exists("OUTSIDE/precious"));
}

TEST_F(TempDir, EmptyAlreadyIsFineMissingIsAFailure)
{
    EXPECT_EQ(clear_temp_dir(), 0);
    EXPECT_EQ(delete_dir_tree("T:\\NOSUCH", ""), -1);
}

TEST_F(TempDir, UnsetOrRootDirectoryIsRefused)
{
    // This file and NODE.2 lie in the drive's root, so they would vanish if a refused path were
    // cleared after all.
    touch("top");
    set_text_field(state_.config.temp_dir, "");
    EXPECT_EQ(clear_temp_dir(), -1);
    set_text_field(state_.config.temp_dir, "T:\\");
    EXPECT_EQ(clear_temp_dir(), -1);
    EXPECT_EQ(delete_dir_tree("T:", ""), -1);
    EXPECT_EQ(delete_dir_tree("\\", ""), -1);
    EXPECT_EQ(delete_dir_tree("", ""), -1);
    EXPECT_EQ(delete_dir_tree(nullptr, ""), -1);
    EXPECT_TRUE(exists("top"));
    EXPECT_TRUE(exists("NODE.2"));
}

TEST_F(TempDir, TreeDeeperThanTheBoundFails)
{
    std::string rel = "NODE.2";
    // Seventy nested levels exceed the recursion bound, which must give -1 rather than a partial
    // success reported as 0.
    for (int i = 0; i < 70; ++i) {
        rel += "/D";
        mk(rel);
    }
    touch(rel + "/leaf");
    EXPECT_EQ(clear_temp_dir(), -1);
    EXPECT_TRUE(exists("NODE.2"));
}

}  // namespace
