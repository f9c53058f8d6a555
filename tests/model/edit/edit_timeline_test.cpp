/*
 * Tests edits made on the list of sections: splitting regions, linking neighbours in the current
 * form, and adding, replacing or resizing an item. The fixture holds a document, an editor and a
 * form with weights set beforehand; running an edit returns a new pair and leaves the fixture
 * alone, so it doubles as the expected state where nothing may change. Selected items are checked
 * by their range in seconds: with sections of 4 s, item n starts at 4n. Refused edits are checked
 * by exception type and text.
 */
#include "model/edit/edit_timeline.hpp"

#include "model/arrangement/timeline_action.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/selection_queries.hpp"
#include "tests/model/edit/error_text.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;
using test::document;
using test::expect_error_text;

// Sections of 8 beats at 120 bpm (4 s) on a given list, and a current form
// holding a few weights that no edit here should touch.
struct listed
{
    document d{ 3, 3 };
    editor e;
    form_id current = test::id<form_id>(1);

    explicit listed(std::initializer_list<int> list)
    {
        d.set_timeline(list);
        form f;
        f.id = current;
        f.start_probabilities = f.start_probabilities.set(document::sec(1), 40.0f);
        f.transition_probabilities =
          f.transition_probabilities.set({ document::sec(1), section_id{} }, 30.0f)
            .set({ document::sec(2), document::sec(3) }, 20.0f);
        d.a.forms = d.a.forms.insert(f);
        d.a.current_form = current;
        e.timeline = d.timeline();
    }

    std::pair<arrangement, editor> run(edit_timeline_action action) const
    {
        return update(d.a, e, std::move(action));
    }

    // The reference points into the arrangement passed in, which therefore has to outlive it.
    form const& form_of(arrangement const& a) const { return a.forms.at(current); }
};

TEST(edit_timeline, splitting_needs_picked_regions)
{
    listed l{ 1, 2 };
    l.d.add_region(1, 0, 4.0, 5.0, 10); // sounds 6 beats past the end
    l.e.timeline = l.d.timeline();
    auto const tracks = l.d.track_ids({ 0 });
    // Three selections without a picked region: a cursor, a time range, and a region selection
    // that is empty. The variant's index in the message tells which one failed.
    for (selection const& s :
         { selection{ cursor{ tracks, at(1, 0, 5.0), 0 } },
           selection{ time_selection{ tracks, at(1, 0, 4.0), at(1, 0, 6.0), at(1, 0, 4.0), 0 } },
           selection{ region_selection{} } }) {
        l.e.selection = s;
        auto const [a, e] = l.run(split_selected_regions_by_sections_action{});
        EXPECT_EQ(a, l.d.a) << s.index();
        EXPECT_EQ(e, l.e) << s.index();
    }
}

TEST(edit_timeline, connecting_sets_each_neighbouring_pair_to_100)
{
    listed l{ 1, 2, 1 };
    auto const [a, e] = l.run(connect_current_timeline_action{});
    // Starts from the weights before, so the comparison also proves that other pairs keep theirs.
    // The list 1, 2, 1 gives the pairs 1 to 2 and 2 to 1.
    auto expected = l.form_of(l.d.a).transition_probabilities;
    expected = expected.set({ document::sec(1), document::sec(2) }, 100.0f)
                 .set({ document::sec(2), document::sec(1) }, 100.0f);
    EXPECT_EQ(l.form_of(a).transition_probabilities, expected);
    EXPECT_EQ(l.form_of(a).start_probabilities, l.form_of(l.d.a).start_probabilities);
    EXPECT_EQ(e, l.e);

    listed one{ 2 };
    // A single item has no neighbour, so there is no pair to set.
    EXPECT_EQ(one.run(connect_current_timeline_action{}).first, one.d.a);
}

