/*
 * Checks edits to one track and edits spread over a group of tracks. For one track, values go
 * through update as given, and channel changes are merged into a list of channels. For a group,
 * update_tracks takes the track being pressed as the reference: panning and gain slider changes
 * reach the others as a difference, while other values, such as a name, are copied. The group
 * tests share a fixture of three tracks, and their results are separate tables, so the fixture's
 * own table stays as the value to compare with.
 */
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/track_action.hpp"
#include "tests/model/arrangement/reducer_fixtures.hpp"
#include "util/conversions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using namespace model::test;

channel_list channels(std::vector<std::int32_t> const& values)
{
    return list_of(values);
}

TEST(track_reducer, channel_changes_set_or_extend_the_list)
{
    struct row
    {
        std::vector<std::int32_t> before;
        std::vector<channel_change> changes;
        std::vector<std::int32_t> after;
    };
    // Each change is a slot and a channel. Slot 3 in a list of two leaves slot 2 unset, so it is
    // filled with its own index, giving 0, 1, 2, 7. No changes at all means a return to the
    // defaults, whatever the list held. An empty list grows from nothing, not from the defaults.
    auto const rows = std::vector<row>{
        { { 0, 1 }, { { 3, 7 } }, { 0, 1, 2, 7 } },
        { { 0, 1 }, { { 0, 5 } }, { 5, 1 } },
        { { 4, 5, 6 }, {}, { 0, 1 } },
        { { 0, 1 }, { { 2, 9 }, { 0, 3 } }, { 3, 1, 9 } },
        { {}, { { 0, 4 } }, { 4 } },
    };
    for (auto const& r : rows) {
        EXPECT_EQ(
          set_audio_channel_io(channels(r.before), list_of(r.changes), default_audio_outputs),
          channels(r.after));
    }

    auto t = make_track(tid(1), "bass");
    t = update(t, change_audio_outputs_action{ { { 3, 7 } } });
    // The new track starts with channels 0 and 1 on both sides, so the two edits give the same
    // kind of result as the rows above without touching each other's list.
    t = update(t, change_audio_inputs_action{ { { 0, 5 } } });
    EXPECT_EQ(t.audio_outputs, channels({ 0, 1, 2, 7 }));
    EXPECT_EQ(t.audio_inputs, channels({ 5, 1 }));
    EXPECT_EQ(update(t, change_audio_inputs_action{}).audio_inputs, default_audio_inputs);
}

TEST(track_reducer, channel_slots_past_any_device_are_refused)
{
    // Slot 1023 is the last one accepted. Reaching it makes the list 1024 long, with the gap
    // filled by index, so slot 1022 holds 1022.
    auto const last = set_audio_channel_io(
      channels({ 0, 1 }), list_of<channel_change>({ { 1023, 9 } }), default_audio_outputs);
    ASSERT_EQ(last.size(), 1024u);
    EXPECT_EQ(last[1022], 1022);
    EXPECT_EQ(last[1023], 9);

    auto a = make_arrangement(0, 1, 0);
    // The first slot is just past the limit. The second is the largest value the type holds, where
    // adding one to get a list size would wrap to 0.
    for (auto const slot : { std::uint64_t{ 1024 }, std::numeric_limits<std::uint64_t>::max() }) {
        // The valid change listed first must not be applied either.
        auto const changes = list_of<channel_change>({ { 0, 5 }, { slot, 3 } });
        for (auto const& edit : { track_action{ change_audio_outputs_action{ changes } },
                                  track_action{ change_audio_inputs_action{ changes } } }) {
            try {
                a = update(a, arrangement_action{ track_edit{ tid(1), edit } });
                // Reached only when no exception was thrown, so an accepted slot is reported as a
                // failure.
                ADD_FAILURE() << "slot " << slot << " accepted";
            } catch (std::out_of_range const& e) {
                EXPECT_EQ(std::string{ e.what() }, "out of range");
            }
        }
    }
    EXPECT_EQ(a, make_arrangement(0, 1, 0));
}

