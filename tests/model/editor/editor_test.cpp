/*
 * Checks the editor's update function, which takes an editor, one action and the arrangement and
 * returns a new editor, and sync_editor, which carries an editor across an edit of the
 * arrangement. The first fixture feeds single actions through apply; several tests then put the
 * changed field back and compare the whole editor with the old one, so a stray side change shows.
 * The second fixture adds region picks and compares arrangement snapshots from before and after an
 * edit. Expected times rest on a first item of 4 s and 2 beats per second.
 */
#include "model/editor/editor.hpp"

#include "model/editor/selection_queries.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace zan::model {
namespace {

using test::at;
using test::document;

// The constructor sets the timeline before it builds e, because reset_editor derives the timeline
// items from d.a. Until then e is just a default editor.
struct editing : ::testing::Test
{
    document d{ 4 };
    region_id r1 = d.add_region(1, 2, 0.0, 1.0, 1);
    editor e;

    editing()
    {
        d.set_timeline({ 1, 2 });
        e = reset_editor(editor{}, d.a);
    }

    // Reduces one action from the current e and leaves e as it was, so a test that chains actions
    // assigns the result to e or calls update itself.
    editor apply(editor_action action) const { return update(e, std::move(action), d.a); }
};

TEST_F(editing, reset_editor_gives_the_defaults_and_keeps_only_the_engine)
{
    EXPECT_EQ(e.view.grid_division, (grid{ 4, {} }));
    EXPECT_EQ(e.view.pixels_per_s, 320.0);
    EXPECT_EQ(e.view.track_height_em, 11.0);
    EXPECT_EQ(e.view.waveform_zoom, 1.0);
    EXPECT_EQ(e.view.last_snap, (snap_result{ 0.0, snap_none{} }));
    EXPECT_EQ(e.player.loop_duration, 8.0);
    EXPECT_TRUE(e.player.selection_loop_enabled);
    EXPECT_TRUE(e.player.dynamic);
    EXPECT_TRUE(e.player.expand);
    EXPECT_EQ(e.selection, empty_selection());
    EXPECT_EQ(e.timeline.items.size(), 2u);

    auto used = e;
    used.clipboard = update(used.clipboard, add_to_clipboard_action{ clipboard_item{} });
    used.view.offset_x = 50.0;
    used.selection = cursor{ d.track_ids({ 1 }), at(1, 0, 1.0), 1 };
    auto reset = update(used, reset_editor_action{}, d.a);
    // The two inputs differ only in clipboard, view offset and selection, so equal results show
    // that none of the three survives a reset.
    EXPECT_EQ(reset, reset_editor(e, d.a));
    EXPECT_TRUE(reset.clipboard.items.empty());
}

TEST_F(editing, actions_change_their_field_only)
{
    auto view = e.view;
    view.follow = follow_mode::zoom;
    auto viewed = apply(update_view_action{ view });
    EXPECT_EQ(viewed.view, view);
    // With the old view put back the whole editor must match again; any remaining difference would
    // be a field the action should not have touched.
    viewed.view = e.view;
    EXPECT_EQ(viewed, e);

    auto started = apply(playback_params_action{ set_start_time_action{ 3.0 } });
    EXPECT_EQ(started.player.start_time, 3.0);
    started.player.start_time = 0.0;
    EXPECT_EQ(started, e);

    // A view write changes only the fields it changed: the snap point and the
    // offset set meanwhile stay.
    auto shown = e.view;
    auto written = shown;
    written.pixels_per_s = 100.0;
    auto meanwhile =
      apply(update_snap_point_action{ { 1.0, snap_region{ r1, snap_edge::start } } });
    meanwhile.view.offset_x = 7.0;
    // Only pixels_per_s differs between shown and written (320 against 100), so it alone is laid
    // over the current view. Copying written whole would undo the offset of 7.0 and the snap
    // point.
    auto changed = update(meanwhile, change_view_action{ shown, written }, d.a);
    auto expected = meanwhile;
    expected.view.pixels_per_s = 100.0;
    EXPECT_EQ(changed, expected);

    auto snapped = apply(update_snap_point_action{ { 2.0, snap_region{ r1, snap_edge::end } } });
    EXPECT_EQ(snapped.view.last_snap, (snap_result{ 2.0, snap_region{ r1, snap_edge::end } }));
    auto later = snapped;
    // Equality must cover the snap time too, or moving the snap point within the same region and
    // edge would pass for no change.
    later.view.last_snap.first = 2.5;
    EXPECT_NE(later, snapped);

    auto selected = apply(selection_action{ select_track_action{ 3 } });
    EXPECT_EQ(track_selection(selected.selection), d.track_ids({ 3 }));

    auto expanded = apply(timeline_state_action{ rechoose_timeline_state_action{} });
    EXPECT_EQ(expanded.timeline, update(e.timeline, rechoose_timeline_state_action{}, d.a));

    auto copied = apply(clipboard_action{ add_to_clipboard_action{ clipboard_item{} } });
    EXPECT_EQ(copied.clipboard.items.size(), 1u);
}

TEST_F(editing, a_failing_delegate_fails_the_whole_action)
{
    // The fixture has tracks 0 to 3, so index 9 is out of range, and the exception has to reach
    // the caller of update.
    EXPECT_THROW(apply(selection_action{ select_track_action{ 9 } }), std::out_of_range);
}

TEST_F(editing, playback_follows_the_selection)
{
    // Beat 2 of item 0 is 1 s; item 1 starts at 4 s, so its beat 2 is 5 s. That gives a start of
    // 1.0 and a loop of 5 - 1 = 4 s.
    e.selection = time_selection{ {}, at(1, 0, 2.0), at(2, 1, 2.0), {}, 0 };
    auto looped = apply(update_playback_from_selection_action{});
    EXPECT_EQ(looped.player.start_time, 1.0);
    EXPECT_TRUE(looped.player.loop_enabled);
    EXPECT_EQ(looped.player.loop_start_time, 1.0);
    EXPECT_EQ(looped.player.loop_duration, 4.0);

    // A cursor turns looping off and keeps the loop.
    e = looped;
    e.selection = cursor{ {}, at(2, 1, 4.0), 0 };
    auto point = apply(update_playback_from_selection_action{});
    EXPECT_EQ(point.player.start_time, 6.0);
    EXPECT_FALSE(point.player.loop_enabled);
    EXPECT_EQ(point.player.loop_start_time, 1.0);
    EXPECT_EQ(point.player.loop_duration, 4.0);

    e.player.selection_loop_enabled = false;
    // The range runs backwards, from 6 s to 1 s. The earlier end becomes the start time, and with
    // selection_loop_enabled off the loop fields stay.
    e.selection = time_selection{ {}, at(2, 1, 4.0), at(1, 0, 2.0), {}, 0 };
    auto only_start = apply(update_playback_from_selection_action{});
    EXPECT_EQ(only_start.player.start_time, 1.0);
    only_start.player.start_time = e.player.start_time;
    EXPECT_EQ(only_start.player, e.player);
}

TEST_F(editing, toggles_apply_to_the_selected_tracks_or_all)
{
    auto const& t = d.tracks;
    e.selection = cursor{ d.track_ids({ 0, 1, 2 }), {}, 0 };
    e.player.mute = d.track_ids({ 0, 1 });
    // Track 0 is pressed while muted, so the new state is off for the three selected tracks.
    // Without a pressed track the next call turns them on, since track 2 is not muted yet.
    EXPECT_TRUE(apply(toggle_mute_selection_action{ t[0] }).player.mute.empty());
    EXPECT_EQ(apply(toggle_mute_selection_action{}).player.mute, d.track_ids({ 0, 1, 2 }));
    EXPECT_EQ(apply(toggle_premute_selection_action{ t[3] }).player.premute,
              d.track_ids({ 0, 1, 2, 3 }));
    EXPECT_EQ(apply(toggle_solo_selection_action{}).player.solo, d.track_ids({ 0, 1, 2 }));

    EXPECT_TRUE(apply(toggle_mute_all_action{ t[1] }).player.mute.empty());
    EXPECT_EQ(apply(toggle_premute_all_action{}).player.premute, d.track_ids({ 0, 1, 2, 3 }));
    e.player.solo = d.track_ids({ 2 });
    EXPECT_EQ(apply(toggle_solo_all_action{}).player.solo, d.track_ids({ 0, 1, 2, 3 }));
    EXPECT_TRUE(apply(toggle_solo_all_action{ t[2] }).player.solo.empty());
}

TEST_F(editing, editors_with_nan_offsets_never_compare_equal)
{
    auto odd = e;
    odd.view.offset_x = std::numeric_limits<double>::quiet_NaN();
    // NaN differs from itself, so code that skips work on equal editors would see a change each
    // time.
    EXPECT_NE(odd, odd);
}

TEST(editor_enums, names_are_the_stored_form)
{
    EXPECT_EQ(util::to_string(follow_mode::head), "head");
    EXPECT_EQ(util::to_string(region_edit_mode::probability), "probability");
    EXPECT_EQ(util::to_enum<follow_mode>("zoom"), follow_mode::zoom);
    EXPECT_EQ(util::to_enum<region_edit_mode>("gain"), region_edit_mode::gain);
    EXPECT_EQ(util::to_enum<region_edit_mode>("Gain"), std::nullopt);
    EXPECT_EQ(util::to_enum<follow_mode>(""), std::nullopt);
    try {
        util::to_string(static_cast<follow_mode>(3));
        // Reached only if the cast value, which has no name, is converted without an exception.
        ADD_FAILURE() << "no error";
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string{ e.what() }, "unknown enum value");
    }
}

