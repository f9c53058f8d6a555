/*
 * Exercises duplicate_sections, which takes an arrangement, a timeline, positions in that timeline
 * and a link flag, and returns a new arrangement together with the ids of the copies. Each test
 * builds its own forms_document, adjusts d.a, calls the function and compares the result with d.a,
 * which the call leaves as it was. The returned ids follow the order of the positions, and the
 * tests rely on that to match a copy with its source.
 */
#include "model/edit/duplicate_sections.hpp"

#include "tests/model/editor/editor_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::document;

// Sections 1 Intro, 2 Verse, 3 Outro on a timeline 1, 2, 3, with a current
// form and a second form that must stay as it is.
struct forms_document : document
{
    form_id current = test::id<form_id>(1);
    form_id other = test::id<form_id>(2);

    forms_document()
      : document{ 2, 3 }
    {
        std::vector<std::string> const names{ "Intro", "Verse", "Outro" };
        for (int i = 1; i <= 3; ++i)
            a.sections = a.sections.update(sec(i), [&](section s) {
                s.name = names[static_cast<std::size_t>(i - 1)];
                return s;
            });
        set_timeline({ 1, 2, 3 });
        form f;
        f.id = current;
        f.start_probabilities = f.start_probabilities.set(sec(1), 2.5f);
        f.transition_probabilities = f.transition_probabilities.set({ sec(1), sec(1) }, 30.0f)
                                       .set({ sec(1), sec(2) }, 70.0f)
                                       .set({ sec(3), sec(1) }, 40.0f);
        // The second form equals the current one in everything but its id, so an edit that reached
        // every form would show up here.
        form g = f;
        g.id = other;
        a.forms = a.forms.insert(f).insert(g);
        a.current_form = current;
    }

    section const& named(std::string const& name) const
    {
        for (auto const& s : a.sections)
            if (s.name == name)
                return s;
        throw std::logic_error("no section " + name);
    }
};

std::vector<std::string> order_names(arrangement const& a)
{
    std::vector<std::string> out;
    for (auto const& id : a.section_order)
        out.push_back(a.sections.at(id).name);
    return out;
}

TEST(duplicate_sections, a_copy_keeps_every_setting_and_region_under_new_ids)
{
    forms_document d;
    d.a.sections = d.a.sections.update(document::sec(1), [](section s) {
        s.bpm = 90.0;
        s.signature = signature{ 7, 8 };
        return s;
    });
    d.add_region(1, 0, 0.0, 1.0, 11);
    d.add_region(1, 0, 4.0, 2.0, 12);
    d.add_region(1, 1, 2.0, 0.5, 13);
    // Held by value, so the later comparison is with section 1 as it stood before the call.
    auto const source = d.a.sections.at(document::sec(1));

    auto const [a, ids] = duplicate_sections(d.a, d.timeline(), { 0 }, true);

    ASSERT_EQ(ids.size(), 1u);
    auto const& copy = a.sections.at(ids[0]);
    EXPECT_EQ(copy.name, "Intro 2");
    EXPECT_EQ(copy.duration, source.duration);
    EXPECT_EQ(copy.bpm, std::optional<double>{ 90.0 });
    EXPECT_EQ(copy.signature, (std::optional<signature>{ signature{ 7, 8 } }));
    ASSERT_EQ(copy.regions.size(), 2u);
    // Seeded with the source's region ids, so the insert below fails for a copy that keeps an old
    // id as well as for two copies that share a new one.
    std::set<region_id> seen{ test::id<region_id>(11),
                              test::id<region_id>(12),
                              test::id<region_id>(13) };
    for (auto const& [track, lane] : source.regions) {
        ASSERT_NE(copy.regions.find(track), nullptr);
        auto const& copied = copy.regions.at(track);
        ASSERT_EQ(copied.size(), lane.size());
        for (std::size_t i = 0; i < lane.size(); ++i) {
            EXPECT_TRUE(seen.insert(copied[i].id).second) << "id reused";
            auto same = copied[i];
            // With the id put back, one comparison covers the remaining members of the region,
            // including ones added to the type later.
            same.id = lane[i].id;
            EXPECT_EQ(same, lane[i]);
        }
    }
    EXPECT_EQ(a.sections.at(document::sec(1)), source);
    EXPECT_EQ(order_names(a), (std::vector<std::string>{ "Intro", "Intro 2", "Verse", "Outro" }));
    // The timeline isn't extended: a caller that wants the copies in it has to place them by the
    // returned ids.
    EXPECT_EQ(a.timeline, d.a.timeline);
    // New ids are drawn from the generator, so the result must carry the advanced one, or the next
    // edit would draw the same ids again.
    EXPECT_NE(a.generator, d.a.generator);
}

