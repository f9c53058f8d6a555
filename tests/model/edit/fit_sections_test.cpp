/*
 * Checks that fitting sets a section's length, in beats, to where its content ends, first by
 * calling the function on one section and then through the action on selected items. Regions are
 * given with a start in beats and a length in seconds, so the tempo decides the expected numbers.
 */
#include "model/edit/edit_sections.hpp"
#include "model/edit/fit_sections.hpp"

#include "model/editor/selection_action.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zan::model {
namespace {

using test::document;

TEST(fit_sections, a_section_takes_the_furthest_end_of_its_lanes_last_regions)
{
    // One length is below the expected 14 beats and one above, so the section has to grow in one
    // pass and shrink in the other.
    for (double before : { 8.0, 16.0 }) {
        document d{ 3, 1 };
        d.a.sections = d.a.sections.update(document::sec(1), [&](section s) {
            s.duration = before;
            s.bpm = 60.0; // a second per beat
            return s;
        });
        d.add_region(1, 0, 10.0, 2.0, 1); // ends at 12
        d.add_region(1, 0, 0.0, 20.0, 5); // ends at 20, but is not the last
        d.add_region(1, 1, 2.0, 8.0, 2);
        d.add_region(1, 1, 11.0, 3.0, 3); // ends at 14
        // The lanes' last regions end at 12, 14 and 1, and the furthest of these counts.
        d.add_region(1, 2, 0.0, 1.0, 4);
        auto const a = fit_section_to_contents(d.a, document::sec(1));
        EXPECT_DOUBLE_EQ(a.sections.at(document::sec(1)).duration, 14.0) << before;
    }
    document d{ 1, 1 };
    d.a.sections = d.a.sections.update(document::sec(1), [&](section s) {
        // An empty lane gives no end to fit to, so the section keeps its length.
        s.regions = s.regions.set(d.tracks[0], lane{});
        return s;
    });
    EXPECT_EQ(fit_section_to_contents(d.a, document::sec(1)), d.a);
    EXPECT_EQ(fit_section_to_contents(d.a, document::sec(9)), d.a);
}

TEST(fit_sections, the_action_fits_every_selected_item_and_refuses_one_past_the_list)
{
    document d{ 1, 3 };
    d.add_region(1, 0, 0.0, 2.0, 1); // 4 beats at 120 bpm
    d.add_region(2, 0, 0.0, 1.0, 2);
    // Fitting would make this 6 beats; section 3 is not selected and keeps its 8.
    d.add_region(3, 0, 0.0, 3.0, 3);
    d.set_timeline({ 1, 2, 3 });
    editor e;
    e.timeline = d.timeline();
    e.selection =
      update(e.selection, select_timeline_items_action{ 0, 1 }, d.a, e.timeline, e.view);
    auto const [a, same] =
      update(d.a, e, edit_sections_action{ fit_sections_to_contents_action{} });
    EXPECT_DOUBLE_EQ(a.sections.at(document::sec(1)).duration, 4.0);
    EXPECT_DOUBLE_EQ(a.sections.at(document::sec(2)).duration, 2.0);
    EXPECT_DOUBLE_EQ(a.sections.at(document::sec(3)).duration, 8.0);
    EXPECT_EQ(same, e);

    // The editor still selects items 0 and 1, but the list now ends at item 0.
    d.set_timeline({ 1 });
    EXPECT_THROW(update(d.a, e, edit_sections_action{ fit_sections_to_contents_action{} }),
                 std::out_of_range);
}

} // namespace
} // namespace zan::model
