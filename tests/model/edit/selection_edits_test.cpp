/*
 * Checks the commands that act on the editor's current selection: collecting regions, stretching a
 * range to the timeline's ends, linking items in the form, moving tracks and deleting. The fixture
 * fills a small document, and run() puts a selection into its editor and passes both to update(),
 * which returns a new arrangement and editor. Tests compare these with doc.d.a or doc.e where a
 * command must leave one side alone. A last test, without the fixture, pins the text that
 * describes each command.
 */
#include "model/edit/selection_edits.hpp"

#include "model/editor/selection_queries.hpp"
#include "model/timeline/time_pos.hpp"
#include "tests/model/edit/error_text.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;
using test::cursor_at;
using test::document;
using test::range_of;

// Timeline 1 2 3 1 of 4 s items (16 s). Track 0: r11 in section 1 at beat 0
// (1 s), r21 in section 2 at beat 4 (1 s), r31 in section 3 at beat 6
// (0.5 s). Track 1: r22 in section 2 at beat 1 (0.5 s). Track 2: r12 in
// section 1 at beat 2 (0.5 s). Track 3 is empty.
struct selection_edits : ::testing::Test
{
    // doc has to stay the first member: members are initialised in declaration order, and the
    // region ids below come from calls on it.
    test::region_doc doc{ 4, 3, { 1, 2, 3, 1 } };
    region_id r11 = doc.d.add_region(1, 0, 0.0, 1.0, 11);
    region_id r21 = doc.d.add_region(2, 0, 4.0, 1.0, 21);
    region_id r31 = doc.d.add_region(3, 0, 6.0, 0.5, 31);
    region_id r22 = doc.d.add_region(2, 1, 1.0, 0.5, 22);
    region_id r12 = doc.d.add_region(1, 2, 2.0, 0.5, 12);

    selection_edits() { doc.refresh(); }

    std::pair<arrangement, editor> run(edit_selection_action const& action, selection current)
    {
        // doc.e keeps this selection after the call, so a test can compare the returned editor
        // with it.
        doc.e.selection = std::move(current);
        return update(doc.d.a, doc.e, action);
    }

    // The (region, item) pairs of a region selection.
    static std::set<std::pair<region_id, std::uint64_t>> picked(selection const& s)
    {
        // The item is part of the pair because section 1 plays twice and its regions can be picked
        // in both items. Another kind of selection makes std::get throw, which fails the test.
        std::set<std::pair<region_id, std::uint64_t>> out;
        for (auto const& p : std::get<region_selection>(s).regions)
            out.insert({ p.region_id, p.item_index });
        return out;
    }

    track_set tracks(std::initializer_list<int> positions) const
    {
        return doc.d.track_ids(positions);
    }
};

