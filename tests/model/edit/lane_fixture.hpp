#pragma once

#include "model/arrangement/region.hpp"
#include "util/random_engine.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zan::model::test {

// A region described by hand: a positive `id` is an original region's
// number, a negative one the k-th id drawn from the engine (-1 first).
struct piece
{
    int id = 0;
    double start = 0.0;
    double seconds = 0.0;
    double buffer = 0.0;
    double fade_in = 0.0;
    double fade_out = 0.0;
};

inline region_id original_id(int n)
{
    return region_id{ util::uuid{ { static_cast<std::uint64_t>(n), 7 } } };
}

// The ids an engine in the given state draws next, in order.
inline std::vector<region_id> drawn_ids(util::random_engine engine, int n)
{
    std::vector<region_id> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(region_id::generate(engine));
    return ids;
}

inline util::random_engine advanced(util::random_engine engine, int ids)
{
    for (int i = 0; i < ids; ++i)
        region_id::generate(engine);
    return engine;
}

inline region make_region(piece const& p)
{
    region r;
    r.id = original_id(p.id);
    r.audio_id = audio_file_id{ util::uuid{ { 42, 42 } } };
    r.gain = 0.5f;
    r.group = { false, 3 };
    r.start_time = p.start;
    r.duration_raw = p.seconds;
    r.buffer_start = p.buffer;
    r.fade_in_duration = p.fade_in;
    r.fade_out_duration = p.fade_out;
    return r;
}

inline lane make_lane(std::vector<piece> const& pieces)
{
    lane l;
    for (auto const& p : pieces)
        l = l.push_back(make_region(p));
    return l;
}

// Compares the id and every field the edits compute.
inline void expect_timing(region const& actual,
                          piece const& expected,
                          std::vector<region_id> const& drawn)
{
    auto const id = expected.id > 0 ? original_id(expected.id)
                                    : drawn.at(static_cast<std::size_t>(-expected.id - 1));
    EXPECT_EQ(actual.id, id) << "piece " << expected.id;
    EXPECT_NEAR(actual.start_time, expected.start, 1e-9) << "piece " << expected.id;
    EXPECT_NEAR(actual.duration_raw, expected.seconds, 1e-9) << "piece " << expected.id;
    EXPECT_NEAR(actual.buffer_start, expected.buffer, 1e-9) << "piece " << expected.id;
    EXPECT_NEAR(actual.fade_in_duration, expected.fade_in, 1e-9) << "piece " << expected.id;
    EXPECT_NEAR(actual.fade_out_duration, expected.fade_out, 1e-9) << "piece " << expected.id;
}

// The same, and the other fields must stay as make_region made them.
inline void expect_piece(region const& actual,
                         piece const& expected,
                         std::vector<region_id> const& drawn)
{
    expect_timing(actual, expected, drawn);
    auto const made = make_region({});
    EXPECT_EQ(actual.audio_id, made.audio_id);
    EXPECT_EQ(actual.gain, made.gain);
    EXPECT_EQ(actual.group, made.group);
}

} // namespace zan::model::test
