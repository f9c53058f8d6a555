/*
 * Checks how audio buffers share, slice and compare their samples, and how device sample rates
 * intersect. `ramp` makes samples that count upwards and `values` copies them out, so a wrong cut
 * shows as wrong numbers. The tests share no state.
 */
#include "audio/audio_device.hpp"
#include "audio/buffer.hpp"
#include "audio/recording_buffer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zan::audio {
namespace {

buffer ramp(int n, int rate = 48000, float first = 0.f)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = first + static_cast<float>(i);
    return { { v.begin(), v.end() }, rate };
}

std::vector<float> values(buffer const& b)
{
    return { b.samples.begin(), b.samples.end() };
}

TEST(stereo_buffer, a_mono_buffer_used_as_stereo_shares_one_array_also_when_sliced)
{
    auto mono = stereo_buffer::from_mono(ramp(10));
    EXPECT_TRUE(mono.shares_samples());
    EXPECT_EQ(mono.frames(), 10);

    auto copy = mono;
    EXPECT_EQ(copy.left.samples.data(), mono.left.samples.data()) << "copies share the sample data";

    // The arguments are a start and a length, not an end: 2 and 3 give samples 2, 3 and 4.
    auto part = mono.slice(2, 3);
    EXPECT_TRUE(part.shares_samples());
    EXPECT_EQ(values(part.right), (std::vector<float>{ 2, 3, 4 }));
    EXPECT_EQ(part.right.sample_rate, 48000);
}

TEST(stereo_buffer, slices_clamp_to_the_channel)
{
    // Lengths, rates and values differ per channel, so mixing up the two would show.
    stereo_buffer pair{ ramp(6, 44100), ramp(4, 22050, 100.f) };
    struct slice_case
    {
        frames_t start;
        frames_t length;
        std::vector<float> left;
        std::vector<float> right;
    };
    // The range is cut to each channel on its own. A negative start uses up length: -2 with 4 ends
    // at 2, leaving samples 0 and 1. Start 3 with 10 leaves three samples on the left but one on
    // the right.
    slice_case const cases[] = {
        { -2, 4, { 0, 1 }, { 100, 101 } },
        { 3, 10, { 3, 4, 5 }, { 103 } },
        { 5, 0, {}, {} },
        { 8, 2, {}, {} },
        { -5, 2, {}, {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.length);
        auto s = pair.slice(c.start, c.length);
        EXPECT_EQ(values(s.left), c.left);
        EXPECT_EQ(values(s.right), c.right);
        EXPECT_EQ(s.left.sample_rate, 44100);
        EXPECT_EQ(s.right.sample_rate, 22050);
        // The frame count matches the left channel even where the right one is shorter.
        EXPECT_EQ(s.frames(), static_cast<std::int64_t>(c.left.size()));
    }
}

TEST(recording_buffer, equality_compares_counts_samples_and_rates)
{
    recording_stereo_buffer a{ { { 1.f, 2.f }, 48000 }, { { 3.f }, 48000 } };
    auto b = a;
    EXPECT_EQ(a, b);
    // `push_back` returns the grown vector, so it is assigned back; `a` still has one right
    // sample.
    b.right.samples = b.right.samples.push_back(4.f);
    EXPECT_NE(a, b);
    a.right.samples = a.right.samples.push_back(4.f);
    EXPECT_EQ(a, b) << "equal contents in separate storage";
    a.left.sample_rate = 44100;
    EXPECT_NE(a, b);
}

TEST(audio_device, common_sample_rates_intersect_ascending_lists)
{
    EXPECT_EQ(common_sample_rates({ 44100, 48000, 96000 }, { 48000, 96000 }),
              (persist::array<int>{ 48000, 96000 }));
    // An empty list on either side means no common rate, not any rate.
    EXPECT_TRUE(common_sample_rates({ 44100 }, {}).empty());
    EXPECT_TRUE(common_sample_rates({}, { 44100 }).empty());

    std::optional<audio_device> none, also_none;
    std::optional<audio_device> out{ audio_device{ "Out", { 44100, 48000 } } };
    EXPECT_EQ(none, also_none);
    EXPECT_NE(none, out);
    EXPECT_EQ(out, (std::optional<audio_device>{ audio_device{ "Out", { 44100, 48000 } } }));
    // The same name with fewer rates is a different device.
    EXPECT_NE(out, (std::optional<audio_device>{ audio_device{ "Out", { 44100 } } }));
}

} // namespace
} // namespace zan::audio
