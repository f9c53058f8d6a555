/*
 * Checks helpers that rearrange tracks, number region groups, and edit the section list and form
 * graph. The two forms of move_track_selection differ: one reorders the arrangement's tracks and
 * hands back the editor unchanged, the other shifts a set of tracks by rows and returns the new
 * set. The section tests share a fixture with a current form and a timeline of two items.
 */
#include "model/edit/region_groups.hpp"
#include "model/edit/section_list.hpp"
#include "model/edit/track_selection_moves.hpp"

#include "model/editor/selection_queries.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;
using test::document;

TEST(track_selection_moves, selected_tracks_move_as_one_block_and_the_editor_stays)
{
    document d{ 5, 1 };
    auto const& t = d.tracks; // A B C D E
    editor e;
    e.selection = cursor{ d.track_ids({ 1, 3 }), {}, 1 };
    struct row
    {
        std::size_t to;
        std::vector<int> order;
    };
    // The target counts rows of the order before the move: for 4, the unselected tracks in rows 0
    // to 3 are A and C, so B and D go in after them. A target past the end, such as 9, puts the
    // block last.
    for (auto const& r : std::vector<row>{ { 1, { 0, 1, 3, 2, 4 } },
                                           { 0, { 1, 3, 0, 2, 4 } },
                                           { 4, { 0, 2, 1, 3, 4 } },
                                           { 9, { 0, 2, 4, 1, 3 } } }) {
        auto const [a, same] = move_track_selection(d.a, e, r.to);
        persist::flex_vector<track_id> expected;
        for (int i : r.order)
            expected = expected.push_back(t[static_cast<std::size_t>(i)]);
        EXPECT_EQ(a.track_order, expected) << r.to;
        EXPECT_EQ(same, e);
    }
    editor nothing;
    EXPECT_EQ(move_track_selection(d.a, nothing, 0).first.track_order, d.a.track_order);
}

TEST(track_selection_moves, a_track_set_shifts_by_rows_and_loses_what_leaves_the_order)
{
    document d{ 5, 1 };
    auto const ends = d.track_ids({ 0, 4 });
    // Rows 0 and 4 moved by 1 would be 1 and 5; five tracks have no row 5, so that one drops out
    // of the set.
    EXPECT_EQ(move_track_selection(d.a, ends, 1), d.track_ids({ 1 }));
    EXPECT_EQ(move_track_selection(d.a, ends, -1), d.track_ids({ 3 }));
    EXPECT_EQ(move_track_selection(d.a, d.track_ids({ 1, 2 }), 2), d.track_ids({ 3, 4 }));
    EXPECT_EQ(move_track_selection(d.a, ends, 5), track_set{});
    EXPECT_EQ(move_track_selection(d.a, ends, 6), track_set{});
    EXPECT_EQ(move_track_selection(d.a, ends, -6), track_set{});
    // The smallest 64-bit value has no positive counterpart, so negating it would overflow; the
    // result must still be an empty set.
    EXPECT_EQ(move_track_selection(d.a, ends, std::numeric_limits<std::int64_t>::min()),
              track_set{});
    // A track outside the order has no row and is dropped even by a shift of 0.
    auto const stranger = track_set{ test::id<track_id>(999) };
    EXPECT_EQ(move_track_selection(d.a, stranger, 0), track_set{});
}

TEST(region_groups, the_next_free_number_from_the_start_going_on_at_1_after_512)
{
    struct row
    {
        std::set<int> used;
        int start;
        int expected;
    };
    // The wrap at 512 goes to 1, not 0: with 510, 511, 512 and 1 taken, a search from 510 ends at
    // 2. Starts outside 1 to 512 work too: a taken 600 leads up to 601, and a free 0 is returned
    // as it is.
    std::vector<row> const rows{
        { {}, 7, 7 },          { { 1, 2, 3 }, 1, 4 },
        { { 512 }, 512, 1 },   { { 510, 511, 512, 1 }, 510, 2 },
        { { 600 }, 600, 601 }, { { 1, 2 }, 600, 600 },
        { { 0 }, 0, 1 },       { { 1, 2 }, 0, 0 },
    };
    for (auto const& r : rows)
        EXPECT_EQ(next_available_group(r.used, r.start), r.expected) << r.start;

    std::set<int> all;
    for (int g = 1; g <= 512; ++g)
        all.insert(g);
    auto full_from_0 = all;
    full_from_0.insert(0);
    // After the largest int there is no next number to try, so this must throw and not overflow.
    auto at_the_top = std::set<int>{ std::numeric_limits<int>::max() };
    for (auto const& [used, start] : std::vector<std::pair<std::set<int>, int>>{
           { all, 5 },
           { all, 1 },
           { full_from_0, 0 },
           { at_the_top, std::numeric_limits<int>::max() } }) {
        try {
            next_available_group(used, start);
            ADD_FAILURE() << "a group from " << start;
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(std::string{ e.what() }, "no available group!");
        }
    }
}

