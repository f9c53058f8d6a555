/*
 * Turns a cursor over the playback parameters into properties and per-track switch objects. Each
 * property is bound to a cursor focused on one field; the times also pass through lenses that
 * convert seconds and screen what is written. The track methods parse the id and build a new
 * wrapper at each call over the shared track sets, so wrappers for the same track follow the same
 * state.
 */
#include "qml/playback_object.hpp"

#include "qml/boundary.hpp"
#include "qml/lenses_object.hpp"

#include <cmath>
#include <utility>

namespace zan::qml {

namespace {

// Loop times that are no number or negative become 0 further on; an
// infinite one would put the loop's end out of reach, so it is refused.
auto refuse_infinite_seconds(char const* name)
{
    // Only writes are checked: the getter hands on whatever is stored. The lens keeps the bare
    // pointer `name`, so callers must pass text that outlives it, such as a string literal.
    return flux::lenses::getset([](double x) { return x; },
                                [name](double, double x) {
                                    if (std::isinf(x))
                                        refuse_argument(name, x);
                                    return x;
                                });
}

// The switch is a view of the track's membership in `set`, not a flag of its own.
auto playback_switch(flux::cursor<model::track_set> const& set, QString const& id)
{
    return new BoolValue{ set.zoom(set_to_bool(lens_detail::parse_id<model::track_id>(id))) };
}

} // namespace

bool track_is_active(model::track_set const& mute,
                     model::track_set const& solo,
                     model::track_id const& id)
{
    // Mute wins over solo: a track in both sets is silent. With nothing muted and only B soloed, B
    // is active and A is not; with both sets empty every track is active.
    if (mute.count(id) > 0)
        return false;
    return solo.size() == 0 || solo.count(id) > 0;
}

// A written loop time meets the lenses from last to first: refuse_infinite_seconds sees the raw
// number, `positive` then turns negatives and NaN into 0, and from_seconds converts the result for
// the store. So -2.0 is stored as 0, while minus infinity is refused rather than clamped. Putting
// the refusal before `positive` in the chain would change that.
Playback::Playback(flux::cursor<model::playback_params> params)
  : mute_{ params[&model::playback_params::mute] }
  , solo_{ params[&model::playback_params::solo] }
  , premute_{ params[&model::playback_params::premute] }
  , start_time_s_{ "startTimeS",
                   params[&model::playback_params::start_time]
                     .zoom(from_seconds)
                     .zoom(finite_number("startTimeS")),
                   this,
                   &Playback::startTimeSChanged }
  , loop_start_time_s_{ "loopStartTimeS",
                        params[&model::playback_params::loop_start_time]
                          .zoom(from_seconds)
                          .zoom(positive)
                          .zoom(refuse_infinite_seconds("loopStartTimeS")),
                        this,
                        &Playback::loopStartTimeSChanged }
  , loop_duration_s_{ "loopDurationS",
                      params[&model::playback_params::loop_duration]
                        .zoom(from_seconds)
                        .zoom(positive)
                        .zoom(refuse_infinite_seconds("loopDurationS")),
                      this,
                      &Playback::loopDurationSChanged }
  , loop_enabled_{ "loopEnabled",
                   params[&model::playback_params::loop_enabled],
                   this,
                   &Playback::loopEnabledChanged }
  , selection_loop_enabled_{ "selectionLoopEnabled",
                             params[&model::playback_params::selection_loop_enabled],
                             this,
                             &Playback::selectionLoopEnabledChanged }
  , dynamic_{ "dynamic", params[&model::playback_params::dynamic], this, &Playback::dynamicChanged }
  , certainty_{ "certainty",
                params[&model::playback_params::certainty],
                this,
                &Playback::certaintyChanged }
  , repeat_on_end_{ "repeatOnEnd",
                    params[&model::playback_params::repeat_on_end],
                    this,
                    &Playback::repeatOnEndChanged }
  , random_form_{ "randomForm",
                  params[&model::playback_params::random_form],
                  this,
                  &Playback::randomFormChanged }
{
}

BoolValue* Playback::mute(QString id)
{
    return guarded("mute", [&] { return playback_switch(mute_, id); });
}

BoolValue* Playback::solo(QString id)
{
    return guarded("solo", [&] { return playback_switch(solo_, id); });
}

ConstBoolValue* Playback::active(QString id)
{
    return guarded("active", [&] {
        auto const track = lens_detail::parse_id<model::track_id>(id);
        // Built from readers of both sets, so the value follows a change to either and cannot be
        // written. `track` is captured by value because the mapping outlives this call.
        return new ConstBoolValue{ flux::with(flux::reader<model::track_set>{ mute_ },
                                              flux::reader<model::track_set>{ solo_ })
                                     .map([track](model::track_set const& m,
                                                  model::track_set const& s) {
                                         return track_is_active(m, s, track);
                                     }) };
    });
}

// active() does not read this set: a track that is only in premute still counts as active.
BoolValue* Playback::premute(QString id)
{
    return guarded("premute", [&] { return playback_switch(premute_, id); });
}

Playback::~Playback() = default;

} // namespace zan::qml
