/*
 * Tests the actions that work on whichever sections are selected: deleting, taking off the list,
 * duplicating, and setting or locking tempo and time signature. A small document of three named
 * sections serves as the state before, and running an action leaves it untouched for comparison.
 * Selections are made either as a run of items or as single picked regions, which gives a
 * selection with an unselected item in between. After regions are added by hand, the editor's
 * timeline is rebuilt from the document.
 */
#include "model/edit/edit_selected_sections.hpp"

#include "model/arrangement/timeline_action.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/selection_queries.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::document;

// Sections A, B, C (1, 2, 3) on a given list; A has a region.
struct abc
{
    document d{ 1, 3 };
    editor e;

    explicit abc(std::initializer_list<int> list)
    {
        std::vector<std::string> const names{ "A", "B", "C" };
        for (int i = 1; i <= 3; ++i)
            d.a.sections = d.a.sections.update(document::sec(i), [&](section s) {
                s.name = names[static_cast<std::size_t>(i - 1)];
                return s;
            });
        d.add_region(1, 0, 0.0, 1.0, 50);
        d.set_timeline(list);
        e.timeline = d.timeline();
    }

    void select_items(std::uint64_t first, std::uint64_t last)
    {
        e.selection =
          update(e.selection, select_timeline_items_action{ first, last }, d.a, e.timeline, e.view);
    }

    // Regions 50 (in A at item 0) and 51 (in C at item 2) picked.
    void pick_first_and_last()
    {
        // Needs region 51 to be added to C by the caller first, and a list with A at item 0 and C
        // at item 2; the constructor adds region 50 only.
        region_selection picks;
        struct pick
        {
            std::uint64_t item;
            int section;
            std::uint64_t region;
        };
        for (auto const& x : { pick{ 0, 1, 50 }, pick{ 2, 3, 51 } }) {
            timeline_pick p;
            p.item_index = x.item;
            p.track_id = d.tracks[0];
            p.section_id = document::sec(x.section);
            p.region_id = test::id<region_id>(x.region);
            picks.regions = picks.regions.insert(p);
        }
        e.selection = picks;
    }

    std::pair<arrangement, editor> run(edit_selected_sections_action action) const
    {
        return update(d.a, e, std::move(action));
    }
};

// Names let the expected lists speak of copies, whose ids are not known beforehand. The lookup
// also needs each listed id to have its section, so an id left behind by a delete would show.
std::vector<std::string> list_names(arrangement const& a)
{
    std::vector<std::string> out;
    for (auto const& id : a.timeline)
        out.push_back(a.sections.at(id).name);
    return out;
}

std::set<std::uint64_t> selected_items(editor const& e)
{
    auto const s = section_selection(e.selection, e.timeline);
    return { s.begin(), s.end() };
}

TEST(edit_selected_sections, delete_takes_every_occurrence_and_remove_only_the_selected)
{
    abc s{ 1, 2, 1 };
    s.select_items(0, 0);
    // The selection covers item 0, but deleting goes by its section: both items of A leave the
    // list along with the section itself.
    auto const [deleted, e1] = s.run(delete_selected_sections_action{});
    EXPECT_EQ(list_names(deleted), (std::vector<std::string>{ "B" }));
    EXPECT_FALSE(deleted.sections.count(document::sec(1)));
    EXPECT_EQ(e1, s.e);

    // Run from the same start, this takes item 0 alone off the list; the A at item 2 stays, and so
    // does the section.
    auto const [removed, e2] = s.run(remove_selected_sections_action{});
    EXPECT_EQ(list_names(removed), (std::vector<std::string>{ "B", "A" }));
    EXPECT_EQ(removed.sections, s.d.a.sections);
    EXPECT_EQ(removed.section_order, s.d.a.section_order);
    EXPECT_EQ(e2.selection, selection{ region_selection{} });
}

TEST(edit_selected_sections, remove_of_scattered_items_leaves_an_empty_region_selection)
{
    abc s{ 1, 2, 3 };
    s.select_items(0, 2);
    // Items 0 and 2 only: a region selection of one region in each.
    s.d.add_region(3, 0, 0.0, 1.0, 51);
    s.e.timeline = s.d.timeline();
    s.pick_first_and_last();
    // Confirms that the two picks count as items 0 and 2 without the one between, or the test
    // would not show that B is spared.
    ASSERT_EQ(selected_items(s.e), (std::set<std::uint64_t>{ 0, 2 }));
    auto const [a, e] = s.run(remove_selected_sections_action{});
    EXPECT_EQ(list_names(a), (std::vector<std::string>{ "B" }));
    EXPECT_EQ(e.selection, selection{ region_selection{} });
}

TEST(edit_selected_sections, duplicates_stand_as_a_selected_block_after_the_last_selected)
{
    {
        abc s{ 1, 2, 3 };
        s.select_items(1, 1);
        auto const [a, e] = s.run(duplicate_selected_sections_action{ false });
        EXPECT_EQ(list_names(a), (std::vector<std::string>{ "A", "B", "B 2", "C" }));
        EXPECT_EQ(selected_items(e), (std::set<std::uint64_t>{ 2 }));
    }
    {
        abc s{ 1, 2, 3 };
        s.d.add_region(3, 0, 0.0, 1.0, 51);
        s.e.timeline = s.d.timeline();
        s.pick_first_and_last();
        // The copies do not go behind their originals one by one: both follow item 2, the last
        // selected, as items 3 and 4.
        auto const [a, e] = s.run(duplicate_selected_sections_action{ true });
        EXPECT_EQ(list_names(a), (std::vector<std::string>{ "A", "B", "C", "A 2", "C 2" }));
        EXPECT_EQ(selected_items(e), (std::set<std::uint64_t>{ 3, 4 }));
    }
    abc s{ 1, 2, 3 };
    s.e.selection = region_selection{};
    auto const [a, e] = s.run(duplicate_selected_sections_action{ true });
    EXPECT_EQ(a, s.d.a);
    EXPECT_EQ(e, s.e);
}

