/*
 * Checks the registers that the fossil_ functions build and how they reduce the answers, with a
 * recording driver in place of a real one. The fixture installs fake_entry as the driver vector,
 * so a call lands there, is stored in calls and is answered from the fields a test has set. The
 * vector is shared by the whole process, so the earlier one is put back after each test. The last
 * three tests need no driver and cover table dispatch, text handles and the local key probe.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/serial/fossil.h"

namespace {

// A driver that records every call and answers what the test sets.
struct FAKEDRIVER {
    std::vector<FOSSILREGS> calls;
    uint16_t init_answer = FOSSIL_SIGNATURE;
    uint16_t status = 0;
    uint16_t peek = 0xFFFF;
    FOSSILINFO info{};
};

void fake_entry(void* driver, FOSSILREGS* r)
{
    FAKEDRIVER* d = static_cast<FAKEDRIVER*>(driver);
    // The copy is taken before ax is overwritten, so calls holds the requests and not the answers.
    d->calls.push_back(*r);
    switch (fossil_ah(r)) {
    case 0x04: r->ax = d->init_answer; break;
    case 0x00:
    case 0x01:
    case 0x03: r->ax = d->status; break;
    case 0x0C: r->ax = d->peek; break;
    case 0x1B:
        // The record is filled in only when the caller announces its exact length in cx; ax gets
        // the size either way.
        if (r->cx == sizeof(FOSSILINFO)) *static_cast<FOSSILINFO*>(r->es_di) = d->info;
        r->ax = sizeof(FOSSILINFO);
        break;
    default: r->ax = 0; break;
    }
}

class FossilCallLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = get_fossil_vector();
        set_fossil_vector({fake_entry, nullptr, nullptr, &driver_});
    }
    void TearDown() override { set_fossil_vector(saved_); }
    FAKEDRIVER driver_;
    FOSSILVECTOR saved_{};
};

// al is compared with the whole of ax, so the function number in the high byte must be 0.
struct RATECASE {
    uint32_t rate;
    uint8_t al;
    bool has_bx;
    uint16_t bx;
};

// Where bx is used it is the rate divided by 300, rounded down: 450 gives 1 and 57600 gives 192.
// 65536, the first rate that does not fit 16 bits, would give 218 but is expected to become 384,
// as are 115200 and 2000000. 14400 shares the code of 19200, and 110 that of 300.
const RATECASE RATE_CASES[] = {
    {110, 0x43, false, 0},    {300, 0x43, false, 0},   {600, 0x63, true, 2},       {450, 0x63, true, 1},
    {1200, 0x83, false, 0},   {2400, 0xA3, false, 0},  {4800, 0xC3, false, 0},     {9600, 0xE3, false, 0},
    {19200, 0x03, false, 0},  {38400, 0x23, false, 0}, {57600, 0x63, true, 192},   {115200, 0x63, true, 384},
    {65536, 0x63, true, 384}, {14400, 0x03, false, 0}, {2000000, 0x63, true, 384},
};

}  // namespace

TEST_F(FossilCallLayer, RateCodesFollowTheTable)
{
    for (const RATECASE& c : RATE_CASES) {
        driver_.calls.clear();
        fossil_set_rate(c.rate);
        ASSERT_EQ(driver_.calls.size(), 1u) << c.rate;
        EXPECT_EQ(driver_.calls[0].ax, c.al) << c.rate;
        if (c.has_bx)
            EXPECT_EQ(driver_.calls[0].bx, c.bx) << c.rate;
        else
            EXPECT_EQ(driver_.calls[0].bx, 0) << c.rate;
    }
}

// A good signature is followed by a second call, function 0x10 with al 0. The port is kept, so
// later functions that take no port argument still put it in dx.
TEST_F(FossilCallLayer, InitRemembersPortAndTurnsCtrlCCheckingOff)
{
    EXPECT_EQ(fossil_init(2), 0);
    ASSERT_EQ(driver_.calls.size(), 2u);
    EXPECT_EQ(driver_.calls[0].ax, 0x0400);
    EXPECT_EQ(driver_.calls[0].dx, 2);
    EXPECT_EQ(driver_.calls[1].ax, 0x1000);
    fossil_raise_dtr();
    EXPECT_EQ(driver_.calls.back().ax, 0x0601);
    EXPECT_EQ(driver_.calls.back().dx, 2);
    EXPECT_EQ(fossil_port(), 2);
}

// Without the signature the first call is also the last, so function 0x10 is not tried. The port
// is remembered even though init failed.
TEST_F(FossilCallLayer, InitWithoutSignatureFailsAndSkipsFunction10)
{
    for (uint16_t answer : {uint16_t{0}, uint16_t{0x1953}, uint16_t{0xFFFF}}) {
        driver_.calls.clear();
        driver_.init_answer = answer;
        EXPECT_EQ(fossil_init(1), 1);
        EXPECT_EQ(driver_.calls.size(), 1u);
        EXPECT_EQ(fossil_port(), 1);
    }
}

// With an empty vector the carrier reads as lost, so a loop that runs while there is carrier ends.
TEST_F(FossilCallLayer, NoDriverMeansNoFossilAndNoCarrier)
{
    set_fossil_vector({});
    EXPECT_EQ(fossil_init(0), 1);
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
    EXPECT_EQ(fossil_char_ready(), 0);
}

TEST_F(FossilCallLayer, StatusIsReducedToTheTestedBits)
{
    driver_.status = FOSSIL_ST_RX_READY | FOSSIL_ST_ALWAYS;
    EXPECT_EQ(fossil_char_ready(), 0x0101);
    EXPECT_EQ(fossil_no_carrier(), 0x4000);
    EXPECT_EQ(fossil_out_empty(), 0);
    driver_.status = FOSSIL_ST_DCD | FOSSIL_ST_TX_EMPTY | FOSSIL_ST_TX_ROOM;
    EXPECT_EQ(fossil_char_ready(), 0);
    EXPECT_EQ(fossil_no_carrier(), 0);
    EXPECT_EQ(fossil_out_empty(), 0x40);
}

// 0xFFFF means nothing is waiting, while a received 0xFF byte is 0x00FF. Narrowing the result to a
// byte would make the two look alike.
TEST_F(FossilCallLayer, PeekPassesTheEmptyMarkerThrough)
{
    EXPECT_EQ(fossil_peek(), 0xFFFF);
    driver_.peek = 0x00FF;
    EXPECT_EQ(fossil_peek(), 0x00FF);
}

TEST_F(FossilCallLayer, InputCountComesFromTheInformationRecord)
{
    driver_.info.rx_size = 4096;
    driver_.info.rx_free = 4000;
    // The count is size minus free space: 4096 - 4000 = 96.
    EXPECT_EQ(fossil_input_count(), 96);
    EXPECT_EQ(driver_.calls.back().cx, 19);
    EXPECT_EQ(driver_.calls.back().ax, 0x1B00);
}

TEST_F(FossilCallLayer, DtrAndPurgesUseTheirFunctions)
{
    fossil_lower_dtr();
    EXPECT_EQ(driver_.calls.back().ax, 0x0600);
    fossil_purge_input();
    EXPECT_EQ(driver_.calls.back().ax, 0x0A00);
    fossil_purge_output();
    EXPECT_EQ(driver_.calls.back().ax, 0x0900);
    fossil_deinit();
    EXPECT_EQ(driver_.calls.back().ax, 0x0500);
    fossil_send_wait(0xFF);
    EXPECT_EQ(driver_.calls.back().ax, 0x01FF);
}

// bx starts non-zero so that its clearing shows; a caller must not take its own old bx for an
// answer.
TEST(FossilDispatch, UnknownAndMissingFunctionsAnswerZero)
{
    FOSSILTABLE table{};
    FOSSILREGS r{};
    r.ax = 0x1D00;
    r.bx = 5;
    dispatch_fossil_table(&table, nullptr, &r);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx, 0);
    r.ax = 0x0300;
    r.bx = 7;
    dispatch_fossil_table(&table, nullptr, &r);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx, 0);
}

// The same text gives the same handle again, and 0 is kept free to mean no text.
TEST(FossilFarText, HandlesResolveBack)
{
    static const char TEXT[] = "driver id";
    uint32_t h = make_far_text(TEXT);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(make_far_text(TEXT), h);
    EXPECT_STREQ(resolve_far_text(h), TEXT);
    EXPECT_EQ(resolve_far_text(0), nullptr);
    EXPECT_EQ(resolve_far_text(9999), nullptr);
}

TEST(LocalKeys, ProbeSeamDefaultsToNoKey)
{
    EXPECT_EQ(local_key_ready(), 0);
    set_local_key_probe([] { return 1; });
    EXPECT_EQ(local_key_ready(), 1);
    // The probe is process-wide, so it is reset for the tests that follow; null brings back the
    // default.
    set_local_key_probe(nullptr);
    EXPECT_EQ(local_key_ready(), 0);
}
