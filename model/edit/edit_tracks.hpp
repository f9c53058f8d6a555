#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/track_action.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/track_set.hpp"

#include <string>
#include <utility>
#include <variant>

// Deleting, duplicating and changing tracks from the track list.
namespace zan::model {

struct delete_tracks_action
{
    track_set tracks;
};

struct delete_selected_tracks_action
{};

// The copies follow the last selected track and become the selection.
struct duplicate_selected_tracks_action
{};

// `pressed` is the track whose control is operated, nil for none.
struct change_selected_tracks_action
{
    track_id pressed;
    track_action action;
};

struct change_all_tracks_action
{
    track_id pressed;
    track_action action;
};

using edit_tracks_action = std::variant<delete_tracks_action,
                                        delete_selected_tracks_action,
                                        duplicate_selected_tracks_action,
                                        change_selected_tracks_action,
                                        change_all_tracks_action>;

// Removes the tracks and takes them out of the selection; a region selection
// left without picks becomes a cursor on no track at its former start.
std::pair<arrangement, editor> delete_tracks(arrangement a, editor e, track_set const& tracks);

std::pair<arrangement, editor> update(arrangement a, editor e, edit_tracks_action action);

std::string describe(edit_tracks_action const& action, arrangement const& a);

} // namespace zan::model
