/*
 * Checks the region edits through their shared entry points: update, mostly reached through the
 * fixture's apply, and describe, which gives the undo text. The fixture sets up two regions and
 * three kinds of selection, and the tests run tables of actions against them. Some actions carry
 * their own selection and others read the editor's, so the tests set e.selection on purpose before
 * each call. A failure in a table prints the index of the action's alternative in the variant.
 */
#include "model/edit/edit_regions.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/edit/onset_split.hpp"
#include "tests/model/edit/region_family_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;

// Section 1 (item 0; one beat is 0.5 s): r1 on track 0 and r2 on track 1,
// each from beat 1 for 2 s (4 beats) of a loaded 10 s file. The cursor at
// beat 3 and the time selection over beats 2 to 4 lie on both tracks.
struct region_edit_family : test::region_family
{
    region_edit_family()
    {
        d.add_region(1, 0, 1.0, 2.0, 1);
        d.add_region(1, 1, 1.0, 2.0, 2);
        refresh();
        load(1, 10.0);
        load(2, 10.0);
    }

    // Beat 3 lies inside both regions, which run from beat 1 to beat 5, so an edit that acts at a
    // cursor has something to change.
    selection cursor_at() const { return cursor{ d.track_ids({ 0, 1 }), at(1, 0, 3.0), 0 }; }
    // Beats 2 to 4 lie strictly inside both regions, so trimming to either edge shortens them.
    selection times() const
    {
        return time_selection{
            d.track_ids({ 0, 1 }), at(1, 0, 2.0), at(1, 0, 4.0), at(1, 0, 2.0), 0
        };
    }
    // The picks name item, track row and index in the lane: the first region of rows 0 and 1 in
    // item 0.
    selection both() const { return picked({ pick(0, 0, 0), pick(0, 1, 0) }); }
};

// One onset 1 s into any stretch while installed.
struct one_onset_installed
{
    one_onset_installed()
    {
        // The detector ignores the stretch and the threshold it is given. A count of frames equal
        // to the sample rate is one second, which falls inside the 2 s regions.
        install_onset_detector(
          [](audio::stereo_buffer const& b, audio::frames_t, audio::frames_t, double) {
              return onset_frames{ audio::frames_t{ b.left.sample_rate } };
          });
    }
    // An installed detector stays in force after the test body, so it is cleared by installing an
    // empty one. Doing that in a destructor also covers a test that leaves early through a failed
    // ASSERT.
    ~one_onset_installed() { install_onset_detector({}); }
};

// Each action meets all three kinds. An edit that ignores a kind must return both the arrangement
// and the editor unchanged, and one that acts must change at least one of them.
TEST_F(region_edit_family, each_edit_leaves_the_selection_kinds_it_ignores_and_acts_on_the_others)
{
    // Without an onset to find, splitting by onsets couldn't show a change on the region
    // selection.
    one_onset_installed const detector;
    std::vector<selection> const kinds{ cursor_at(), times(), both() };
    char const* const kind_names[] = { "cursor", "time selection", "region selection" };

    // The carried selection counts, whatever the editor holds.
    auto const carried = [&](selection const& s) {
        // Built anew for each kind, because the selection is a member of the action. The values
        // describe a real change, such as a fade moved from 1.0 to 1.5, so an unchanged result can
        // only come from the kind of selection.
        return std::vector<edit_regions_action>{
            change_region_group_for_selection_action{ 3, s },
            drag_region_probability_action{ 50.0f, false, pick(0, 0, 0), s },
            drag_region_gain_action{ 2.0f, false, pick(0, 0, 0), s },
            drag_region_fade_in_action{ 1.0, 1.5, false, s },
            drag_region_fade_out_action{ 1.0, 0.5, false, s },
            drag_region_audio_action{ 2.0, 1.0, true, s },
            drag_region_start_action{ 1.0, 1.5, true, s },
            drag_region_end_action{ 1.0, 0.5, true, s },
        };
    };
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // The editor gets a selection of the opposite sort: a cursor when the action carries
        // regions, regions otherwise. An edit that read the editor's selection instead of the
        // carried one would then give the wrong answer for each kind.
        e.selection = k == 2 ? cursor_at() : both();
        for (auto const& action : carried(kinds[k])) {
            auto const [a, after] = apply(action);
            auto const unchanged = a == d.a && after == e;
            // Of the carried selections, only the region selection, index 2, leads to a change.
            EXPECT_EQ(unchanged, k != 2)
              << "alternative " << action.index() << " on a " << kind_names[k];
        }
    }

    struct on_editor
    {
        edit_regions_action action;
        // Indexes into kinds: 0 for the cursor, 1 for the time selection, 2 for the region
        // selection.
        std::vector<std::size_t> ignored;
    };
    // The sets differ by what an edit needs. Trimming one edge needs a point in time, so a cursor
    // or a range will do and picked regions won't. Trimming both edges needs two points, so the
    // cursor drops out too. Muting accepts a range or regions, while sliding, splitting and
    // grouping want regions.
    std::vector<on_editor> const cases{
        { slide_region_audio_action{ slide_direction::left, slide_unit::region_duration },
          { 0, 1 } },
        { split_regions_by_onsets{ 0.3 }, { 0, 1 } },
        { toggle_region_mute_selection_action{}, { 0 } },
        { trim_region_start_to_selection{}, { 2 } },
        { trim_region_end_to_selection{}, { 2 } },
        { trim_region_to_selection{}, { 0, 2 } },
        { group_selection_action{}, { 0, 1 } },
        { regroup_selection_action{}, { 0, 1 } },
    };
    for (auto const& c : cases)
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            e.selection = kinds[k];
            auto const [a, after] = apply(c.action);
            auto const unchanged = a == d.a && after == e;
            auto const ignored =
              std::find(c.ignored.begin(), c.ignored.end(), k) != c.ignored.end();
            EXPECT_EQ(unchanged, ignored)
              << "alternative " << c.action.index() << " on a " << kind_names[k];
        }
}

