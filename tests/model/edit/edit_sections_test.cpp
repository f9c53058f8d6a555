/*
 * Tests the actions that move, copy, add and reorder sections, along with the undo texts and
 * equality of the actions. The shared fixture holds an arrangement and an editor as the state
 * before; running an action returns a new pair and leaves the fixture as it was, so several
 * actions can start from one state and be compared with it. Expected lists are written as section
 * numbers and turned into ids, while the resulting selection is read back as item positions.
 */
#include "model/edit/edit_sections.hpp"

#include "model/arrangement/timeline_action.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/selection_queries.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::document;

// Six sections on a timeline of them in order (item p shows section p + 1),
// and a current form.
struct six
{
    document d{ 1, 6 };
    editor e;
    form_id current = test::id<form_id>(1);

    six()
    {
        d.set_timeline({ 1, 2, 3, 4, 5, 6 });
        form f;
        f.id = current;
        d.a.forms = d.a.forms.insert(f);
        d.a.current_form = current;
        // Taken after the list is set, because selections are resolved against the editor's
        // timeline and not against the arrangement's.
        e.timeline = d.timeline();
    }

    void select_items(std::uint64_t first, std::uint64_t last)
    {
        e.selection =
          update(e.selection, select_timeline_items_action{ first, last }, d.a, e.timeline, e.view);
    }

    std::pair<arrangement, editor> run(edit_sections_action action) const
    {
        return update(d.a, e, std::move(action));
    }
};

timeline items(std::vector<int> const& sections)
{
    timeline t;
    for (int n : sections)
        t = t.push_back(document::sec(n));
    return t;
}

std::set<std::uint64_t> selected(editor const& e)
{
    auto const s = section_selection(e.selection, e.timeline);
    return { s.begin(), s.end() };
}

TEST(edit_sections, moving_items_puts_them_as_a_selected_block_at_the_drop_gap)
{
    struct row
    {
        std::uint64_t from;
        std::uint64_t to;
        std::set<std::uint64_t> moved;
        std::vector<int> sections; // section numbers, item p + 1 before
        std::set<std::uint64_t> chosen;
    };
    // Gaps count in the list before the move: gap p lies before item p, gap 6 after the last. The
    // block starts at the gap less the moved items that stood before it. In the first row items 1
    // and 2 leave from before gap 5, so it starts at 5 - 2 = 3; in the third only item 1 stood
    // before gap 3, so it starts at 2 and item 4 joins it there.
    std::vector<row> const rows{
        { 1, 5, { 1, 2 }, { 1, 4, 5, 2, 3, 6 }, { 3, 4 } },
        { 4, 1, { 3, 4 }, { 1, 4, 5, 2, 3, 6 }, { 1, 2 } },
        { 1, 3, { 1, 4 }, { 1, 3, 2, 5, 4, 6 }, { 2, 3 } },
        { 1, 2, { 1, 4, 5 }, { 1, 2, 5, 6, 3, 4 }, { 1, 2, 3 } },
        { 0, 6, { 0 }, { 2, 3, 4, 5, 6, 1 }, { 5 } },
    };
    for (auto const& r : rows) {
        six s;
        persist::set<std::uint64_t> moved;
        for (auto i : r.moved)
            moved = moved.insert(i);
        auto const [a, e] = s.run(move_sections_action{ r.from, r.to, moved, false });
        EXPECT_EQ(a.timeline, items(r.sections)) << r.from << " to " << r.to;
        EXPECT_EQ(e.timeline.ids, a.timeline);
        EXPECT_EQ(selected(e), r.chosen) << r.from << " to " << r.to;
        EXPECT_EQ(a.sections, s.d.a.sections);
    }
}