struct syncing : editing
{
    timeline_pick pick(std::uint64_t item, std::int64_t track, std::uint64_t index) const
    {
        return pick_timeline(d.a, e.timeline.items, item, track, index);
    }
};

TEST_F(syncing, an_edit_of_gains_only_keeps_the_selection)
{
    auto const before = d.a;
    e.selection = cursor{ d.track_ids({ 1 }), at(2, 1, 1.0), 1 };
    auto after = d.a;
    after.tracks = after.tracks.update(d.tracks[1], [](track t) {
        t.gain = 0.5f;
        return t;
    });
    // The arguments are the arrangement and editor before the edit, then both after it. Passing e
    // twice says that the edit itself left the editor alone.
    auto synced = sync_editor(before, e, after, e);
    EXPECT_EQ(synced.selection, e.selection);
    EXPECT_EQ(synced.timeline, sync_timeline_state(before, after, e.timeline));
}

TEST_F(syncing, unchanged_items_leave_even_a_stale_selection_alone)
{
    // Item 1 shows section 2, not 3: re-attaching would move the cursor to
    // the zero position.
    auto const before = d.a;
    e.selection = cursor{ d.track_ids({ 1 }), at(3, 1, 1.0), 1 };
    auto after = d.a;
    after.meta.track_title = "renamed";
    auto const synced = sync_editor(before, e, after, e);
    EXPECT_EQ(synced.timeline.items, e.timeline.items);
    EXPECT_EQ(synced.selection, e.selection);
}

