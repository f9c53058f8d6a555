/*
 * Applies playback actions to the player's parameters and works out the group toggles for mute,
 * solo and premute. Those three are sets of track ids in which membership means on, so each change
 * comes down to inserting or erasing ids. The toggles first settle on one target state and then
 * give it to the whole group, so tracks in mixed states end up alike.
 */
#include "model/editor/playback_params.hpp"

#include "model/arrangement/overloaded.hpp"
#include "model/editor/merge_changes.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zan::model {

namespace {

// Sets a state instead of flipping it, so a track that already has the wanted state is unaffected.
track_set with(track_set set, track_id id, bool present)
{
    return present ? std::move(set).insert(id) : std::move(set).erase(id);
}

// A template because it runs over both a track set and the ordered vector of tracks.
template<typename Tracks>
track_set with_all(track_set set, Tracks const& tracks, bool present)
{
    for (auto const& id : tracks)
        set = with(std::move(set), id, present);
    return set;
}

} // namespace

playback_params update(playback_params params, playback_params_action action)
{
    std::visit(overloaded{
                 [&](set_start_time_action const& a) {
                     // Playback starts at 0 at the earliest; a NaN is no time.
                     if (!std::isnan(a.time))
                         params.start_time = std::max(a.time, 0.0);
                 },
                 [&](set_repeat_action const& a) { params.repeat = a.repeat; },
                 [&](set_mute_action const& a) {
                     params.mute = with(std::move(params.mute), a.track, a.value);
                 },
                 [&](set_solo_action const& a) {
                     params.solo = with(std::move(params.solo), a.track, a.value);
                 },
                 [&](set_premute_action const& a) {
                     params.premute = with(std::move(params.premute), a.track, a.value);
                 },
                 [&](update_playback_params_action& a) { params = std::move(a.params); },
                 [&](change_playback_params_action const& a) {
                     params = merge_changes(std::move(params), a.from, a.to);
                 },
               },
               action);
    return params;
}

playback_params initial_player(playback_params const& params)
{
    // Built from defaults, so whatever is not copied below, such as the start time, the loop range
    // and the premutes, is not carried over.
    playback_params result;
    result.solo = params.solo;
    result.mute = params.mute;
    result.repeat_on_end = params.repeat_on_end;
    result.random_form = params.random_form;
    result.selection_loop_enabled = false;
    return result;
}

track_set toggle_for_track_selection(track_set set, track_set const& selected, track_id pressed)
{
    // The pressed track sets the direction. If it is on while two selected tracks are off, the
    // target is off and all three end up off.
    if (!pressed.is_nil()) {
        bool on = !set.count(pressed);
        set = with_all(std::move(set), selected, on);
        // The pressed track may lie outside the selection, so it is set separately.
        return with(std::move(set), pressed, on);
    }
    // Without a pressed track, a mixed selection turns fully on, and only one that is fully on
    // turns off. An empty selection changes nothing.
    bool all_on = true;
    for (auto const& id : selected)
        all_on = all_on && set.count(id);
    return with_all(std::move(set), selected, !all_on);
}

track_set toggle_for_all_tracks(track_set set,
                                persist::flex_vector<track_id> const& order,
                                track_id pressed)
{
    // Pressing a track that is on clears the whole set, including ids that are not in the order.
    if (!pressed.is_nil() && set.count(pressed))
        return {};
    // With no track pressed the result is always on, even if all tracks were on before.
    return with_all(std::move(set), order, true);
}

} // namespace zan::model
