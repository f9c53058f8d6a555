#include "dsp/fast_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zan::dsp {
namespace {

TEST(fast_math, exponentials_and_logarithms_agree_with_the_library)
{
    // Across the ranges the limiter and the equaliser use, and the edges of
    // the range reduction.
    double const exponents[] = { -700.0, -60.0, -7.5, -1.0, -0.3465735902799726, -1e-9, 0.0,
                                 1e-12, 0.3465735902799727, 0.5, 1.0, 3.14, 50.0, 700.0 };
    for (double const x : exponents) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(fast_exp(x) / std::exp(x), 1.0, 1e-13);
        EXPECT_NEAR(fast_exp10(x / 20.0) / std::pow(10.0, x / 20.0), 1.0, 1e-13);
    }
    for (double x = -707.0; x < 709.0; x += 0.37)
        ASSERT_NEAR(fast_exp(x) / std::exp(x), 1.0, 1e-13) << x;
    EXPECT_EQ(fast_exp(-800.0), 0.0);
    EXPECT_EQ(fast_exp(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(fast_exp(std::nan("")), 0.0);

    double const values[] = { 1e-300, 1e-6, 0.5, 0.7071067811865476, 0.99999999, 1.0,
                              1.0000001, 1.4142135623730951, 1.5, 2.0, 10.0, 1e6, 1e300 };
    for (double const x : values) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(fast_log(x), std::log(x), 1e-13 * std::max(1.0, std::abs(std::log(x))));
        EXPECT_NEAR(fast_log10(x), std::log10(x), 1e-13 * std::max(1.0, std::abs(std::log10(x))));
    }
    EXPECT_EQ(fast_log10(1.0), 0.0);
    for (double x = 1.0; x < 1e4; x *= 1.013)
        ASSERT_NEAR(fast_log10(x), std::log10(x), 1e-14) << x;
}

} // namespace
} // namespace zan::dsp
