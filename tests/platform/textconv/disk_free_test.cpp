/*
 * Compares disk_free_bytes() with what statvfs() says about a temporary directory mapped to a
 * drive, and expects 0 for characters that are no drive letter and for a missing directory. Tests
 * that map a drive unmap it at their end.
 */
#include "platform/textconv/textconv.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/dos_path.h"

namespace {

TEST(DiskFreeBytes, MappedDriveReportsItsFileSystemInEitherCase)
{
    char dir[] = "/tmp/vl_diskfree_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(set_drive_root('Q', dir), 0);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(dir, &vfs), 0);
    unsigned long long want = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    // The expected value stops at 32 bits: with 10 GB free it is 4294967295.
    if (want > 0xFFFFFFFFull) want = 0xFFFFFFFFull;
    // Other tests may write to the same file system meanwhile.
    EXPECT_NEAR(static_cast<double>(disk_free_bytes('Q')), static_cast<double>(want), 64.0 * 1024 * 1024);
    EXPECT_NEAR(static_cast<double>(disk_free_bytes('q')), static_cast<double>(want), 64.0 * 1024 * 1024);
    set_drive_root('Q', nullptr);
    rmdir(dir);
}

TEST(DiskFreeBytes, NotADriveLetterHasNoFreeBytes)
{
    EXPECT_EQ(disk_free_bytes('1'), 0u);
    EXPECT_EQ(disk_free_bytes('\0'), 0u);
    // '[' follows 'Z' in ASCII, so it probes the upper edge of the letter range.
    EXPECT_EQ(disk_free_bytes('['), 0u);
}

TEST(DiskFreeBytes, DriveOnAMissingDirectoryHasNoFreeBytes)
{
    ASSERT_EQ(set_drive_root('R', "/nonexistent/vl_no_such_dir"), 0);
    EXPECT_EQ(disk_free_bytes('R'), 0u);
    set_drive_root('R', nullptr);
}

}  // namespace
