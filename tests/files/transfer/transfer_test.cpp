/*
 * Tests the helpers around a file transfer: recognising built-in protocols by their command,
 * keeping the list of received files, and converting clock and file times. The protocol cases run
 * from one table through a record built by with_upload. The time cases share a fixture that fixes
 * the time zone, so the expected offsets do not depend on the machine. Midnight is crossed by a
 * manual clock instead of by waiting.
 */
#include "files/transfer/transfer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/printed_case.h"

namespace {

// The record is zeroed first and one byte less than the field is copied, so upload_cmd stays
// terminated even when cmd is too long. Type 99 is a marker that shows whether a later call wrote
// the field.
PROTOCOL with_upload(const char* cmd)
{
    PROTOCOL p;
    memset(&p, 0, sizeof p);
    strncpy(p.upload_cmd, cmd, sizeof p.upload_cmd - 1);
    p.type = 99;
    return p;
}

struct InternalCase {
    const char* cmd;
    int16_t number;
    uint8_t type;  // after set_internal_type; 99 = untouched
};

void PrintTo(const InternalCase& c, std::ostream* os) { print_text(c.cmd, os); }

class InternalProtocol : public ::testing::TestWithParam<InternalCase> {};

TEST_P(InternalProtocol, IsRecognisedByItsLetter)
{
    // The lookup runs first and must leave the marker in place; only the setter may change the
    // type. For an unknown command both return 0 and the 99 survives.
    PROTOCOL p = with_upload(GetParam().cmd);
    EXPECT_EQ(get_internal_protocol(&p), GetParam().number) << GetParam().cmd;
    EXPECT_EQ(p.type, 99);
    EXPECT_EQ(set_internal_type(&p), GetParam().number);
    EXPECT_EQ(p.type, GetParam().type) << GetParam().cmd;
}

// Prefix and letter match in either case, and text after the letter is ignored: Int:zmodem gives 7
// just as int:Z does. A prefix with no letter or an unlisted one gives 0.
INSTANTIATE_TEST_SUITE_P(Table, InternalProtocol,
                         ::testing::Values(InternalCase{"int:X", 1, PROTO_PLAIN}, InternalCase{"int:C", 2, PROTO_PLAIN},
                                           InternalCase{"int:K", 3, PROTO_PLAIN}, InternalCase{"int:Y", 4, PROTO_NAMED},
                                           InternalCase{"int:B", 5, PROTO_BATCH}, InternalCase{"int:G", 6, PROTO_BATCH},
                                           InternalCase{"int:Z", 7, PROTO_BATCH}, InternalCase{"INT:z", 7, PROTO_BATCH},
                                           InternalCase{"Int:zmodem", 7, PROTO_BATCH}, InternalCase{"int:Q", 0, 99},
                                           InternalCase{"int:", 0, 99}, InternalCase{"int", 0, 99},
                                           InternalCase{"dsz port %1 rz", 0, 99}, InternalCase{"", 0, 99}));

TEST(InternalProtocol, UnterminatedCommandFieldIsSafe)
{
    PROTOCOL p;
    // No zero byte is left in the record, so the lookup cannot count on a terminator to end the
    // command.
    memset(&p, 'A', sizeof p);
    EXPECT_EQ(get_internal_protocol(&p), 0);
}

// Entries join at the tail, so the list keeps the order of arrival. Drive and directory are
// dropped before the cut: B:X becomes X, and LONGFILENAME.TEXT keeps its first 12 characters,
// losing the extension.
TEST(ReceivedFiles, AppendsBaseNamesCutToTwelve)
{
    RECVFILE* list = nullptr;
    ASSERT_NE(add_received_file(&list, "C:\\TEMP\\FIRST.ZIP", 1600), nullptr);
    ASSERT_NE(add_received_file(&list, "LONGFILENAME.TEXT", 300), nullptr);
    ASSERT_NE(add_received_file(&list, "B:X", 0), nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "FIRST.ZIP");
    EXPECT_EQ(list->cps, 1600);
    EXPECT_STREQ(list->next->name, "LONGFILENAME");
    EXPECT_STREQ(list->next->next->name, "X");
    EXPECT_EQ(list->next->next->next, nullptr);
    free_received_files(&list);
    EXPECT_EQ(list, nullptr);
}

}  // namespace

#include <sys/stat.h>

#include <cstdlib>

#include "platform/host/host_clock.h"

namespace {

class TransferClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
        tzset();
    }
    // A test's manual clock is a local of its body, so it must not stay installed after the test.
    void TearDown() override { set_host_clock(nullptr); }
};

TEST_F(TransferClock, SecondsOfTheDayAndAcrossMidnight)
{
    MANUALCLOCK clock;
    // 2026-12-27 23:59:50 EST = 2026-12-28 04:59:50 UTC
    install_manual_clock(&clock, 1798433990);
    EXPECT_EQ(seconds_of_day(), 86390u);
    uint32_t start = seconds_of_day();
    // 25000 ms carries 23:59:50 to 00:00:15. The elapsed time wraps by a day: 15 - 86390 + 86400 =
    // 25.
    advance_manual_clock(&clock, 25000);
    EXPECT_EQ(seconds_of_day(), 15u);
    EXPECT_EQ(seconds_since(start), 25u);
    EXPECT_EQ(seconds_since(10), 5u);
}

TEST_F(TransferClock, FileTimesRoundTripAsWallClock)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    // These bytes may still be in the stdio buffer; writing them out after the time is set would
    // renew st_mtime.
    fputs("data", f);
    // A sender's time of 1996-07-04 12:00:00 "UTC" is the file's wall
    // clock 12:00:00 in the local zone (summer time here).
    ASSERT_EQ(set_file_time(836481600, f), 0);
    struct stat st;
    ASSERT_EQ(fstat(fileno(f), &st), 0);
    // Noon in summer time is 16:00 UTC, hence the four hours; reading the time back takes them off
    // again.
    EXPECT_EQ(st.st_mtime, 836481600 + 4 * 3600);
    EXPECT_EQ(file_time_to_unix(f), 836481600);
    // Odd seconds are halved away; winter dates use standard time.
    ASSERT_EQ(set_file_time(851990401, f), 0);
    EXPECT_EQ(file_time_to_unix(f), 851990400);
    ASSERT_EQ(fstat(fileno(f), &st), 0);
    EXPECT_EQ(st.st_mtime, 851990400 + 5 * 3600);
    fclose(f);
}

TEST_F(TransferClock, ZeroLeavesTheFileAloneAndOldDatesAreHeldAt1980)
{
    FILE* f = tmpfile();
    struct stat before, after;
    ASSERT_EQ(fstat(fileno(f), &before), 0);
    // Zero counts as success but sets no time.
    EXPECT_EQ(set_file_time(0, f), 0);
    ASSERT_EQ(fstat(fileno(f), &after), 0);
    EXPECT_EQ(before.st_mtime, after.st_mtime);
    ASSERT_EQ(set_file_time(100, f), 0);  // 1970: before DOS dates
    // The value is 1980-01-01 00:00:00, the earliest date the DOS format can hold.
    EXPECT_EQ(file_time_to_unix(f), 315532800);
    fclose(f);
    EXPECT_EQ(set_file_time(5, nullptr), -1);
}

}  // namespace
