/*
 * Checks the helpers that name, date, size and time files for the file areas. The path and size
 * tests are plain tables of inputs and results. The date tests depend on the process-wide TZ
 * variable, so they set the zone and call tzset before converting. The transfer estimates read the
 * caller's rate and mode from a run state that their fixture installs and later takes out again.
 */
#include "store/fileareas/file_areas.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "layouts/archiver.h"
#include "layouts/filearea.h"
#include "layouts/protocol.h"
#include "store/records/runstate.h"
#include "tests/support/printed_case.h"

namespace {

// Records kept back to back in a file are found at index times size, so a new member or changed
// padding would shift those after the first.
TEST(FileBaseRecords, SizesAreTheFileFormats)
{
    EXPECT_EQ(sizeof(FILEAREA), 632u);
    EXPECT_EQ(sizeof(FILEENTRY), 256u);
    EXPECT_EQ(sizeof(PROTOCOL), 758u);
    EXPECT_EQ(sizeof(ARCHIVEREC), 512u);
}

struct BaseNameCase {
    const char* path;
    const char* base;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as BaseNameCase.
void PrintTo(const BaseNameCase& c, std::ostream* os) { print_text(c.path, os); }

class BaseName : public ::testing::TestWithParam<BaseNameCase> {};

// A colon separates in C:DOOM.ZIP, but one that follows the last backslash stays in the name:
// C:\DIR\A:B gives A:B. A path ending in a separator gives an empty name.
TEST_P(BaseName, IsTheTextAfterTheLastSeparator) { EXPECT_STREQ(get_base_name(GetParam().path), GetParam().base); }

INSTANTIATE_TEST_SUITE_P(Table, BaseName,
                         ::testing::Values(BaseNameCase{"C:\\FILES\\UP\\DOOM.ZIP", "DOOM.ZIP"},
                                           BaseNameCase{"C:DOOM.ZIP", "DOOM.ZIP"}, BaseNameCase{"DOOM.ZIP", "DOOM.ZIP"},
                                           BaseNameCase{"C:\\", ""}, BaseNameCase{"A:\\B:C\\X", "X"},
                                           BaseNameCase{"C:\\DIR\\A:B", "A:B"}, BaseNameCase{"", ""}));

TEST(BaseName, PointsIntoThePath)
{
    char path[] = "C:\\X\\Y.TXT";
    char* base = get_base_name(path);
    // The result is an address inside the caller's buffer, here index 5 after C:\X\, so it lasts
    // no longer than that buffer.
    EXPECT_EQ(base, path + 5);
}

class DosTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = getenv("TZ");
        had_tz_ = old != nullptr;
        // The text is copied before setenv runs, because setenv may invalidate the pointer getenv
        // returned.
        if (had_tz_) saved_ = old;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override
    {
        // An unset TZ differs from an empty one, so had_tz_ decides between restoring the text and
        // removing the variable.
        if (had_tz_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool had_tz_ = false;
    std::string saved_;
};

// Hours start at bit 11, minutes at bit 5, and seconds are halved to fit five bits: 10:00:08 packs
// to 20480 + 4 = 20484.
uint16_t pack_time(int h, int m, int s) { return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2)); }
// Seven bits of year reach 1980 + 127 = 2107, the last year in the table below; its time needs a
// 64-bit time_t.
uint16_t pack_date(int y, int mo, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (mo << 5) | d); }

TEST_F(DosTime, FieldsDecodeAsPacked)
{
    struct Case {
        int y, mo, d, h, mi, s;
        time_t want;
    } cases[] = {
        {1980, 1, 1, 0, 0, 0, 315532800},         {1996, 2, 29, 23, 59, 58, 825638398},
        {2000, 12, 31, 12, 30, 10, 978265810},    {2026, 12, 27, 14, 27, 52, 1798381672},
        {2107, 12, 31, 23, 59, 58, 4354819198LL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert_dos_time(pack_time(c.h, c.mi, c.s), pack_date(c.y, c.mo, c.d)), c.want)
            << c.y << "-" << c.mo << "-" << c.d;
    }
}

TEST_F(DosTime, SecondsAreCountedInTwos)
{
    time_t even = convert_dos_time(pack_time(10, 0, 8), pack_date(1990, 6, 1));
    time_t odd = convert_dos_time(pack_time(10, 0, 9), pack_date(1990, 6, 1));
    EXPECT_EQ(even, odd);
    // The seconds field holds up to 31, which counts as 62 seconds and runs on into the next
    // minute instead of being cut to 59.
    EXPECT_EQ(convert_dos_time(0x1F, pack_date(1990, 6, 1)) - convert_dos_time(0, pack_date(1990, 6, 1)), 62);
}