TEST_F(selection_edits, select_all_commands_collect_whole_items)
{
    // Items 0 to 2 from 3 s to 9 s: every region of track 0 in those items,
    // also those outside the range.
    auto const over_three =
      time_selection{ tracks({ 0 }), at(1, 0, 6.0), at(3, 2, 2.0), at(1, 0, 6.0), 0 };
    EXPECT_EQ(
      picked(run(select_all_regions_on_current_track{}, over_three).second.selection),
      (std::set<std::pair<region_id, std::uint64_t>>{ { r11, 0 }, { r21, 1 }, { r31, 2 } }));

    // A range ending on an item's end stays in that item; one starting on it
    // starts in the next.
    auto const to_edge =
      time_selection{ tracks({ 0 }), at(1, 0, 2.0), at(1, 0, 8.0), at(1, 0, 2.0), 0 };
    // Beat 8 of item 0 and beat 0 of item 1 are the same moment, 4 s.
    EXPECT_EQ(picked(run(select_all_regions_on_current_track{}, to_edge).second.selection),
              (std::set<std::pair<region_id, std::uint64_t>>{ { r11, 0 } }));
    auto const from_edge =
      time_selection{ tracks({ 0 }), at(2, 1, 0.0), at(2, 1, 1.0), at(2, 1, 0.0), 0 };
    EXPECT_EQ(picked(run(select_all_regions_on_current_track{}, from_edge).second.selection),
              (std::set<std::pair<region_id, std::uint64_t>>{ { r21, 1 } }));

    // Section 1 plays as items 0 and 3, so its r11 and r12 both come back twice.
    auto const on_two = cursor{ tracks({ 0, 2 }), at(1, 0, 1.0), 0 };
    EXPECT_EQ(picked(run(select_all_regions_on_current_track_from_current_timeline_action{}, on_two)
                       .second.selection),
              (std::set<std::pair<region_id, std::uint64_t>>{
                { r11, 0 }, { r21, 1 }, { r31, 2 }, { r11, 3 }, { r12, 0 }, { r12, 3 } }));

    // Every track of the item under the cursor, not only the cursor's.
    auto const in_item_1 = cursor{ tracks({ 3 }), at(2, 1, 3.0), 3 };
    EXPECT_EQ(picked(run(select_all_regions_in_current_section{}, in_item_1).second.selection),
              (std::set<std::pair<region_id, std::uint64_t>>{ { r21, 1 }, { r22, 1 } }));

    // Two regions in item 0, two in item 1, one in item 2 and two again in item 3 make seven
    // picks.
    EXPECT_EQ(
      picked(run(select_all_regions_on_current_timeline{}, in_item_1).second.selection).size(), 7u);
}

TEST_F(selection_edits, select_all_commands_finding_nothing_keep_the_selection)
{
    // The first range covers three items but a track with no regions; the cursor after it names a
    // track that the document does not have.
    selection const empty_track =
      time_selection{ tracks({ 3 }), at(1, 0, 1.0), at(3, 2, 1.0), at(3, 2, 1.0), 3 };
    selection const gone = cursor{ track_set{}.insert(test::id<track_id>(999)), at(1, 0, 1.0), 0 };
    for (auto const& kept : { empty_track, gone }) {
        for (edit_selection_action const& action : std::vector<edit_selection_action>{
               select_all_regions_on_current_track{},
               select_all_regions_on_current_track_from_current_timeline_action{} })
            EXPECT_EQ(run(action, kept).second.selection, kept);
    }
    selection const no_region = cursor{ tracks({ 0 }), at(3, 2, 1.0), 0 };
    // Section 3 loses its only region, so the item under the cursor has nothing to select.
    doc.d.a.sections = doc.d.a.sections.update(document::sec(3), [](section s) {
        s.regions = {};
        return s;
    });
    doc.refresh();
    EXPECT_EQ(run(select_all_regions_in_current_section{}, no_region).second.selection, no_region);
}

TEST_F(selection_edits, selecting_to_the_timeline_ends)
{
    auto const c = cursor{ tracks({ 1, 2 }), at(1, 3, 1.0), 5 }; // 12.5 s
    auto const to_start = run(select_to_timeline_start_action{}, c).second.selection;
    // The range runs from the timeline's start to the cursor's 12.5 s. The cursor's 5 is not
    // carried over; the result has 1, the lower of the two selected rows.
    EXPECT_EQ(to_start, range_of(tracks({ 1, 2 }), time_pos{}, at(1, 3, 1.0), time_pos{}, 1));

    // Only one edge moves: going to the end keeps the start at beat 1, going to the start keeps
    // the end at beat 3. The third position is the range's start in both results, although t has
    // it at its end.
    auto const t = time_selection{ tracks({ 2 }), at(2, 1, 1.0), at(2, 1, 3.0), at(2, 1, 3.0), 2 };
    auto const end = timeline_end_with_overhangs_pos(doc.e.timeline.items);
    EXPECT_EQ(run(select_to_timeline_end_action{}, t).second.selection,
              range_of(tracks({ 2 }), at(2, 1, 1.0), end, at(2, 1, 1.0), 2));
    EXPECT_EQ(run(select_to_timeline_start_action{}, t).second.selection,
              range_of(tracks({ 2 }), time_pos{}, at(2, 1, 3.0), time_pos{}, 2));

    // With regions selected neither command does anything, and the editor comes back as it was.
    selection const regions = doc.picked({ doc.pick(0, 0, 0) });
    EXPECT_EQ(run(select_to_timeline_start_action{}, regions).second, doc.e);
    EXPECT_EQ(run(select_to_timeline_end_action{}, regions).second, doc.e);
}

