/*
 * Moves a timeline state forward, either by one explicit action or by comparing two arrangements
 * and redoing only what their differences call for. Both ways share the same rebuild and form
 * change. Random draws advance the generator stored in the state, so the order of actions and
 * draws decides the outcome.
 */
#include "model/timeline/timeline_state.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_items.hpp"

#include <utility>

namespace zan::model {

namespace {

timeline_state rebuild(timeline_state state, arrangement const& a)
{
    auto items = make_timeline_items(a, a.timeline, state.items);
    // The choices are matched against the old items, so both passes must be carried over before
    // `items` is replaced. `curr` goes first because `next` takes it as its `likes`. Changed items
    // keep their decisions in `curr` but are drawn afresh in `next`.
    state.curr = update_timeline_choices(state.generator, state.items, items, state.curr, false);
    state.next =
      update_timeline_choices(state.generator, state.items, items, state.next, true, state.curr);
    state.items = std::move(items);
    state.ids = a.timeline;
    state.done = false;
    return state;
}

timeline_state take_current_form(timeline_state state, arrangement const& a)
{
    state.form = a.current_form;
    state.done = false;
    return state;
}

} // namespace

timeline_state update(timeline_state state, timeline_state_action action, arrangement const& a)
{
    return std::visit(
      overloaded{
        [&](expand_timeline_state_action const& act) {
            return expand_timeline(a, std::move(state), act.duration, act.options);
        },
        [&](rechoose_timeline_state_action const&) {
            // After the swap `next` holds the pass just finished, which the new draw replaces.
            std::swap(state.curr, state.next);
            state.next = make_timeline_choices(state.generator, state.items);
            return std::move(state);
        },
        [&](update_timeline_state_action const&) { return rebuild(std::move(state), a); },
        [&](reseed_timeline_state_action const& act) {
            // Choices already drawn stay; only later draws come from the new engine.
            state.generator = act.generator;
            return std::move(state);
        },
        [&](update_timeline_state_gesture_action const&) {
            state.gesture = gesture_id::generate(state.generator);
            return std::move(state);
        },
        [&](update_timeline_state_form_action const&) {
            return take_current_form(std::move(state), a);
        },
      },
      action);
}

timeline_state sync_timeline_state(arrangement old_arrangement,
                                   arrangement new_arrangement,
                                   timeline_state state)
{
    auto const& a = old_arrangement;
    auto const& b = new_arrangement;
    // The form's content is compared too, so editing the current form under the same id also
    // counts as a change.
    if (a.current_form != b.current_form ||
        form_or_empty(a.forms, a.current_form) != form_or_empty(b.forms, b.current_form))
        state = take_current_form(std::move(state), b);
    // A new user timeline equal to the ids already held needs no rebuild, since the items stand
    // for those ids already.
    if (a.bpm == b.bpm && a.signature == b.signature && a.track_order == b.track_order &&
        a.sections == b.sections && (a.timeline == b.timeline || b.timeline == state.ids))
        return state;
    return rebuild(std::move(state), b);
}

} // namespace zan::model
