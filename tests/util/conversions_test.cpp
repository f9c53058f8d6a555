#include "util/conversions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zan::util;

TEST(conversions, powers_of_two)
{
    for (std::uint32_t n : { 1u, 2u, 4u, 1024u, 0x80000000u })
        EXPECT_TRUE(is_power_of_two(n)) << n;
    for (std::uint32_t n : { 0u, 3u, 6u, 1023u, 0xffffffffu })
        EXPECT_FALSE(is_power_of_two(n)) << n;

    struct entry
    {
        std::uint32_t in, out;
    };
    const entry cases[] = {
        { 1, 1 },
        { 2, 2 },
        { 3, 2 },
        { 5, 4 },
        { 6, 4 },
        { 7, 8 },
        { 12, 8 },
        { 13, 16 },
        { 1000, 1024 },
        { 0, 1 },
        { 0xc0000000u, 0x80000000u },
        { 0xffffffffu, 0x80000000u },
    };
    for (auto c : cases)
        EXPECT_EQ(nearest_power_of_two(c.in), c.out) << c.in;
}

TEST(conversions, decibels)
{
    EXPECT_DOUBLE_EQ(to_db(1.0), 0.0);
    EXPECT_DOUBLE_EQ(to_db(10.0), 20.0);
    EXPECT_DOUBLE_EQ(to_db(0.5), -6.020599913279624);
    EXPECT_EQ(to_db(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(from_db(0.0), 1.0);
    EXPECT_DOUBLE_EQ(from_db(-20.0), 0.1);
    EXPECT_DOUBLE_EQ(from_db(to_db(0.3)), 0.3);
}

TEST(conversions, slider_tables)
{
    const double table[] = { -30, 0, 30 };
    struct entry
    {
        double position, value;
    };
    const entry forward[] = { { 0.5, 0 },    { 2, 30 }, { -1, -30 },
                              { 0.25, -15 }, { 1, 30 }, { 0.75, 15 } };
    for (auto c : forward)
        EXPECT_DOUBLE_EQ(scale_value(c.position, table, 3), c.value) << c.position;

    const entry inverse[] = { { 0.75, 15 }, { 1, 31 }, { -0.25, -45 },
                              { 0.5, 0 },   { 1, 30 }, { 0, -30 } };
    for (auto c : inverse)
        EXPECT_DOUBLE_EQ(scale_value_inv(c.value, table, 3), c.position) << c.value;
    EXPECT_EQ(scale_value_inv(-std::numeric_limits<double>::infinity(), table, 3),
              -std::numeric_limits<double>::infinity());

    auto const nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(scale_value(nan, table, 3), -30.0);
    EXPECT_EQ(scale_value_inv(nan, table, 3), 0.0);

    // Entries land exactly on k / (count - 1).
    const double gains[] = { -60, -24, -12, -6, 0, 6 };
    for (std::size_t k = 1; k < 6; ++k)
        EXPECT_EQ(scale_value_inv(gains[k], gains, 6), static_cast<double>(k) / 5.0) << k;
}
