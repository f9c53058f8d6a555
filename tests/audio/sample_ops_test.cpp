#include "audio/sample_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zan::audio {
namespace {

// A few planar channels of one length with their pointer table.
struct planar
{
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;

    planar(int channels, std::size_t frames, float value = 0.f)
      : data(channels, std::vector<float>(frames, value))
    {
        for (auto& ch : data)
            ptrs.push_back(ch.data());
    }

    float** get() { return ptrs.data(); }
    float& at(int ch, std::size_t f) { return data[ch][f]; }
};

TEST(sample_ops, interleave_and_deinterleave_are_inverse)
{
    planar in{ 3, 4 };
    for (int ch = 0; ch < 3; ++ch)
        for (int f = 0; f < 4; ++f)
            in.at(ch, f) = ch * 10.f + f;
    std::vector<float> flat(12);
    interleave(in.get(), flat.data(), 4, 3);
    EXPECT_EQ(flat[1 * 3 + 2], 21.f);

    planar out{ 3, 6, -1.f };
    deinterleave(flat.data(), out.get(), 2, 4, 3);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(out.at(ch, 0), -1.f);
        for (int f = 0; f < 4; ++f)
            EXPECT_EQ(out.at(ch, 2 + f), in.at(ch, f));
    }
}

TEST(sample_ops, deinterleave_copies_only_the_common_channels)
{
    std::vector<float> flat{ 1, 2, 3, 4, 5, 6 }; // two frames of three channels
    planar two{ 2, 2, -1.f };
    deinterleave(flat.data(), two.get(), 0, 2, 3, 2);
    EXPECT_EQ(two.data, (std::vector<std::vector<float>>{ { 1, 4 }, { 2, 5 } }));

    std::vector<float> mono{ 7, 8 };
    planar three{ 3, 2, -1.f };
    deinterleave(mono.data(), three.get(), 0, 2, 1, 3);
    EXPECT_EQ(three.data, (std::vector<std::vector<float>>{ { 7, 8 }, { -1, -1 }, { -1, -1 } }));
}

TEST(sample_ops, mix_merge_zero_and_gain_respect_offset_and_counts)
{
    planar in{ 2, 4, 2.f };
    planar out{ 2, 4, 1.f };
    mix(in.get(), out.get(), 1, 2, 2);
    EXPECT_EQ(out.data[0], (std::vector<float>{ 1, 3, 3, 1 }));
    merge(in.get(), out.get(), 4, 1);
    EXPECT_EQ(out.data[0], (std::vector<float>{ 1.5, 2.5, 2.5, 1.5 }));
    EXPECT_EQ(out.data[1], (std::vector<float>{ 1, 3, 3, 1 }));
    gain(2.f, out.get(), 2, 2, 2);
    EXPECT_EQ(out.data[1], (std::vector<float>{ 1, 3, 6, 2 }));
    zero(out.get(), 0, 1, 2);
    zero(out.get(), 3, -5, 2); // nothing for a negative count
    EXPECT_EQ(out.data[1], (std::vector<float>{ 0, 3, 6, 2 }));
}

TEST(sample_ops, smoothed_gain_ramps_linearly_and_reaches_the_target_in_the_ramp_time)
{
    constexpr int rate = 44100;
    constexpr std::int64_t ramp = 176; // 4 ms at 44.1 kHz, truncated
    planar out{ 2, 400, 1.f };
    auto current = gain(0.f, 0.f, 1.f, out.get(), 0, 400, 2, rate, ramp_ms);
    EXPECT_EQ(current, 1.f);
    EXPECT_EQ(out.at(0, 0), 0.f);
    EXPECT_NEAR(out.at(1, ramp / 2), 0.5f, 1e-5f);
    EXPECT_LT(out.at(0, ramp - 1), 1.f);
    for (std::size_t f = ramp; f < 400; ++f)
        ASSERT_EQ(out.at(0, f), 1.f) << f;
    for (std::size_t f = 1; f < ramp; ++f)
        ASSERT_GT(out.at(1, f), out.at(1, f - 1)) << f;
}

