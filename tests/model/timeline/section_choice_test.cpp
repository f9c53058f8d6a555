/*
 * Checks which section and form come next on a timeline, and how many random outputs each decision
 * uses up. Most tests copy the engine before a call and afterwards compare the copy with the
 * advanced engine, so a change in the number of draws fails even when the chosen value is still
 * right. The tests go from the plain weighted draw, through single choices of a section or form,
 * to choose_section, which chains these choices when a form ends. Engines are built with fixed
 * seeds or the default one, so each run sees the same sequence.
 */
#include "model/timeline/section_choice.hpp"
#include "model/timeline/weighted_choice.hpp"
#include "tests/model/timeline/timeline_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::id;
using test::outputs_between;

// An empty list and a list of zero weights both give no choice, yet the engine still moves on. A
// caller's later draws therefore do not depend on whether there was anything to choose from.
TEST(weighted_choice, draws_even_when_there_is_nothing_to_choose)
{
    auto engine = util::random_engine{};
    auto const before = engine;
    auto const none = std::vector<int>{};
    auto const zeros = std::vector<int>{ 0, 0 };

    EXPECT_FALSE(weighted_random_choice(engine, none, [](int) { return 1.0f; }));
    EXPECT_FALSE(weighted_random_choice(engine, zeros, [](int w) { return float(w); }));
    EXPECT_EQ(outputs_between(before, engine), 2u);

    // Weights of type double cost two outputs where float weights cost one, so this single call
    // takes the count from 2 to 4.
    EXPECT_FALSE(weighted_random_choice(engine, none, [](int) { return 1.0; }));
    EXPECT_EQ(outputs_between(before, engine), 4u);
}

// Outputs from 0xffffff80 up become 2^32 when converted to float, so the scaled draw is exactly 1
// instead of just below it. With weights 1 and 1 it lands on the total of 2, past both entries,
// and the result is empty rather than the last element.
TEST(weighted_choice, a_draw_rounded_up_to_one_chooses_nothing)
{
    auto engine = test::engine_before_output_rounding_to_one();
    auto const weights = std::vector<float>{ 1.0f, 1.0f };
    EXPECT_FALSE(weighted_random_choice(engine, weights, [](float w) { return w; }));
}

// Zero weights stand on both sides of the positive one, so a walk that slips at either end of the
// range would return 0 and fail.
TEST(weighted_choice, only_positive_weights_can_be_chosen)
{
    auto engine = util::random_engine{ 7u };
    auto const weights = std::vector<float>{ 0.0f, 3.0f, 0.0f };
    for (int i = 0; i < 500; ++i) {
        auto const chosen = weighted_random_choice(engine, weights, [](float w) { return w; });
        ASSERT_TRUE(chosen);
        EXPECT_EQ(*chosen, 3.0f);
    }
}

TEST(section_choice, start_weights_are_walked_in_key_order_against_one_output)
{
    // Key 2 is listed before key 1 on purpose: the lower half of the range must still go to
    // section 1, since the walk follows the keys and not the order of insertion.
    auto const starts =
      persist::map<section_id, float>{ { id<section_id>(2), 1.0f }, { id<section_id>(1), 1.0f } };
    auto engine = util::random_engine{ 11u };
    for (int i = 0; i < 300; ++i) {
        // The copy is advanced by one output, so comparing it with the engine after the call
        // proves that exactly one was used, and x is the very value the choice was made from.
        auto peek = engine;
        auto const x = peek();
        auto const chosen = choose_start_section(engine, starts);
        EXPECT_EQ(engine, peek);
        // Two equal weights split the range at 0x80000000. Outputs within about 0x100 of that
        // point are not checked, because rounding to float may move them to the other side.
        if (x < 0x7fffff00u) {
            EXPECT_EQ(chosen, id<section_id>(1));
        } else if (x > 0x80000100u) {
            EXPECT_EQ(chosen, id<section_id>(2));
        }
    }
}

// The form draw combines two outputs. With two forms of equal chance the top bit of the second
// output decides: below 0x80000000 gives form 1, otherwise form 2. The first output is skipped in
// the copy because it supplies just the low part.
TEST(section_choice, form_draw_takes_its_high_part_from_the_second_output)
{
    auto const forms = persist::flex_vector<form_id>{ id<form_id>(1), id<form_id>(2) };
    auto engine = util::random_engine{ 13u };
    for (int i = 0; i < 300; ++i) {
        auto peek = engine;
        peek();
        auto const high = peek();
        auto const chosen = choose_next_form(engine, forms, {});
        EXPECT_EQ(engine, peek);
        EXPECT_EQ(chosen, high < 0x80000000u ? id<form_id>(1) : id<form_id>(2));
    }
}

