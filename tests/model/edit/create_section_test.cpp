#include "model/edit/create_section.hpp"
#include "model/edit/edit_sections.hpp"

#include "model/editor/selection_queries.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "tests/model/edit/lane_fixture.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

namespace zan::model {
namespace {

using test::at;
using test::document;

// Sections 1 and 2 of 16 beats (8 s at 120 bpm) on the list 1, 2; a region
// on track 0 of section 1 from 2 s to 8 s.
struct two
{
    document d{ 2, 2 };
    editor e;

    two()
    {
        for (int i : { 1, 2 })
            d.a.sections = d.a.sections.update(document::sec(i), [](section s) {
                s.duration = 16.0;
                return s;
            });
        d.add_region(1, 0, 4.0, 6.0, 10);
        d.set_timeline({ 1, 2 });
        e.timeline = d.timeline();
    }

    std::pair<arrangement, editor> create(time_pos start, time_pos end)
    {
        e.selection = time_selection{ d.track_ids({ 0 }), start, end, start, 0 };
        return update(d.a, e, edit_sections_action{ create_section_from_selection_action{} });
    }
};

TEST(create_section, the_selected_time_becomes_a_section_after_the_item)
{
    two t;
    auto const [a, e] = t.create(at(1, 0, 4.0), at(1, 0, 12.0)); // 2 s to 6 s
    ASSERT_EQ(a.timeline.size(), 3u);
    auto const n = a.timeline[1];
    EXPECT_EQ(a.section_order[1], n);
    auto const& created = a.sections.at(n);
    EXPECT_DOUBLE_EQ(created.duration, 8.0);
    auto const& copies = created.regions.at(t.d.tracks[0]);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_DOUBLE_EQ(copies[0].start_time, 0.0);
    EXPECT_DOUBLE_EQ(copies[0].duration_raw, 4.0);
    EXPECT_EQ(a.sections.at(document::sec(1)), t.d.a.sections.at(document::sec(1)));

    auto const* range = std::get_if<time_selection>(&e.selection);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->start.index, 1u);
    EXPECT_DOUBLE_EQ(range->start.beats, 0.0);
    // 4 s on: the new item's end, named as the start of the item after it.
    EXPECT_EQ(range->end.index, 2u);
    EXPECT_DOUBLE_EQ(range->end.beats, 0.0);
}

TEST(create_section, a_cursor_or_a_short_selection_makes_no_section)
{
    two t;
    t.e.selection = cursor{ {}, at(1, 0, 4.0), 0 };
    auto const [a, e] =
      update(t.d.a, t.e, edit_sections_action{ create_section_from_selection_action{} });
    EXPECT_EQ(a, t.d.a);
    EXPECT_EQ(e, t.e);

    auto [b, f] = t.create(at(1, 0, 4.0), at(1, 0, 4.8)); // 0.4 s
    EXPECT_NE(b.generator, t.d.a.generator);
    b.generator = t.d.a.generator;
    EXPECT_EQ(b, t.d.a);
}

TEST(create_section, selected_regions_are_copied_and_the_copies_become_the_selection)
{
    two t;
    auto const original = t.d.a.sections.at(document::sec(1));
    // The region runs from 2 s to 8 s, the end of item 0: item 1 (8 s to
    // 16 s) is where the selection ends.
    t.e.selection =
      region_selection{ pick_table{}.insert(pick_timeline(t.d.a, t.e.timeline.items, 0, 0, 0)) };
    auto const [a, e] =
      update(t.d.a, t.e, edit_sections_action{ create_section_from_selection_action{} });
    auto const drawn = test::drawn_ids(t.d.a.generator, 2); // the copy, then the section
    ASSERT_EQ(a.timeline.size(), 3u);
    EXPECT_EQ(a.timeline[2], section_id{ drawn[1].value });
    auto const& created = a.sections.at(a.timeline[2]);
    EXPECT_DOUBLE_EQ(created.duration, 12.0);
    auto const& copies = created.regions.at(t.d.tracks[0]);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].id, drawn[0]);
    EXPECT_DOUBLE_EQ(copies[0].start_time, 0.0);
    EXPECT_DOUBLE_EQ(copies[0].duration_raw, 6.0);
    EXPECT_EQ(a.sections.at(document::sec(1)), original);

    auto const* chosen = std::get_if<region_selection>(&e.selection);
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(chosen->regions.size(), 1u);
    EXPECT_TRUE(chosen->regions.count({ drawn[0], 2 }));
}

TEST(create_section, a_selection_ending_between_two_items_refers_to_the_later_one)
{
    // Five sections of 8 beats (4 s) in order; item 3 ends at 16 s.
    document d{ 1, 5 };
    d.set_timeline({ 1, 2, 3, 4, 5 });
    d.add_region(4, 0, 4.0, 1.0, 10);
    form f;
    f.id = test::id<form_id>(1);
    f.transition_probabilities =
      f.transition_probabilities.set({ document::sec(5), document::sec(1) }, 30.0f)
        .set({ document::sec(2), document::sec(5) }, 40.0f)
        .set({ document::sec(4), document::sec(5) }, 50.0f);
    d.a.forms = d.a.forms.insert(f);
    d.a.current_form = f.id;
    editor e;
    e.timeline = d.timeline();
    e.selection =
      time_selection{ d.track_ids({ 0 }), at(4, 3, 4.0), at(4, 3, 8.0), at(4, 3, 4.0), 0 };
    auto const [a, after] =
      update(d.a, e, edit_sections_action{ create_section_from_selection_action{} });

    ASSERT_EQ(a.timeline.size(), 6u);
    auto const n = a.timeline[5];
    EXPECT_EQ(a.section_order[5], n);
    EXPECT_DOUBLE_EQ(a.sections.at(n).duration, 4.0);
    auto expected = f.transition_probabilities;
    // Section 5's transitions, not section 4's: no (n, 5).
    expected = expected.set({ n, document::sec(1) }, 30.0f)
                 .set({ document::sec(2), n }, 40.0f)
                 .set({ document::sec(4), n }, 50.0f);
    EXPECT_EQ(a.forms.at(f.id).transition_probabilities, expected);
    auto const& copies = a.sections.at(n).regions.at(d.tracks[0]);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_DOUBLE_EQ(copies[0].start_time, 0.0);
    EXPECT_EQ(time_range(after.timeline.items, after.selection), std::pair(20.0, 22.0));
}

TEST(create_section, a_range_in_the_part_playback_appended_lands_in_the_new_section)
{
    // Playback appended section 1 again: item 2, 16 s to 24 s, off the list.
    // 18 s to 22 s of it (the region sounds there) becomes a section at the
    // list's end, item 2 of the rebuilt timeline.
    two t;
    t.e.timeline = expand_timeline(t.d.a, t.e.timeline, document::sec(1));
    ASSERT_EQ(t.e.timeline.items.size(), 3u);
    auto const [a, e] = t.create(at(1, 2, 4.0), at(1, 2, 12.0));
    ASSERT_EQ(a.timeline.size(), 3u);
    auto const n = a.timeline[2];
    auto const& created = a.sections.at(n);
    EXPECT_DOUBLE_EQ(created.duration, 8.0);
    auto const& copies = created.regions.at(t.d.tracks[0]);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_DOUBLE_EQ(copies[0].start_time, 0.0);
    EXPECT_DOUBLE_EQ(copies[0].duration_raw, 4.0);
    auto const [from, to] = time_range(e.timeline.items, e.selection);
    EXPECT_DOUBLE_EQ(from, 16.0);
    EXPECT_DOUBLE_EQ(to, 20.0);
}

} // namespace
} // namespace zan::model