TEST(edit_selected_sections, tempo_and_signature_go_to_own_settings_or_the_arrangement)
{
    abc s{ 1, 2, 3 };
    // B alone gets a tempo of its own, so it serves as the section with an own setting and A as
    // one without.
    s.d.a.sections = s.d.a.sections.update(document::sec(2), [](section x) {
        x.bpm = 90.0;
        return x;
    });
    s.e.selection = region_selection{};
    auto const [nothing, e0] = s.run(change_selected_sections_bpm_action{ 97.5 });
    EXPECT_EQ(nothing.bpm, 97.5);

    s.select_items(1, 1);
    auto const [own, e1] = s.run(change_selected_sections_bpm_action{ 80.0 });
    EXPECT_EQ(own.sections.at(document::sec(2)).bpm, std::optional<double>{ 80.0 });
    EXPECT_EQ(own.bpm, s.d.a.bpm);
    EXPECT_EQ(e1, s.e);

    // B has an own tempo but no own signature, so this goes to the arrangement: the two settings
    // are decided apart.
    auto const [signed_, e2] = s.run(change_selected_sections_signature_action{ { 7, 8 } });
    EXPECT_EQ(signed_.signature, (signature{ 7, 8 }));

    // Locking keeps an own tempo that is already there. It is 90 because each run starts from the
    // fixture, where the 80 above was never stored.
    auto const [locked, e3] = s.run(change_selected_sections_bpm_lock_action{ true });
    EXPECT_EQ(locked.sections.at(document::sec(2)).bpm, std::optional<double>{ 90.0 });
    s.select_items(0, 0);
    // A has no own tempo to drop, so unlocking changes nothing, while locking its signature below
    // copies the arrangement's into the section.
    auto const [unlocked, e4] = s.run(change_selected_sections_bpm_lock_action{ false });
    EXPECT_EQ(unlocked, s.d.a);
    auto const [sig_locked, e5] = s.run(change_selected_sections_signature_lock_action{ true });
    EXPECT_EQ(sig_locked.sections.at(document::sec(1)).signature,
              std::optional<signature>{ s.d.a.signature });
}

TEST(edit_selected_sections, an_unusable_tempo_or_signature_is_refused)
{
    abc s{ 1, 2, 3 };
    // Another exception type is not caught here and fails the test as well. The expected text is a
    // std::string, so characters are compared and not pointers.
    auto const expect_refused = [&](edit_selected_sections_action const& x, std::string text) {
        try {
            s.run(x);
            ADD_FAILURE() << "accepted " << text;
        } catch (std::invalid_argument const& error) {
            EXPECT_EQ(error.what(), text);
        }
    };
    // The values 0.5 and 999.5 show that being positive and finite is not enough. NaN needs its
    // own case because ordered comparisons with it are false, so a plain check for too low or too
    // high would let it pass.
    for (double v : { 0.0,
                      -1.0,
                      0.5,
                      999.5,
                      1e5,
                      1e308,
                      std::nan(""),
                      std::numeric_limits<double>::infinity() })
        expect_refused(change_selected_sections_bpm_action{ v }, "invalid bpm");
    for (auto sig : { signature{ 7, 0 }, signature{ 0, 4 }, signature{ -3, 8 } })
        expect_refused(change_selected_sections_signature_action{ sig }, "invalid signature");
}

TEST(edit_selected_sections, undo_texts)
{
    arrangement const a;
    struct row
    {
        edit_selected_sections_action action;
        std::string text;
    };
    // The tempo is written with two decimals, so 97.5 reads 97.50, and the lock flag chooses
    // between Lock and Unlock.
    std::vector<row> const rows{
        { delete_selected_sections_action{}, "Delete selected sections" },
        { remove_selected_sections_action{}, "Remove selected sections from timeline" },
        { duplicate_selected_sections_action{ true }, "Duplicate selected sections" },
        { change_selected_sections_bpm_action{ 97.5 },
          "Change bpm to 97.50 bpm for current section selection" },
        { change_selected_sections_bpm_action{ 120.0 },
          "Change bpm to 120.00 bpm for current section selection" },
        { change_selected_sections_signature_action{ { 7, 8 } },
          "Change time signature to 7/8 for current section selection" },
        { change_selected_sections_bpm_lock_action{ true },
          "Lock bpm for current section selection" },
        { change_selected_sections_bpm_lock_action{ false },
          "Unlock bpm for current section selection" },
        { change_selected_sections_signature_lock_action{ true },
          "Lock time signature for current section selection" },
        { change_selected_sections_signature_lock_action{ false },
          "Unlock time signature for current section selection" },
    };
    for (auto const& r : rows)
        EXPECT_EQ(describe(r.action, a), r.text);
}

} // namespace
} // namespace zan::model