TEST_F(syncing, a_track_reorder_remaps_the_region_selection)
{
    auto const before = d.a;
    auto const p = pick(0, 2, 0);
    e.selection = region_selection{ pick_table{ p } };
    auto after = d.a;
    // Track 2 moves to the front, so the pick keeps its key of region and item while its
    // track_index goes from 2 to 0.
    after.track_order = { d.tracks[2], d.tracks[0], d.tracks[1], d.tracks[3] };
    auto synced = sync_editor(before, e, after, e);
    EXPECT_EQ(std::get<region_selection>(synced.selection).regions.at({ r1, 0 }).track_index, 0);
}

TEST_F(syncing, a_changed_timeline_reattaches_only_an_untouched_selection)
{
    auto const before = d.a;
    auto const point = cursor{ {}, at(2, 1, 1.0), 0 };
    e.selection = point;
    auto after = d.a;
    // Swapping the two sections puts section 2 in item 0, so the cursor follows it from index 1 to
    // index 0 and keeps its beat.
    after.timeline = { document::sec(2), document::sec(1) };

    auto untouched = sync_editor(before, e, after, e);
    EXPECT_EQ(untouched.timeline.items.size(), 2u);
    EXPECT_EQ(untouched.selection, (selection{ cursor{ {}, at(2, 0, 1.0), 0 } }));

    // A selection the edit replaced stays as the edit left it.
    auto edited = e;
    edited.selection = cursor{ {}, at(2, 1, 3.0), 0 };
    // The selection differs from the one in e, which marks it as set by the edit. It is kept even
    // though item 1 now shows section 1.
    EXPECT_EQ(sync_editor(before, e, after, edited).selection, edited.selection);
}

} // namespace
} // namespace zan::model
