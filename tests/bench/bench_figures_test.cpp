// The benchmarks' figures: a missed target is printed as such and makes the
// program's status 1, as a figure that cannot be taken does.
#include "bench/bench_figures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The failure count outlives a test, so it is zeroed before and after each one. Without that, a
// target missed on purpose here would leave bench_status() at 1 for whatever runs next.
struct BenchFigures : ::testing::Test {
    void SetUp() override { bench_failures() = 0; }
    void TearDown() override { bench_failures() = 0; }
};

// Runs print with stdout captured and drops its result, so a test that uses it checks the verdict
// through the text and bench_status(). The parameter is a plain function pointer, which a lambda
// converts to only if it captures nothing.
std::string printed_by(bool (*print)())
{
    ::testing::internal::CaptureStdout();
    print();
    return ::testing::internal::GetCapturedStdout();
}

TEST_F(BenchFigures, FiguresThatHoldLeaveTheStatusZero)
{
    EXPECT_TRUE(print_figure("t", "at most", 4, "ms", 5));
    EXPECT_TRUE(print_figure("t", "at least", 6, "MiB/s", 5, true));
    // 10 / 5 is exactly the bound of 2, and a figure on its bound still holds.
    EXPECT_TRUE(print_ratio("t", "ratio", 10, "base", 5, "ms", 2));
    print_baseline("t", "baseline", 1e9, "ms");
    EXPECT_EQ(bench_status(), 0);
}

TEST_F(BenchFigures, AMissedFigureMakesTheStatusOne)
{
    std::string out = printed_by([] { return print_figure("t", "slow", 6, "ms", 5); });
    EXPECT_EQ(out, "t  slow: 6.000 ms (target at most 5.000 ms): DOES NOT HOLD\n");
    EXPECT_EQ(bench_status(), 1);
}

TEST_F(BenchFigures, AMissedLowerBoundMakesTheStatusOne)
{
    EXPECT_FALSE(print_figure("t", "rate", 4, "MiB/s", 5, true));
    EXPECT_EQ(bench_status(), 1);
}

TEST_F(BenchFigures, AMissedRatioMakesTheStatusOne)
{
    std::string out = printed_by([] { return print_ratio("t", "greeting", 31, "one caller", 10, "ms", 3); });
    EXPECT_EQ(out, "t  greeting: 31.000 ms; one caller 10.000 ms; ratio 3.10 (target at most 3.00): DOES NOT HOLD\n");
    EXPECT_EQ(bench_status(), 1);
}

TEST_F(BenchFigures, ARatioWithoutABaselineDoesNotHold)
{
    // A baseline of 0 gives no ratio to compare, so the target counts as missed however small the
    // figure is.
    EXPECT_FALSE(print_ratio("t", "x", 1, "none", 0, "ms", 3));
    EXPECT_EQ(bench_status(), 1);
}

TEST_F(BenchFigures, AFigureInAFormOfItsOwnCountsItsTarget)
{
    EXPECT_TRUE(count_target(true));
    EXPECT_EQ(bench_status(), 0);
    EXPECT_FALSE(count_target(false));
    EXPECT_EQ(bench_status(), 1);
}

}  // namespace
