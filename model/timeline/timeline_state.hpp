#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/timeline/timeline_generation_options.hpp"
#include "model/timeline/timeline_item.hpp"
#include "util/random_engine.hpp"

#include <variant>

namespace zan::model {

// A generated timeline with the region choices of the pass being played and
// of the pass after it, and the engine from which every further draw comes.
struct timeline_state
{
    util::random_engine generator;
    persist::flex_vector<section_id> ids;
    timeline_items items;  // one per id
    timeline_choices curr; // one per item
    timeline_choices next; // one per item
    bool done = false;     // no further section will be appended
    form_id form;          // the form the timeline is drawn in
    gesture_id gesture;

    static constexpr auto fields()
    {
        return field_list{ field("generator", &timeline_state::generator),
                           field("ids", &timeline_state::ids),
                           field("items", &timeline_state::items),
                           field("curr", &timeline_state::curr),
                           field("next", &timeline_state::next),
                           field("done", &timeline_state::done),
                           field("form", &timeline_state::form),
                           field("gesture", &timeline_state::gesture) };
    }
    friend bool operator==(timeline_state const& a, timeline_state const& b)
    {
        return fields_equal(a, b);
    }
};

// Appends sections until the timeline lasts `duration` seconds or the piece
// has ended.
struct expand_timeline_state_action
{
    double duration = 0.0;
    timeline_generation_options options;
};

// The prepared pass becomes current and a new one is prepared.
struct rechoose_timeline_state_action
{};

// Rebuilds the timeline from the arrangement's own section list, keeping the
// choices of what did not change.
struct update_timeline_state_action
{};

struct reseed_timeline_state_action
{
    util::random_engine generator;
};

// Draws a new gesture id.
struct update_timeline_state_gesture_action
{};

// Takes the arrangement's current form and lets expansion go on.
struct update_timeline_state_form_action
{};

using timeline_state_action = std::variant<expand_timeline_state_action,
                                           rechoose_timeline_state_action,
                                           update_timeline_state_action,
                                           reseed_timeline_state_action,
                                           update_timeline_state_gesture_action,
                                           update_timeline_state_form_action>;

// Pure; what it throws (a form missing from the arrangement, choices that do
// not fit the items) leaves the caller's state as it was.
timeline_state update(timeline_state state, timeline_state_action action, arrangement const& a);

// Fits the state to a changed arrangement: a change of the current form lets
// expansion go on in it; a change of sections, tempo, signature, track order
// or the user's timeline rebuilds the items, keeping unchanged choices.
timeline_state sync_timeline_state(arrangement old_arrangement,
                                   arrangement new_arrangement,
                                   timeline_state state);

} // namespace zan::model
