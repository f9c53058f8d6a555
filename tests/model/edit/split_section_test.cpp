/*
 * Checks how one section is cut in two at the cursor, mostly by sending a split action through
 * update and reading the arrangement it returns. A shared fixture builds the arrangement first and
 * then draws the editor's timeline from it, so the cursor's item and beat refer to that drawn
 * timeline. The tests follow what the cut does to durations, regions, names, section lists and
 * form transitions. One test skips the action and calls the region-cutting function directly, to
 * probe points within hundredths of a beat of a region's edge.
 */
#include "model/edit/edit_sections.hpp"
#include "model/edit/split_section.hpp"

#include "model/arrangement/timeline_action.hpp"
#include "model/timeline/expansion.hpp"

#include "tests/model/editor/editor_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zan::model {
namespace {

using test::at;
using test::document;

// Section 1 "Verse" of 16 beats (8 s at 120 bpm) then section 2, on the list
// 1, 2; a current form leads from 1 to 2 and to the end.
struct verse
{
    document d{ 3, 2 };
    editor e;
    form_id current = test::id<form_id>(1);

    verse()
    {
        // The other section keeps the 8 beats the document gives it; doubling this one leaves room
        // on both sides of a cut at beat 4.
        d.a.sections = d.a.sections.update(document::sec(1), [](section s) {
            s.name = "Verse";
            s.duration = 16.0;
            s.signature = signature{ 7, 8 };
            return s;
        });
        d.set_timeline({ 1, 2 });
        form f;
        f.id = current;
        f.start_probabilities = f.start_probabilities.set(document::sec(1), 100.0f);
        // Section 1 needs both outgoing and incoming transitions here, because a split treats them
        // differently: the outgoing ones move to the new part and the incoming one stays.
        f.transition_probabilities =
          f.transition_probabilities.set({ document::sec(1), document::sec(2) }, 50.0f)
            .set({ document::sec(1), section_id{} }, 50.0f)
            .set({ document::sec(2), document::sec(1) }, 20.0f);
        d.a.forms = d.a.forms.insert(f);
        d.a.current_form = current;
        // Drawn last, since the timeline is generated from the sections and list as they are now;
        // a later change to a duration or the list would need a new one.
        e.timeline = d.timeline();
    }

