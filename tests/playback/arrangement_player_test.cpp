/*
 * Checks how the player's graph of processors follows the model: which parts are created, kept or
 * dropped, and which tracks sound, are monitored or move a meter. A test builds a fixture from a
 * model, edits the model through fx.change, and compares the player's maps of per-track processors
 * before and after. Where a result depends on audio, the test starts playback or recording and
 * runs the engine before it reads. Processors are told apart by their state(): the same state
 * means the processor was kept, another means it was made anew.
 */
#include "playback/arrangement_player.hpp"
#include "tests/playback/player_fixture.hpp"

#include <gtest/gtest.h>

namespace zan::playback {
namespace {

using test::player_fixture;
using test::player_model;
using test::track_id_of;

// The set type returns a new set from insert, hence the assignment.
model::track_set tracks_of(std::vector<std::uint64_t> const& ns)
{
    auto out = model::track_set{};
    for (auto n : ns)
        out = out.insert(track_id_of(n));
    return out;
}

// The master, equaliser, limiter and recorder are attached to the engine even when there is
// nothing to play, while the per-track maps start empty. A track added later must then get a
// processor and a monitoring processor without the player being rebuilt.
TEST(arrangement_player, without_tracks_the_graph_has_only_the_shared_stages)
{
    auto fx = player_fixture{ test::model_of(test::arrangement_with_tracks({}), {}) };
    EXPECT_TRUE(fx.player.track_processors.empty());
    EXPECT_TRUE(fx.player.track_monitoring_processors.empty());
    EXPECT_TRUE(fx.player.meters.empty());
    EXPECT_EQ(fx.player.master.get_engine(), &fx.eng);
    EXPECT_EQ(fx.player.equaliser.get_engine(), &fx.eng);
    EXPECT_EQ(fx.player.limiter.get_engine(), &fx.eng);
    EXPECT_EQ(fx.player.recorder.get_engine(), &fx.eng);

    // A change is a function from the old model to the new one; the fixture's player is expected
    // to have followed by the time the call returns.
    fx.change([](player_model m) {
        m.arrangement = test::with_track(m.arrangement, 1);
        return m;
    });
    EXPECT_EQ(fx.player.track_processors.size(), 1u);
    EXPECT_EQ(fx.player.track_monitoring_processors.size(), 1u);
    EXPECT_EQ(fx.player.track_processors.count(track_id_of(1)), 1u);
    EXPECT_EQ(fx.player.track_monitoring_processors.count(track_id_of(1)), 1u);
}

// Processors live as long as their track is in the arrangement, but a meter outlives it, so that a
// reader bound to it keeps working when the track returns.
TEST(arrangement_player, a_track_removed_and_added_back_gets_fresh_processors_and_keeps_its_meter)
{
    auto fx = player_fixture{ test::model_of(test::arrangement_with_tracks({ 1, 2 }), { 1, 2 }) };
    ASSERT_EQ(fx.player.track_processors.size(), 2u);
    // Bound before the removal and read at the very end. If the meter were replaced in between,
    // this reader would stay at its old value.
    auto const bound = flux::reader<meter_value>{ fx.player.meter(track_id_of(1)) };
    auto const before = fx.player.track_processors.at(track_id_of(1)).state();
    auto const other = fx.player.track_processors.at(track_id_of(2)).state();

    // Keeps the whole arrangement, so that putting it back restores track 1 just as it was, as an
    // undo would.
    auto const removed = fx.store->arrangement;
    fx.change([](player_model m) {
        m.arrangement = test::without_track(m.arrangement, 1);
        return m;
    });
    EXPECT_EQ(fx.player.track_processors.count(track_id_of(1)), 0u);
    EXPECT_EQ(fx.player.track_monitoring_processors.count(track_id_of(1)), 0u);
    EXPECT_EQ(fx.player.meters.count(track_id_of(1)), 1u);

    fx.change([removed](player_model m) {
        m.arrangement = removed;
        return m;
    });
    // Track 1 has a new state, while track 2, which was never removed, keeps its own.
    EXPECT_NE(fx.player.track_processors.at(track_id_of(1)).state(), before);
    EXPECT_EQ(fx.player.track_processors.at(track_id_of(2)).state(), other);

    fx.player.play(false);
    // The meter moves as audio is processed, so a few cycles must run before it can be read.
    fx.run(4);
    EXPECT_GT(bound->first, 0.0f);
}

// Recreating a processor for each edit of a track would discard its running state. Gain and name
// must therefore reach the existing processors as data.
TEST(arrangement_player, a_change_of_gain_or_name_recreates_nothing)
{
    auto fx = player_fixture{ test::model_of(test::arrangement_with_tracks({ 1 }), { 1 }) };
    auto const processor = fx.player.track_processors.at(track_id_of(1)).state();
    auto const monitor = fx.player.track_monitoring_processors.at(track_id_of(1)).state();
    fx.change([](player_model m) {
        m.arrangement.tracks = m.arrangement.tracks.update(track_id_of(1), [](model::track t) {
            t.gain = 0.5f;
            t.name = "renamed";
            return t;
        });
        return m;
    });
    EXPECT_EQ(fx.player.track_processors.at(track_id_of(1)).state(), processor);
    EXPECT_EQ(fx.player.track_monitoring_processors.at(track_id_of(1)).state(), monitor);
    // The new gain is visible on the processor's track right after the change. The track inside
    // the state is checked after a cycle, once the engine has run with the update.
    EXPECT_EQ(fx.player.track_processors.at(track_id_of(1)).track->gain, 0.5f);
    fx.cycle();
    EXPECT_EQ(processor->track.name, "renamed");
}

// The model settings of one row and the flags expected from them. Entry 0 of both arrays is for
// track 1 and entry 1 for track 2.
struct audibility_case
{
    // Becomes part of the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    std::string name;
    std::vector<std::uint64_t> mute;
    std::vector<std::uint64_t> solo;
    bool recording;
    bool input_monitoring;
    // Tracks 1 and 2; track 1 is armed (selected).
    bool audible[2];
    bool monitored[2];
};

class arrangement_player_audibility : public ::testing::TestWithParam<audibility_case>
{};

// In these rows a track is audible if it is not muted, is soloed or nothing is, and is not being
// recorded. It is monitored if it is being recorded with input monitoring on and passes the same
// mute and solo rules. An armed track thus never sounds and is monitored at once.
TEST_P(arrangement_player_audibility, mute_solo_and_recording_decide_what_sounds_and_is_monitored)
{
    auto const& c = GetParam();
    auto fx = player_fixture{ test::model_of(test::arrangement_with_tracks({ 1, 2 }), { 1, 2 }) };
    fx.change([&c](player_model m) {
        m.params.mute = tracks_of(c.mute);
        m.params.solo = tracks_of(c.solo);
        m.recording.input_monitoring_enabled = c.input_monitoring;
        // The cursor on track 1 arms it, but without recording this has no effect on the flags.
        m.selection = model::cursor{ tracks_of({ 1 }), {}, 0 };
        return m;
    });
    // Recording starts after the settings are in place, and a cycle runs before the flags are
    // read.
    if (c.recording) {
        fx.player.record(false);
        fx.cycle();
    }
    for (std::uint64_t k : { 1, 2 }) {
        EXPECT_EQ(fx.player.track_processors.at(track_id_of(k)).audible.get(), c.audible[k - 1])
          << "track " << k;
        EXPECT_EQ(fx.player.track_monitoring_processors.at(track_id_of(k)).monitoring.get(),
                  c.monitored[k - 1])
          << "track " << k;
    }
}

// In solo_and_mute, track 1 is silent because mute beats solo, and track 2 because another track
// is soloed. In recording_other_soloed, track 1 is armed but not soloed, so it is not monitored
// either, while track 2 sounds. The "plain" row has input monitoring on and still expects none, as
// nothing is recorded.
INSTANTIATE_TEST_SUITE_P(
  cases,
  arrangement_player_audibility,
  ::testing::Values(
    audibility_case{ "plain", {}, {}, false, true, { true, true }, { false, false } },
    audibility_case{ "solo_one", {}, { 1 }, false, true, { true, false }, { false, false } },
    audibility_case{ "solo_and_mute",
                     { 1 },
                     { 1 },
                     false,
                     true,
                     { false, false },
                     { false, false } },
    audibility_case{ "solo_both", {}, { 1, 2 }, false, true, { true, true }, { false, false } },
    audibility_case{ "recording", {}, {}, true, true, { false, true }, { true, false } },
    audibility_case{ "recording_unmonitored",
                     {},
                     {},
                     true,
                     false,
                     { false, true },
                     { false, false } },
    audibility_case{ "recording_muted", { 1 }, {}, true, true, { false, true }, { false, false } },
    audibility_case{ "recording_other_soloed",
                     {},
                     { 2 },
                     true,
                     true,
                     { false, true },
                     { false, false } }),
  [](auto const& info) { return info.param.name; });

// Asking for a meter before its track exists must give a usable reader, not an error.
TEST(arrangement_player, the_meter_of_an_unknown_track_reads_zero_without_clip)
{
    auto fx = player_fixture{ test::model_of(test::arrangement_with_tracks({ 1 }), { 1 }) };
    auto const m = fx.player.meter(track_id_of(9));
    // The inner parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(*m, (meter_value{ 0.0f, false }));
    fx.player.play(false);
    fx.run(3);
    EXPECT_EQ(*m, (meter_value{ 0.0f, false }));
    // Shows that audio did run, so the zero above is not just the result of a silent player.
    EXPECT_GT(fx.player.meter(track_id_of(1))->first, 0.0f);
}

// The two tracks are sent to opposite sides, so the output itself tells which one sounds: left for
// track 1, right for track 2.
TEST(arrangement_player, a_soloed_track_plays_alone_through_the_master_chain)
{
    auto fx = player_fixture{ test::model_of(test::arrangement_with_tracks({ 1, 2 }), { 1, 2 }) };
    fx.change([](player_model m) {
        m.params.solo = tracks_of({ 2 });
        // Track 1 on the left only, track 2 on the right only.
        m.arrangement.tracks = m.arrangement.tracks.update(track_id_of(1), [](model::track t) {
            t.audio_outputs = { 0 };
            return t;
        });
        m.arrangement.tracks = m.arrangement.tracks.update(track_id_of(2), [](model::track t) {
            t.audio_outputs = { -1, 1 };
            return t;
        });
        return m;
    });
    fx.player.play(false);
    fx.run(20);
    auto const& out = fx.backend.rendered();
    // The last sample is judged, so the beginning of playback has no say in the result. Something
    // must have been rendered by then, or the index would lie outside the output.
    auto const last = out[0].size() - 1;
    // The master's centre panning leaks a cosine of 6e-17 across.
    EXPECT_LT(std::abs(out[0][last]), 1e-12f);
    EXPECT_GT(std::abs(out[1][last]), 1e-3f);
    // Track 1 is silenced by the solo, yet its meter moves: a track's level is measured whether or
    // not the track is heard.
    EXPECT_GT(fx.player.meter(track_id_of(1))->first, 0.0f);
}

} // namespace
} // namespace zan::playback