// Sections 1..3 of 4 s; the arrangement's list is 1 2.
struct section_lists : ::testing::Test
{
    document d{ 2, 3 };
    editor e;

    section_lists()
    {
        form f;
        f.id = test::id<form_id>(1);
        d.a.forms = d.a.forms.insert(f);
        d.a.form_order = d.a.form_order.push_back(f.id);
        d.a.current_form = f.id;
        d.set_timeline({ 1, 2 });
        e.timeline = d.timeline();
        e.selection = cursor{ d.track_ids({ 0 }), at(1, 0, 1.0), 0 };
    }
};

TEST_F(section_lists, a_changed_list_rebuilds_the_timeline_before_the_selection)
{
    // Item 2 exists only after the insertion.
    auto const [a, changed] =
      update_timeline_and_selection(d.a,
                                    e,
                                    add_timeline_item_action{ std::nullopt, document::sec(3) },
                                    select_timeline_item_action{ 2 });
    EXPECT_EQ(
      a.timeline,
      (persist::flex_vector<section_id>{ document::sec(1), document::sec(2), document::sec(3) }));
    ASSERT_EQ(changed.timeline.items.size(), 3u);
    EXPECT_EQ(changed.timeline.items[2].section_id, document::sec(3));
    // The new item is selected whole, beats 0 to 8 for its 4 s, on the track the cursor had.
    EXPECT_EQ(changed.selection,
              (selection{ time_selection{
                d.track_ids({ 0 }), at(3, 2, 0.0), at(3, 2, 8.0), at(3, 2, 0.0), 0 } }));
    EXPECT_EQ(changed.view, e.view);
}

TEST_F(section_lists, an_unchanged_list_returns_both_inputs)
{
    // There is no item 7 to remove, so the list stays the same and the second action is skipped
    // too: the cursor does not become a selection of item 0.
    auto const [a, same] = update_timeline_and_selection(
      d.a, e, remove_timeline_item_action{ 7 }, select_timeline_item_action{ 0 });
    EXPECT_EQ(a, d.a);
    EXPECT_EQ(same, e);
}

TEST_F(section_lists, a_path_sets_each_neighbouring_transition_to_100)
{
    auto const s1 = document::sec(1);
    auto const s2 = document::sec(2);
    auto const s3 = document::sec(3);
    d.a.forms = d.a.forms.update(d.a.current_form, [&](form f) {
        f.transition_probabilities =
          f.transition_probabilities.set({ s1, s2 }, 3.0f).set({ s2, s3 }, 5.0f);
        return f;
    });
    // The path 1, 2, 1 has two steps. 1 to 2 overwrites the weight 3, 2 to 1 is new, and 2 to 3
    // keeps its 5, which makes three entries.
    auto const a = make_path_in_graph_for_sections(d.a, { s1, s2, s1 });
    auto const& weights = a.forms.at(a.current_form).transition_probabilities;
    EXPECT_EQ(weights.size(), 3u);
    EXPECT_EQ(weights.at({ s1, s2 }), 100.0f);
    EXPECT_EQ(weights.at({ s2, s1 }), 100.0f);
    EXPECT_EQ(weights.at({ s2, s3 }), 5.0f);
    auto const self = make_path_in_graph_for_sections(d.a, { s3, s3 });
    EXPECT_EQ(self.forms.at(a.current_form).transition_probabilities.at({ s3, s3 }), 100.0f);
    // Fewer than two sections form no step, so nothing changes.
    EXPECT_EQ(make_path_in_graph_for_sections(d.a, { s1 }), d.a);
    EXPECT_EQ(make_path_in_graph_for_sections(d.a, {}), d.a);
}

} // namespace
} // namespace zan::model
