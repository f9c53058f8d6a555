/*
 * Checks the steps to versions 5 and 6. The first moves the sequence of section ids from the
 * editor's timeline to the arrangement's, and the second takes the start and transition weights
 * out of the sections and gathers them in a single form. That form's id is drawn from the
 * arrangement's own engine, so upgrading the same document twice gives equal results.
 */
#include "format/json/read.hpp"
#include "format/v5/upgrade.hpp"
#include "format/v6/upgrade.hpp"
#include "tests/format/older_versions_support.hpp"

#include <gtest/gtest.h>

#include <utility>

using namespace zan;
using namespace zan::format;
using json::from_text;
using test::id;

namespace {

auto const A = id<v2::section_id>(1);
auto const B = id<v2::section_id>(2);

} // namespace

TEST(upgrade_to_v5, the_editor_sequence_moves_into_the_arrangement)
{
    v4::document d;
    d.version = { 4, 2, 0 };
    d.arrangement.bpm = 90.0;
    // This order differs from the timeline's A, B, A, so mixing up the two lists would show.
    d.arrangement.section_order = { B, A };
    d.editor.timeline.generator = util::random_engine{ 7u };
    d.editor.timeline.ids = { A, B, A };
    d.editor.view.pixels_per_b = 33.0;
    d.editor.selection = v4::cursor{ {}, 2.5, 1 };
    auto const up = v5::upgrade(d);
    EXPECT_EQ(up.version, (version{ 4, 2, 0 }));
    EXPECT_EQ(up.arrangement.timeline.ids, (persist::vector<v2::section_id>{ A, B, A }));
    EXPECT_EQ(up.arrangement.bpm, 90.0);
    EXPECT_EQ(up.arrangement.section_order, d.arrangement.section_order);
    // The editor keeps its timeline engine, but its ids are back at their default because they
    // have moved.
    v5::timeline_state expected_timeline;
    expected_timeline.generator = util::random_engine{ 7u };
    EXPECT_EQ(up.editor.timeline, expected_timeline);
    EXPECT_EQ(up.editor.view, d.editor.view);
    EXPECT_EQ(up.editor.selection, d.editor.selection);

    EXPECT_TRUE(v5::upgrade(v4::document{}).arrangement.timeline.ids.empty());
}

TEST(upgrade_to_v6, section_weights_become_one_form)
{
    v5::document d;
    d.version = { 5, 0, 0 };
    d.arrangement.generator = util::random_engine{ 99u };
    v4::section s1;
    s1.id = A;
    s1.name = "A";
    s1.duration = 8.0;
    s1.start_probability = 1.0f;
    s1.section_probabilities = { { B, 0.5f }, { v2::section_id{}, 0.25f } };
    s1.regions = { { id<v3::track_id>(5), { v4::region{} } } };
    v4::section s2;
    // B has no weights set. The form still lists it with start weight 0, but gets no transition
    // from it.
    s2.id = B;
    d.arrangement.sections = { s1, s2 };
    d.arrangement.timeline.ids = { A, B };

    auto const up = v6::upgrade(d);
    EXPECT_EQ(up.version, (version{ 5, 0, 0 }));
    auto const& a = up.arrangement;
    ASSERT_EQ(a.forms.size(), 1u);
    auto const& form = *a.forms.begin();
    EXPECT_EQ(form.name, "form 001");
    EXPECT_EQ(form.start_probabilities,
              (persist::map<v2::section_id, float>{ { A, 1.0f }, { B, 0.0f } }));
    using pair = std::pair<v2::section_id, v2::section_id>;
    // Weights are keyed by source and target together, so A's 0.5 for B becomes the pair of A and
    // B. The nil target is kept as part of the key.
    EXPECT_EQ(form.transition_probabilities,
              (persist::map<pair, float>{ { pair{ A, B }, 0.5f },
                                          { pair{ A, v2::section_id{} }, 0.25f } }));
    EXPECT_EQ(a.form_order, (persist::vector<v6::form_id>{ form.id }));
    EXPECT_EQ(a.current_form, form.id);
    // The section keeps its id, name, duration and regions; the weights now live only in the form.
    EXPECT_EQ(a.sections.at(A), (v6::section{ A, "A", 8.0, s1.regions }));
    EXPECT_EQ(a.timeline.ids, d.arrangement.timeline.ids);

    // The id is the engine's next identifier: two 64-bit draws, four outputs.
    auto engine = util::random_engine{ 99u };
    EXPECT_EQ(form.id, v6::form_id::generate(engine));
    auto advanced = util::random_engine{ 99u };
    advanced.discard(4);
    EXPECT_EQ(a.generator, advanced);
    // Upgrading the same document again draws the same id.
    EXPECT_EQ(v6::upgrade(d), up);
}

TEST(upgrade_to_v6, an_arrangement_without_sections_gets_one_empty_form)
{
    auto const up = v6::upgrade(v5::document{});
    ASSERT_EQ(up.arrangement.forms.size(), 1u);
    auto const& form = *up.arrangement.forms.begin();
    EXPECT_TRUE(form.start_probabilities.empty());
    EXPECT_TRUE(form.transition_probabilities.empty());
    // Even without sections there is a form, so current_form refers to an existing one.
    EXPECT_EQ(up.arrangement.current_form, form.id);
}

TEST(upgrade_to_v6, version_6_texts_read_their_own_defaults)
{
    auto const d = from_text<v6::document>(R"({"arrangement": {"sections": [{"name": "x"}]}})");
    // Reading makes no form, unlike the upgrade: the current form stays nil and the forms empty.
    EXPECT_TRUE(d.arrangement.current_form.is_nil());
    EXPECT_TRUE(d.arrangement.forms.empty());
    EXPECT_EQ(d.arrangement.bpm, 120.0);
    EXPECT_EQ(d.arrangement.sections.begin()->duration, 16.0);
    EXPECT_EQ(d.version, (version{ 6, 0, 0 }));
}