TEST(duplicate_sections, one_section_at_two_positions_gives_two_numbered_copies_after_it)
{
    forms_document d;
    d.set_timeline({ 1, 2, 1 });
    d.a.section_order = {};
    d.a.section_order = d.a.section_order.push_back(document::sec(2)).push_back(document::sec(1));

    auto const [a, ids] = duplicate_sections(d.a, d.timeline(), { 0, 2 }, false);

    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(a.sections.at(ids[0]).name, "Intro 2");
    EXPECT_EQ(a.sections.at(ids[1]).name, "Intro 3");
    // Each copy goes directly after its source, so the later one pushes the earlier back: Verse,
    // Intro becomes Verse, Intro, Intro 2 and then Verse, Intro, Intro 3, Intro 2.
    EXPECT_EQ(order_names(a), (std::vector<std::string>{ "Verse", "Intro", "Intro 3", "Intro 2" }));
}

TEST(duplicate_sections, section_order_places_for_a_missing_source_and_an_empty_order)
{
    forms_document d;
    d.a.section_order = {};
    auto const [a, ids] = duplicate_sections(d.a, d.timeline(), { 1 }, false);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(a.section_order, persist::flex_vector<section_id>{}.push_back(ids[0]));

    // The order now holds section 3 but not the source, section 2, so there is no place after the
    // source and the copy goes to the end.
    d.a.section_order = d.a.section_order.push_back(document::sec(3));
    auto const [b, more] = duplicate_sections(d.a, d.timeline(), { 1 }, false);
    EXPECT_EQ(order_names(b), (std::vector<std::string>{ "Outro", "Verse 2" }));
}

TEST(duplicate_sections, the_current_form_gets_start_weight_and_transitions_by_the_link_flag)
{
    forms_document d;
    auto const s1 = document::sec(1);
    auto const s2 = document::sec(2);
    auto const s3 = document::sec(3);
    for (bool link : { true, false }) {
        auto const [a, ids] = duplicate_sections(d.a, d.timeline(), { 0, 1 }, link);
        ASSERT_EQ(ids.size(), 2u);
        auto const c1 = ids[0];
        auto const c2 = ids[1];
        auto const& f = a.forms.at(d.current);
        persist::map<section_id, float> starts;
        // Section 2 has no start weight, so its copy c2 gets no entry, not even a zero.
        starts = starts.set(s1, 2.5f).set(c1, 2.5f);
        EXPECT_EQ(f.start_probabilities, starts) << link;

        auto expected = d.a.forms.at(d.current).transition_probabilities;
        // Outgoing transitions are copied with or without the link. Section 2 has none, so c2 adds
        // nothing here.
        expected = expected.set({ c1, s1 }, 30.0f).set({ c1, s2 }, 70.0f);
        // Linking also copies the incoming transitions. Section 1 leads to itself, which gives
        // (s1, c1) and (c1, c1). Position 1 is handled when c1 already leads to s2 at 70, so c2
        // inherits (c1, c2) at 70 as well.
        if (link)
            expected = expected.set({ s1, c1 }, 30.0f)
                         .set({ c1, c1 }, 30.0f)
                         .set({ s3, c1 }, 40.0f)
                         .set({ s1, c2 }, 70.0f)
                         .set({ c1, c2 }, 70.0f);
        EXPECT_EQ(f.transition_probabilities, expected) << link;
        EXPECT_EQ(a.forms.at(d.other), d.a.forms.at(d.other));
    }
}

TEST(duplicate_sections, a_missing_section_is_skipped_with_a_warning_and_a_bad_position_fails)
{
    forms_document d;
    // Taken before section 2 is erased, so item 1 still names a section that the arrangement no
    // longer holds.
    auto const t = d.timeline();
    d.a.sections = d.a.sections.erase(document::sec(2));
    zan::test::log_capture log;
    auto const [a, ids] = duplicate_sections(d.a, t, { 1, 2 }, true);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(a.sections.at(ids[0]).name, "Outro 2");
    EXPECT_TRUE(log.contains("Couldn't find section with id " + document::sec(2).to_string()));

    // The three items have positions 0 to 2. Position 3 fails the whole call, although position 0
    // could be duplicated.
    EXPECT_THROW(duplicate_sections(d.a, t, { 0, 3 }, true), std::out_of_range);
}

} // namespace
} // namespace zan::model
