/*
 * Tests the outermost update and describe, which take an edit_action and hand it to the family of
 * edits it holds. Most tests go through run, which passes the fixture's arrangement, editor, cache
 * and fixed time point and returns the new pair without storing it. They check what holds across
 * families: the editor is brought back in line with the arrangement, errors reach the caller,
 * actions compare by value and picks still name their regions after an edit.
 */
#include "model/edit/edit.hpp"

#include "model/edit/onset_split.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"
#include "tests/model/edit/selection_checks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;

// Timeline 1 2 3 of 4 s items on four tracks; r11 on track 0 and r12 on
// track 2, both in section 1.
struct edit_router : ::testing::Test
{
    // Must stay declared before r11 and r12, whose initialisers add regions to it; members are
    // initialised in order of declaration.
    test::region_doc doc;
    region_id r11 = doc.d.add_region(1, 0, 2.0, 0.5, 11);
    region_id r12 = doc.d.add_region(1, 2, 4.0, 0.5, 12);
    audio_cache cache;
    clipboard_time now{ std::chrono::microseconds{ 1'000'000 } };

    // Runs after the member initialisers, so the refresh takes in both regions.
    edit_router() { doc.refresh(); }

    std::pair<arrangement, editor> run(edit_action const& action)
    {
        return update(doc.d.a, doc.e, action, cache, now);
    }
};

TEST_F(edit_router, an_arrangement_edit_reaches_the_editor_only_through_the_resync)
{
    // The action below says nothing about the selection, so any change in the picks comes from
    // bringing the editor in line with the new track order.
    doc.e.selection = doc.picked({ doc.pick(0, 2, 0) });
    // Track 2 moves to the top: the pick follows it to row 0.
    auto const [a, e] = run(arrangement_action{ move_track_action{ 2, 0 } });
    EXPECT_EQ(a.track_order[0], doc.track(2));
    auto const& picks = std::get<region_selection>(e.selection).regions;
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks.begin()->track_index, 0);
    // The row changes from 2 to 0 while the region id stays, which shows that the pick still means
    // the same region.
    EXPECT_EQ(picks.begin()->region_id, r12);
    EXPECT_EQ(e.view, doc.e.view);
    EXPECT_EQ(e.clipboard, doc.e.clipboard);
}

TEST_F(edit_router, an_edit_that_finds_nothing_returns_its_inputs)
{
    // Track 3 holds no regions, so there is nothing to select and even the cursor must survive.
    doc.e.selection = test::cursor_at(doc.d.track_ids({ 3 }), at(1, 0, 1.0), 3);
    auto const [a, e] = run(edit_selection_action{ select_all_regions_on_current_track{} });
    EXPECT_EQ(a, doc.d.a);
    EXPECT_EQ(e, doc.e);
}

TEST_F(edit_router, family_errors_pass_through)
{
    auto stale = doc.pick(0, 0, 0);
    // The position in the pick is still valid and only the id matches no region. The edit has to
    // notice that instead of deleting whatever lies at the position.
    stale.region_id = test::id<region_id>(999);
    doc.e.selection = doc.picked({ stale });
    EXPECT_THROW(run(edit_selection_action{ delete_selection_action{} }), std::runtime_error);
}

TEST_F(edit_router, actions_compare_by_value)
{
    auto const one = doc.picked({ doc.pick(0, 0, 0) });
    auto const other = doc.picked({ doc.pick(0, 2, 0) });
    // The action is wrapped twice, in its family and then in edit_action, and equality has to look
    // through both. The second comparison changes only the carried picks, the third the family.
    edit_action const drag{ edit_selection_action{
      move_selection_action{ 1, 2, 0, 0, false, false, one } } };
    EXPECT_EQ(drag,
              (edit_action{
                edit_selection_action{ move_selection_action{ 1, 2, 0, 0, false, false, one } } }));
    EXPECT_NE(drag,
              (edit_action{ edit_selection_action{
                move_selection_action{ 1, 2, 0, 0, false, false, other } } }));
    EXPECT_NE(drag, (edit_action{ edit_clipboard_action{ copy_action{} } }));
}

TEST_F(edit_router, describe_dispatches_to_each_family)
{
    auto const before = doc.d.a;
    std::vector<std::pair<edit_action, std::string>> const cases{
        { edit_selection_action{ select_to_timeline_end_action{} }, "Select to timeline end" },
        { edit_clipboard_action{ duplicate_action{ 2 } }, "Duplicate" },
    };
    for (auto const& [action, text] : cases)
        EXPECT_EQ(describe(action, doc.d.a), text);
    // For these families it is enough that some text comes back. Four of them are
    // default-constructed, so describe must also cope with an action that nobody filled in.
    for (edit_action const& action :
         std::vector<edit_action>{ arrangement_action{ move_track_action{ 2, 0 } },
                                   edit_regions_action{ regroup_selection_action{} },
                                   edit_tracks_action{},
                                   edit_sections_action{},
                                   edit_timeline_action{},
                                   edit_selected_sections_action{} })
        EXPECT_FALSE(describe(action, doc.d.a).empty());
    EXPECT_EQ(doc.d.a, before);
}

TEST_F(edit_router, the_time_point_does_not_change_a_region_edit)
{
    doc.e.selection = doc.picked({ doc.pick(0, 0, 0), doc.pick(0, 2, 0) });
    edit_action const edit{ edit_regions_action{ group_selection_action{} } };
    auto const first = update(doc.d.a, doc.e, edit, cache, now);
    // The same edit a day later. Grouping must not let the clock into its result, or repeating an
    // edit would give a different arrangement.
    auto const later = update(doc.d.a, doc.e, edit, cache, now + std::chrono::hours{ 24 });
    EXPECT_NE(first.first, doc.d.a);
    EXPECT_EQ(first, later);
}