// The third argument holds the forms already tried. With 1 and 3 in it, form 2 is the one
// candidate left; with all three in it the result is empty.
TEST(section_choice, tried_forms_are_not_drawn_again)
{
    auto const forms =
      persist::flex_vector<form_id>{ id<form_id>(1), id<form_id>(2), id<form_id>(3) };
    auto engine = util::random_engine{};
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(choose_next_form(engine, forms, { id<form_id>(1), id<form_id>(3) }),
                  id<form_id>(2));
    EXPECT_FALSE(
      choose_next_form(engine, forms, { id<form_id>(1), id<form_id>(2), id<form_id>(3) }));
}

TEST(section_choice, next_section_only_among_the_section_order_and_the_end)
{
    auto doc = test::document{};
    auto const s1 = doc.add_section(1, 4.0);
    auto const s2 = doc.add_section(2, 4.0);
    auto const f = doc.add_form(1);
    // A weight on a section outside the order is never a candidate.
    doc.transition(f, s1, id<section_id>(99), 1000.0f);
    // Were section 99 counted, its weight of 1000 against 1 would win nearly every one of the 200
    // draws below.
    doc.transition(f, s1, s2, 1.0f);
    auto const& form = doc.a.forms.at(f);

    auto engine = util::random_engine{};
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(choose_next_section(engine, doc.a.section_order, s1, form, {}), s2);

    // No weight leads away from s2 yet, so there is no next section, but the attempt still costs
    // its one output.
    auto before = engine;
    EXPECT_FALSE(choose_next_section(engine, doc.a.section_order, s2, form, {}));
    EXPECT_EQ(outputs_between(before, engine), 1u);

    // A nil section as the target stands for the end of the form. Reaching it gives the same empty
    // result as having no candidate. The form is looked up again because transition() puts a
    // changed form in the map.
    doc.transition(f, s2, section_id{}, 1.0f);
    EXPECT_FALSE(choose_next_section(engine, doc.a.section_order, s2, doc.a.forms.at(f), {}));
}

// Form A starts in S1 and goes S1, S2, end; form B has no weights at all;
// form C starts in S3 and ends after it.
class three_forms : public ::testing::Test
{
  protected:
    three_forms()
    {
        s1 = doc.add_section(1, 4.0);
        s2 = doc.add_section(2, 4.0);
        s3 = doc.add_section(3, 4.0);
        fa = doc.add_form(1);
        fb = doc.add_form(2);
        fc = doc.add_form(3);
        doc.start(fa, s1, 1.0f);
        doc.transition(fa, s1, s2, 1.0f);
        doc.transition(fa, s2, section_id{}, 1.0f);
        doc.start(fc, s3, 1.0f);
        doc.transition(fc, s3, section_id{}, 1.0f);
    }

    // Makes a timeline of a single item in which just the section is set, enough to place the
    // choice after that section.
    timeline_items after(section_id last) const
    {
        auto item = timeline_item{};
        item.section_id = last;
        return timeline_items{ item };
    }

    test::document doc;
    section_id s1, s2, s3;
    form_id fa, fb, fc;
};

// One call of choose_section with its expected result. An empty section expects none to be chosen,
// a form of 0 expects the nil form, and outputs is the exact number of engine steps.
struct choice_row
{
    std::string name;
    std::optional<std::uint64_t> last; // section of the last item
    std::uint64_t held;                // 0 for the nil form
    timeline_generation_options options;
    std::optional<std::uint64_t> section;
    std::uint64_t form;
    std::size_t outputs;
};

