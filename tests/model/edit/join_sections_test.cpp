/*
 * Checks that joining makes a new section from the selected items, laid end to end, while the
 * sections it was made from stay as they were. The fixture builds a document with a current form;
 * a test edits its sections, then join() selects a range of items and runs the action on them. The
 * new section goes into the list after the last joined item and becomes the selection. What the
 * tests look at is what has to change on the way: start beats, region ids, group numbers, the name
 * and the form's probabilities.
 */
#include "model/edit/edit_sections.hpp"
#include "model/edit/join_sections.hpp"

#include "model/arrangement/timeline_action.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace zan::model {
namespace {

using test::document;

// A (8 beats), B (4 beats) and C on the list A, B, C; a current form.
struct abc_with_form
{
    document d{ 2, 3 };
    editor e;
    form_id current = test::id<form_id>(1);

    abc_with_form()
    {
        std::vector<std::string> const names{ "A", "B", "C" };
        for (int i = 1; i <= 3; ++i)
            d.a.sections = d.a.sections.update(document::sec(i), [&](section s) {
                // Only B gets a length of its own; A and C keep the default of 8 beats.
                s.name = names[static_cast<std::size_t>(i - 1)];
                if (i == 2)
                    s.duration = 4.0;
                return s;
            });
        d.set_timeline({ 1, 2, 3 });
        form f;
        f.id = current;
        d.a.forms = d.a.forms.insert(f);
        d.a.current_form = current;
    }

    void edit(int number, auto change)
    {
        // Sections are values in a persistent container, so a change is made to a copy, which is
        // then stored back under the same id.
        d.a.sections = d.a.sections.update(document::sec(number), [&](section s) {
            change(s);
            return s;
        });
    }

    void group(int number, region_id r, int g)
    {
        // Searches the section's lanes for the region by id, so a caller needs neither its track
        // nor its index.
        edit(number, [&](section& s) {
            for (auto const& [track, l] : s.regions)
                for (std::size_t i = 0; i < l.size(); ++i)
                    if (l[i].id == r) {
                        auto x = l[i];
                        x.group.value = g;
                        s.regions = s.regions.set(track, l.set(i, x));
                    }
        });
    }

