/*
 * Checks how timeline states respond to actions and to edits of the arrangement, by comparing
 * states and counting random draws. The fixture builds one state from a seeded engine; update
 * returns a new state for an action, and sync_timeline_state does so for a pair of old and new
 * arrangements. Tests that predict a random result copy the state's generator, make the expected
 * draws on the copy in the same order, and compare both the choices and the generator left behind.
 * The last test drives two equal states through 400 mixed steps.
 */
#include "model/timeline/expansion.hpp"
#include "model/timeline/region_choice.hpp"
#include "model/timeline/timeline_items.hpp"
#include "model/timeline/timeline_state.hpp"
#include "tests/model/timeline/timeline_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zan::model {
namespace {

using test::id;
using test::make_region;
using test::one_lane;
using test::outputs_between;

// The user's timeline a b c, and a form that goes round a, b, c for ever.
class arranged : public test::four_sections
{
  protected:
    // The state is built last because initial_timeline reads doc.a, which must hold the form and
    // the timeline by then. A test that edits doc.a afterwards still has a state that describes a
    // b c.
    arranged()
    {
        f = doc.add_form(1);
        doc.start(f, a, 1.0f);
        doc.transition(f, a, b, 1.0f);
        doc.transition(f, b, c, 1.0f);
        doc.transition(f, c, a, 1.0f);
        doc.a.timeline = { a, b, c };
        state = initial_timeline(util::random_engine{ 77u }, doc.a);
    }

    // Leaves the fixture's state untouched and reads doc.a at the time of the call, so edits made
    // earlier in a test are seen.
    timeline_state apply(timeline_state_action action) const
    {
        return update(state, action, doc.a);
    }

