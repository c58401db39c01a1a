/*
 * Checks that session and statistics files are plain record images which are read only at their
 * exact size. Password data is the exception: it is blanked in the written session file, and on
 * reading the hash is kept from the record in memory if the file names the same user.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "store/records/session_file.h"
#include "tests/store/records/test_dir.h"

using SessionFile = DriveC;

namespace {

SESSION sample_session()
{
    SESSION s;
    memset(&s, 0, sizeof s);
    s.connect_rate = 28800;
    s.logon_time = 1700000000;
    strcpy(s.user.alias, "Door Caller");
    s.record_index = 4;
    s.mode = MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
    // A reserved byte with a value of its own shows that bytes without a meaning are written and
    // read too.
    s.reserved_1005 = 0xC3;
    return s;
}

}  // namespace

TEST_F(SessionFile, ReturnInfIsTheRecordImage)
{
    SESSION s = sample_session();
    // The writer doesn't create the missing directory, so the first attempt must fail.
    ASSERT_EQ(write_session_file("C:\\VLNREMP\\RETURN.INF", s), REC_OPEN_FAILED);
    std::filesystem::create_directory(host("VLNREMP"));
    ASSERT_EQ(write_session_file("C:\\VLNREMP\\RETURN.INF", s), REC_OK);
    std::vector<unsigned char> bytes = slurp("VLNREMP/RETURN.INF");
    ASSERT_EQ(bytes.size(), 1006u);
    // The sample's hash fields are all zero, so blanking them in the file changes nothing and the
    // whole image can be compared.
    EXPECT_EQ(memcmp(bytes.data(), &s, 1006), 0);
    EXPECT_EQ(mode_of("VLNREMP/RETURN.INF"), 0600u);

    bytes[4] = 1;  // a door ended the call
    put("VLNREMP/RETURN.INF", bytes);
    SESSION back{};
    ASSERT_EQ(read_session_file("C:\\VLNREMP\\RETURN.INF", back), REC_OK);
    EXPECT_EQ(back.logged_off, 1);
    EXPECT_EQ(memcmp(&back, bytes.data(), 1006), 0);
}

TEST_F(SessionFile, WrongSizedReturnInfChangesNothing)
{
    SESSION s = sample_session();
    // One byte too few, one too many and an empty file: anything but 1006 is refused, and the
    // caller's record stays as it was.
    for (size_t size : {size_t(1005), size_t(1007), size_t(0)}) {
        std::vector<unsigned char> img(size, 0xEE);
        put("RETURN.INF", img);
        SESSION cur = s;
        int r = read_session_file("C:\\RETURN.INF", cur);
        EXPECT_EQ(r, size < 1006 ? REC_SHORT : REC_BAD_SIZE) << size;
        EXPECT_EQ(memcmp(&cur, &s, sizeof s), 0);
    }
}

TEST_F(SessionFile, SysstatRoundTrip)
{
    SYSSTAT st{};
    st.calls_today = 12;
    st.stats_since = 1600000000;
    st.day_minutes[0] = 77;
    ASSERT_EQ(write_sysstat_file("C:\\sysstat.3", st), REC_OK);
    EXPECT_EQ(slurp("sysstat.3").size(), 150u);
    SYSSTAT back{};
    ASSERT_EQ(read_sysstat_file("C:\\SYSSTAT.3", back), REC_OK);
    EXPECT_EQ(memcmp(&back, &st, sizeof st), 0);
    // One byte short of the 150 needed; keep must not take over any of the zeros.
    put("sysstat.3", std::vector<unsigned char>(149, 0));
    SYSSTAT keep = st;
    EXPECT_EQ(read_sysstat_file("C:\\SYSSTAT.3", keep), REC_SHORT);
    EXPECT_EQ(memcmp(&keep, &st, sizeof st), 0);
}

TEST_F(SessionFile, ReturnInfCarriesNoPasswordHash)
{
    SESSION s = sample_session();
    s.user.pw_hash_version = PW_HASH_ARGON2ID_V1;
    memset(s.user.pw_salt, 0x5A, sizeof s.user.pw_salt);
    memset(s.user.pw_hash, 0xA5, sizeof s.user.pw_hash);
    ASSERT_EQ(write_session_file("C:\\RETURN.INF", s), REC_OK);
    std::vector<unsigned char> bytes = slurp("RETURN.INF");
    ASSERT_EQ(bytes.size(), 1006u);
    // Offsets in the file are the struct's own, so a user field lies at the start of user plus its
    // offset in USERREC.
    const size_t user_at = offsetof(SESSION, user);
    EXPECT_EQ(bytes[user_at + offsetof(USERREC, pw_hash_version)], PW_HASH_NONE);
    for (size_t i = 0; i < sizeof s.user.pw_salt + sizeof s.user.pw_hash; ++i)
        EXPECT_EQ(bytes[user_at + offsetof(USERREC, pw_salt) + i], 0) << i;

    // Read back for the same caller, the node keeps its own hash.
    SESSION same = s;
    // The file has no hash, but record_index is 4 both there and in same, so the hash already in
    // same survives and the records match whole.
    ASSERT_EQ(read_session_file("C:\\RETURN.INF", same), REC_OK);
    EXPECT_EQ(memcmp(&same, &s, sizeof s), 0);

    // A file that names another user brings no hash with it.
    bytes[offsetof(SESSION, record_index)] = 9;
    // Only the low byte of the 16-bit index was changed, which turns 4 into 9 because the high
    // byte is 0. The hash held in other must not pass to that user.
    put("RETURN.INF", bytes);
    SESSION other = s;
    ASSERT_EQ(read_session_file("C:\\RETURN.INF", other), REC_OK);
    EXPECT_EQ(other.record_index, 9);
    EXPECT_EQ(other.user.pw_hash_version, PW_HASH_NONE);
}