    arrangement split_at(double beats)
    {
        // The empty track set shows that a split needs only the cursor's time: regions on all
        // tracks of the section are cut.
        e.selection = cursor{ {}, at(1, 0, beats), 0 };
        // The result is a new value and d.a stays as it was, so tests can compare the two.
        return update(d.a, e, edit_sections_action{ split_section_action{} }).first;
    }
};

TEST(split_section, cuts_regions_and_sizes_both_parts_at_the_point)
{
    verse v;
    auto const crossing = v.d.add_region(1, 0, 2.0, 2.0, 10); // beats 2 to 6
    auto const later = v.d.add_region(1, 0, 6.0, 1.0, 11);
    auto const ending = v.d.add_region(1, 1, 0.0, 2.0, 12); // ends on beat 4
    v.d.a.sections = v.d.a.sections.update(document::sec(1), [](section s) {
        s.regions = s.regions.set(test::id<track_id>(102), lane{});
        return s;
    });

    auto const a = v.split_at(4.0); // 2 s
    ASSERT_EQ(a.section_order.size(), 3u);
    // The new section comes right after the one it was cut from, both in the section order and on
    // the timeline list.
    auto const n = a.section_order[1];
    EXPECT_EQ(a.timeline,
              (timeline{}.push_back(document::sec(1)).push_back(n).push_back(document::sec(2))));

    auto const& first = a.sections.at(document::sec(1));
    auto const& second = a.sections.at(n);
    EXPECT_EQ(first.name, "Verse");
    EXPECT_EQ(second.name, "Verse 2");
    EXPECT_DOUBLE_EQ(first.duration, 4.0);
    EXPECT_DOUBLE_EQ(second.duration, 12.0);
    EXPECT_EQ(first.signature, (std::optional<signature>{ signature{ 7, 8 } }));
    EXPECT_EQ(second.signature, first.signature);
    // The cut is worked out at 120 bpm, yet no tempo is written into the new section.
    EXPECT_EQ(second.bpm, std::nullopt);

    auto const t0 = v.d.tracks[0];
    auto const t1 = v.d.tracks[1];
    ASSERT_EQ(first.regions.size(), 2u); // the empty lane goes to neither part
    ASSERT_EQ(first.regions.at(t0).size(), 1u);
    EXPECT_EQ(first.regions.at(t0)[0].id, crossing);
    EXPECT_DOUBLE_EQ(first.regions.at(t0)[0].start_time, 2.0);
    // Beats 2 to 4 remain before the cut, 2 beats or 1 s of the region's 2 s.
    EXPECT_DOUBLE_EQ(first.regions.at(t0)[0].duration_raw, 1.0);
    ASSERT_EQ(first.regions.at(t1).size(), 1u);
    EXPECT_EQ(first.regions.at(t1)[0].id, ending);
    EXPECT_DOUBLE_EQ(first.regions.at(t1)[0].duration_raw, 2.0);

    ASSERT_EQ(second.regions.size(), 1u);
    auto const& rest = second.regions.at(t0);
    ASSERT_EQ(rest.size(), 2u);
    // The piece before the cut keeps the region's id, so the piece after it needs a new one: ids
    // must stay distinct across the two sections.
    EXPECT_NE(rest[0].id, crossing);
    EXPECT_DOUBLE_EQ(rest[0].start_time, 0.0);
    // The second piece skips the 1 s of audio already played by the first, so the sound runs on
    // across the cut.
    EXPECT_DOUBLE_EQ(rest[0].buffer_start, 1.0);
    EXPECT_DOUBLE_EQ(rest[0].duration_raw, 1.0);
    EXPECT_EQ(rest[1].id, later);
    // Starts are counted from the section's own beginning: beat 6 less the cut at beat 4 gives 2.
    EXPECT_DOUBLE_EQ(rest[1].start_time, 2.0);

    auto const& f = a.forms.at(v.current);
    persist::map<section_transition, float> expected;
    // Whatever followed the old section now follows its second part, and the first part leads to
    // that part with 100. Ways into the old section, from section 2 or as a start, still reach the
    // first part.
    expected = expected.set({ document::sec(1), n }, 100.0f)
                 .set({ n, document::sec(2) }, 50.0f)
                 .set({ n, section_id{} }, 50.0f)
                 .set({ document::sec(2), document::sec(1) }, 20.0f);
    EXPECT_EQ(f.transition_probabilities, expected);
    EXPECT_EQ(f.start_probabilities, v.d.a.forms.at(v.current).start_probabilities);
}

// A point at most 0.01 beat after a region's start counts as its start:
// no sliver stays before it, and the region opens the second part at 0.
TEST(split_section, a_point_just_after_a_region_start_moves_the_region_whole)
{
    auto const t = test::id<track_id>(1);
    region r;
    r.id = test::id<region_id>(5);
    r.start_time = 3.1;
    r.duration_raw = 1.0;
    lanes regions = lanes{}.set(t, lane{}.push_back(r));
    // The points run from the smallest double above 3.1 to 0.005 beat past it, with the exact
    // start last; all lie within the 0.01 beat tolerance.
    for (auto const point : { std::nextafter(3.1, 4.0), 3.1 + 1e-9, 3.105, 3.1 }) {
        auto engine = util::random_engine{};
        auto const [first, second] = split_regions_at_point(regions, point, 120.0, engine);
        EXPECT_FALSE(first.count(t)) << point;
        ASSERT_EQ(second.at(t).size(), 1u) << point;
        EXPECT_EQ(second.at(t)[0].id, r.id);
        // Compared exactly: with the point at 3.105 a plain subtraction would give -0.005, a start
        // before the section.
        EXPECT_EQ(second.at(t)[0].start_time, 0.0) << point;
        EXPECT_EQ(second.at(t)[0].duration_raw, 1.0) << point;
    }
    // Ending at most 0.01 beat after the point, it stays whole before it.
    {
        auto engine = util::random_engine{};
        // At 120 bpm 1 s is 2 beats, so the region ends on beat 5.1, only 0.005 beat past this
        // point.
        auto const [first, second] = split_regions_at_point(regions, 5.095, 120.0, engine);
        ASSERT_EQ(first.at(t).size(), 1u);
        EXPECT_EQ(first.at(t)[0], r);
        EXPECT_FALSE(second.count(t));
    }
    // 0.02 beat in, it is cut.
    auto engine = util::random_engine{};
    auto const [first, second] = split_regions_at_point(regions, 3.12, 120.0, engine);
    ASSERT_EQ(first.at(t).size(), 1u);
    // 0.02 beat at 120 bpm is 0.01 s.
    EXPECT_NEAR(first.at(t)[0].duration_raw, 0.01, 1e-12);
    EXPECT_EQ(second.at(t)[0].start_time, 0.0);
}

TEST(split_section, half_a_second_from_either_edge_is_the_least_part)
{
    struct row
    {
        double beats;
        bool splits;
    };
    // Half a second is 1 beat at 120 bpm, so in a section of 16 beats the cut may fall from beat 1
    // to beat 15, both included. Beat 15.2 would leave 0.8 beat, or 0.4 s, after it.
    for (auto const& r : { row{ 0.8, false },
                           row{ 1.0, true },
                           row{ 15.2, false },
                           row{ 15.0, true },
                           row{ 0.0, false } }) {
        verse v;
        auto const a = v.split_at(r.beats);
        EXPECT_EQ(a.sections.size(), r.splits ? 3u : 2u) << r.beats;
        if (!r.splits) {
            EXPECT_EQ(a, v.d.a) << r.beats;
        }
    }
}

TEST(split_section, a_section_missing_from_the_arrangement_logs_and_changes_nothing)
{
    verse v;
    // Erased after the timeline was drawn, so the cursor still names a section that the
    // arrangement can no longer look up.
    v.d.a.sections = v.d.a.sections.erase(document::sec(1));
    zan::test::log_capture log;
    EXPECT_EQ(v.split_at(4.0), v.d.a);
    EXPECT_TRUE(
      log.contains("Couldn't find section for split with id " + document::sec(1).to_string()));
}

TEST(split_section, an_item_past_the_arranged_list_appends_the_new_section_to_it)
{
    verse v;
    v.d.a.sections = v.d.a.sections.update(document::sec(2), [](section s) {
        s.name = "Chorus";
        return s;
    });
    // Playback appended section 2 again: item 2, 12 s to 16 s, not on the list.
    v.e.timeline = expand_timeline(v.d.a, v.e.timeline, document::sec(2));
    ASSERT_EQ(v.e.timeline.items.size(), 3u);
    // Item 2 shows section 2, which is 8 beats long, so beat 4 halves it.
    v.e.selection = cursor{ {}, at(2, 2, 4.0), 0 };
    auto const a = update(v.d.a, v.e, edit_sections_action{ split_section_action{} }).first;
    ASSERT_EQ(a.timeline.size(), 3u);
    // The arranged list has only indices 0 and 1, so there is no entry for item 2 to split; the
    // new section becomes the third entry.
    auto const n = a.timeline[2];
    EXPECT_EQ(a.timeline.take(2), v.d.a.timeline);
    EXPECT_EQ(a.sections.at(n).name, "Chorus 2");
    EXPECT_DOUBLE_EQ(a.sections.at(n).duration, 4.0);
    EXPECT_DOUBLE_EQ(a.sections.at(document::sec(2)).duration, 4.0);
}

} // namespace
} // namespace zan::model