TEST(sample_ops, smoothed_gain_continues_a_ramp_across_blocks_and_holds_a_reached_target)
{
    planar a{ 1, 400, 1.f };
    auto current = gain(1.f, 1.f, 0.f, a.get(), 0, 100, 1, 44100, ramp_ms);
    EXPECT_NEAR(current, 1.f - 100.f / 176.f, 1e-5f);
    current = gain(1.f, current, 0.f, a.get(), 100, 300, 1, 44100, ramp_ms);
    EXPECT_EQ(current, 0.f);
    EXPECT_EQ(a.at(0, 176), 0.f);
    EXPECT_EQ(a.at(0, 399), 0.f);

    planar b{ 1, 4, 3.f };
    EXPECT_EQ(gain(0.5f, 0.5f, 0.5f, b.get(), 0, 4, 1, 44100, ramp_ms), 0.5f);
    EXPECT_EQ(b.data[0], (std::vector<float>{ 1.5, 1.5, 1.5, 1.5 }));
    // Without channels only the ramp advances.
    EXPECT_EQ(ramp_gain(0.f, 1.f, 0.25f, nullptr, 0, 2, 0), 0.5f);
}

TEST(sample_ops, panning_folds_the_far_channel_into_the_near_one)
{
    struct pan_case
    {
        float p;
        float left;
        float right;
    };
    // Left 1, right 2 before panning.
    pan_case const cases[] = {
        { 0.f, 1.f, 2.f },
        { -1.f, 3.f, 0.f },
        { 1.f, 0.f, 3.f },
        { -7.f, 3.f, 0.f }, // clamped
        { -0.5f, 1.f + 2.f * std::cos(0.25 * M_PI), 2.f * std::sin(0.25 * M_PI) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.p);
        planar out{ 2, 3 };
        for (int f = 0; f < 3; ++f)
            out.at(0, f) = 1.f, out.at(1, f) = 2.f;
        panning(c.p, out.get(), 1, 2, 2);
        EXPECT_EQ(out.at(0, 0), 1.f);
        EXPECT_NEAR(out.at(0, 2), c.left, 1e-6f);
        EXPECT_NEAR(out.at(1, 2), c.right, 1e-6f);
    }
    planar mono{ 1, 2, 1.f };
    EXPECT_EQ(panning(0.f, 0.f, 1.f, mono.get(), 0, 2, 1, 44100, ramp_ms), 1.f);
    EXPECT_EQ(mono.data[0], (std::vector<float>{ 1, 1 }));
}

TEST(sample_ops, smoothed_panning_reaches_its_target)
{
    planar out{ 2, 300, 1.f };
    auto p = panning(0.f, 0.f, -1.f, out.get(), 0, 300, 2, 44100, ramp_ms);
    EXPECT_EQ(p, -1.f);
    EXPECT_EQ(out.at(1, 0), 1.f);
    EXPECT_EQ(out.at(1, 299), 0.f);
    EXPECT_FLOAT_EQ(out.at(0, 299), 2.f);
}

TEST(sample_ops, meter_holds_peaks_reports_clips_and_falls)
{
    constexpr int rate = 1000;
    planar block{ 2, 4 };
    block.at(1, 2) = -1.01f;
    auto [level, clipped] = meter(0.f, block.get(), 4, 2, rate);
    EXPECT_TRUE(clipped);
    EXPECT_NEAR(level, 1.01f - 0.75f / rate, 1e-6f);

    planar silence{ 2, rate };
    std::tie(level, clipped) = meter(1.f, silence.get(), rate / 2, 2, rate);
    EXPECT_FALSE(clipped);
    EXPECT_NEAR(level, 0.625f, 1e-3f);
    std::tie(level, clipped) = meter(1.f, silence.get(), rate, 2, rate);
    EXPECT_NEAR(level, 0.25f, 1e-3f);

    // A null input only lets the level fall, down to zero.
    std::tie(level, clipped) = meter(1.5f, nullptr, 10 * rate, 2, rate);
    EXPECT_EQ(level, 0.f);
    EXPECT_FALSE(clipped);

    // Silence never clips, even for long.
    std::tie(level, clipped) = meter(0.f, silence.get(), rate, 2, rate);
    EXPECT_EQ(level, 0.f);
    EXPECT_FALSE(clipped);
}

