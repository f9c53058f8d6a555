#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/editor/track_set.hpp"

#include <variant>

namespace zan::model {

// How the arrangement plays. Times are seconds on the generated timeline.
struct playback_params
{
    double start_time = 0.0;
    double loop_start_time = 0.0;
    double loop_duration = 8.0;
    bool loop_enabled = false;
    bool dynamic = true;
    bool expand = true;
    track_set solo;
    track_set mute;
    bool repeat = false;
    bool selection_loop_enabled = true; // the loop follows the selection
    track_set premute;
    bool repeat_on_end = false;
    bool random_form = false;
    bool certainty = false;

    static constexpr auto fields()
    {
        return field_list{ field("start_time", &playback_params::start_time),
                           field("loop_start_time", &playback_params::loop_start_time),
                           field("loop_duration", &playback_params::loop_duration),
                           field("loop_enabled", &playback_params::loop_enabled),
                           field("dynamic", &playback_params::dynamic),
                           field("expand", &playback_params::expand),
                           field("solo", &playback_params::solo),
                           field("mute", &playback_params::mute),
                           field("repeat", &playback_params::repeat),
                           field("selection_loop_enabled",
                                 &playback_params::selection_loop_enabled),
                           field("premute", &playback_params::premute),
                           field("repeat_on_end", &playback_params::repeat_on_end),
                           field("random_form", &playback_params::random_form),
                           field("certainty", &playback_params::certainty) };
    }
    friend bool operator==(playback_params const& a, playback_params const& b)
    {
        return fields_equal(a, b);
    }
};

struct set_start_time_action
{
    double time = 0.0;
};

struct set_repeat_action
{
    bool repeat = false;
};

struct set_mute_action
{
    track_id track;
    bool value = false;
};

struct set_solo_action
{
    track_id track;
    bool value = false;
};

struct set_premute_action
{
    track_id track;
    bool value = false;
};

// Replaces every field.
struct update_playback_params_action
{
    playback_params params;
};

// A property write: what changed from the parameters the writer was shown
// (`from`) to those it wrote (`to`), and nothing else, so that a toggle or a
// remote switch reduced before it keeps its effect. Track sets change by the
// tracks added and removed.
struct change_playback_params_action
{
    playback_params from;
    playback_params to;
};

using playback_params_action = std::variant<set_start_time_action,
                                            set_repeat_action,
                                            set_mute_action,
                                            set_solo_action,
                                            set_premute_action,
                                            update_playback_params_action,
                                            change_playback_params_action>;

playback_params update(playback_params params, playback_params_action action);

// The parameters a player starts from after loading a document: loop and
// start reset, premutes dropped, solo, mute and the form choices kept.
playback_params initial_player(playback_params const& params);

// The pressed track (nil for none) carries every selected track into its
// new state; with none pressed, the selection turns on unless all of it is
// already on. Other tracks keep their state.
track_set toggle_for_track_selection(track_set set, track_set const& selected, track_id pressed);

// Empty when the pressed track is in the set, else every track of the order
// added to the set.
track_set toggle_for_all_tracks(track_set set,
                                persist::flex_vector<track_id> const& order,
                                track_id pressed);

} // namespace zan::model