    form_id f;
    timeline_state state;
};

TEST_F(arranged, rechoose_makes_the_prepared_pass_current_and_prepares_a_new_one)
{
    // A copy, because make_timeline_choices advances the engine it is given. Where the copy ends
    // up is where the action must leave the generator.
    auto expected = state.generator;
    auto const fresh = make_timeline_choices(expected, state.items);
    auto const after = apply(rechoose_timeline_state_action{});
    EXPECT_EQ(after.curr, state.next);
    EXPECT_EQ(after.next, fresh);
    EXPECT_EQ(after.generator, expected);
    EXPECT_EQ(after.items, state.items);
    EXPECT_EQ(after.ids, state.ids);
}

TEST_F(arranged, update_rebuilds_from_the_users_timeline_and_drops_expansions)
{
    auto const expanded = apply(expand_timeline_state_action{ 60.0, {} });
    ASSERT_GT(expanded.items.size(), 3u);
    auto const updated = update(expanded, update_timeline_state_action{}, doc.a);
    EXPECT_EQ(updated.ids, doc.a.timeline);
    EXPECT_EQ(updated.items, state.items);
    // Expansion appends after the user's three sections, so cutting back to three must give the
    // choices that were already there, in both passes.
    EXPECT_EQ(updated.curr, expanded.curr.take(3));
    EXPECT_EQ(updated.next, expanded.next.take(3));
    EXPECT_FALSE(updated.done);
    // Only removals: nothing was drawn.
    EXPECT_EQ(updated.generator, expanded.generator);
}

TEST_F(arranged, update_of_an_unchanged_timeline_changes_nothing)
{
    EXPECT_EQ(apply(update_timeline_state_action{}), state);
}

TEST_F(arranged, an_inserted_section_is_the_only_one_drawn_for_both_passes)
{
    doc.a.timeline = { a, x, b, c };
    auto expected = state.generator;
    // The order matters: the current pass draws for x first and the next pass second, from the
    // same engine. Swapping these two lines would predict the wrong regions.
    auto const curr_x = choose_regions(expected, doc.a.sections.at(x).regions, {}, {});
    auto const next_x = choose_regions(expected, doc.a.sections.at(x).regions, {}, {});

    auto const after = apply(update_timeline_state_action{});
    EXPECT_EQ(after.generator, expected);
    EXPECT_EQ(after.curr,
              (timeline_choices{ state.curr[0], { x, curr_x }, state.curr[1], state.curr[2] }));
    EXPECT_EQ(after.next,
              (timeline_choices{ state.next[0], { x, next_x }, state.next[1], state.next[2] }));
    // Item 3 is c, pushed back by x: it starts where a, x and b together end.
    EXPECT_EQ(after.items[3].start, 6.0);
}

TEST_F(arranged, a_region_added_to_a_playing_section_keeps_the_current_pass_and_redraws_the_next)
{
    doc.a.sections = doc.a.sections.update(b, [](section s) {
        s.regions = one_lane(1, { make_region(20, 50), make_region(21, 50), make_region(22, 100) });
        return s;
    });
    auto const after = apply(update_timeline_state_action{});
    // The choice already made for b stays as it was and only region 22 joins it, so what is
    // playing does not change under the listener.
    EXPECT_EQ(after.curr[1].regions, state.curr[1].regions.insert(id<region_id>(22)));
    EXPECT_EQ(after.curr[0], state.curr[0]);
    EXPECT_EQ(after.next[0], state.next[0]);
    // Current pass: one draw for the new region; next pass: b afresh.
    EXPECT_EQ(outputs_between(state.generator, after.generator), 4u);
}

TEST_F(arranged, reseed_gesture_and_form_actions)
{
    auto const engine = util::random_engine{ 5u };
    auto const reseeded = apply(reseed_timeline_state_action{ engine });
    EXPECT_EQ(reseeded.generator, engine);
    EXPECT_EQ(update(reseeded, rechoose_timeline_state_action{}, doc.a),
              update(apply(reseed_timeline_state_action{ engine }),
                     rechoose_timeline_state_action{},
                     doc.a));

    // generate advances the engine it is given, so it works on a copy and state.generator stays
    // usable as the starting point for the count of outputs below.
    auto drawn = state.generator;
    auto const gesture = gesture_id::generate(drawn);
    auto const gestured = apply(update_timeline_state_gesture_action{});
    EXPECT_EQ(gestured.gesture, gesture);
    EXPECT_EQ(outputs_between(state.generator, gestured.generator), 4u);

    // Set by hand to a state that has finished and lost its form. The form action must clear done
    // and take up f again, which the growth in items then proves.
    auto ended = state;
    ended.done = true;
    ended.form = form_id{};
    auto const resumed = update(ended, update_timeline_state_form_action{}, doc.a);
    EXPECT_FALSE(resumed.done);
    EXPECT_EQ(resumed.form, f);
    EXPECT_GT(update(resumed, expand_timeline_state_action{ 10.0, {} }, doc.a).items.size(),
              state.items.size());
}

TEST_F(arranged, sync_leaves_the_timeline_alone_for_changes_elsewhere)
{
    auto const expanded = apply(expand_timeline_state_action{ 30.0, {} });
    auto renamed = doc.a;
    renamed.meta.track_title = "another title";
    renamed.master_gain = 0.5f;
    // A rebuild would cut the expansion back to a b c, so equality here shows that sync did not
    // rebuild.
    EXPECT_EQ(sync_timeline_state(doc.a, renamed, expanded), expanded);

    // The user's timeline changed, but to what the state already holds.
    auto same_ids = doc.a;
    same_ids.timeline = expanded.ids;
    EXPECT_EQ(sync_timeline_state(doc.a, same_ids, expanded), expanded);
}

TEST_F(arranged, sync_after_a_change_of_the_form_lets_expansion_go_on)
{
    // The form f loops and has no way out, so done is set by hand to stand for an expansion that
    // came to its end.
    auto ended = apply(expand_timeline_state_action{ 20.0, {} });
    ended.done = true;
    auto reweighted = doc;
    // A default section_id as the target means the end of the form, so c can now lead either back
    // to a or out.
    reweighted.transition(f, c, section_id{}, 1.0f);
    auto const synced = sync_timeline_state(doc.a, reweighted.a, ended);
    EXPECT_FALSE(synced.done);
    EXPECT_EQ(synced.form, f);
    EXPECT_EQ(synced.items, ended.items);
    EXPECT_EQ(synced.curr, ended.curr);
    EXPECT_EQ(synced.generator, ended.generator);
}

TEST_F(arranged, sync_after_a_change_of_tempo_rebuilds_the_items)
{
    auto faster = doc.a;
    faster.bpm = 240.0;
    auto const synced = sync_timeline_state(doc.a, faster, state);
    // Three sections now end at 3.0 in all. Only the times move: the choices and the generator
    // must stay, since a new tempo calls for no draw.
    EXPECT_EQ(synced.items[2].end, 3.0);
    EXPECT_EQ(synced.curr, state.curr);
    EXPECT_EQ(synced.generator, state.generator);
}

// Replays a seeded sequence of the six actions on two states made from equal
// engines; they must stay equal throughout.
TEST_F(arranged, equal_states_stay_equal_through_any_sequence_of_actions)
{
    // Made before the second form is added, so that both states come from the same arrangement as
    // well as the same seed.
    auto const other = initial_timeline(util::random_engine{ 77u }, doc.a);
    ASSERT_EQ(other, state);
    auto left = state;
    auto right = other;
    // A second form that plays x once and ends, for random_form,
    // repeat_on_end and form changes to act on.
    auto const g = doc.add_form(2);
    doc.start(g, x, 1.0f);
    doc.transition(g, x, section_id{}, 1.0f);
    auto script = util::random_engine{ 2024u };
    auto arrangement = doc.a;
    std::size_t finished = 0;
    for (int step = 0; step < 400; ++step) {
        // Values 0 to 5 pick one of the six actions and 6 falls to the default branch, an edit
        // passed through sync.
        auto const pick = script() % 7;
        auto action = timeline_state_action{};
        switch (pick) {
            case 0:
                // The calls to script stand in braces, which are evaluated from left to right, so
                // the sequence is the same on each run.
                action = expand_timeline_state_action{
                    double(script() % 120),
                    { script() % 5 == 0, script() % 2 == 0, script() % 2 == 0, script() % 3 == 0 }
                };
                break;
            case 1:
                action = rechoose_timeline_state_action{};
                break;
            case 2:
                action = update_timeline_state_action{};
                break;
            case 3:
                action = reseed_timeline_state_action{ util::random_engine{ script() } };
                break;
            case 4:
                action = update_timeline_state_gesture_action{};
                break;
            case 5:
                action = update_timeline_state_form_action{};
                break;
            default: {
                // An edit of the user's timeline folded in by sync.
                auto edited = arrangement;
                auto const ids = std::vector<section_id>{ a, b, c, x };
                edited.timeline = edited.timeline.push_back(ids[script() % 4]);
                // A seventh section causes 0, 1 or 2 to be dropped from the front, which on
                // average balances the one added and keeps the timeline short.
                if (edited.timeline.size() > 6)
                    edited.timeline = edited.timeline.drop(script() % 3);
                if (script() % 3 == 0)
                    edited.current_form = edited.current_form == f ? g : f;
                left = sync_timeline_state(arrangement, edited, left);
                right = sync_timeline_state(arrangement, edited, right);
                // Replaced only after both syncs, because they need the arrangement from before
                // the edit as their first argument.
                arrangement = edited;
                ASSERT_EQ(left, right) << "step " << step;
                // Goes on with the next step of the loop; without it the default-constructed
                // action would be applied as well.
                continue;
            }
        }
        left = update(left, action, arrangement);
        right = update(right, action, arrangement);
        ASSERT_EQ(left, right) << "step " << step << " action " << pick;
        // Items, ids and the choices of both passes are parallel lists, so an index must be valid
        // in all four.
        ASSERT_EQ(left.items.size(), left.curr.size());
        ASSERT_EQ(left.items.size(), left.next.size());
        ASSERT_EQ(left.items.size(), left.ids.size());
        finished += left.done;
    }
    // Guards the test itself: a run in which no state ever finished would say nothing about
    // actions on a finished timeline.
    EXPECT_GT(finished, 0u);
}

} // namespace
} // namespace zan::model