// Edits whose own picks go stale as they re-place regions: one region in
// two occurrences of its section, a row running into a repeat of its
// section, two regions of a lane split at once.
TEST_F(edit_router, every_edit_leaves_picks_that_name_their_regions)
{
    auto const a1 = test::id<audio_file_id>(1);
    cache = test::cache_of({ { a1, test::silence(3.0) },
                             { test::id<audio_file_id>(11), test::silence(2.0) },
                             { test::id<audio_file_id>(12), test::silence(2.0) } });
    // A second region on the lane of r11, which runs from beat 2 to beat 3. Splitting the first
    // one shifts the index of this one, so a pick made before the split would point at the wrong
    // region.
    doc.d.add_region(1, 0, 5.0, 0.5, 13);
    // Section 1 now fills items 0 and 2, so one region can be picked in both and an edit to it
    // shows up twice.
    doc.d.set_timeline({ 1, 2, 1 });
    doc.refresh();
    // Places one onset halfway into each stretch, whatever its length, so both picked regions
    // split.
    install_onset_detector(
      [](auto const&, auto, auto length, double) { return onset_frames{ length / 2 }; });
    struct row
    {
        char const* name;
        selection chosen;
        edit_action action;
    };
    // In the second row the items are 4 s long, so a 3 s file placed at 6 s ends at 9 s, 1 s into
    // item 2, the repeat of section 1. That row keeps the selection the fixture starts with, as
    // the insertion doesn't need one.
    std::vector<row> const rows{
        { "mute in two occurrences",
          doc.picked({ doc.pick(0, 0, 0), doc.pick(2, 0, 0) }),
          edit_regions_action{ toggle_region_mute_selection_action{} } },
        { "row into a repeat",
          doc.e.selection,
          edit_regions_action{ add_regions_row_action{ { a1, a1, a1 }, 1, 6.0 } } },
        { "onsets of two regions of a lane",
          doc.picked({ doc.pick(0, 0, 0), doc.pick(0, 0, 1) }),
          edit_regions_action{ split_regions_by_onsets{ 0.5 } } },
    };
    for (auto const& r : rows) {
        doc.e.selection = r.chosen;
        auto const [a, e] = run(r.action);
        EXPECT_TRUE(test::selection_names_its_regions(a, e)) << r.name;
        // Copying looks up the regions behind the new picks, so a stale pick that the check above
        // let through would surface here as an exception.
        EXPECT_NO_THROW(update(a, e, edit_clipboard_action{ copy_action{} }, cache, now)) << r.name;
    }
    // Clears the detector again, so that tests run later in the same process don't find the
    // halfway one.
    install_onset_detector({});
}

// No pointer time or length that is not a finite number reaches a region:
// every such edit is refused as a whole.
TEST_F(edit_router, non_finite_times_are_refused)
{
    auto const a1 = test::id<audio_file_id>(11);
    cache = test::cache_of({ { a1, test::silence(2.0) } });
    auto const regions = selection{ doc.picked({ doc.pick(0, 0, 0), doc.pick(0, 2, 0) }) };
    auto const range =
      test::range_of(doc.d.track_ids({ 0, 2 }), at(1, 0, 0.0), at(1, 0, 8.0), at(1, 0, 0.0), 0);
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const inf = std::numeric_limits<double>::infinity();
    // All three values are needed: comparisons with NaN are false, so a range check can let it
    // through, while the infinities pass a test that looks for NaN alone.
    for (auto const t : { nan, inf, -inf }) {
        // Wraps one recorded region in a full action, so the bad value can stand in turn for the
        // start, the length and the offset.
        auto const recorded = [&](double start, double length, double offset) {
            recording_region r{ a1, doc.d.track_ids({ 0 }), start, length, offset };
            return edit_action{ edit_regions_action{
              add_recorded_regions_action{ persist::vector<recorded_regions>{}.push_back(
                recorded_regions{ persist::array<recording_region>{ r },
                                  audio_file_path::from_string("/r.wav") }) } } };
        };
        // Each row has exactly one bad value and is otherwise ordinary, so the refusal can't be
        // put down to anything else. Moves are tried with the bad value at either end of the drag,
        // and with a time range as well as with regions.
        std::vector<edit_action> const actions{
            edit_selection_action{ move_selection_action{ 1.0, t, 0, 0, true, false, regions } },
            edit_selection_action{ move_selection_action{ t, 1.0, 0, 0, false, true, regions } },
            edit_selection_action{ move_selection_action{ 1.0, t, 0, 0, true, false, range } },
            edit_regions_action{ drag_region_start_action{ 1.0, t, true, regions } },
            edit_regions_action{ drag_region_end_action{ 1.0, t, true, regions } },
            edit_regions_action{ drag_region_audio_action{ 1.0, t, true, regions } },
            edit_regions_action{ drag_region_fade_in_action{ 1.0, t, false, regions } },
            edit_regions_action{ drag_region_fade_out_action{ t, 1.0, false, regions } },
            edit_regions_action{ add_regions_action{ { a1 }, 0, t, 0.0, 0.0 } },
            edit_regions_action{ add_regions_action{ { a1 }, 0, 1.0, t, 0.0 } },
            edit_regions_action{ add_regions_row_action{ { a1 }, 0, t } },
            recorded(t, 1.0, 0.0),
            recorded(1.0, t, 0.0),
            recorded(1.0, 1.0, t),
        };
        // The row index and the value are printed because the actions carry no name of their own.
        for (std::size_t i = 0; i < actions.size(); ++i)
            EXPECT_THROW(run(actions[i]), std::invalid_argument) << "row " << i << " at " << t;
    }
}

} // namespace
} // namespace zan::model