TEST(edit_timeline, adding_inserts_the_section_and_selects_its_item_on_the_selected_tracks)
{
    struct row
    {
        std::optional<std::uint64_t> index;
        std::vector<int> list;
        std::uint64_t item;
        double start; // seconds
    };
    // Without an index the section goes to the end, not to the cursor's item 1; index 3, the size
    // of the list, has the same result. The cursor lends only its tracks to the new selection.
    for (auto const& r : { row{ std::nullopt, { 1, 2, 3, 2 }, 3, 12.0 },
                           row{ 0, { 2, 1, 2, 3 }, 0, 0.0 },
                           row{ 3, { 1, 2, 3, 2 }, 3, 12.0 } }) {
        listed l{ 1, 2, 3 };
        l.e.selection = cursor{ l.d.track_ids({ 1, 2 }), at(1, 0, 2.0), 1 };
        auto const [a, e] = l.run(add_and_select_timeline_item_action{ r.index, document::sec(2) });
        timeline expected;
        for (int n : r.list)
            expected = expected.push_back(document::sec(n));
        EXPECT_EQ(a.timeline, expected);
        EXPECT_EQ(e.timeline.ids, expected);
        auto const* range = std::get_if<time_selection>(&e.selection);
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->tracks, l.d.track_ids({ 1, 2 }));
        EXPECT_EQ(range->start.index, r.item);
        EXPECT_EQ(time_range(e.timeline.items, e.selection), std::pair(r.start, r.start + 4.0));
    }
}

TEST(edit_timeline, replacing_selects_the_item_unless_the_section_already_stands_there)
{
    listed l{ 1, 2, 3 };
    l.e.selection = cursor{ l.d.track_ids({ 0 }), at(1, 0, 2.0), 0 };

    // Item 2 shows section 3 already, so even the selection stays: the cursor is not turned into a
    // range over the item.
    auto const [same_a, same_e] =
      l.run(replace_and_select_timeline_item_action{ 2, document::sec(3) });
    EXPECT_EQ(same_a, l.d.a);
    EXPECT_EQ(same_e, l.e);

    auto const [a, e] = l.run(replace_and_select_timeline_item_action{ 2, document::sec(1) });
    EXPECT_EQ(a.timeline[2], document::sec(1));
    EXPECT_EQ(time_range(e.timeline.items, e.selection), std::pair(8.0, 12.0));

    expect_error_text<std::out_of_range>(
      [&] {
          l.run(replace_and_select_timeline_item_action{ 3, document::sec(1) });
      },
      "out of range");
    // Adding accepts the list's size as an index, so 4 is the first one refused for three items;
    // replacing needs an existing item and refuses 3.
    expect_error_text<std::out_of_range>(
      [&] {
          l.run(add_and_select_timeline_item_action{ 4, document::sec(1) });
      },
      "index out of range");
}

TEST(edit_timeline, a_section_id_naming_no_section_is_refused)
{
    listed l{ 1, 2, 3 };
    // Index 1 is valid for both edits, which leaves the unknown id as the one cause of refusal.
    auto const unknown = document::sec(9);
    expect_error_text<std::out_of_range>(
      [&] {
          l.run(add_and_select_timeline_item_action{ 1, unknown });
      },
      "key not found");
    expect_error_text<std::out_of_range>(
      [&] {
          l.run(replace_and_select_timeline_item_action{ 1, unknown });
      },
      "key not found");
}