// Every move of one to three of five items (a repeated section among them),
// pressed on any of them, to every gap, against the block put down at the
// gap of the list before the move.
TEST(edit_sections, every_scattered_move_lands_at_its_gap)
{
    std::vector<int> const before{ 1, 2, 1, 3, 4 };
    for (unsigned mask = 1; mask < 32; ++mask) {
        std::vector<std::uint64_t> chosen;
        for (std::uint64_t i = 0; i < 5; ++i)
            if (mask & (1u << i))
                chosen.push_back(i);
        if (chosen.size() > 3)
            continue;
        persist::set<std::uint64_t> moved;
        for (auto const i : chosen)
            moved = moved.insert(i);
        for (std::uint64_t to = 0; to <= 5; ++to) {
            // A gap just before a moved item is left out; the next test covers such a drop, at the
            // pressed item, as a move without effect.
            if (moved.count(to))
                continue;
            std::vector<int> expected;
            std::uint64_t first = 0;
            // Builds the reference by walking the old list and putting the block in on reaching
            // the gap. Moving items 0 and 3 to gap 2 passes over item 0, takes 2, puts down 1 and
            // 3 with first = 1, then adds 1 and 4, giving 2, 1, 3, 1, 4. The walk goes on to 5 to
            // include a drop after the last item.
            for (std::uint64_t gap = 0; gap <= 5; ++gap) {
                if (gap == to) {
                    first = expected.size();
                    for (auto const i : chosen)
                        expected.push_back(before[i]);
                }
                if (gap < 5 && !moved.count(gap))
                    expected.push_back(before[gap]);
            }
            std::set<std::uint64_t> block;
            for (std::uint64_t k = 0; k < chosen.size(); ++k)
                block.insert(first + k);
            // Whichever of the moved items is pressed, the list and the selected block must come
            // out alike.
            for (auto const from : chosen) {
                document d{ 1, 4 };
                d.set_timeline({ 1, 2, 1, 3, 4 });
                editor e;
                e.timeline = d.timeline();
                auto const [a, after] =
                  update(d.a, e, move_sections_action{ from, to, moved, false });
                EXPECT_EQ(a.timeline, items(expected)) << mask << " from " << from << " to " << to;
                // A move that leaves the order as it was changes nothing.
                if (expected == before)
                    EXPECT_EQ(after.selection, e.selection) << mask << " from " << from;
                else
                    EXPECT_EQ(selected(after), block) << mask << " from " << from << " to " << to;
            }
        }
    }
}

TEST(edit_sections, a_move_without_effect_changes_nothing)
{
    six s;
    // A selection is made first so that comparing the editors would show it being cleared or
    // replaced.
    s.select_items(0, 0);
    auto const one_two = persist::set<std::uint64_t>{}.insert(1).insert(2);
    // In turn: a drop at the gap before the pressed item, an empty set of items, and a copying
    // drop at gap 2, which lies inside the block of items 1 and 2.
    for (auto const& x : { move_sections_action{ 1, 1, one_two, false },
                           move_sections_action{ 1, 4, {}, true },
                           move_sections_action{ 1, 2, one_two, true } }) {
        auto const [a, e] = s.run(x);
        EXPECT_EQ(a, s.d.a);
        EXPECT_EQ(e, s.e);
    }
}

TEST(edit_sections, a_copying_move_drops_selected_copies_and_keeps_the_originals)
{
    six s;
    auto const one_two = persist::set<std::uint64_t>{}.insert(1).insert(2);
    auto const [a, e] = s.run(move_sections_action{ 1, 5, one_two, true });
    ASSERT_EQ(a.timeline.size(), 8u);
    EXPECT_EQ(a.timeline.take(5), items({ 1, 2, 3, 4, 5 }));
    EXPECT_EQ(a.timeline[7], document::sec(6));
    EXPECT_EQ(a.sections.size(), 8u);
    for (std::size_t p : { 5u, 6u }) {
        EXPECT_FALSE(s.d.a.sections.count(a.timeline[p])) << p;
        EXPECT_TRUE(a.sections.count(a.timeline[p])) << p;
    }
    // Copies of sections 2 and 3 stand right after them in the section order.
    EXPECT_EQ(a.section_order[2], a.timeline[5]);
    // Index 4 and not 3, since the first copy has pushed section 3 from index 2 to 3.
    EXPECT_EQ(a.section_order[4], a.timeline[6]);
    EXPECT_EQ(selected(e), (std::set<std::uint64_t>{ 5, 6 }));
}

