/*
 * Exercises the functions that change a form's section weights: update with one action at a time,
 * the text describe gives for an action, the two ways of copying transitions, and the grouping of
 * weights by source section. The functions return new values, so a test keeps the form it started
 * from and compares the result with it. Transition weights are keyed by source and destination,
 * and end_id can stand as the destination. A weight of zero is kept as an entry in the form and
 * disappears when the weights are grouped.
 */
#include "model/arrangement/form_action.hpp"
#include "tests/model/arrangement/reducer_fixtures.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zan::model {
namespace {

using namespace model::test;

// Starts from a plain form with id 1 and replaces its whole transition map, so a test states just
// the weights it cares about.
form form_with(persist::map<section_transition, float> transitions)
{
    auto f = make_form(fid(1), "form 001");
    f.transition_probabilities = std::move(transitions);
    return f;
}

TEST(form_reducer, weights_are_set_as_given_and_zero_stays_stored)
{
    auto f = make_form(fid(1), "form 001");
    // A start weight of zero must leave an entry behind, which the comparison with { sid(1), 0.0f
    // } below proves; erasing on zero would give an empty map.
    f = update(f, change_section_start_probability_action{ sid(1), 0.0f });
    f = update(f, change_section_probability_action{ sid(1), sid(2), 50.0f });
    // The same pair is set twice, and the later 30 replaces the 50 rather than adding up to 80.
    f = update(f, change_section_probability_action{ sid(1), sid(2), 30.0f });
    f = update(f, change_section_probability_action{ sid(2), end_id, 10.0f });

    EXPECT_EQ(f.start_probabilities, (persist::map<section_id, float>{ { sid(1), 0.0f } }));
    EXPECT_EQ(f.transition_probabilities,
              (persist::map<section_transition, float>{ { { sid(1), sid(2) }, 30.0f },
                                                        { { sid(2), end_id }, 10.0f } }));

    auto const renamed = update(f, change_form_name_action{ "chorus" });
    EXPECT_EQ(renamed.name, "chorus");
    EXPECT_EQ(renamed.transition_probabilities, f.transition_probabilities);
}

TEST(form_reducer, describe_names_the_source_section_or_an_invalid_id)
{
    auto const sections = persist::table<section>{ make_section(sid(1), "intro") };
    EXPECT_EQ(describe(change_section_start_probability_action{ sid(1), 0.5f }, sections),
              "Change start probability of section 'intro' to 0.50");
    EXPECT_EQ(describe(change_section_start_probability_action{ sid(9), 0.5f }, sections),
              "Change start probability of section 'Invalid section ID' to 0.50");
    // The destination is left out of the text, so the unknown section 9 does no harm here, while
    // as a source it gives the invalid-ID wording.
    EXPECT_EQ(describe(change_section_probability_action{ sid(1), sid(9), 100.0f }, sections),
              "Change probability from section 'intro' to another section to 100.00");
    EXPECT_EQ(describe(change_section_probability_action{ sid(9), sid(1), 1.0f }, sections),
              "Change probability from section 'Invalid section ID' to another section to 1.00");
    EXPECT_EQ(describe(change_form_name_action{ "B part" }, sections),
              "Change form name to: B part");
}

TEST(form_reducer, copying_transitions_follows_the_source)
{
    // 1 -> 1 (self), 1 -> 2, 1 -> end, 3 -> 1, and a weight 3 -> 4 already set.
    auto const f = form_with({ { { sid(1), sid(1) }, 5.0f },
                               { { sid(1), sid(2) }, 10.0f },
                               { { sid(1), end_id }, 20.0f },
                               { { sid(3), sid(1) }, 30.0f },
                               { { sid(4), sid(2) }, 99.0f } });

    // Outgoing weights of 1 are repeated for 4 with destinations kept. The self transition 1 -> 1
    // therefore becomes 4 -> 1, not 4 -> 4, and the stored weight 99 of 4 -> 2 is overwritten by
    // 10.
    auto const from = copy_transitions_from(f, sid(1), sid(4));
    EXPECT_EQ(from.transition_probabilities,
              f.transition_probabilities.set({ sid(4), sid(1) }, 5.0f)
                .set({ sid(4), sid(2) }, 10.0f)
                .set({ sid(4), end_id }, 20.0f));

    // Incoming weights of 1 are repeated with 4 as destination and sources kept: 1 -> 1 gives 1 ->
    // 4 with 5, and 3 -> 1 gives 3 -> 4 with 30.
    auto const into = copy_transitions_into(f, sid(1), sid(4));
    EXPECT_EQ(
      into.transition_probabilities,
      f.transition_probabilities.set({ sid(1), sid(4) }, 5.0f).set({ sid(3), sid(4) }, 30.0f));

    // Section 2 has no outgoing weights and section 3 no incoming ones, so nothing is copied and
    // existing weights of 4 are not cleared.
    EXPECT_EQ(copy_transitions_from(f, sid(2), sid(4)), f);
    EXPECT_EQ(copy_transitions_into(f, sid(3), sid(4)), f);
    EXPECT_EQ(copy_transitions_from(f, sid(1), sid(4)).start_probabilities, f.start_probabilities);
}

TEST(form_reducer, section_probabilities_group_positive_weights_by_source)
{
    auto const nan = std::numeric_limits<float>::quiet_NaN();
    auto const transitions = persist::map<section_transition, float>{ { { sid(1), sid(2) }, 10.0f },
                                                                      { { sid(1), sid(3) }, 0.0f },
                                                                      { { sid(2), end_id }, 5.0f },
                                                                      { { sid(3), sid(1) }, -1.0f },
                                                                      { { sid(3), sid(2) }, nan } };
    // Just 1 -> 2 and 2 -> end have weights above zero. NaN fails every ordered comparison, so it
    // must be dropped like zero and -1; section 3 is left with nothing and gets no group at all.
    auto const grouped = get_section_probabilities(transitions);
    EXPECT_EQ(grouped,
              (section_probabilities{ { sid(1), { { sid(2), 10.0f } } },
                                      { sid(2), { { end_id, 5.0f } } } }));

    EXPECT_TRUE(get_section_probabilities({ { { sid(1), sid(2) }, 0.0f } }).empty());
}

} // namespace
} // namespace zan::model
