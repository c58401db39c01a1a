#include "platform/textconv/textconv.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int map_c_to_tmp(char drive, char* out, size_t size) {
    if (drive != 'C') return -1;
    snprintf(out, size, "%s", "/tmp");
    return 0;
}

TEST(DiskFreeBytes, UnmappedDriveHasNoFreeBytes) {
    set_drive_root_fn(nullptr);
    EXPECT_EQ(disk_free_bytes('C'), 0u);
}

TEST(DiskFreeBytes, MappedDriveReportsItsFileSystemInEitherCase) {
    set_drive_root_fn(map_c_to_tmp);
    struct statvfs vfs;
    ASSERT_EQ(statvfs("/tmp", &vfs), 0);
    unsigned long long want = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    if (want > 0xFFFFFFFFull) want = 0xFFFFFFFFull;
    uint32_t upper = disk_free_bytes('C');
    uint32_t lower = disk_free_bytes('c');
    // Other tests may write to /tmp meanwhile: allow a little drift.
    EXPECT_NEAR(static_cast<double>(upper), static_cast<double>(want), 64.0 * 1024 * 1024);
    EXPECT_NEAR(static_cast<double>(lower), static_cast<double>(upper), 64.0 * 1024 * 1024);
    EXPECT_EQ(disk_free_bytes('D'), 0u);
    EXPECT_EQ(disk_free_bytes('1'), 0u);
    set_drive_root_fn(nullptr);
}

}  // namespace
