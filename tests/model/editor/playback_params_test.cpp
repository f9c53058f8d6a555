/*
 * Tests the playback settings and the set arithmetic behind the mute, solo and premute buttons.
 * Plain actions set one field or replace the whole set of fields, while the change action compares
 * what a writer read with what it wrote and applies just the difference to the current values. The
 * toggle functions take the set of tracks that are on, the tracks to act on and an optional
 * pressed track, and return the new set. Track ids are generated, so tests refer to them through a
 * small helper struct.
 */
#include "model/editor/playback_params.hpp"

#include "util/random_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>

namespace zan::model {
namespace {

struct tracks
{
    // Has to stay the first member: members are initialized in declaration order, and the ids
    // below draw from this engine.
    util::random_engine engine;
    track_id a = track_id::generate(engine);
    track_id b = track_id::generate(engine);
    track_id c = track_id::generate(engine);
    track_id d = track_id::generate(engine);
};

TEST(playback_params, actions_change_only_their_field)
{
    tracks t;
    playback_params p;
    p.loop_start_time = 2.0;
    p.loop_duration = 3.0;
    p.loop_enabled = true;

    auto started = update(p, set_start_time_action{ 5.0 });
    EXPECT_EQ(started.start_time, 5.0);
    started.start_time = p.start_time;
    EXPECT_EQ(started, p);

    // Playback starts at 0 at the earliest, and a NaN is no time.
    auto const at_five = update(p, set_start_time_action{ 5.0 });
    // Starting from 5.0 tells the cases apart: a negative time is raised to 0, whereas NaN leaves
    // the old 5.0.
    EXPECT_EQ(update(at_five, set_start_time_action{ -1.0 }).start_time, 0.0);
    EXPECT_EQ(update(at_five, set_start_time_action{ -1e300 }).start_time, 0.0);
    EXPECT_EQ(update(at_five, set_start_time_action{ std::nan("") }).start_time, 5.0);

    EXPECT_TRUE(update(p, set_repeat_action{ true }).repeat);

    auto muted = update(p, set_mute_action{ t.a, true });
    EXPECT_EQ(muted.mute, (track_set{ t.a }));
    // Setting a track that is already in the set, or clearing one that is not, changes nothing.
    EXPECT_EQ(update(muted, set_mute_action{ t.a, true }).mute, muted.mute);
    EXPECT_EQ(update(muted, set_mute_action{ t.b, false }).mute, muted.mute);
    EXPECT_TRUE(update(muted, set_mute_action{ t.a, false }).mute.empty());
    EXPECT_EQ(update(p, set_solo_action{ t.b, true }).solo, (track_set{ t.b }));
    EXPECT_EQ(update(p, set_premute_action{ t.c, true }).premute, (track_set{ t.c }));

    playback_params other;
    other.certainty = true;
    other.solo = { t.d };
    // This action replaces all fields, so the loop settings of p are gone afterwards.
    EXPECT_EQ(update(p, update_playback_params_action{ other }), other);
}

TEST(playback_params, a_change_applies_only_what_the_writer_changed_over_the_current_set)
{
    tracks t;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    playback_params shown;
    shown.mute = { t.a };
    shown.solo = { t.b };
    // What actions reduced after the writer read `shown` made of it.
    playback_params now = shown;
    now.loop_enabled = true;
    now.mute = { t.a, t.c };
    now.solo = {};
    now.start_time = 4.0;

    struct row
    {
        // Printed through SCOPED_TRACE when the row fails.
        const char* what;
        std::function<void(playback_params&)> write;
        // Spells out the result as a change to the current values, so the fields it leaves alone
        // must keep what happened meanwhile.
        std::function<void(playback_params&)> expected; // over `now`
    };
    for (auto const& r : std::initializer_list<row>{
           { "nothing", [](playback_params&) {}, [](playback_params&) {} },
           { "a flag",
             [](playback_params& p) { p.certainty = true; },
             [](playback_params& p) { p.certainty = true; } },
           { "a track added",
             [&](playback_params& p) {
                 // Track sets merge by element: d is new against the { a } that was read, so it
                 // joins the current { a, c }. Treating mute as one value would drop c.
                 p.mute = { t.a, t.d };
             },
             [&](playback_params& p) {
                 p.mute = { t.a, t.c, t.d };
             } },
           { "a track removed",
             [&](playback_params& p) { p.mute = {}; },
             [&](playback_params& p) { p.mute = { t.c }; } },
           { "a track the store removed meanwhile, added again",
             [&](playback_params& p) {
                 // Here b was already in the set that was read, so the writer did not add it. Only
                 // a counts as added, and b stays removed.
                 p.solo = { t.b, t.a };
             },
             [&](playback_params& p) { p.solo = { t.a }; } },
           { "a field set to the value it had meanwhile",
             [](playback_params& p) { p.loop_enabled = true; },
             [](playback_params& p) { p.loop_enabled = true; } },
           { "a field set back over a change made meanwhile",
             [](playback_params& p) { p.start_time = 1.0; },
             [](playback_params& p) { p.start_time = 1.0; } },
         }) {
        SCOPED_TRACE(r.what);
        auto written = shown;
        r.write(written);
        auto expected = now;
        r.expected(expected);
        // For single values the writer wins: start_time ends as 1.0 although the current value was
        // 4.0.
        EXPECT_EQ(update(now, change_playback_params_action{ shown, written }), expected);
    }

    // A NaN the writer left as it was is no change.
    auto odd = shown;
    odd.loop_duration = nan;
    // A plain inequality test would take the NaN for a change, since NaN differs from itself, and
    // would write it over the loop duration.
    EXPECT_EQ(update(now, change_playback_params_action{ odd, odd }), now);
}

TEST(playback_params, initial_player_resets_playback_but_keeps_solo_mute_and_form_choices)
{
    tracks t;
    playback_params p;
    p.start_time = 4.0;
    p.loop_start_time = 1.0;
    p.loop_duration = 2.0;
    p.loop_enabled = true;
    p.dynamic = false;
    p.expand = false;
    p.solo = { t.a };
    p.mute = { t.b };
    p.repeat = true;
    p.selection_loop_enabled = true;
    p.premute = { t.c };
    p.repeat_on_end = true;
    p.random_form = true;
    p.certainty = true;

    playback_params expected;
    expected.solo = { t.a };
    expected.mute = { t.b };
    // Switched on in p and expected off, so this flag is neither kept nor left to chance. Fields
    // set in p but missing from expected, such as premute, repeat and certainty, fall back to
    // their defaults.
    expected.selection_loop_enabled = false;
    expected.repeat_on_end = true;
    expected.random_form = true;
    EXPECT_EQ(initial_player(p), expected);
}

TEST(playback_params, pressed_track_carries_the_selection_into_its_new_state)
{
    tracks t;
    // Pressing a muted track with three selected unmutes all three.
    EXPECT_EQ(toggle_for_track_selection({ t.a, t.b, t.d }, { t.a, t.b, t.c }, t.a),
              (track_set{ t.d }));
    // The state of the pressed track decides for the whole selection: a is on here, so both go
    // off. In the next line a is off, so both go on although b already was.
    EXPECT_EQ(toggle_for_track_selection({ t.a }, { t.a, t.b }, t.a), track_set{});
    EXPECT_EQ(toggle_for_track_selection({ t.b }, { t.a, t.b }, t.a), (track_set{ t.a, t.b }));
    // The pressed track changes even when it is not selected.
    EXPECT_EQ(toggle_for_track_selection({ t.c }, { t.a }, t.c), track_set{});
    EXPECT_EQ(toggle_for_track_selection({}, { t.a }, t.c), (track_set{ t.a, t.c }));
}

TEST(playback_params, without_pressed_track_selection_turns_on_unless_all_on)
{
    tracks t;
    // One selected track being off is enough to turn all of them on. The second call finds a and b
    // both on and removes them, while the unselected d stays throughout.
    auto once = toggle_for_track_selection({ t.a, t.d }, { t.a, t.b }, {});
    EXPECT_EQ(once, (track_set{ t.a, t.b, t.d }));
    EXPECT_EQ(toggle_for_track_selection(once, { t.a, t.b }, {}), (track_set{ t.d }));
    // An empty selection counts as nothing to do, not as all tracks being on.
    EXPECT_EQ(toggle_for_track_selection({ t.a }, {}, {}), (track_set{ t.a }));
}

TEST(playback_params, toggle_for_all_tracks_empties_or_fills)
{
    tracks t;
    persist::flex_vector<track_id> order{ t.a, t.b };
    // Switching off clears the whole set, even c, which is not in the track order. Switching on
    // adds the ordered tracks and keeps c.
    EXPECT_EQ(toggle_for_all_tracks({ t.a, t.c }, order, t.a), track_set{});
    EXPECT_EQ(toggle_for_all_tracks({ t.c }, order, t.a), (track_set{ t.a, t.b, t.c }));
    EXPECT_EQ(toggle_for_all_tracks({ t.a }, order, {}), (track_set{ t.a, t.b }));
    // With no tracks in the order there is nothing to add, so even the pressed track stays out.
    EXPECT_EQ(toggle_for_all_tracks({ t.c }, {}, t.a), (track_set{ t.c }));
}

} // namespace
} // namespace zan::model