TEST_F(region_edit_family, a_drag_acts_on_its_own_selection_and_leaves_it_selected)
{
    // The editor starts with a cursor, so finding the two regions selected afterwards shows that
    // the drag put its own selection there.
    e.selection = cursor_at();
    auto const [a, after] = apply(drag_region_gain_action{ 2.0f, false, pick(0, 0, 0), both() });
    // The drag names only the region on row 0 as the one held, yet the gain changes on every
    // region of the carried selection.
    EXPECT_NEAR(only(a, 1, 0).gain, 2.0f, 1e-6);
    EXPECT_NEAR(only(a, 1, 1).gain, 2.0f, 1e-6);
    EXPECT_EQ(after.selection, both());

    // The group change leaves the editor as it came.
    auto const [grouped, unchanged] = apply(change_region_group_for_selection_action{ 3, both() });
    EXPECT_EQ(only(grouped, 1, 0).group.value, 3);
    EXPECT_EQ(only(grouped, 1, 1).group.value, 3);
    EXPECT_EQ(unchanged, e);
}

// update is called directly here because the test has to choose the time point itself.
TEST_F(region_edit_family, the_time_point_changes_nothing)
{
    e.selection = both();
    std::vector<edit_regions_action> const actions{
        drag_region_start_action{ 1.0, 1.3, false, both() },
        slide_region_audio_action{ slide_direction::left, slide_unit::grid_length },
        toggle_region_mute_selection_action{},
    };
    for (auto const& action : actions) {
        auto const early = update(d.a, e, action, cache, clipboard_time{});
        auto const late =
          update(d.a,
                 e,
                 action,
                 cache,
                 clipboard_time{ std::chrono::microseconds{ 1'700'000'000'000'000 } });
        EXPECT_TRUE(early.first == late.first && early.second == late.second) << action.index();
        // Guards against an empty comparison: two results would also be equal if the action had
        // done nothing.
        EXPECT_FALSE(early.first == d.a) << action.index();
    }
}

TEST_F(region_edit_family, insertions_and_recordings_reach_their_edits)
{
    // An audio path the arrangement holds keeps its id, which the cache has.
    d.a.audio_files =
      d.a.audio_files.set(test::id<audio_file_id>(1), audio_file_path::from_string("/a/1.wav"));
    auto const path = audio_file_path::from_string("/a/1.wav");
    // The first two name the audio by id and the last two by path. Since the path is already known
    // under id 1, all four must end in the same region.
    std::vector<edit_regions_action> const actions{
        add_regions_action{ { test::id<audio_file_id>(1) }, 2, 9.0, 0.0, 0.0 },
        add_regions_row_action{ { test::id<audio_file_id>(1) }, 2, 9.0 },
        add_regions_audio_action{ { path }, 2, 9.0 },
        add_regions_audio_row_action{ { path }, 2, 9.0 },
    };
    for (auto const& action : actions) {
        auto const [a, after] = apply(action);
        // Time 9 s falls 1 s into the item that starts at 8 s, which holds section 3. At 0.5 s a
        // beat the region starts at beat 2.
        auto const made = only(a, 3, 2);
        EXPECT_EQ(made.audio_id, test::id<audio_file_id>(1)) << action.index();
        EXPECT_NEAR(made.start_time, 2.0, 1e-9) << action.index();
        // The length is that of the whole loaded file.
        EXPECT_NEAR(made.duration_raw, 10.0, 1e-9) << action.index();
        auto const* s = std::get_if<region_selection>(&after.selection);
        ASSERT_NE(s, nullptr) << action.index();
        EXPECT_EQ(s->regions.size(), 1u) << action.index();
    }

    auto const [with_track, after_add] = apply(add_track_after_selection_action{});
    EXPECT_EQ(with_track.track_order.size(), d.a.track_order.size() + 1);

    // The recording brings its own audio id, 60, and the region made from it must keep that id.
    recording_region stretch{ test::id<audio_file_id>(60), d.track_ids({ 3 }), 9.0, 1.0, 0.0 };
    add_recorded_regions_action const recorded{ { recorded_regions{
      { stretch }, audio_file_path::from_string("/rec/take.wav") } } };
    auto const [a, after] = apply(recorded);
    EXPECT_EQ(only(a, 3, 3).audio_id, test::id<audio_file_id>(60));
    // Unlike an insertion, a recording that comes in leaves the user's selection alone.
    EXPECT_EQ(after, e);
}

TEST_F(region_edit_family, equal_members_compare_equal_and_one_differing_pick_unequal)
{
    drag_region_gain_action const gain{ 2.0f, false, pick(0, 0, 0), both() };
    EXPECT_EQ(edit_regions_action{ gain }, edit_regions_action{ gain });
    auto other = gain;
    auto moved = pick(0, 1, 0);
    // The two selections name the same regions and differ only in one pick's end, so equality has
    // to reach into the members of each pick.
    moved.end += 0.5;
    other.selection = picked({ pick(0, 0, 0), moved });
    EXPECT_NE(edit_regions_action{ gain }, edit_regions_action{ other });

    drag_region_probability_action const probability{ 2.0f, false, pick(0, 0, 0), both() };
    auto nudged = probability;
    nudged.pick.region_index = 1;
    EXPECT_NE(probability, nudged);
    // Neither action has members, so only the alternative held by the variant tells them apart.
    EXPECT_NE((edit_regions_action{ trim_region_start_to_selection{} }),
              (edit_regions_action{ trim_region_end_to_selection{} }));
}

TEST_F(region_edit_family, describe_gives_each_undo_text)
{
    name_track(0, "Drums");
    // Only audio 1 gets a path. Audio 2 stays unknown, and its name comes out empty in the texts
    // below, which leaves two spaces in a row.
    d.a.audio_files = d.a.audio_files.set(test::id<audio_file_id>(1),
                                          audio_file_path::from_string("/sounds/a.wav"));
    auto const a1 = test::id<audio_file_id>(1);
    auto const a2 = test::id<audio_file_id>(2);
    auto const wav = audio_file_path::from_string("/x/a.wav");
    auto const other = audio_file_path::from_string("/x/b.wav");

    struct text_case
    {
        edit_regions_action action;
        std::string text;
    };
    // The first audio is named and the rest are counted, repeats included, so a1, a2, a2 reads
    // "a.wav and 2 others". Rows -1 and 4 lie outside the four tracks and read as a new track.
    // Drags show the size of the change without its sign: a fade from 1.0 to 0.7 gives 0.30. A
    // gain factor of 2 is 20 * log10(2) = 6.02 dB. Direction and unit values outside their enums
    // fall through to right and grid length.
    std::vector<text_case> const cases{
        { add_track_after_selection_action{}, "Add new track" },
        { add_regions_action{ { a1 }, 0, 1.5, 0.0, 0.0 }, "Insert audio a.wav in Drums at 1.50s" },
        { add_regions_action{ { a1, a2, a2 }, 0, 1.5, 0.0, 0.0 },
          "Insert audio a.wav and 2 others in Drums at 1.50s" },
        { add_regions_action{ {}, 0, 1.5, 0.0, 0.0 }, "Attempt to insert no audio" },
        { add_regions_action{ { a2 }, 0, 1.5, 0.0, 0.0 }, "Insert audio  in Drums at 1.50s" },
        { add_regions_row_action{ { a1 }, 0, 1.5 }, "Insert audio row a.wav in Drums at 1.50s" },
        { add_regions_row_action{ { a1, a2 }, 0, 1.5 },
          "Insert audio row a.wav and 1 others in Drums at 1.50s" },
        { add_regions_row_action{ {}, 0, 1.5 }, "Attempt to insert no audio" },
        { add_regions_audio_action{ { wav, other }, 0, 2.345 },
          "Insert audio a.wav and 1 others in Drums at 2.35s" },
        { add_regions_audio_action{ {}, 0, 1.5 }, "Attempt to insert no audio" },
        { add_regions_audio_row_action{ { wav }, -1, 1.5 },
          "Insert audio row a.wav in new track at 1.50s" },
        { add_regions_audio_row_action{ { wav }, 4, 1.5 },
          "Insert audio row a.wav in new track at 1.50s" },
        { add_regions_audio_row_action{ {}, 4, 1.5 }, "Attempt to insert no audio" },
        { change_region_group_for_selection_action{ 3, both() },
          "Change region group for selection to 3" },
        { drag_region_probability_action{ 75.0f, false, {}, both() },
          "Drag region probability by 75.00s" },
        { drag_region_probability_action{ -12.5f, false, {}, both() },
          "Drag region probability by 12.50s" },
        { drag_region_gain_action{ 2.0f, false, {}, both() }, "Drag region gain by 6.02 dB" },
        { drag_region_fade_in_action{ 1.0, 0.7, false, both() }, "Drag region fade in by 0.30s" },
        { drag_region_fade_out_action{ 1.0, 1.25, false, both() },
          "Drag region fade out by 0.25s" },
        { drag_region_audio_action{ 2.0, 1.0, false, both() }, "Drag region audio by 1.00s" },
        { drag_region_start_action{ 0.5, 0.0, false, both() }, "Drag region start by 0.50s" },
        { drag_region_end_action{ 0.0, 3.126, false, both() }, "Drag region end by 3.13s" },
        { slide_region_audio_action{ slide_direction::left, slide_unit::region_duration },
          "Slide region audio left by region duration" },
        { slide_region_audio_action{ slide_direction::right, slide_unit::grid_length },
          "Slide region audio right by grid length" },
        { slide_region_audio_action{ slide_direction{ 2 }, slide_unit{ 2 } },
          "Slide region audio right by grid length" },
        { split_regions_by_onsets{ 0.3 },
          "Split selected regions by onsets with threshold value 0.30" },
        { toggle_region_mute_selection_action{}, "Toggle mute for regions in selection" },
        { trim_region_start_to_selection{}, "Trim region start to selection" },
        { trim_region_end_to_selection{}, "Trim region end to selection" },
        { trim_region_to_selection{}, "Trim region to selection" },
        { group_selection_action{}, "Group selection" },
        { regroup_selection_action{}, "Regroup selection" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(describe(c.action, d.a), c.text) << c.action.index();

    name_track(3, "Keys");
    // Row 3 is given before row 0, but the text lists Drums before Keys, so the names don't follow
    // the order in which the tracks were passed in.
    recording_region stretch{ a1, d.track_ids({ 3, 0 }), 2.5, 1.0, 0.0 };
    EXPECT_EQ(
      describe(add_recorded_regions_action{ { recorded_regions{ { stretch }, wav } } }, d.a),
      "Insert recorded audio in Drums, Keys at 2.50s");
}

TEST_F(region_edit_family,
       an_insertion_names_the_track_it_appended_once_given_the_arrangement_after)
{
    // Row 4 is one past the last of the four tracks, so applying the action appends a track.
    add_regions_action const action{ { test::id<audio_file_id>(1) }, 4, 1.0, 0.0, 0.0 };
    EXPECT_EQ(describe(edit_regions_action{ action }, d.a), "Insert audio  in new track at 1.00s");
    d.a.audio_files =
      d.a.audio_files.set(test::id<audio_file_id>(1), audio_file_path::from_string("/a/1.wav"));
    auto const [a, after] = apply(action);
    ASSERT_EQ(a.track_order.size(), 5u);
    auto const appended = a.tracks.at(a.track_order[4]).name;
    // An empty name would let the comparison below pass without showing that the track is named.
    ASSERT_FALSE(appended.empty());
    // The action is the same as before. Row 4 exists in the arrangement after the edit, so the
    // text can name it, which is why the undo text depends on which arrangement is passed.
    EXPECT_EQ(describe(edit_regions_action{ action }, a),
              "Insert audio 1.wav in " + appended.str() + " at 1.00s");
}

} // namespace
} // namespace zan::model