// The meter's rule, one frame and one channel at a time.
std::pair<float, bool> sample_ops_meter_by_frame(float level,
                                                 float* const* ptrs,
                                                 std::int64_t n,
                                                 int c,
                                                 int rate)
{
    auto const fall = 0.75f / static_cast<float>(rate);
    bool clipped = false;
    for (std::int64_t f = 0; f < n; ++f) {
        level = std::max(level - fall, 0.f);
        for (int ch = 0; ch < c; ++ch) {
            level = std::max(level, std::abs(ptrs[ch][f]));
            clipped = clipped || level > 1.0f;
        }
    }
    return std::pair{ level, clipped };
}

void expect_same_level(std::pair<float, bool> got, std::pair<float, bool> expected)
{
    EXPECT_EQ(std::isnan(got.first), std::isnan(expected.first));
    if (!std::isnan(expected.first)) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got.first),
                  std::bit_cast<std::uint32_t>(expected.first))
          << got.first << " against " << expected.first;
    }
    EXPECT_EQ(got.second, expected.second);
}

// The meter and the centre panning take shortcuts through the block; the
// levels and samples they give must stay those of the frame-by-frame rules,
// bit for bit, hostile samples and levels included.
TEST(sample_ops, meter_and_centre_panning_keep_the_frame_by_frame_results)
{
    constexpr int rate = 48000;
    constexpr std::size_t frames = 500;
    auto const nan = std::nanf("");
    auto const inf = INFINITY;
    planar in{ 3, frames };
    for (std::size_t f = 0; f < frames; ++f) {
        in.at(0, f) = static_cast<float>(std::sin(0.05 * static_cast<double>(f))) * 0.7f;
        in.at(1, f) = f % 7 == 0 ? 0.f : -0.3f * static_cast<float>(f % 13) / 13.f;
        in.at(2, f) = 0.2f;
    }
    in.at(0, 10) = nan;
    in.at(1, 20) = nan;
    in.at(0, 30) = -1.5f;
    in.at(1, 40) = -inf;
    in.at(0, 450) = 0.f;
    in.at(1, 450) = -0.f;
    // Left sides nothing or next to nothing beside the right, one in each
    // stretch of 16 frames: the centre's tiny share of the right shows in
    // them. A negative zero left beside a zero right turns positive.
    in.at(0, 210) = 0.f;
    in.at(1, 210) = 0.5f;
    in.at(0, 226) = 1e-12f;
    in.at(1, 226) = -0.9f;
    in.at(0, 242) = -0.f;
    in.at(1, 242) = 0.f;
    in.at(0, 258) = -0.f;
    in.at(1, 258) = 0.3f;
    in.at(0, 274) = 3e-9f;
    in.at(1, 274) = 1.0f;
    // Both zeros negative: the left stays negative.
    in.at(0, 290) = -0.f;
    in.at(1, 290) = -0.f;

    auto const by_frame = [](float level, float* const* ptrs, std::int64_t n, int c) {
        return sample_ops_meter_by_frame(level, ptrs, n, c, rate);
    };
    struct meter_case
    {
        float level;
        std::int64_t first;
        std::int64_t n;
        int c;
    };
    meter_case const cases[] = {
        { 0.f, 0, 500, 2 },  { 0.5f, 0, 500, 1 },    { 1.2f, 50, 400, 2 },
        { nan, 0, 100, 2 },  { -0.5f, 100, 300, 3 }, { 0.9f, 41, 459, 3 },
        { 1.1f, 60, 10, 0 }, { 0.f, 450, 1, 2 },     { 0.f, 0, 25, 2 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.first << " " << c.n << " " << c.c);
        float* shifted[] = { in.get()[0] + c.first, in.get()[1] + c.first, in.get()[2] + c.first };
        expect_same_level(meter(c.level, shifted, c.n, c.c, rate),
                          by_frame(c.level, shifted, c.n, c.c));
    }

    planar centred = in;
    centred.ptrs = { centred.data[0].data(), centred.data[1].data() };
    panning(0.f, centred.get(), 0, frames, 2);
    for (std::size_t f = 0; f < frames; ++f) {
        double const cos_a = std::cos(std::numbers::pi / 2.0);
        auto const l = static_cast<float>(static_cast<double>(in.at(0, f)) + in.at(1, f) * cos_a);
        auto const r = static_cast<float>(static_cast<double>(in.at(1, f)) * 1.0);
        ASSERT_EQ(std::isnan(centred.at(0, f)), std::isnan(l)) << f;
        if (!std::isnan(l)) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(centred.at(0, f)),
                      std::bit_cast<std::uint32_t>(l))
              << f;
        }
        if (!std::isnan(r)) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(centred.at(1, f)),
                      std::bit_cast<std::uint32_t>(r))
              << f;
        }
    }
    // Right of the centre takes the general rule.
    planar right = in;
    right.ptrs = { right.data[0].data(), right.data[1].data() };
    panning(0.25f, right.get(), 0, frames, 2);
    EXPECT_NEAR(right.at(0, 5), in.at(0, 5) * std::cos(0.25 * std::numbers::pi / 2.0), 1e-6);
}

