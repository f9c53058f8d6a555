/*
 * Checks the sample rate converter on sines: length and pitch after a conversion, sharing of
 * samples when there is nothing to convert or both sides are the same array, and the error for
 * rates it cannot handle. Pitch is measured by counting zero crossings, so no reference output is
 * needed.
 */
#include "audio/resample.hpp"

#include "audio/audio_file.hpp"
#include "tests/audio/sound_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace zan::audio;

namespace {

buffer sine(int frames, int rate, double hz)
{
    auto samples = zan::test::tone(frames, 1, rate, hz);
    return buffer{ make_array(samples.data(), samples.size(), 1), rate };
}

// Upward zero crossings per second of the middle half, which skips the
// converter's edges.
double frequency_of(const buffer& b)
{
    // Needs at least 4 samples: then n / 4 is 1 or more and i - 1 stays inside the buffer.
    auto n = b.samples.size();
    int crossings = 0;
    for (auto i = n / 4; i < 3 * n / 4; ++i)
        if (b.samples[i - 1] < 0 && b.samples[i] >= 0)
            ++crossings;
    // For 48000 samples at 48000 Hz the middle half lasts 0.5 s, so 441 Hz gives about 220
    // crossings. One crossing more or less moves the result by 2 Hz, hence the tolerance of 3 in
    // the tests.
    return crossings / (static_cast<double>(n / 2) / b.sample_rate);
}

} // namespace

TEST(resample, one_second_at_44100_becomes_about_one_second_at_48000)
{
    auto out = resample(sine(44100, 44100, 441.0), 48000);
    EXPECT_EQ(out.sample_rate, 48000);
    EXPECT_LE(out.size(), 48001);
    EXPECT_GE(out.size(), 47990);
    EXPECT_NEAR(frequency_of(out), 441.0, 3.0);
}

TEST(resample, the_same_rate_or_zero_shares_the_samples)
{
    auto in = sine(100, 44100, 441.0);
    // Equal data pointers prove that the samples were shared, where equal values would also accept
    // a copy.
    EXPECT_EQ(resample(in, 44100).samples.data(), in.samples.data());
    EXPECT_EQ(resample(in, 0).samples.data(), in.samples.data());
    auto stereo = stereo_buffer{ in, sine(100, 44100, 882.0) };
    auto same = resample(stereo, 0);
    EXPECT_EQ(same.left.samples.data(), stereo.left.samples.data());
    EXPECT_EQ(same.right.samples.data(), stereo.right.samples.data());
}

TEST(resample, a_shared_mono_array_stays_shared_and_stereo_sides_stay_apart)
{
    auto a = sine(22050, 22050, 100.0);
    auto b = sine(22050, 22050, 200.0);
    auto mono = resample(stereo_buffer{ a, a }, 44100);
    EXPECT_TRUE(mono.shares_samples());
    EXPECT_EQ(mono.right.sample_rate, 44100);

    auto stereo = resample(stereo_buffer{ a, b }, 44100);
    EXPECT_FALSE(stereo.shares_samples());
    EXPECT_NEAR(frequency_of(stereo.left), 100.0, 3.0);
    EXPECT_NEAR(frequency_of(stereo.right), 200.0, 3.0);
}

TEST(resample, a_buffer_without_a_rate_or_beyond_the_converters_ratio_cannot_be_converted)
{
    // A million frames at 1 Hz would ask for 48 billion at 48 kHz: refused
    // before anything is allocated.
    auto const many = zan::persist::array<float>{ std::vector<float>(1000000, 0.5f) };
    for (auto bad : { buffer{ zan::persist::array<float>{ 0.f, 1.f }, 0 }, buffer{ many, 1 } }) {
        try {
            resample(bad, 48000);
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(std::string{ e.what() }.starts_with("sample rate converter error: "))
              << e.what();
        }
    }
}
