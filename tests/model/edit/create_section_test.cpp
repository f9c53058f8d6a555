#include "model/edit/create_section.hpp"
#include "model/edit/edit_sections.hpp"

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

} // namespace
} // namespace zan::model