TEST(track_reducer, gain_slider_follows_the_table)
{
    // The slider runs from 0 at -80 dB, a gain of 0.0001, to 1 at 0 dB, and positions outside that
    // range are held at its ends. In the other direction a gain of 0 gives minus infinity, which
    // is not held.
    EXPECT_DOUBLE_EQ(track_gain_to_slider(1.0), 1.0);
    EXPECT_DOUBLE_EQ(track_slider_to_db(0.5), -15.363015);
    EXPECT_NEAR(track_slider_to_gain(0.0), 0.0001, 1e-12);
    EXPECT_DOUBLE_EQ(track_slider_to_db(-1.0), -80.0);
    EXPECT_DOUBLE_EQ(track_slider_to_db(2.0), 0.0);
    // A repeated table value maps to the first of its points.
    EXPECT_NEAR(track_gain_to_slider(std::pow(10.0, -15.363015 / 20.0)), 0.49, 1e-9);
    EXPECT_EQ(track_gain_to_slider(0.0), -INFINITY);

    auto const t = update(make_track(tid(1), "bass"), change_gain_slider_action{ 0.5 });
    EXPECT_EQ(t.gain, static_cast<float>(track_slider_to_gain(0.5)));
    // NaN lands on the slider bottom. A gain or panning set directly is stored without limits,
    // even 2.5 or -3.
    EXPECT_EQ(update(t, change_gain_slider_action{ std::nan("") }).gain, 0.0001f);
    EXPECT_EQ(update(t, change_gain_action{ 2.5f }).gain, 2.5f);
    EXPECT_EQ(update(t, change_panning_action{ -3.0f }).panning, -3.0f);
    EXPECT_EQ(update(t, change_name_action{ "drums" }).name, "drums");
}

// The pressed track keeps the default panning of 0 and gain of 1, which is slider position 1. The
// differences worked out in the tests start from these two values, so changing them changes the
// expected numbers.
class track_group : public ::testing::Test
{
  protected:
    track_group()
    {
        auto pressed = make_track(tid(1), "lead");
        auto other = make_track(tid(2), "pad");
        other.panning = 0.8f;
        other.gain = static_cast<float>(std::pow(10.0, -9.245467 / 20.0)); // slider 0.7
        auto outside = make_track(tid(3), "bass");
        outside.panning = -0.5f;
        tracks = { pressed, other, outside };
    }

    persist::table<track> tracks;
};

TEST_F(track_group, panning_moves_the_others_by_the_pressed_change)
{
    // The selection holds only track 2, yet the pressed track changes as well. Without a
    // selection, as in the second call, the edit reaches every track.
    auto const result = update_tracks(
      tracks, change_panning_action{ 0.5f }, persist::set<track_id>{ tid(2) }, tid(1));
    EXPECT_EQ(result.at(tid(1)).panning, 0.5f);
    EXPECT_EQ(result.at(tid(2)).panning, 1.0f); // 0.8 + 0.5, clamped
    EXPECT_EQ(result.at(tid(3)), tracks.at(tid(3)));

    auto const all = update_tracks(tracks, change_panning_action{ -0.5f }, std::nullopt, tid(1));
    EXPECT_EQ(all.at(tid(1)).panning, -0.5f);
    EXPECT_FLOAT_EQ(all.at(tid(2)).panning, 0.3f);
    EXPECT_EQ(all.at(tid(3)).panning, -1.0f);
}

// The press goes from 1.0 to 0.9, so track 2 moves from 0.7 to 0.6. The difference is taken in
// slider positions, not in gain or dB.
TEST_F(track_group, gain_slider_moves_the_others_by_the_pressed_change)
{
    auto const result = update_tracks(
      tracks, change_gain_slider_action{ 0.9 }, persist::set<track_id>{ tid(2) }, tid(1));
    EXPECT_EQ(result.at(tid(1)).gain, static_cast<float>(track_slider_to_gain(0.9)));
    EXPECT_NEAR(util::to_db(result.at(tid(2)).gain), -12.39434, 1e-4); // slider 0.6
    EXPECT_EQ(result.at(tid(3)), tracks.at(tid(3)));
}