TEST(edit_sections, adding_a_section_without_selection_on_an_empty_list)
{
    six s;
    s.d.a.timeline = {};
    // The list was emptied by hand, so the editor's timeline is rebuilt to match it before the
    // action runs.
    s.e.timeline = s.d.timeline();
    auto const [a, e] = s.run(add_new_section_action{ true });
    ASSERT_EQ(a.section_order.size(), 7u);
    // Emptying the list left six sections in the section order, so the new one has index 6 there
    // although it is item 0 of the list.
    auto const added = a.section_order[6];
    EXPECT_EQ(a.sections.at(added).duration, 16.0);
    EXPECT_EQ(a.timeline, timeline{}.push_back(added));
    EXPECT_EQ(selected(e), (std::set<std::uint64_t>{ 0 }));
    // A link was asked for, but there is no item to link from, so the form stays as it is.
    EXPECT_EQ(a.forms, s.d.a.forms);
}

TEST(edit_sections, adding_a_section_after_selected_items_links_from_the_last)
{
    for (bool link : { true, false }) {
        six s;
        s.select_items(2, 4);
        auto const [a, e] = s.run(add_new_section_action{ link });
        ASSERT_EQ(a.section_order.size(), 7u);
        // Items 2 to 4 show sections 3 to 5; the new section follows section 5 both in the section
        // order and in the list.
        auto const added = a.section_order[5];
        EXPECT_EQ(a.section_order[4], document::sec(5));
        EXPECT_EQ(a.timeline.size(), 7u);
        EXPECT_EQ(a.timeline[5], added);
        EXPECT_EQ(a.timeline[6], document::sec(6));
        EXPECT_EQ(selected(e), (std::set<std::uint64_t>{ 5 }));
        auto const& f = a.forms.at(s.current);
        persist::map<section_transition, float> expected;
        if (link)
            expected = expected.set({ document::sec(5), added }, 100.0f);
        EXPECT_EQ(f.transition_probabilities, expected) << link;
        EXPECT_TRUE(f.start_probabilities.empty());
    }
}

TEST(edit_sections, reordering_moves_the_dragged_section_or_the_selected_block)
{
    six s;
    s.select_items(0, 1);
    // Indices here count in the section order. Index 4 is section 5, outside the selected sections
    // 1 and 2, so it moves alone.
    auto const [alone, e1] = s.run(reorder_sections_action{ 4, 0 });
    EXPECT_EQ(alone.section_order, items({ 5, 1, 2, 3, 4, 6 }));
    EXPECT_EQ(e1, s.e);
    // Index 1 is section 2, which is selected, so section 1 goes along; gap 5 of the old order
    // lies before section 6.
    auto const [block, e2] = s.run(reorder_sections_action{ 1, 5 });
    EXPECT_EQ(block.section_order, items({ 3, 4, 5, 1, 2, 6 }));
    auto const [end, e3] = s.run(reorder_sections_action{ 0, 99 });
    EXPECT_EQ(end.section_order, items({ 3, 4, 5, 6, 1, 2 }));

    try {
        // One past the last index: the dragged index is refused, whereas a target past the end, as
        // above, is taken as the end.
        s.run(reorder_sections_action{ 6, 0 });
        ADD_FAILURE() << "no failure";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "bad section index!");
    }
}

TEST(edit_sections, undo_texts_depend_only_on_the_alternative)
{
    arrangement const a;
    struct row
    {
        edit_sections_action action;
        std::string text;
    };
    std::vector<row> const rows{
        { move_sections_action{}, "Move sections" },
        { move_sections_action{ 1, 2, {}, true }, "Move sections" },
        { split_section_action{}, "Split section" },
        { join_sections_action{}, "Join sections" },
        { add_new_section_action{ true }, "Add section" },
        { reorder_sections_action{ 3, 1 }, "Reorder sections" },
        { create_section_from_selection_action{}, "Create section from selection" },
        { fit_sections_to_contents_action{}, "Fit section to contents" },
    };
    for (auto const& r : rows)
        EXPECT_EQ(describe(r.action, a), r.text);
    // These two differ in the copy flag alone and must compare unequal, although they share one
    // undo text.
    edit_sections_action const copy = move_sections_action{ 1, 2, {}, true };
    edit_sections_action const move = move_sections_action{ 1, 2, {}, false };
    edit_sections_action const reorder = reorder_sections_action{ 1, 2 };
    edit_sections_action const same = reorder_sections_action{ 1, 2 };
    edit_sections_action const other = reorder_sections_action{ 1, 3 };
    EXPECT_TRUE(reorder == same);
    EXPECT_FALSE(reorder == other);
    EXPECT_FALSE(copy == move);
}

} // namespace
} // namespace zan::model
