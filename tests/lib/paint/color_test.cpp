/*
 * Checks that colours built from HSL, from integers out of 255, from floats and from QColor come
 * out as floats between 0 and 1. The HSL table feeds one row per test through hsla, which takes
 * the hue in turns, so 1/3 is green, and wraps or clamps what lies outside the range. The later
 * tests pin the clamping of the other ways to set a component, NaN included, and the way to QColor
 * and back.
 */
#include "lib/paint/color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace zan::paint {
namespace {

// Ordered comparisons with NaN are false, so a clamp has to provide for it; the tests here expect
// NaN to end at 0.
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

struct hsl_case
{
    // Becomes the suffix of the test name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    float h, s, l;
    int alpha;
    float r, g, b, a;

    // GoogleTest finds this by argument-dependent lookup; without it a failure would show the
    // struct's raw bytes.
    friend void PrintTo(const hsl_case& c, std::ostream* os) { *os << c.name; }
};

class hsla_table : public ::testing::TestWithParam<hsl_case>
{};

// Expected values worked out by hand from the HSL definition.
TEST_P(hsla_table, gives_the_colour_of_wrapped_hue_and_clamped_saturation_and_lightness)
{
    const hsl_case& c = GetParam();
    const color got = hsla(c.h, c.s, c.l, c.alpha);
    EXPECT_NEAR(got.r, c.r, 1e-6f);
    EXPECT_NEAR(got.g, c.g, 1e-6f);
    EXPECT_NEAR(got.b, c.b, 1e-6f);
    EXPECT_NEAR(got.a, c.a, 1e-6f);
}

// Pale red, worked through: the chroma is (1 - |2 × 0.75 - 1|) × 0.5 = 0.25, so the largest
// component is 0.75 + 0.125 = 0.875 and the other two are 0.75 - 0.125 = 0.625.
INSTANTIATE_TEST_SUITE_P(
  paint,
  hsla_table,
  ::testing::Values(
    hsl_case{ "red", 0.0f, 1.0f, 0.5f, 255, 1.0f, 0.0f, 0.0f, 1.0f },
    hsl_case{ "yellow", 1.0f / 6.0f, 1.0f, 0.5f, 255, 1.0f, 1.0f, 0.0f, 1.0f },
    hsl_case{ "green", 1.0f / 3.0f, 1.0f, 0.5f, 255, 0.0f, 1.0f, 0.0f, 1.0f },
    hsl_case{ "cyan", 0.5f, 1.0f, 0.5f, 255, 0.0f, 1.0f, 1.0f, 1.0f },
    hsl_case{ "blue", 2.0f / 3.0f, 1.0f, 0.5f, 255, 0.0f, 0.0f, 1.0f, 1.0f },
    hsl_case{ "orange", 1.0f / 12.0f, 1.0f, 0.5f, 255, 1.0f, 0.5f, 0.0f, 1.0f },
    hsl_case{ "dark_red", 0.0f, 1.0f, 0.25f, 255, 0.5f, 0.0f, 0.0f, 1.0f },
    hsl_case{ "pale_red", 0.0f, 0.5f, 0.75f, 255, 0.875f, 0.625f, 0.625f, 1.0f },
    hsl_case{ "grey", 0.3f, 0.0f, 0.5f, 255, 0.5f, 0.5f, 0.5f, 1.0f },
    hsl_case{ "hue_one_wraps_to_red", 1.0f, 1.0f, 0.5f, 255, 1.0f, 0.0f, 0.0f, 1.0f },
    hsl_case{ "hue_above_one_keeps_its_fraction", 1.5f, 1.0f, 0.5f, 255, 0.0f, 1.0f, 1.0f, 1.0f },
    hsl_case{ "negative_hue_counts_from_one",
              -1.0f / 3.0f,
              1.0f,
              0.5f,
              255,
              0.0f,
              0.0f,
              1.0f,
              1.0f },
    // -1e-9 + 1 rounds to 1 in single precision, which must still be red.
    hsl_case{ "tiny_negative_hue_stays_below_one",
              -1e-9f,
              1.0f,
              0.5f,
              255,
              1.0f,
              0.0f,
              0.0f,
              1.0f },
    hsl_case{ "saturation_above_one_is_one", 0.0f, 10.0f, 0.5f, 255, 1.0f, 0.0f, 0.0f, 1.0f },
    hsl_case{ "negative_saturation_is_grey", 0.0f, -1.0f, 0.25f, 255, 0.25f, 0.25f, 0.25f, 1.0f },
    hsl_case{ "lightness_above_one_is_white", 0.0f, 1.0f, 2.0f, 255, 1.0f, 1.0f, 1.0f, 1.0f },
    hsl_case{ "negative_lightness_is_black", 0.0f, 1.0f, -1.0f, 255, 0.0f, 0.0f, 0.0f, 1.0f },
    hsl_case{ "alpha_is_of_255", 0.0f, 1.0f, 0.5f, 51, 1.0f, 0.0f, 0.0f, 0.2f },
    hsl_case{ "alpha_is_clamped", 0.0f, 1.0f, 0.5f, 300, 1.0f, 0.0f, 0.0f, 1.0f },
    hsl_case{ "nan_hue_is_red", nan_f, 1.0f, 0.5f, 255, 1.0f, 0.0f, 0.0f, 1.0f },
    hsl_case{ "infinite_hue_is_red", inf_f, 1.0f, 0.5f, 255, 1.0f, 0.0f, 0.0f, 1.0f },
    hsl_case{ "nan_lightness_is_black", 0.0f, 1.0f, nan_f, 255, 0.0f, 0.0f, 0.0f, 1.0f },
    hsl_case{ "nan_saturation_is_grey", 0.0f, nan_f, 0.5f, 255, 0.5f, 0.5f, 0.5f, 1.0f }),
  [](const auto& info) { return std::string{ info.param.name }; });

TEST(paint_color, components_are_clamped_into_the_unit_range)
{
    // Exact comparison works because 51 / 255 is one fifth, and a correctly rounded float division
    // gives the same float as 0.2f.
    EXPECT_EQ(color::from_rgba(255, 0, 51, 300), (color{ 1.0f, 0.0f, 0.2f, 1.0f }));
    EXPECT_EQ(color::from_rgba(-5, 128, 0, -1), (color{ 0.0f, 128.0f / 255.0f, 0.0f, 0.0f }));
    EXPECT_EQ(color::from_rgba_f(nan_f, 2.0f, -inf_f, 0.5f), (color{ 0.0f, 1.0f, 0.0f, 0.5f }));

    color c = color::from_rgba(10, 20, 30);
    c.set_alpha_f(1.5f);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(c.with_alpha_f(nan_f).a, 0.0f);
    EXPECT_EQ(c.with_alpha_f(0.25f).r, c.r);
}

TEST(paint_color, converts_to_and_from_qcolor)
{
    const color c = color::from_qcolor(QColor{ 255, 0, 51, 102 });
    EXPECT_NEAR(c.r, 1.0f, 1e-4f);
    EXPECT_NEAR(c.g, 0.0f, 1e-4f);
    EXPECT_NEAR(c.b, 0.2f, 1e-4f);
    EXPECT_NEAR(c.a, 0.4f, 1e-4f);
    // Compared as packed 8-bit channels: QColor's own equality looks at its 16-bit channels, where
    // a rounding step on the way through float would count as a difference.
    EXPECT_EQ(c.to_qcolor().rgba(), QColor(255, 0, 51, 102).rgba());
}

} // namespace
} // namespace zan::paint