// The slider position of gain 0 is minus infinity, and a difference taken from it would be
// infinite too. Both the pressed track and the others are therefore raised to position 0 before
// the difference is used.
TEST_F(track_group, a_silent_pressed_track_moves_the_others_from_the_slider_bottom)
{
    // Gain 0 sits below the slider; read as its bottom, the press to 0.2 is a
    // move of +0.2 for the others.
    auto silent = tracks.update(tid(1), [](track t) {
        t.gain = 0.0f;
        return t;
    });
    silent = silent.update(tid(3), [](track t) {
        t.gain = 0.0f;
        return t;
    });
    auto const result = update_tracks(
      silent, change_gain_slider_action{ 0.2 }, persist::set<track_id>{ tid(2), tid(3) }, tid(1));
    EXPECT_NEAR(util::to_db(result.at(tid(1)).gain), -37.639235, 1e-4); // slider 0.2
    EXPECT_NEAR(util::to_db(result.at(tid(2)).gain), -3.386054, 1e-3);  // 0.7 + 0.2
    EXPECT_NEAR(util::to_db(result.at(tid(3)).gain), -37.639235, 1e-4); // 0 + 0.2

    // A NaN press counts as the bottom: the others move down to it.
    auto const nan = update_tracks(
      tracks, change_gain_slider_action{ std::nan("") }, persist::set<track_id>{ tid(2) }, tid(1));
    EXPECT_NEAR(util::to_db(nan.at(tid(1)).gain), -80.0, 1e-4);
    // The sum is -0.3, which is held at 0 and so gives -80 dB.
    EXPECT_NEAR(util::to_db(nan.at(tid(2)).gain), -80.0, 1e-4); // 0.7 + (0 - 1)
}

// Track 9 is not in the table, so there is no old value to take a difference from and the others
// receive 0.25 itself. The unknown id must not be added either, which the size check confirms.
TEST_F(track_group, an_unknown_pressed_track_applies_values_as_given)
{
    auto const result = update_tracks(tracks,
                                      change_panning_action{ 0.25f },
                                      persist::set<track_id>{ tid(2), tid(3), tid(9) },
                                      tid(9));
    EXPECT_EQ(result.at(tid(2)).panning, 0.25f);
    EXPECT_EQ(result.at(tid(3)).panning, 0.25f);
    EXPECT_EQ(result.at(tid(1)), tracks.at(tid(1)));
    EXPECT_EQ(result.size(), 3u);

    // A name has no difference to pass on, so the group simply gets the same text.
    auto const renamed = update_tracks(tracks, change_name_action{ "x" }, std::nullopt, tid(1));
    for (auto const& t : renamed)
        EXPECT_EQ(t.name, "x");
}

TEST(track_reducer, describe_for_one_track_and_for_groups)
{
    auto const t = make_track(tid(1), "bass");
    struct row
    {
        track_action action;
        std::string one;
        std::string group;
    };
    // The text for one track gives the new value, with a slider position shown as dB. The group
    // texts leave the value out, except for a name, and name no track because several are changed.
    auto const rows = std::vector<row>{
        { change_name_action{ "drums" },
          "Change track name to: drums",
          "Change track name to drums for all tracks" },
        { change_panning_action{ -0.25f },
          "Change track 'bass' panning to -0.25",
          "Change panning for all tracks" },
        { change_gain_action{ 1.0f },
          "Change track 'bass' gain to: 0.00 dB",
          "Change track gain for all tracks" },
        { change_gain_slider_action{ 0.5 },
          "Change track 'bass' gain to: -15.36 dB",
          "Change track gain for all tracks" },
        { change_audio_outputs_action{},
          "Change track 'bass' audio outputs",
          "Change track audio outputs for all tracks" },
        { change_audio_inputs_action{},
          "Change track 'bass' audio inputs",
          "Change track audio inputs for all tracks" },
    };
    for (auto const& r : rows) {
        EXPECT_EQ(describe(r.action, t), r.one);
        EXPECT_EQ(describe(arrangement_track_all_action{ tid(1), r.action }), r.group);
    }
    EXPECT_EQ(describe(arrangement_track_selection_action{ tid(1), {}, change_panning_action{} }),
              "Change panning for track selection");
}

} // namespace
} // namespace zan::model
