// The watch on this node's queue: what another node writes into it, the
// owner's own replacement of the file, and its removal from outside all
// wake a sleep on the watch's descriptor; a renewed watch is quiet.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "session/nodes/queue_watch.h"
#include "tests/session/nodes/node_queue_fixture.h"

namespace {

constexpr int DEADLINE_MS = 10000;

bool readable(int fd, int wait_ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, wait_ms) == 1;
}

ino_t inode_of(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A renewal may leave the notice of the watch it let go; the next is quiet.
int quiet_watch()
{
    int fd = watch_node_queue();
    if (fd >= 0 && readable(fd, 0)) fd = watch_node_queue();
    return fd;
}

TEST_F(NodeQueue, AMessageWrittenIntoTheQueueWakesItsWatch)
{
    create_node_queue();
    int fd = quiet_watch();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(readable(fd, 0));
    ASSERT_EQ(send_node_msg(1, NODEMSG_PONG, nullptr, 0), 0);
    EXPECT_TRUE(readable(fd, DEADLINE_MS));
    EXPECT_EQ(watch_node_queue(), fd);
    EXPECT_FALSE(readable(fd, 0)) << "the renewal takes the notices";
}

TEST_F(NodeQueue, TheQueueStaysWatchedWhenItsOwnerReplacesIt)
{
    create_node_queue();
    ASSERT_GE(quiet_watch(), 0);
    ASSERT_EQ(send_node_msg(1, NODEMSG_PONG, nullptr, 0), 0);
    int fd = watch_node_queue();
    ASSERT_GE(fd, 0);
    ino_t before = inode_of(queue_path(1));
    NODEMSG m;
    ASSERT_EQ(read_node_msg(&m, 1), 0);
    ASSERT_NE(inode_of(queue_path(1)), before) << "the last message read makes the file anew";
    EXPECT_TRUE(readable(fd, DEADLINE_MS)) << "the replacement wakes the watch";
    ASSERT_EQ(quiet_watch(), fd);
    EXPECT_FALSE(readable(fd, 0));
    ASSERT_EQ(send_node_msg(1, NODEMSG_PONG, nullptr, 0), 0);
    EXPECT_TRUE(readable(fd, DEADLINE_MS)) << "the new file is the one watched";
}

TEST_F(NodeQueue, AQueueRemovedFromOutsideWakesItsWatchUntilTheNextLookMakesItAnew)
{
    create_node_queue();
    int fd = quiet_watch();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink(queue_path(1).c_str()), 0);
    EXPECT_TRUE(readable(fd, DEADLINE_MS));
    EXPECT_EQ(watch_node_queue(), -1) << "nothing to watch: look once a second";
    poll_node_queue();
    ASSERT_TRUE(exists("NODES/node.1"));
    EXPECT_EQ(quiet_watch(), fd);
}

}  // namespace