TEST(edit_timeline, a_length_drag_keeps_the_edited_occurrence_in_place_on_screen)
{
    // The view shifts by the change in length of the earlier occurrences. Shrinking from 8 to 4
    // beats takes 2 s off each of two, 1280 px in all, so 2000 becomes 720; a length of 0 would
    // give 100 - 2560, and the offset stops at 0. Items 0 and 2 have no earlier occurrence of
    // their section, so nothing shifts.
    struct row
    {
        std::uint64_t item;
        double duration;
        double offset_before;
        double offset_after;
    };
    // Item 3 follows two occurrences of its section: 2 x 4 beats at 120 bpm
    // are 4 s, 1280 px at 320 px/s; item 2 shows another section.
    for (auto const& r : { row{ 3, 12.0, 100.0, 1380.0 },
                           row{ 0, 12.0, 100.0, 100.0 },
                           row{ 2, 12.0, 100.0, 100.0 },
                           row{ 3, 4.0, 2000.0, 720.0 },
                           row{ 3, 0.0, 100.0, 0.0 } }) {
        listed l{ 1, 1, 2, 1 };
        l.d.add_region(1, 0, 6.0, 2.0, 10);
        l.e.timeline = l.d.timeline();
        l.e.view.pixels_per_s = 320.0;
        l.e.view.offset_x = r.offset_before;
        auto edited = r.item == 2 ? 2 : 1;
        auto const [a, e] = l.run(change_timeline_section_duration_action{ r.item, r.duration });
        EXPECT_DOUBLE_EQ(e.view.offset_x, r.offset_after) << r.item << " " << r.duration;
        auto const& s = a.sections.at(document::sec(edited));
        EXPECT_EQ(s.duration, r.duration);
        // The regions stay in the section even when it becomes shorter, down to a length of 0.
        EXPECT_EQ(s.regions, l.d.a.sections.at(document::sec(edited)).regions);
        EXPECT_EQ(e.timeline, l.e.timeline); // the router's resync follows it
    }
}

TEST(edit_timeline, a_length_drag_refuses_missing_items_and_unusable_lengths)
{
    listed l{ 1, 2 };
    expect_error_text<std::out_of_range>(
      [&] {
          l.run(change_timeline_section_duration_action{ 2, 8.0 });
      },
      "index out of range");
    // Zero is not among these, since the drag accepts it as a length.
    for (double bad : { std::nan(""), -1.0, std::numeric_limits<double>::infinity() })
        expect_error_text<std::invalid_argument>(
          [&] {
              l.run(change_timeline_section_duration_action{ 0, bad });
          },
          "invalid section duration");
    // Item 1 still names section 2 after this, so the index passes and the section lookup fails.
    // It comes last because it alters the fixture.
    l.d.a.sections = l.d.a.sections.erase(document::sec(2));
    expect_error_text<std::out_of_range>(
      [&] {
          l.run(change_timeline_section_duration_action{ 1, 8.0 });
      },
      "key not found");
}

TEST(edit_timeline, actions_compare_by_member_and_describe_by_alternative)
{
    using add = add_and_select_timeline_item_action;
    auto const wrap = [](auto x) { return edit_timeline_action{ x }; };
    EXPECT_EQ(wrap(add{ std::nullopt, document::sec(1) }),
              wrap(add{ std::nullopt, document::sec(1) }));
    // No index and index 0 must stay different: the first adds at the end, the second at the
    // front.
    EXPECT_NE(wrap(add{ std::nullopt, document::sec(1) }), wrap(add{ 0, document::sec(1) }));
    EXPECT_NE(wrap(change_timeline_section_duration_action{ 1, 8.0 }),
              wrap(change_timeline_section_duration_action{ 1, 9.0 }));

    // Empty, so the texts come from the action alone; the sections named below do not exist in it.
    arrangement const a;
    struct row
    {
        edit_timeline_action action;
        std::string text;
    };
    for (auto const& r : std::vector<row>{
           { split_selected_regions_by_sections_action{}, "Split selected regions by sections" },
           { connect_current_timeline_action{}, "Connect current timeline" },
           { add{ 2, document::sec(1) }, "Add and select section in timeline" },
           { replace_and_select_timeline_item_action{ 1, document::sec(1) },
             "Replace and select section in timeline" },
           { change_timeline_section_duration_action{ 0, 4.0 }, "Change section duration" } })
        EXPECT_EQ(describe(r.action, a), r.text);
}

} // namespace
} // namespace zan::model
