/*
 * Checks the conversions between seconds and frame counts, including how they round, and that a
 * count formats as a bare number.
 */
#include "audio/frames.hpp"

#include <gtest/gtest.h>

namespace zan::audio {
namespace {

struct conversion_case
{
    double seconds;
    std::int64_t rate;
    std::int64_t nearest;
    std::int64_t floor;
    std::int64_t ceil;
};

TEST(frames, conversions_from_time_round_as_named)
{
    // Halves go away from zero for the nearest frame: 1.5 gives 2 and -1.5 gives -2. Floor and
    // ceil follow the number line, so -1.5 gives -2 and -1. The rows with 0.1 and 1/3, inexact in
    // binary, must still land on the whole frame in all three.
    conversion_case const cases[] = {
        { 1.5, 1, 2, 1, 2 },
        { -1.5, 1, -2, -2, -1 },
        { 0.5, 1, 1, 0, 1 },
        { 1.0, 44100, 44100, 44100, 44100 },
        { 0.1, 48000, 4800, 4800, 4800 },
        { 1.0 / 3.0, 3, 1, 1, 1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.rate);
        EXPECT_EQ(frames_t::from_time(c.seconds, c.rate), c.nearest);
        EXPECT_EQ(frames_t::from_time_floor(c.seconds, c.rate), c.floor);
        EXPECT_EQ(frames_t::from_time_ceil(c.seconds, c.rate), c.ceil);
    }
}

TEST(frames, to_time_divides_by_rate)
{
    EXPECT_DOUBLE_EQ(frames_t{ 44100 }.to_time(44100), 1.0);
    EXPECT_DOUBLE_EQ(frames_t{ -24000 }.to_time(48000), -0.5);
}

TEST(frames, formats_as_a_plain_number)
{
    EXPECT_EQ(fmt::format("{}", frames_t{ 1024 }), "1024");
}

} // namespace
} // namespace zan::audio
