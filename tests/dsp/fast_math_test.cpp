#include "dsp/fast_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zan::dsp {
namespace {

TEST(fast_math, the_exponential_agrees_with_the_library)
{
    // Across the range the limiter's gains use, and the edges of the range
    // reduction.
    double const exponents[] = {
        -700.0, -60.0, -7.5, -1.0, -0.3465735902799726, -1e-9, 0.0, 1e-12, 0.3465735902799727, 0.5,
        1.0,    3.14,  50.0, 700.0
    };
    for (double const x : exponents) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(fast_exp(x) / std::exp(x), 1.0, 1e-13);
    }
    for (double x = -707.0; x < 709.0; x += 0.37)
        ASSERT_NEAR(fast_exp(x) / std::exp(x), 1.0, 1e-13) << x;
    EXPECT_EQ(fast_exp(-800.0), 0.0);
    EXPECT_EQ(fast_exp(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(fast_exp(std::nan("")), 0.0);
    EXPECT_EQ(fast_exp(800.0), fast_exp(709.0));
}

} // namespace
} // namespace zan::dsp
