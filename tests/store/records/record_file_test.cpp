/*
 * Drives files of fixed-size records through open, append, write, read, truncate and close on the
 * fixture's temporary drive C:. The record size is given at open, and from then on positions and
 * counts are in records, not bytes. Results are checked through the return codes and through the
 * raw host file, which is read after the close so that buffered output has reached it. One test
 * installs a run state of its own, because the file layer picks its share modes by node number,
 * and takes it out again at the end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "layouts/userrec.h"
#include "platform/context/run_records.h"
#include "store/records/record_file.h"
#include "store/records/runstate.h"
#include "tests/store/records/test_dir.h"

namespace {

// The record starts zeroed, so unset fields compare equal in the memcmp checks. strcpy checks no
// length: the alias must fit its 36 bytes with the terminator.
USERREC user_named(const char* alias, uint16_t number)
{
    USERREC u{};
    strcpy(u.alias, alias);
    u.user_number = number;
    u.flags = USERF_PAUSE;
    return u;
}

}  // namespace

using RecordFile = DriveC;

TEST_F(RecordFile, WrittenRecordsReadBackByteForByte)
{
    RECFILE rf;
    ASSERT_EQ(recfile_open(&rf, "C:\\USERREC", "wb", sizeof(USERREC), 1), REC_OK);
    USERREC a = user_named("First", 0);
    USERREC b = user_named("Second", 1);
    // Starts at -1 so that the index 0 reported for the first append can't be a leftover value.
    long idx = -1;
    EXPECT_EQ(recfile_append(&rf, &a, &idx), REC_OK);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(recfile_append(&rf, &b, &idx), REC_OK);
    EXPECT_EQ(idx, 1);
    ASSERT_EQ(recfile_close(&rf), REC_OK);

    std::vector<unsigned char> bytes = slurp("USERREC");
    // Two records of 534 bytes make 1068, which leaves no room for a header or separators; the
    // second record starts at byte 534.
    ASSERT_EQ(bytes.size(), 2 * 534u);
    EXPECT_EQ(memcmp(bytes.data(), &a, 534), 0);
    EXPECT_EQ(memcmp(bytes.data() + 534, &b, 534), 0);
    EXPECT_EQ(mode_of("USERREC"), 0600u);

    ASSERT_EQ(recfile_open(&rf, "C:\\userrec", "rb", sizeof(USERREC)), REC_OK);
    EXPECT_EQ(recfile_count(&rf), 2);
    USERREC back;
    ASSERT_EQ(recfile_read(&rf, 1, &back), REC_OK);
    EXPECT_EQ(memcmp(&back, &b, sizeof back), 0);
    EXPECT_EQ(recfile_close(&rf), REC_OK);
}

TEST_F(RecordFile, RewriteInPlaceAndRefuseHoles)
{
    RECFILE rf;
    ASSERT_EQ(recfile_open(&rf, "C:\\USERREC", "w+b", sizeof(USERREC), 1), REC_OK);
    USERREC a = user_named("A", 0), b = user_named("B", 1);
    ASSERT_EQ(recfile_write(&rf, 0, &a), REC_OK);
    ASSERT_EQ(recfile_write(&rf, 1, &b), REC_OK);
    // With two records present, index 2 is the next free place. Index 3 would leave an unwritten
    // record between them and is refused.
    EXPECT_EQ(recfile_write(&rf, 3, &a), REC_RANGE);
    USERREC c = user_named("C", 7);
    // Overwriting record 0 must not move the end of the file, so the count stays 2.
    ASSERT_EQ(recfile_write(&rf, 0, &c), REC_OK);
    EXPECT_EQ(recfile_count(&rf), 2);
    USERREC back;
    ASSERT_EQ(recfile_read(&rf, 0, &back), REC_OK);
    EXPECT_STREQ(back.alias, "C");
    ASSERT_EQ(recfile_close(&rf), REC_OK);
}

TEST_F(RecordFile, ReadPastTheEndLeavesTheBufferAlone)
{
    // One whole record and 100 bytes over. The count rounds down to 1, and recfile_check_size is
    // what reports the odd tail.
    std::vector<unsigned char> img(534 + 100, 0x41);
    put("USERREC", img);
    RECFILE rf;
    ASSERT_EQ(recfile_open(&rf, "C:\\USERREC", "rb", sizeof(USERREC)), REC_OK);
    EXPECT_EQ(recfile_count(&rf), 1);
    EXPECT_EQ(recfile_check_size(&rf), REC_BAD_SIZE);
    USERREC buf;
    memset(&buf, 0x5A, sizeof buf);
    // Index 1 meets the 100-byte fragment and index 5 lies wholly past the end, yet both are
    // REC_SHORT. A negative index is a wrong argument and gives REC_RANGE.
    EXPECT_EQ(recfile_read(&rf, 1, &buf), REC_SHORT);
    EXPECT_EQ(recfile_read(&rf, 5, &buf), REC_SHORT);
    EXPECT_EQ(recfile_read(&rf, -1, &buf), REC_RANGE);
    for (size_t i = 0; i < sizeof buf; ++i) ASSERT_EQ(reinterpret_cast<unsigned char*>(&buf)[i], 0x5A);
    EXPECT_EQ(recfile_close(&rf), REC_OK);
    EXPECT_EQ(slurp("USERREC"), img);
}

TEST_F(RecordFile, WriteThroughAReadOnlyOpenFailsAndChangesNothing)
{
    // Ten bytes are exactly one USERIDX, so index 0 exists and the write can't be refused for its
    // position.
    std::vector<unsigned char> img(10, 1);
    put("userrec.idx", img);
    RECFILE rf;
    ASSERT_EQ(recfile_open(&rf, "C:\\USERREC.IDX", "rb", sizeof(USERIDX)), REC_OK);
    USERIDX e{1, 2, 3};
    EXPECT_NE(recfile_write(&rf, 0, &e), REC_OK);
    EXPECT_EQ(recfile_truncate(&rf, 0), REC_RANGE);
    recfile_close(&rf);
    EXPECT_EQ(slurp("userrec.idx"), img);
}

TEST_F(RecordFile, TruncateCutsWholeRecords)
{
    RECFILE rf;
    ASSERT_EQ(recfile_open(&rf, "C:\\USERREC.IDX", "w+b", sizeof(USERIDX)), REC_OK);
    for (uint16_t i = 0; i < 5; ++i) {
        USERIDX e{i, i, i};
        ASSERT_EQ(recfile_append(&rf, &e, nullptr), REC_OK);
    }
    // Truncating may only shorten: 6 is more than the five records present. Cutting to 2 leaves 20
    // bytes, the next append lands at index 2, and the file ends at 3 * 10 = 30 bytes.
    EXPECT_EQ(recfile_truncate(&rf, 6), REC_RANGE);
    ASSERT_EQ(recfile_truncate(&rf, 2), REC_OK);
    EXPECT_EQ(recfile_count(&rf), 2);
    USERIDX e{9, 9, 9};
    long idx = 0;
    ASSERT_EQ(recfile_append(&rf, &e, &idx), REC_OK);
    EXPECT_EQ(idx, 2);
    ASSERT_EQ(recfile_close(&rf), REC_OK);
    EXPECT_EQ(slurp("USERREC.IDX").size(), 30u);
}

TEST_F(RecordFile, MissingFileIsNotFound)
{
    RECFILE rf;
    EXPECT_EQ(recfile_open(&rf, "C:\\NOSUCH.DAT", "rb", 10), REC_NOT_FOUND);
    EXPECT_EQ(rf.stream, nullptr);
    // A failed open leaves the stream null, and closing such a RECFILE still returns REC_OK, so a
    // caller may close without checking.
    EXPECT_EQ(recfile_close(&rf), REC_OK);
    EXPECT_STREQ(recfile_result_text(REC_NOT_FOUND), "file not found");
}

TEST_F(RecordFile, AppendModeOnlyAppends)
{
    RECFILE rf;
    ASSERT_EQ(recfile_open(&rf, "C:\\PREVCALL.DAT", "ab", 4), REC_OK);
    const char a[4] = {'a', 'a', 'a', 'a'}, b[4] = {'b', 'b', 'b', 'b'};
    ASSERT_EQ(recfile_append(&rf, a, nullptr), REC_OK);
    // A C stream in append mode writes at the end wherever it was positioned, so a rewrite of
    // record 0 can't be honoured and is refused. Index 1 equals the count and is a plain append,
    // which is allowed.
    EXPECT_EQ(recfile_write(&rf, 0, b), REC_RANGE);
    ASSERT_EQ(recfile_write(&rf, 1, b), REC_OK);
    ASSERT_EQ(recfile_close(&rf), REC_OK);
    std::vector<unsigned char> want = {'a', 'a', 'a', 'a', 'b', 'b', 'b', 'b'};
    EXPECT_EQ(slurp("PREVCALL.DAT"), want);
}

TEST_F(RecordFile, WorksUnderShareModesOnANumberedNode)
{
    RUNSTATE rs;
    init_run_state(rs);
    rs.node_number = 2;
    set_run_state(&rs);
    ASSERT_EQ(run_node_number(), 2);  // the file layer opens with the share modes of node 2
    RECFILE rf;
    ASSERT_EQ(recfile_open(&rf, "C:\\USERREC", "w+b", sizeof(USERREC), 1), REC_OK);
    USERREC a = user_named("Shared", 3);
    ASSERT_EQ(recfile_append(&rf, &a, nullptr), REC_OK);
    ASSERT_EQ(recfile_close(&rf), REC_OK);
    // Both readers stay open together, so the share mode of the first must let the second in.
    RECFILE r1, r2;
    ASSERT_EQ(recfile_open(&r1, "C:\\USERREC", "rb", sizeof(USERREC)), REC_OK);
    ASSERT_EQ(recfile_open(&r2, "C:\\USERREC", "rb", sizeof(USERREC)), REC_OK);
    USERREC b;
    EXPECT_EQ(recfile_read(&r2, 0, &b), REC_OK);
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
    recfile_close(&r1);
    recfile_close(&r2);
    // rs lives on this test's stack, so the global pointer must let go of it before the test
    // returns.
    set_run_state(nullptr);
}

TEST_F(RecordFile, SecretFilesAreOwnerOnlyWhateverTheCallerAsks)
{
    // Only the last part of the path counts, in any case and with or without a directory. The
    // whole name must match: USERREC is on the list, USERREC.IDX is not.
    EXPECT_EQ(is_secret_file("C:\\VELNOR\\config.dat"), 1);
    EXPECT_EQ(is_secret_file("C:\\VELNOR\\SYSFILES\\UserRec"), 1);
    EXPECT_EQ(is_secret_file("RETURN.INF"), 1);
    EXPECT_EQ(is_secret_file("C:\\USERREC.IDX"), 0);
    RECFILE rf;
    // The last argument, given as 1 in other tests, is left out here, and the file still ends up
    // 0600.
    ASSERT_EQ(recfile_open(&rf, "C:\\userrec", "wb", sizeof(USERREC)), REC_OK);
    ASSERT_EQ(recfile_close(&rf), REC_OK);
    EXPECT_EQ(mode_of("userrec"), 0600u);
    ASSERT_EQ(recfile_open(&rf, "C:\\USERREC.IDX", "wb", sizeof(USERIDX)), REC_OK);
    ASSERT_EQ(recfile_close(&rf), REC_OK);
    EXPECT_NE(mode_of("USERREC.IDX"), 0600u);
}
