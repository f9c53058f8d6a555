#include "audio/rt_events.hpp"
#include "playback/converted_audio.hpp"
#include "playback/track_processor.hpp"
#include "tests/playback/track_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zan::playback {
namespace {

using test::cache_of;
using test::frame_of;
using test::item_of;
using test::ramp_audio;
using test::sound_region;
using test::timeline_with;
using test::track_fixture;
using test::unit;

// Index in the rendered output of the time, in frames from the first block played.
std::size_t at(double seconds)
{
    return static_cast<std::size_t>(seconds * test::rate);
}

TEST(track_processor, an_item_starting_inside_a_block_starts_its_first_region_at_that_frame)
{
    auto const cut = 100.0 / test::rate;
    auto fx = track_fixture{ timeline_with(
      { item_of(1, 0.0, cut), item_of(2, cut, 2.0, { sound_region(10, 0.0, 1.0) }) },
      { {}, { 10 } }) };
    fx.play();
    EXPECT_EQ(fx.last(99), 0.0f);
    EXPECT_EQ(frame_of(fx.last(100)), 0.0);
    EXPECT_EQ(frame_of(fx.last(511)), 411.0);
    EXPECT_FLOAT_EQ(fx.last(100, 1), -unit / 2);
}

class track_processor_jump : public ::testing::TestWithParam<int>
{};

TEST_P(track_processor_jump, a_move_into_a_region_enters_it_at_the_matching_source_frame)
{
    auto const file_rate = GetParam();
    auto fx = track_fixture{ timeline_with(
      { item_of(1, 0.0, 4.0, { sound_region(10, 2.0, 2.0, 1, 0.25) }) }, { { 10 } }) };
    // The voices play audio at the engine's rate, converted beforehand.
    auto const audio = cache_of({ { 1, ramp_audio(3 * file_rate, file_rate) } });
    fx.cache.set(convert_cache(audio,
                               { { model::test::id<model::audio_file_id>(1), {} } },
                               test::rate,
                               audio::resampling_type::best));
    fx.play();
    fx.head.move(1.5);
    fx.cycle();
    EXPECT_EQ(fx.after.last().front().step.kind, step_kind::jumped);
    // 0.5 s into the region (-24000 output frames), after the click ramp of
    // a voice started on a cut.
    auto const exact = file_rate == test::rate;
    for (int f : { 200, 300, 511 }) {
        auto const expected = 0.75 * file_rate + f * static_cast<double>(file_rate) / test::rate;
        EXPECT_NEAR(frame_of(fx.last(f)), expected, exact ? 0.0 : 2.0) << f;
    }
    EXPECT_EQ(fx.busy_voices(), 1);
}

INSTANTIATE_TEST_SUITE_P(file_rates, track_processor_jump, ::testing::Values(48000, 44100));

// Item 0 holds a region from 1 s to 3 s that overhangs into item 1.
model::timeline_state overhanging_timeline()
{
    auto const r = sound_region(10, 2.0, 2.0);
    auto const o = model::overhang{ 0.0, 3.0, 0, { { model::test::id<model::track_id>(1), r } } };
    return timeline_with({ item_of(1, 0.0, 2.0, { r }, { o }), item_of(2, 2.0, 4.0, {}, { o }) },
                         { { 10 }, {} });
}

TEST(track_processor, a_region_longer_than_its_item_sounds_on_into_the_next)
{
    auto fx = track_fixture{ overhanging_timeline() };
    fx.play();
    fx.run(300);
    EXPECT_EQ(frame_of(fx.out()[at(2.5)]), 72000.0);
    EXPECT_EQ(fx.out()[at(3.0) + 10], 0.0f);
}

TEST(track_processor, after_a_jump_an_overhang_restarts_only_where_it_still_sounds)
{
    auto fx = track_fixture{ overhanging_timeline() };
    fx.play();
    fx.head.move(2.5);
    fx.cycle();
    EXPECT_EQ(frame_of(fx.last(200)), 72200.0);
    EXPECT_EQ(fx.busy_voices(), 1);

    fx.head.move(3.0);
    fx.run(2);
    EXPECT_EQ(fx.busy_voices(), 0);
    EXPECT_EQ(fx.last(0), 0.0f);
    EXPECT_EQ(fx.last(511), 0.0f);
}

TEST(track_processor, an_unchosen_region_stays_silent_until_a_pass_chooses_it)
{
    auto const items = std::vector{ item_of(1, 0.0, 2.0, { sound_region(10, 0.0, 1.0) }) };
    auto fx = track_fixture{ timeline_with(items, { {} }) };
    fx.play();
    fx.run(2);
    EXPECT_EQ(fx.busy_voices(), 0);
    EXPECT_EQ(fx.last(511), 0.0f);

    fx.set(timeline_with(items, { { 10 } }));
    fx.cycle();
    EXPECT_EQ(fx.busy_voices(), 1);
    // The pass changed under the playhead: the region enters in its middle.
    EXPECT_EQ(frame_of(fx.last(300)), 3.0 * 512 + 300);
}

TEST(track_processor, a_ninth_region_at_once_finds_no_voice_and_is_logged)
{
    auto log = zan::test::log_capture{};
    auto lane = model::lane{};
    // Each is cut where the next starts, 24 frames later; the ninth would
    // sound from frame 192 on, from its own part of the audio.
    for (std::uint64_t k = 0; k < 9; ++k)
        lane = lane.push_back(sound_region(10 + k, 0.001 * k, 1.0, 1, k == 8 ? 2.0 : 0.0));
    auto fx = track_fixture{ timeline_with({ item_of(1, 0.0, 2.0, lane) },
                                           { { 10, 11, 12, 13, 14, 15, 16, 17, 18 } }) };
    fx.play();
    audio::rt_events::log_pending();
    EXPECT_EQ(log.count("full multi_buffer_reader!"), 1u);
    EXPECT_EQ(frame_of(fx.last(0)), 0.0);
    EXPECT_EQ(frame_of(fx.last(191)), 23.0);
    for (int f : { 192, 200, 511 })
        EXPECT_EQ(fx.last(f), 0.0f) << f;
}

model::timeline_state one_long_region()
{
    return timeline_with({ item_of(1, 0.0, 4.0, { sound_region(10, 0.0, 3.0) }) }, { { 10 } });
}

TEST(track_processor, mute_fades_out_in_four_ms_keeps_the_meter_and_resumes_in_place)
{
    auto fx = track_fixture{ one_long_region() };
    fx.play();
    fx.run(3);
    fx.audible.set(false);
    fx.cycle();
    auto const begin = fx.out().size() - 512;
    EXPECT_EQ(frame_of(fx.last(0)), static_cast<double>(begin));
    EXPECT_NEAR(fx.last(96), (begin + 97) * unit / 2, 2 * unit);
    EXPECT_EQ(fx.last(192), 0.0f);
    EXPECT_EQ(fx.last(511), 0.0f);
    fx.run(2);
    EXPECT_EQ(fx.last(511), 0.0f);
    // The meter shows the track before its audibility.
    EXPECT_GT(fx.meter->first, static_cast<float>(begin * unit));
    EXPECT_FALSE(fx.meter->second);

    fx.audible.set(true);
    fx.cycle();
    auto const now = fx.out().size() - 512;
    EXPECT_NEAR(fx.last(96), (now + 97) * unit / 2, 2 * unit);
    EXPECT_EQ(frame_of(fx.last(192)), static_cast<double>(now + 192));
    EXPECT_EQ(frame_of(fx.last(511)), static_cast<double>(now + 511));
}

TEST(track_processor, premute_lets_the_current_region_end_and_skips_what_starts_meanwhile)
{
    // Regions at 0 s, 1 s and 2 s, half a second each, from distinct parts of the audio.
    auto const lane = model::lane{ sound_region(10, 0.0, 0.5),
                                   sound_region(11, 2.0, 0.5, 1, 1.0),
                                   sound_region(12, 4.0, 0.5, 1, 2.0) };
    auto fx = track_fixture{ timeline_with({ item_of(1, 0.0, 4.0, lane) }, { { 10, 11, 12 } }) };
    fx.play();
    fx.run(18);
    fx.premuted.set(true);
    fx.run(90);
    fx.premuted.set(false);
    fx.run(90);
    EXPECT_EQ(frame_of(fx.out()[at(0.4)]), static_cast<double>(at(0.4)));
    EXPECT_EQ(fx.out()[at(1.2)], 0.0f);
    EXPECT_EQ(fx.out()[at(1.45)], 0.0f);
    EXPECT_EQ(frame_of(fx.out()[at(2.1)]), static_cast<double>(at(2.1)));
}

struct routing_case
{
    int channels;
    model::channel_list outputs;
    // What each device channel receives, as a multiple of the left side
    // (the right side is -0.5 of it).
    std::vector<double> shares;
};

class track_processor_routing : public ::testing::TestWithParam<routing_case>
{};

TEST_P(track_processor_routing, the_output_list_places_the_sides)
{
    auto const& c = GetParam();
    auto fx = track_fixture{ one_long_region(),
                             test::channel_settings(c.channels),
                             test::track_of(c.outputs) };
    fx.play();
    for (int ch = 0; ch < c.channels; ++ch)
        for (int f : { 0, 300 })
            EXPECT_FLOAT_EQ(fx.last(f, ch), static_cast<float>(c.shares[ch] * (f + 1) * unit))
              << "channel " << ch << " frame " << f;
    fx.eng.commit();
    EXPECT_GT(fx.meter->first, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(lists,
                         track_processor_routing,
                         ::testing::Values(routing_case{ 2, { 0, 1 }, { 1.0, -0.5 } },
                                           routing_case{ 4, { 2, 3 }, { 0.0, 0.0, 1.0, -0.5 } },
                                           routing_case{ 2, { 1, 0 }, { -0.5, 1.0 } },
                                           routing_case{ 2, { 0, 0 }, { 0.25, 0.0 } },
                                           routing_case{ 2, { 1, 1 }, { 0.0, 0.25 } },
                                           routing_case{ 2, { 5 }, { 0.0, 0.0 } },
                                           routing_case{ 2, { 0 }, { 1.0, 0.0 } },
                                           routing_case{ 2, { -1, 0 }, { -0.5, 0.0 } },
                                           routing_case{ 2, { 0, -2 }, { 1.0, 0.0 } },
                                           routing_case{ 1, { 0, 1 }, { 1.0 } }));

TEST(track_processor, stop_fades_the_voices_out_and_the_level_decays_without_clip)
{
    auto fx = track_fixture{ one_long_region() };
    fx.play();
    fx.run(3);
    // Each cycle's commit publishes the block before it.
    auto const playing = fx.meter->first;
    fx.head.stop();
    fx.cycle();
    EXPECT_EQ(fx.after.last().front().step.kind, step_kind::idle);
    EXPECT_GT(std::abs(fx.last(100)), 0.0f);
    EXPECT_EQ(fx.last(192), 0.0f);
    EXPECT_EQ(fx.busy_voices(), 0);
    fx.run(2);
    EXPECT_EQ(fx.last(0), 0.0f);
    EXPECT_LT(fx.meter->first, playing);
    EXPECT_FALSE(fx.meter->second);
}

// Region 10 (audio 1) sounds from 0 s to 3 s into item 1, whose own region
// 11 (audio 2) starts at 0.5 s.
model::timeline_state late_timeline()
{
    auto const r = sound_region(10, 0.0, 3.0);
    auto const o = model::overhang{ 0.0, 3.0, 0, { { model::test::id<model::track_id>(1), r } } };
    return timeline_with({ item_of(1, 0.0, 0.5, { r }, { o }),
                           item_of(2, 0.5, 4.0, { sound_region(11, 0.0, 2.0, 2) }, { o }) },
                         { { 10 }, { 11 } });
}

TEST(track_processor, late_audio_starts_its_region_midway_and_restarts_the_others_in_place)
{
    auto fx = track_fixture{ late_timeline() };
    fx.play();
    fx.run(94);
    EXPECT_EQ(fx.busy_voices(), 1);
    fx.cache.set(cache_of({ { 1, ramp_audio(4 * test::rate, test::rate) },
                            { 2, ramp_audio(4 * test::rate, test::rate) } }));
    fx.cycle();
    // The old voice of region 10 faded out within the block.
    EXPECT_EQ(fx.busy_voices(), 2);
    fx.cycle();
    auto const n = fx.out().size() - 1024;
    for (std::size_t f : { 192u, 300u, 511u, 900u }) {
        auto const t = n + f;
        EXPECT_NEAR(fx.out()[t], (t + 1 + t - at(0.5) + 1) * unit, unit / 4) << f;
    }
}

// Audio 2 of region 11 as the cache may hold it when the region starts.
// Audio still to come (not loaded, or still to be converted to the engine's
// rate) is waited for: its arrival starts the region midway. Audio with
// nothing to convert (no frames, no rate) is not, so no cache change, the
// arrival of other audio among them, restarts the voices.
TEST(track_processor, only_audio_still_to_come_is_waited_for)
{
    struct row
    {
        char const* name;
        std::optional<audio::stereo_buffer> audio;
        bool waited;
    };
    auto const rows = std::vector<row>{
        { "not loaded", std::nullopt, true },
        { "at another rate", ramp_audio(4 * 44100, 44100), true },
        { "no frames", ramp_audio(0, 44100), false },
        { "no rate", ramp_audio(4 * test::rate, 0), false },
    };
    auto const one = ramp_audio(4 * test::rate, test::rate);
    auto const other = ramp_audio(test::rate, test::rate);
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        auto fx = track_fixture{ late_timeline() };
        auto held = cache_of({ { 1, one } });
        if (r.audio)
            held = cache_of({ { 1, one }, { 2, *r.audio } });
        fx.cache.set(held);
        fx.play();
        fx.run(94);
        held.entries = held.entries.set(model::test::id<model::audio_file_id>(3),
                                        model::audio_cache_entry{ {}, other });
        fx.cache.set(held);
        fx.run(2);
        EXPECT_EQ(fx.busy_voices(), 1);
        auto const n = fx.out().size() - 1024;
        for (std::size_t f = 0; f < 1024; ++f)
            ASSERT_EQ(frame_of(fx.out()[n + f]), static_cast<double>(n + f)) << f;

        held.entries = held.entries.set(model::test::id<model::audio_file_id>(2),
                                        model::audio_cache_entry{ {}, one });
        fx.cache.set(held);
        fx.cycle();
        EXPECT_EQ(fx.busy_voices(), r.waited ? 2 : 1);
    }
}

class track_processor_attack : public ::testing::TestWithParam<std::int64_t>
{};

TEST_P(track_processor_attack, regions_starting_on_a_loop_wrap_or_after_it_keep_their_attack)
{
    // Region 10 on the loop start (1 s); region 11, from the audio's second
    // second, 3,783 frames later.
    auto const block = GetParam();
    auto const later = std::size_t{ 3783 };
    auto const lane = model::lane{ sound_region(10, 2.0, 0.05),
                                   sound_region(11, 2.0 + later / 24000.0, 0.05, 1, 1.0) };
    auto fx = track_fixture{ timeline_with({ item_of(1, 0.0, 4.0, lane) }, { { 10, 11 } }),
                             test::block_settings(test::rate, block) };
    auto p = test::still_params();
    p.loop_enabled = true;
    p.loop_start_time = 1.0;
    p.loop_duration = 1.0;
    fx.params.set(p);
    fx.play();
    fx.run(static_cast<int>(5.1 * test::rate / static_cast<double>(block)));
    // Pass 1 reaches the loop start at 1 s, passes 2 to 4 begin at 2, 3 and 4 s.
    for (std::size_t pass = 1; pass <= 4; ++pass) {
        auto const a = pass * test::rate;
        for (std::size_t f : { 0u, 1u, 100u, 191u }) {
            ASSERT_EQ(frame_of(fx.out()[a + f]), static_cast<double>(f)) << pass << " " << f;
            ASSERT_EQ(frame_of(fx.out()[a + later + f]), static_cast<double>(test::rate + f))
              << pass << " " << f;
        }
    }
}

TEST_P(track_processor_attack,
       a_jump_onto_a_region_start_keeps_its_attack_and_one_into_it_crossfades)
{
    auto const block = GetParam();
    auto fx = track_fixture{ one_long_region(), test::block_settings(test::rate, block) };
    fx.play();
    fx.cycle();
    // Into the region at 1 s: the voice playing fades out as the new one
    // fades in over 4 ms (192 frames).
    auto const old = static_cast<double>(fx.out().size());
    fx.head.move(1.0);
    fx.cycle();
    ASSERT_EQ(fx.after.last().front().step.kind, step_kind::jumped);
    for (int f : { 0, 96, 191, 192, 255 }) {
        auto const h = std::min(f / 192.0, 1.0);
        auto const expected = ((old + f + 1) * (1.0 - h) + (test::rate + f + 1) * h) * unit;
        EXPECT_NEAR(fx.last(f), expected, 2 * unit) << f;
    }
    // Back onto its start: the new voice sounds in full from its first frame.
    fx.cycle();
    auto const before = frame_of(fx.last(block - 1)) + 1;
    fx.head.move(0.0);
    fx.cycle();
    for (int f : { 0, 1, 96, 191, 255 }) {
        auto const h = std::min(f / 192.0, 1.0);
        auto const expected = ((before + f + 1) * (1.0 - h) + (f + 1)) * unit;
        EXPECT_NEAR(fx.last(f), expected, 2 * unit) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(blocks,
                         track_processor_attack,
                         ::testing::Values(std::int64_t{ 256 },
                                           std::int64_t{ 1024 },
                                           std::int64_t{ 8192 }));

TEST(missing_audio_ids, only_audio_waited_for_counts_until_the_set_overflows)
{
    auto ids = missing_audio_ids{};
    auto const two = cache_of({ { 2, ramp_audio(8, test::rate) } });
    EXPECT_TRUE(ids.empty());
    ids.add(model::test::id<model::audio_file_id>(1));
    ids.add(model::test::id<model::audio_file_id>(1));
    EXPECT_FALSE(ids.any_arrived(two, test::rate));
    ids.add(model::test::id<model::audio_file_id>(2));
    EXPECT_TRUE(ids.any_arrived(two, test::rate));
    EXPECT_FALSE(ids.any_arrived(two, 44100)) << "still to be converted";
    ids.clear();
    for (std::uint64_t n = 10; n < 10 + missing_audio_ids::capacity + 1; ++n)
        ids.add(model::test::id<model::audio_file_id>(n));
    EXPECT_TRUE(ids.any_arrived(two, test::rate));
    ids.clear();
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(ids.any_arrived(two, test::rate));
}

} // namespace
} // namespace zan::playback

namespace zan::playback {
namespace {

// The last item ends at 2 s while its region sounds on from 1.5 s to 3.5 s,
// listed as the item's own overhang.
model::timeline_state sounding_past_the_end()
{
    auto const r = test::sound_region(10, 3.0, 2.0);
    auto const o = model::overhang{ 0.0, 3.5, 0, { { model::test::id<model::track_id>(1), r } } };
    return test::timeline_with({ test::item_of(1, 0.0, 2.0, { r }, { o }) }, { { 10 } });
}

TEST(track_processor, past_the_last_item_its_regions_are_not_started_a_second_time)
{
    auto fx = test::track_fixture{ sounding_past_the_end() };
    auto p = test::still_params();
    p.start_time = 1.9;
    fx.params.set(p);
    fx.play();
    fx.run(20);
    EXPECT_EQ(fx.busy_voices(), 1);
    auto const n = fx.out().size() - 1;
    // Started at 1.9 s, 0.4 s into the region.
    EXPECT_EQ(test::frame_of(fx.out()[n]), 0.4 * test::rate + static_cast<double>(n));

    // After a jump past the end it is entered once, from the lane.
    fx.head.move(2.5);
    fx.run(2);
    EXPECT_EQ(fx.busy_voices(), 1);
    EXPECT_EQ(test::frame_of(fx.last(511)), 1.0 * test::rate + 512 + 511);
}

} // namespace
} // namespace zan::playback