TEST_F(selection_edits, connecting_the_selected_items_makes_a_path_in_the_current_form)
{
    form f;
    f.id = test::id<form_id>(1);
    doc.d.a.forms = doc.d.a.forms.insert(f);
    doc.d.a.current_form = f.id;

    // A single item gives no pair to link.
    auto const one_item = cursor{ tracks({ 0 }), at(2, 1, 1.0), 0 };
    EXPECT_EQ(run(connect_selection_action{}, one_item).first, doc.d.a);

    // Items 1 to 3 play sections 2, 3 and 1, which gives the steps 2 to 3 and 3 to 1.
    auto const [a, e] =
      run(connect_selection_action{},
          time_selection{ tracks({ 0 }), at(2, 1, 1.0), at(1, 3, 1.0), at(2, 1, 1.0), 0 });
    auto const& weights = a.forms.at(f.id).transition_probabilities;
    EXPECT_EQ(weights.size(), 2u);
    // A pair that is not in the map reads as 0, which is how the unlinked 1 to 2 shows up below.
    auto const weight = [&](int from, int to) {
        return weights[section_transition{ document::sec(from), document::sec(to) }];
    };
    EXPECT_EQ(weight(2, 3), 100.0f);
    EXPECT_EQ(weight(3, 1), 100.0f);
    EXPECT_EQ(weight(1, 2), 0.0f);
    EXPECT_EQ(e, doc.e);
}

TEST_F(selection_edits, moving_the_track_selection_keeps_the_editor)
{
    // In rows 0 to 2 only track 2 is unselected, so the moved pair goes in right behind it.
    auto const [a, e] = run(move_track_selection_action{ 3 }, cursor{ tracks({ 0, 1 }), {}, 0 });
    EXPECT_EQ(
      a.track_order,
      (persist::flex_vector<track_id>{ doc.track(2), doc.track(0), doc.track(1), doc.track(3) }));
    EXPECT_EQ(e, doc.e);
}

TEST_F(selection_edits, deleting_by_kind)
{
    // A cursor splits at exactly its time, without snapping.
    auto const [split, split_editor] =
      run(delete_selection_action{}, cursor{ tracks({ 0 }), at(1, 0, 0.5), 0 });
    auto const s1 = doc.lane_of(split, 1, 0);
    ASSERT_EQ(s1.size(), 2u);
    EXPECT_DOUBLE_EQ(s1[1].start_time, 0.5);

    // A time selection clears its range and stays.
    selection const range =
      time_selection{ tracks({ 0, 1 }), at(2, 1, 0.0), at(2, 1, 8.0), at(2, 1, 0.0), 0 };
    // The range is all of item 1 on two tracks, so r21 and r22 both go.
    auto const [cleared, kept] = run(delete_selection_action{}, range);
    EXPECT_TRUE(doc.lane_of(cleared, 2, 0).empty());
    EXPECT_TRUE(doc.lane_of(cleared, 2, 1).empty());
    EXPECT_EQ(kept.selection, range);
    // Deleting the same range again finds nothing and gives back an equal arrangement.
    doc.d.a = cleared;
    EXPECT_EQ(run(delete_selection_action{}, range).first, cleared);
}