TEST_F(three_forms, each_step_consumes_the_outputs_of_its_attempts)
{
    // Options are given by position: the first repeats the last section, the second starts again
    // when a form ends, the third moves to a random form.
    auto const on_end = timeline_generation_options{ false, true, false, false };
    auto const repeat = timeline_generation_options{ true, false, false, false };
    // Each attempt at a transition or a start costs one output. After section 2, form A draws its
    // end (1) and then its start (1), giving 2. Repeating a section or holding the nil form draws
    // nothing.
    auto const rows = std::vector<choice_row>{
        { "nil form", std::nullopt, 0, {}, std::nullopt, 0, 0 },
        { "start", std::nullopt, 1, {}, 1, 1, 1 },
        { "start without start weights", std::nullopt, 2, {}, std::nullopt, 2, 1 },
        { "continue", 1, 1, {}, 2, 1, 1 },
        { "continue with repeat", 1, 1, repeat, 1, 1, 0 },
        { "form ends", 2, 1, {}, std::nullopt, 1, 1 },
        { "form ends and restarts", 2, 1, on_end, 1, 1, 2 },
        // Without a bound these two would restart form B forever.
        { "restart without start weights", std::nullopt, 2, on_end, std::nullopt, 2, 1 },
        { "end and restart without start weights", 1, 2, on_end, std::nullopt, 2, 2 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // A new engine per row keeps the counts independent of the rows before it.
        auto engine = util::random_engine{ 3u };
        auto const before = engine;
        auto const items = row.last ? after(id<section_id>(*row.last)) : timeline_items{};
        auto const held = row.held ? id<form_id>(row.held) : form_id{};
        auto const [section, form] =
          test::finishes([&] { return choose_section(engine, doc.a, items, held, row.options); });
        EXPECT_EQ(section,
                  row.section ? std::optional{ id<section_id>(*row.section) } : std::nullopt);
        EXPECT_EQ(form, row.form ? id<form_id>(row.form) : form_id{});
        EXPECT_EQ(outputs_between(before, engine), row.outputs);
    }
}

// After s2 form A can only end, which leaves B and C to draw from. Drawing C first costs 1 + 2 + 1
// = 4 outputs; drawing B first adds another form and start draw, 4 + 3 = 7. The count thus reveals
// which form came first, although the result is the same.
TEST_F(three_forms, random_form_moves_on_to_untried_forms_with_equal_chance)
{
    auto const options = timeline_generation_options{ false, true, true, false };
    auto engine = util::random_engine{ 17u };
    std::size_t c_first = 0;
    std::size_t b_first = 0;
    for (int pass = 0; pass < 2000; ++pass) {
        auto const before = engine;
        auto const [section, form] = choose_section(engine, doc.a, after(s2), fa, options);
        // B has no start section, so the step always lands in C.
        EXPECT_EQ(section, s3);
        EXPECT_EQ(form, fc);
        auto const outputs = outputs_between(before, engine);
        // End of A (1), a form (2) and its start (1); once more when B came first.
        if (outputs == 4)
            ++c_first;
        else if (outputs == 7)
            ++b_first;
        else
            ADD_FAILURE() << outputs << " outputs";
    }
    // For 2000 fair draws the standard deviation of the share is about 0.011, so 0.04 allows more
    // than three of them.
    EXPECT_NEAR(double(c_first) / 2000.0, 0.5, 0.04);
    EXPECT_EQ(b_first + c_first, 2000u);
}

TEST_F(three_forms, random_form_without_any_start_section_ends_in_the_last_form_drawn)
{
    // Without start weights in C neither B nor C can begin. Both are tried once: the end of A (1)
    // and two rounds of form and start (3 each) make 7 outputs.
    doc.a.forms = doc.a.forms.update(fc, [](form f) {
        f.start_probabilities = {};
        return f;
    });
    auto const options = timeline_generation_options{ false, true, true, false };
    auto engine = util::random_engine{};
    for (int pass = 0; pass < 50; ++pass) {
        auto const before = engine;
        auto const [section, form] = choose_section(engine, doc.a, after(s2), fa, options);
        EXPECT_FALSE(section);
        EXPECT_TRUE(form == fb || form == fc);
        EXPECT_EQ(outputs_between(before, engine), 7u);
    }
}

TEST_F(three_forms, a_form_draw_that_finds_no_form_left_skips_the_start_draw)
{
    // A form listed twice leaves the used set short of the order's length
    // when every form has been tried.
    doc.a.form_order = { fb, fb };
    auto const options = timeline_generation_options{ false, true, true, false };
    auto engine = util::random_engine{};
    auto const before = engine;
    auto const [section, form] = choose_section(engine, doc.a, {}, fa, options);
    EXPECT_FALSE(section);
    EXPECT_EQ(form, fb);
    // Form (2), start (1), form again (2) without a start.
    EXPECT_EQ(outputs_between(before, engine), 5u);
}

// Without the restart option a form lacking start weights is not replaced by another, so even form
// B costs 3 outputs: two for the form and one for the start. The held form A is also among the
// candidates, since nothing has been played yet.
TEST_F(three_forms, random_form_starts_an_empty_timeline_in_any_form)
{
    auto const options = timeline_generation_options{ false, false, true, false };
    auto engine = util::random_engine{};
    auto seen = std::set<form_id>{};
    for (int pass = 0; pass < 100; ++pass) {
        auto const before = engine;
        seen.insert(choose_section(engine, doc.a, {}, fa, options).second);
        EXPECT_EQ(outputs_between(before, engine), 3u);
    }
    EXPECT_EQ(seen, (std::set<form_id>{ fa, fb, fc }));
}

// The same options and last section do restart form A when the order holds three forms; with A
// alone in the order the timeline ends.
TEST_F(three_forms, a_single_form_that_ends_is_not_restarted)
{
    doc.a.form_order = { fa };
    auto engine = util::random_engine{};
    auto const options = timeline_generation_options{ false, true, false, false };
    EXPECT_FALSE(choose_section(engine, doc.a, after(s2), fa, options).first);
}

TEST_F(three_forms, a_form_missing_from_the_arrangement_throws)
{
    auto engine = util::random_engine{};
    // The message is compared as well as the type, which EXPECT_THROW alone would not do.
    try {
        choose_section(engine, doc.a, {}, id<form_id>(42), {});
        FAIL() << "no exception";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "key not found");
    }
}

} // namespace
} // namespace zan::model