TEST_F(DosTime, UsesLocalTime)
{
    setenv("TZ", "EST5", 1);
    tzset();
    // Midnight in a zone five hours behind UTC is 05:00 UTC, hence the 18000 seconds added.
    EXPECT_EQ(convert_dos_time(pack_time(0, 0, 0), pack_date(1980, 1, 1)), 315532800 + 5 * 3600);
}

// The classes change at 2^11, 2^21 and 2^30 bytes. A negative size falls into the top class.
TEST(SizeClass, Boundaries)
{
    struct {
        int32_t size;
        int16_t cls;
    } cases[] = {{0, 0},       {2047, 0},       {2048, 1},       {65536, 1}, {2097151, 1},
                 {2097152, 2}, {1073741823, 2}, {1073741824, 3}, {-1, 3},    {INT32_MAX, 3}};
    for (auto c : cases) EXPECT_EQ(get_size_class(c.size), c.cls) << c.size;
}

class TransferEstimate : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_run_state(state_);
        old_ = set_run_state(&state_);
    }
    // state_ dies with the fixture, so the former pointer goes back first and the global one is
    // not left dangling.
    void TearDown() override { set_run_state(old_); }
    RUNSTATE state_;
    RUNSTATE* old_ = nullptr;
};

// Seconds are bytes x 10 x factor / rate, rounded to nearest: 1000000 / 2400 = 416.7 gives 417,
// and twice that, 833.3, gives 833. The result is at least 1, even for no bytes.
TEST_F(TransferEstimate, TenBitsAByteAtTheConnectRate)
{
    state_.session.connect_rate = 2400;
    EXPECT_EQ(estimate_transfer_seconds(100000, 1.0f), 417);
    EXPECT_EQ(estimate_transfer_seconds(100000, 2.0f), 833);
    EXPECT_EQ(estimate_transfer_seconds(0, 1.0f), 1);
    EXPECT_EQ(estimate_transfer_seconds(10, 1.0f), 1);
    state_.session.connect_rate = 28800;
    EXPECT_EQ(estimate_transfer_seconds(1440000, 1.0f), 500);
}

// A rate of 0 would be a division by zero, so it yields the minimum. A local session yields it
// too, although a rate is set.
TEST_F(TransferEstimate, LocalCallOrNoRateIsOneSecond)
{
    state_.session.connect_rate = 0;
    EXPECT_EQ(estimate_transfer_seconds(100000, 1.0f), 1);
    state_.session.connect_rate = 2400;
    state_.session.mode = MODE_LOCAL;
    EXPECT_EQ(estimate_transfer_seconds(100000, 1.0f), 1);
}

TEST_F(TransferEstimate, HugeEstimatesDoNotOverflow)
{
    state_.session.connect_rate = 1;
    // The product is near 2.1e13 seconds, far past 32 bits, so the result stops at INT32_MAX.
    EXPECT_EQ(estimate_transfer_seconds(INT32_MAX, 1000.0f), INT32_MAX);
}

}  // namespace

namespace {

class FoundFileTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};

TEST_F(FoundFileTime, IsTheDosTimeOfTheFoundEntry)
{
    DOSFIND found = {};
    // The 15 is 30 seconds in steps of two.
    found.ftime = static_cast<uint16_t>((13 << 11) | (45 << 5) | 15);
    found.fdate = static_cast<uint16_t>(((1994 - 1980) << 9) | (7 << 5) | 4);
    EXPECT_EQ(get_ffblk_time(&found), 773329530);  // 1994-07-04 13:45:30
}

}  // namespace

namespace {

TEST(OpenFileTime, IsTheFilesTimeToTheEvenSecond)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    FILE* f = tmpfile();
    // One second past midnight on 2000-01-01, an odd second, so the expected time is one lower. A
    // null stream gives 0.
    struct timespec times[2] = {{946684801, 0}, {946684801, 0}};
    ASSERT_EQ(futimens(fileno(f), times), 0);
    EXPECT_EQ(get_open_file_time(f), 946684800);
    fclose(f);
    EXPECT_EQ(get_open_file_time(nullptr), 0);
}

}  // namespace
