#include "model/edit/selection_edits.hpp"

#include "model/timeline/time_pos.hpp"
#include "tests/model/edit/error_text.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zan::model {
namespace {

using test::at;
using test::cursor_at;
using test::document;
using test::range_of;

// Timeline 1 2 3 of 4 s items at 120 bpm. Track 1 has r11 in section 1 at
// beats 2 to 6, r21 in section 2 at beats 5 to 6 and r31 in section 3 at
// beats 6 to 7; nothing else.
struct selection_steps : ::testing::Test
{
    test::region_doc doc{ 4, 3, { 1, 2, 3 } };
    region_id r11 = doc.d.add_region(1, 1, 2.0, 2.0, 11);
    region_id r21 = doc.d.add_region(2, 1, 5.0, 0.5, 21);
    region_id r31 = doc.d.add_region(3, 1, 6.0, 0.5, 31);

    selection_steps() { doc.refresh(); }

    track_set tracks(std::initializer_list<int> positions) const
    {
        return doc.d.track_ids(positions);
    }

    selection step(edit_selection_action const& action, selection current)
    {
        doc.e.selection = std::move(current);
        return update(doc.d.a, doc.e, action).second.selection;
    }
};

TEST_F(selection_steps, track_steps_stop_at_the_ends)
{
    auto const t = at(1, 0, 1.0);
    EXPECT_EQ(step(selection_move_up_action{}, cursor{ tracks({ 0 }), t, 0 }),
              cursor_at(tracks({ 0 }), t, 0));
    EXPECT_EQ(step(selection_move_down_action{}, cursor{ tracks({ 3 }), t, 3 }),
              cursor_at(tracks({ 3 }), t, 3));
    EXPECT_EQ(step(selection_move_up_action{}, cursor{ tracks({ 2 }), t, 2 }),
              cursor_at(tracks({ 1 }), t, 1));
    // No track selected: the first track, the anchor below it going down.
    EXPECT_EQ(step(selection_move_down_action{}, cursor{ {}, t, -1 }),
              cursor_at(tracks({ 0 }), t, 1));
    EXPECT_EQ(step(selection_move_up_action{}, cursor{ {}, t, -1 }),
              cursor_at(tracks({ 0 }), t, 0));
}

TEST_F(selection_steps, extending_down_then_up_restores_one_track)
{
    auto const range =
      time_selection{ tracks({ 1 }), at(1, 0, 1.0), at(1, 0, 3.0), at(1, 0, 1.0), 1 };
    auto const down = step(selection_move_down_action{ true }, range);
    EXPECT_EQ(std::get<time_selection>(down).tracks, tracks({ 1, 2 }));
    EXPECT_EQ(std::get<time_selection>(down).track_anchor, 1);
    EXPECT_EQ(step(selection_move_up_action{ true }, down), selection{ range });
}

TEST_F(selection_steps, a_region_selection_stepped_up_becomes_a_time_selection_above)
{
    auto const regions = doc.picked({ doc.pick(0, 1, 0) });
    EXPECT_EQ(step(selection_move_up_action{}, regions),
              range_of(tracks({ 0 }), at(1, 0, 2.0), at(1, 0, 6.0), at(1, 0, 2.0), 0));
}

TEST_F(selection_steps, stepping_in_an_arrangement_without_tracks_fails)
{
    doc.d.a.track_order = {};
    test::expect_error_text<std::out_of_range>(
      [&] { step(selection_move_down_action{}, cursor{}); }, "out of range");
}

TEST_F(selection_steps, previous_goes_to_region_edges_and_section_starts)
{
    // Track 3 has no region: the start of the item, then of the one before.
    auto const first =
      step(selection_move_previous_action{}, cursor{ tracks({ 3 }), at(3, 2, 5.0), 3 });
    EXPECT_EQ(first, cursor_at(tracks({ 3 }), at(2, 1, 8.0), 3));
    EXPECT_EQ(step(selection_move_previous_action{}, first),
              cursor_at(tracks({ 3 }), at(1, 0, 8.0), 3));

    // From the start of item 2 on track 1, which has a lane there too: the
    // end of r21, 2 beats before that start.
    EXPECT_EQ(step(selection_move_previous_action{}, cursor{ tracks({ 1 }), at(3, 2, 0.0), 1 }),
              cursor_at(tracks({ 1 }), at(2, 1, 6.0), 1));
    // Inside r11: its start; after it: its end.
    EXPECT_EQ(step(selection_move_previous_action{}, cursor{ tracks({ 1 }), at(1, 0, 3.0), 1 }),
              cursor_at(tracks({ 1 }), at(1, 0, 2.0), 1));
    EXPECT_EQ(step(selection_move_previous_action{}, cursor{ tracks({ 1 }), at(1, 0, 7.0), 1 }),
              cursor_at(tracks({ 1 }), at(1, 0, 6.0), 1));
}

TEST_F(selection_steps, next_goes_to_region_edges_and_section_ends)
{
    auto const in_item_0 = cursor{ {}, at(1, 0, 1.0), 0 };
    auto const one = step(selection_move_next_action{}, in_item_0);
    EXPECT_EQ(one, cursor_at({}, at(1, 0, 8.0), 0));
    auto const two = step(selection_move_next_action{}, one);
    EXPECT_EQ(two, cursor_at({}, at(2, 1, 8.0), 0));
    auto const three = step(selection_move_next_action{}, two);
    EXPECT_EQ(three, cursor_at({}, at(3, 2, 8.0), 0));
    EXPECT_EQ(step(selection_move_next_action{}, three), three);

    // On track 1: r11's start, its end, then r21's start in the next item.
    auto const a = step(selection_move_next_action{}, cursor{ tracks({ 1 }), at(1, 0, 0.5), 1 });
    EXPECT_EQ(a, cursor_at(tracks({ 1 }), at(1, 0, 2.0), 1));
    auto const b = step(selection_move_next_action{}, a);
    EXPECT_EQ(b, cursor_at(tracks({ 1 }), at(1, 0, 6.0), 1));
    auto const c = step(selection_move_next_action{}, b);
    EXPECT_EQ(c, cursor_at(tracks({ 1 }), at(1, 0, 8.0), 1));
    EXPECT_EQ(step(selection_move_next_action{}, c), cursor_at(tracks({ 1 }), at(2, 1, 5.0), 1));
}

TEST_F(selection_steps, extending_in_time)
{
    auto const c = cursor{ tracks({ 1 }), at(1, 0, 3.0), 1 };
    EXPECT_EQ(step(selection_move_next_action{ true }, c),
              range_of(tracks({ 1 }), at(1, 0, 3.0), at(1, 0, 6.0), at(1, 0, 3.0), 1));
    EXPECT_EQ(step(selection_move_previous_action{ true }, c),
              range_of(tracks({ 1 }), at(1, 0, 2.0), at(1, 0, 3.0), at(1, 0, 3.0), 1));

    // The anchor at the end: next moves the start, and passing the anchor
    // collapses to a cursor there.
    auto const to_anchor =
      time_selection{ tracks({ 1 }), at(1, 0, 1.0), at(1, 0, 4.0), at(1, 0, 4.0), 1 };
    auto const moved = step(selection_move_next_action{ true }, to_anchor);
    EXPECT_EQ(moved, range_of(tracks({ 1 }), at(1, 0, 2.0), at(1, 0, 4.0), at(1, 0, 4.0), 1));
    EXPECT_EQ(step(selection_move_next_action{ true }, moved),
              cursor_at(tracks({ 1 }), at(1, 0, 4.0), 1));

    // Plain steps turn a range into a cursor at its start or end.
    EXPECT_EQ(step(selection_move_previous_action{}, to_anchor),
              cursor_at(tracks({ 1 }), at(1, 0, 1.0), 1));
    EXPECT_EQ(step(selection_move_next_action{}, to_anchor),
              cursor_at(tracks({ 1 }), at(1, 0, 4.0), 1));
}

TEST_F(selection_steps, an_empty_timeline_keeps_cursors_and_extended_ranges)
{
    doc.e.timeline.items = {};
    auto const c = cursor{ tracks({ 1 }), at(1, 0, 3.0), 1 };
    EXPECT_EQ(step(selection_move_previous_action{}, c), selection{ c });
    EXPECT_EQ(step(selection_move_next_action{ true }, c), selection{ c });
    auto const t = time_selection{ tracks({ 1 }), at(1, 0, 1.0), at(1, 0, 4.0), at(1, 0, 1.0), 1 };
    EXPECT_EQ(step(selection_move_previous_action{ true }, t), selection{ t });
}

// ---- dragging

TEST_F(selection_steps, dragging_a_time_selection_moves_or_copies_its_material)
{
    // r11 (beats 2 to 6 of item 0, 1 s to 3 s) dragged 4 s later and one
    // track down, without snapping: it lands at beats 2 to 6 of item 1.
    auto const range =
      time_selection{ tracks({ 1 }), at(1, 0, 2.0), at(1, 0, 6.0), at(1, 0, 2.0), 1 };
    for (bool copy : { false, true }) {
        doc.e.selection = empty_selection();
        auto const [a, e] =
          update(doc.d.a, doc.e, move_selection_action{ 1.0, 5.0, 1, 2, true, copy, range });
        auto const landed = doc.lane_of(a, 2, 2);
        ASSERT_EQ(landed.size(), 1u) << copy;
        EXPECT_DOUBLE_EQ(landed[0].start_time, 2.0);
        EXPECT_EQ(doc.lane_of(a, 1, 1).size(), copy ? 1u : 0u);
        EXPECT_EQ(e.selection,
                  range_of(tracks({ 2 }), at(2, 1, 2.0), at(2, 1, 6.0), at(2, 1, 2.0), 2));
    }

    auto const still =
      update(doc.d.a, doc.e, move_selection_action{ 1.0, 5.0, 1, 2, true, false, cursor{} });
    EXPECT_EQ(still.first, doc.d.a);
    EXPECT_EQ(still.second, doc.e);
}

} // namespace
} // namespace zan::model