TEST_F(selection_edits, deleting_regions)
{
    // r11 is picked in items 0 and 3, r22 on track 1: each goes once, and
    // the cursor lands at the earliest start on both tracks.
    auto const both = doc.picked({ doc.pick(3, 0, 0), doc.pick(0, 0, 0), doc.pick(1, 1, 0) });
    auto const [a, e] = run(delete_selection_action{}, both);
    EXPECT_TRUE(doc.lane_of(a, 1, 0).empty());
    EXPECT_TRUE(doc.lane_of(a, 2, 1).empty());
    EXPECT_EQ(doc.lane_of(a, 2, 0).size(), 1u);
    // The earliest start is r11 in item 0 at 0 s, although its pick in item 3 was listed first.
    EXPECT_EQ(e.selection, cursor_at(tracks({ 0, 1 }), at(1, 0, 0.0), 0));

    // The action's own selection wins over the editor's.
    doc.e.selection = empty_selection();
    auto const own =
      update(doc.d.a, doc.e, delete_selection_action{ doc.picked({ doc.pick(1, 1, 0) }) });
    EXPECT_TRUE(doc.lane_of(own.first, 2, 1).empty());
    // r22 starts at beat 1 of item 1, so the cursor goes there and takes its track.
    EXPECT_EQ(own.second.selection, cursor_at(tracks({ 1 }), at(2, 1, 1.0), 1));

    EXPECT_EQ(run(delete_selection_action{}, region_selection{}).first, doc.d.a);
}

TEST_F(selection_edits, deleting_skips_picks_of_removed_sections_and_refuses_stale_ones)
{
    // Item, track and index still point at r22, but the section id is unknown, so the pick is
    // passed over: r22 stays while r12 goes.
    auto gone = doc.pick(1, 1, 0);
    gone.section_id = test::id<section_id>(77);
    auto const [a, e] = run(delete_selection_action{}, doc.picked({ gone, doc.pick(0, 2, 0) }));
    EXPECT_TRUE(doc.lane_of(a, 1, 2).empty());
    EXPECT_EQ(doc.lane_of(a, 2, 1).size(), 1u);

    // Here the section exists and only the region id is wrong, so the edit throws and does not
    // delete whatever sits at that index.
    auto stale = doc.pick(1, 0, 0);
    stale.region_id = test::id<region_id>(555);
    test::expect_error_text<std::runtime_error>(
      [&] { run(delete_selection_action{}, doc.picked({ stale })); }, "bad region pick!!!");
}

TEST(selection_edit_texts, describe_each_command)
{
    arrangement const a;
    // A move is described by its first time minus its second, 3.0 - 1.25 = 1.75. The flags given
    // to the four selection moves do not show in their texts.
    std::vector<std::pair<edit_selection_action, std::string>> const cases{
        { move_track_selection_action{ 3 }, "Move track selection to position 3" },
        { move_selection_action{ 3.0, 1.25 }, "Move selection by 1.75s" },
        { delete_selection_action{}, "Delete or split selection" },
        { select_all_regions_on_current_track{}, "Select all regions on current track" },
        { select_all_regions_on_current_track_from_current_timeline_action{},
          "Select all regions on current track from current timeline" },
        { select_all_regions_in_current_section{}, "Select all regions in current section" },
        { select_all_regions_on_current_timeline{}, "Select all regions on current timeline" },
        { select_to_timeline_start_action{}, "Select to timeline start" },
        { select_to_timeline_end_action{}, "Select to timeline end" },
        { selection_move_up_action{ true }, "Selection move up" },
        { selection_move_down_action{ false }, "Selection move down" },
        { selection_move_previous_action{ true }, "Selection move previous" },
        { selection_move_next_action{ false }, "Selection move next" },
        { connect_selection_action{}, "Connect selection to current form" },
    };
    for (auto const& [action, text] : cases)
        EXPECT_EQ(describe(action, a), text);
}

} // namespace
} // namespace zan::model