// A level that only falls for long is worked out a stretch at a time: over
// every binade it falls through, at rates whose fall rounds differently (at
// 49,152 Hz the fall is 2^-16, half a step of the floats from 256 on, where
// rounding to even alternates), with quiet signals that now and then pass the
// falling level, a fading tone, and blocks of every length around the stretch.
TEST(sample_ops, a_falling_meter_keeps_the_frame_by_frame_level)
{
    constexpr std::size_t frames = 20000;
    // Quiet: a slow saw at 0.01 with a spike of 0.3 every 3,001 frames.
    planar signal{ 2, frames };
    for (std::size_t f = 0; f < frames; ++f) {
        signal.at(0, f) = 0.01f * static_cast<float>(f % 97) / 97.f;
        signal.at(1, f) = f % 3001 == 1500 ? -0.3f : -0.5f * signal.at(0, f);
    }
    planar silence{ 2, frames };
    // A fading tone whose peaks rise and fall within a stretch.
    planar tone{ 2, frames };
    for (std::size_t f = 0; f < frames; ++f) {
        auto const fade = 1.0 - static_cast<double>(f) / 40000.0;
        tone.at(0, f) = static_cast<float>(0.3 * fade * std::sin(0.19 * static_cast<double>(f)));
        tone.at(1, f) =
          static_cast<float>(0.2 * fade * std::sin(0.23 * static_cast<double>(f) + 1.0));
    }
    int const rates[] = { 1, 8000, 44100, 48000, 49152, 96000, 768000, -48000 };
    float const levels[] = { 1.0f,   0.5f + 1e-7f,        0.3f,  0.02f, 3.5e-5f,
                             1e-30f, 256.0f + 0.0078125f, 300.f, 3e38f, 1e-40f,
                             -0.f };
    std::int64_t const lengths[] = { 15, 16, 17, 8192, 20000 };
    for (auto const rate : rates)
        for (auto const level : levels)
            for (auto const n : lengths)
                for (auto* in : { &signal, &silence, &tone }) {
                    SCOPED_TRACE(testing::Message() << rate << " Hz from " << level << " over " << n
                                                    << (in == &signal ? " of signal"
                                                        : in == &tone ? " of tone"
                                                                      : " of silence"));
                    for (int c : { 1, 2 })
                        expect_same_level(meter(level, in->get(), n, c, rate),
                                          sample_ops_meter_by_frame(level, in->get(), n, c, rate));
                }

    // A sample one float above the falling level on a stretch's last frame
    // lifts it; one equal to it leaves it.
    for (auto const rate : { 44100, 48000 }) {
        planar edge{ 1, 64 };
        for (std::size_t f : { 15u, 31u, 47u }) {
            auto const falling = sample_ops_meter_by_frame(
              0.8f, edge.get(), static_cast<std::int64_t>(f) + 1, 1, rate);
            edge.at(0, f) = f == 47 ? falling.first : std::nextafter(falling.first, 1.f);
        }
        SCOPED_TRACE(rate);
        expect_same_level(meter(0.8f, edge.get(), 64, 1, rate),
                          sample_ops_meter_by_frame(0.8f, edge.get(), 64, 1, rate));
    }
}

} // namespace
} // namespace zan::audio
