#include "audio/sample_ops.hpp"
#include "tests/support/libm_calls_counting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

// Panning ramps frame by frame against the pan law with the library's cosine
// and sine of every frame's position, and the calls into the maths library a
// ramp makes.
namespace zan::audio {
namespace {

// Two channels of one length; the right one apart from the left, both
// positive, so that neither gain's error hides in a cancellation.
struct stereo
{
    std::vector<float> left;
    std::vector<float> right;

    explicit stereo(std::size_t frames)
      : left(frames)
      , right(frames)
    {
        for (std::size_t f = 0; f < frames; ++f) {
            left[f] = 0.5f + 0.4f * static_cast<float>(std::sin(0.37 * static_cast<double>(f)));
            right[f] = 0.6f + 0.3f * static_cast<float>(std::cos(0.11 * static_cast<double>(f)));
        }
    }
};

// The position of every frame of a ramp, as the ramp of a gain moves it: a
// gain multiplies a 1 by exactly its value.
std::vector<float> ramp_positions(float from, float target, int rate, std::size_t frames)
{
    std::vector<float> p(frames, 1.f);
    float* channels[] = { p.data() };
    gain(from, from, target, channels, 0, static_cast<frames_t>(frames), 1, rate, ramp_ms);
    return p;
}

// The pan law at p in double precision, on one frame.
std::pair<double, double> pan_law(float p, float l, float r)
{
    const double q = std::clamp(static_cast<double>(p), -1.0, 1.0);
    const double L = l, R = r;
    if (q <= 0.0) {
        const double a = (1.0 + q) * std::numbers::pi / 2.0;
        return { L + R * std::cos(a), R * std::sin(a) };
    }
    const double a = q * std::numbers::pi / 2.0;
    return { L * std::cos(a), R + L * std::sin(a) };
}

struct ramp_case
{
    float from;
    float target;
    int rate;
    int block;
};

class panning_ramp : public testing::TestWithParam<ramp_case>
{};

// Every frame of the ramp, block by block, is the pan law of its position
// rounded to a float once: within half a float step of the exact value.
TEST_P(panning_ramp, follows_the_pan_law_of_every_frames_position)
{
    const auto [from, target, rate, block] = GetParam();
    constexpr std::size_t frames = 4000;
    const auto positions = ramp_positions(from, target, rate, frames);
    ASSERT_EQ(positions.back(), target);
    stereo out{ frames };
    const stereo in = out;
    float current = from;
    for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(block)) {
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(block), frames - start);
        float* channels[] = { out.left.data(), out.right.data() };
        current = panning(from,
                          current,
                          target,
                          channels,
                          static_cast<frames_t>(start),
                          static_cast<frames_t>(n),
                          2,
                          rate,
                          ramp_ms);
    }
    EXPECT_EQ(current, target);
    for (std::size_t f = 0; f < frames; ++f) {
        const auto [l, r] = pan_law(positions[f], in.left[f], in.right[f]);
        ASSERT_LE(std::abs(out.left[f] - l), (0x1p-24 + 1e-12) * std::abs(l))
          << "left, frame " << f << " at " << positions[f];
        ASSERT_LE(std::abs(out.right[f] - r), (0x1p-24 + 1e-12) * std::abs(r))
          << "right, frame " << f << " at " << positions[f];
    }
}

// Across the centre both ways, to either side, within one side, from outside
// the range (clamped), at rates whose steps are small, large for the series
// (8 kHz) and too large for it (1 kHz: a ramp of 4 frames), in blocks of one
// frame, a few and many.
INSTANTIATE_TEST_SUITE_P(table,
                         panning_ramp,
                         testing::Values(ramp_case{ -1.f, 1.f, 48000, 64 },
                                         ramp_case{ 0.8f, -0.3f, 44100, 333 },
                                         ramp_case{ 0.f, -1.f, 96000, 1 },
                                         ramp_case{ 0.1f, 0.9f, 192000, 4096 },
                                         ramp_case{ -0.2f, -0.7f, 22050, 7 },
                                         ramp_case{ -1.5f, 0.25f, 48000, 256 },
                                         ramp_case{ 1.f, -1.f, 8000, 5 },
                                         ramp_case{ -0.9f, 0.6f, 1000, 3 }),
                         [](auto const& info) { return "case_" + std::to_string(info.index); });

// A panning that never comes to rest, retargeted before each block as a
// moving control does, makes few library calls: a cosine and sine where a
// block starts and where the ramp crosses the centre, none per frame.
TEST(panning_ramps, make_at_most_a_quarter_of_a_library_call_a_frame)
{
    ASSERT_TRUE(test::libm_calls::installed);
    for (int rate : { 44100, 48000, 96000 })
        for (int block : { 64, 512 }) {
            stereo out{ static_cast<std::size_t>(block) };
            float from = 0.f;
            float current = 0.f;
            std::int64_t calls = 0;
            constexpr int blocks = 200;
            for (int i = 0; i < blocks; ++i) {
                from = current;
                const float target = 0.9f * static_cast<float>(std::sin(0.3 * i));
                float* channels[] = { out.left.data(), out.right.data() };
                test::libm_call_scope scope;
                current = panning(from, current, target, channels, 0, block, 2, rate, ramp_ms);
                calls += scope.calls();
            }
            const double per_frame = static_cast<double>(calls) / (blocks * block);
            EXPECT_LE(per_frame, 0.25) << rate << " Hz, blocks of " << block;
            EXPECT_GT(calls, 0) << "a block's start takes the exact law";
        }
}

} // namespace
} // namespace zan::audio