    std::pair<arrangement, editor> join(std::uint64_t first, std::uint64_t last)
    {
        // The timeline is taken again on each call, because the tests add regions and edit
        // sections after the fixture is built, and the selection is worked out against it. Both
        // ends of the item range are included. The document is not changed, so a test can compare
        // the result with s.d.a.
        e.timeline = d.timeline();
        e.selection =
          update(e.selection, select_timeline_items_action{ first, last }, d.a, e.timeline, e.view);
        return update(d.a, e, edit_sections_action{ join_sections_action{} });
    }
};

TEST(join_sections, lays_sections_end_to_end_with_groups_renumbered_and_overlaps_cut)
{
    abc_with_form s;
    auto const a_tail = s.d.add_region(1, 0, 6.0, 2.0, 10); // beats 6 to 10
    auto const a_grouped = s.d.add_region(1, 1, 0.0, 1.0, 11);
    auto const b_head = s.d.add_region(2, 0, 0.0, 1.0, 20);
    auto const b_late = s.d.add_region(2, 0, 1.0, 1.0, 21);
    s.d.add_region(2, 0, 5.0, 1.0, 22); // starts after B's end: left out
    // Sections A and B both use group 3 for regions that have nothing to do with each other, so
    // the join has to keep the two groups apart.
    s.group(1, a_grouped, 3);
    s.group(2, b_head, 3);
    s.group(2, b_late, 3);
    form f = s.d.a.forms.at(s.current);
    // Each entry names A or B, the ends of the join, so the new section should take over all
    // three.
    f.start_probabilities = f.start_probabilities.set(document::sec(1), 40.0f);
    f.transition_probabilities =
      f.transition_probabilities.set({ document::sec(3), document::sec(1) }, 30.0f)
        .set({ document::sec(2), document::sec(3) }, 60.0f);
    s.d.a.forms = s.d.a.forms.insert(f);

    auto const [a, e] = s.join(0, 1);
    ASSERT_EQ(a.timeline.size(), 4u);
    // Items 0 and 1 are joined, so the new section is at position 2 and C moves on to 3.
    auto const n = a.timeline[2];
    EXPECT_EQ(a.timeline[3], document::sec(3));
    EXPECT_EQ(a.section_order,
              (timeline{}
                 .push_back(document::sec(1))
                 .push_back(document::sec(2))
                 .push_back(n)
                 .push_back(document::sec(3))));
    auto const sel = section_selection(e.selection, e.timeline);
    EXPECT_EQ((std::set<std::uint64_t>{ sel.begin(), sel.end() }), (std::set<std::uint64_t>{ 2 }));

    auto const& joined = a.sections.at(n);
    EXPECT_EQ(joined.name, "A + B");
    EXPECT_DOUBLE_EQ(joined.duration, 12.0);
    auto const& l0 = joined.regions.at(s.d.tracks[0]);
    ASSERT_EQ(l0.size(), 3u);
    // A still holds the original region, so its copy in the joined section needs an id of its own.
    EXPECT_NE(l0[0].id, a_tail);
    EXPECT_DOUBLE_EQ(l0[0].start_time, 6.0);
    // A's region would run from beat 6 to 10, but B's first one now starts at beat 8.
    EXPECT_DOUBLE_EQ(l0[0].duration_raw, 1.0); // 2 beats at 120 bpm cut off
    EXPECT_DOUBLE_EQ(l0[1].start_time, 8.0);
    EXPECT_DOUBLE_EQ(l0[2].start_time, 9.0);
    // B's beats move on by A's 8, so 0 and 1 become 8 and 9. B's group 3 becomes 4 in both
    // regions, so they stay together, while A's region keeps 3.
    EXPECT_EQ(l0[1].group.value, 4);
    EXPECT_EQ(l0[2].group.value, 4);
    EXPECT_EQ(joined.regions.at(s.d.tracks[1])[0].group.value, 3);

    auto const& g = a.forms.at(s.current);
    // The new section takes A's start probability. It replaces A in the pair of C and A, and B in
    // the pair of B and C, so it is entered like its first part and left like its last.
    EXPECT_EQ(g.start_probabilities.at(n), 40.0f);
    EXPECT_EQ(g.transition_probabilities.at({ document::sec(3), n }), 30.0f);
    EXPECT_EQ(g.transition_probabilities.at({ n, document::sec(3) }), 60.0f);
    EXPECT_EQ(a.sections.at(document::sec(1)), s.d.a.sections.at(document::sec(1)));
}

TEST(join_sections, a_region_cut_short_keeps_its_fades_inside_it)
{
    // A's region (beats 6 to 10, 2 s) fades in 0.9 s and out 1 s; B's first
    // region cuts it to 1 s: the fade out loses the 1 s cut, the fade in
    // fits in the rest.
    abc_with_form s;
    auto const tail = s.d.add_region(1, 0, 6.0, 2.0, 10);
    s.d.add_region(2, 0, 0.0, 1.0, 20);
    s.edit(1, [&](section& sec) {
        auto const t = s.d.tracks[0];
        auto r = sec.regions.at(t)[0];
        // A failed ASSERT_EQ returns from this lambda only: the section would then go back without
        // fades and the test would run on.
        ASSERT_EQ(r.id, tail);
        r.fade_in_duration = 0.9;
        r.fade_out_duration = 1.0;
        sec.regions = sec.regions.set(t, sec.regions.at(t).set(0, r));
    });
    auto const [a, e] = s.join(0, 1);
    auto const& cut = a.sections.at(a.timeline[2]).regions.at(s.d.tracks[0])[0];
    EXPECT_DOUBLE_EQ(cut.duration_raw, 1.0);
    EXPECT_DOUBLE_EQ(cut.fade_out_duration, 0.0);
    EXPECT_DOUBLE_EQ(cut.fade_in_duration, 0.9);
    EXPECT_LE(cut.fade_in_duration + cut.fade_out_duration, cut.duration_raw);
}

TEST(join_sections, a_shared_own_tempo_stays_and_a_taken_name_is_numbered)
{
    struct row
    {
        std::optional<double> a;
        std::optional<double> b;
        std::optional<double> joined;
    };
    // The joined section has a tempo of its own only if both parts have the same one; two
    // different tempos, or one part without any, leave it unset. The signature is equal in each
    // row and so is kept.
    for (auto const& r : { row{ 90.0, 90.0, 90.0 }, row{ 90.0, 100.0, {} }, row{ {}, 90.0, {} } }) {
        abc_with_form s;
        s.edit(1, [&](section& x) {
            x.bpm = r.a;
            x.signature = signature{ 7, 8 };
        });
        s.edit(2, [&](section& x) {
            x.bpm = r.b;
            x.signature = signature{ 7, 8 };
        });
        // C already has the name the join would choose, so the new section gets a number after it.
        s.edit(3, [](section& x) { x.name = "A + B"; });
        auto const [a, e] = s.join(0, 1);
        auto const& joined = a.sections.at(a.timeline[2]);
        EXPECT_EQ(joined.bpm, r.joined);
        EXPECT_EQ(joined.signature, (std::optional<signature>{ signature{ 7, 8 } }));
        EXPECT_EQ(joined.name, "A + B (2)");
    }
}

TEST(join_sections, one_item_changes_nothing_and_a_position_past_the_list_fails)
{
    abc_with_form s;
    auto const [a, e] = s.join(1, 1);
    EXPECT_EQ(a, s.d.a);
    // The list has positions 0 to 2, so 3 is one past its end.
    auto const positions = persist::flex_vector<std::uint64_t>{}.push_back(0).push_back(3);
    EXPECT_THROW(join_sections(s.d.a, positions), std::out_of_range);
}

TEST(join_sections, a_region_selection_joins_only_the_items_it_touches)
{
    abc_with_form s;
    // A is on the list twice, at items 0 and 3. Only item 3 gets a pick, so the items have to be
    // told apart by position and not by section.
    s.d.set_timeline({ 1, 2, 3, 1 });
    s.d.add_region(2, 0, 1.0, 0.5, 30);
    s.d.add_region(1, 1, 2.0, 0.5, 31);
    s.e.timeline = s.d.timeline();
    region_selection picks;
    for (auto [item, track] : { std::pair{ 1, 0 }, std::pair{ 3, 1 } })
        picks.regions =
          picks.regions.insert(pick_timeline(s.d.a, s.e.timeline.items, item, track, 0));
    s.e.selection = picks;
    auto const [a, e] = update(s.d.a, s.e, edit_sections_action{ join_sections_action{} });

    ASSERT_EQ(a.timeline.size(), 5u);
    // Items 1 and 3 are joined and C between them is passed over. The new section follows the last
    // of the two, at position 4.
    auto const n = a.timeline[4];
    auto const& joined = a.sections.at(n);
    EXPECT_EQ(joined.name, "B + A");
    EXPECT_EQ(joined.duration, 12.0); // B's 4 beats, then A's 8
    EXPECT_EQ(joined.regions.at(s.d.tracks[0]).at(0).start_time, 1.0);
    // A now comes second, so its beat 2 moves on by B's 4 beats to 6.
    EXPECT_EQ(joined.regions.at(s.d.tracks[1]).at(0).start_time, 6.0);
    EXPECT_EQ(section_selection(e.selection, e.timeline), persist::set<std::uint64_t>{}.insert(4));
}

TEST(join_sections, a_join_needing_a_513th_group_fails_and_changes_nothing)
{
    abc_with_form s;
    // A uses every group number from 1 to 512; B's group 7 finds none free.
    s.edit(1, [&](section& x) {
        lane l;
        for (int g = 1; g <= 512; ++g) {
            region r;
            r.id = test::id<region_id>(1000 + static_cast<std::uint64_t>(g));
            // The regions start 0.01 beats apart and last 0.001 s, or 0.002 beats, so none
            // overlaps the next. The last starts at 5.12, inside A's 8 beats.
            r.start_time = g * 0.01;
            r.duration_raw = 0.001;
            r.group.value = g;
            l = l.push_back(r);
        }
        x.regions = x.regions.set(s.d.tracks[0], l);
    });
    // Number 7 is also used in A, so B's group needs another one.
    s.group(2, s.d.add_region(2, 0, 1.0, 0.5, 40), 7);
    try {
        s.join(0, 1);
        ADD_FAILURE() << "no failure";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "no available group!");
    }

    // 511 numbers taken leave one: B's group goes there.
    s.edit(1, [&](section& x) {
        // The first region dropped is the one with group 1, which makes 1 the only free number.
        x.regions = x.regions.set(s.d.tracks[0], x.regions[s.d.tracks[0]].drop(1));
    });
    auto const [a, e] = s.join(0, 1);
    auto const& joined = a.sections.at(a.timeline[2]).regions.at(s.d.tracks[0]);
    // B's region starts at beat 9 of the joined section, after all of A's, so it is the last in
    // the lane.
    EXPECT_EQ(joined.back().group.value, 1);
}

} // namespace
} // namespace zan::model
