#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/editor/clipboard.hpp"
#include "model/editor/playback_params.hpp"
#include "model/editor/selection.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/snap_point.hpp"
#include "model/editor/view_state.hpp"
#include "model/editor/view_transform.hpp"
#include "model/timeline/timeline_state.hpp"

#include <variant>

namespace zan::model {

// The editing state kept beside an arrangement: not music, but part of every
// history snapshot and stored with the document.
struct editor
{
    timeline_state timeline; // shown and played, with its random engine
    view_state view;
    playback_params player;
    model::selection selection = empty_selection();
    model::clipboard clipboard;

    static constexpr auto fields()
    {
        return field_list{ field("timeline", &editor::timeline),
                           field("view", &editor::view),
                           field("player", &editor::player),
                           field("selection", &editor::selection),
                           field("clipboard", &editor::clipboard) };
    }
    // Compiled once, in editor.cpp, like the arrangement's.
    friend bool operator==(editor const& a, editor const& b);
};

struct reset_editor_action
{};

struct update_view_action
{
    view_state view;
};

// A property write: only the fields that differ between the view the writer
// was shown (`from`) and the one it wrote (`to`) change, so that a snap point
// or another write reduced before it keeps its effect.
struct change_view_action
{
    view_state from;
    view_state to;
};

// The lanes' scrolling and zoom. Each carries the port the lanes show the
// view in, so that the scroll bars' reach is the reducer's to keep.
struct scroll_view_action
{
    double x = 0.0; // content pixels, from the timeline's start
    double y = 0.0; // content pixels, from the first row's top
    view_port port;
};
// Keeps `time_s` at `x` pixels from the lanes' left edge.
struct zoom_view_action
{
    double pixels_per_s = 0.0;
    double x = 0.0;
    double time_s = 0.0;
};
struct wheel_view_action
{
    wheel_turn turn;
    view_port port;
};
// The playhead moved while playing; `fit` when it entered another item
// since the view last fitted one.
struct follow_playhead_action
{
    double playhead_s = 0.0;
    bool fit = false;
    view_port port;
};

// Playback starts at the selection, and the loop follows it when the player
// says so.
struct update_playback_from_selection_action
{};

// Toggles for the selected tracks and for all tracks. `pressed` is the track
// whose button was pressed, nil for none.
struct toggle_mute_selection_action
{
    track_id pressed;
};
struct toggle_premute_selection_action
{
    track_id pressed;
};
struct toggle_solo_selection_action
{
    track_id pressed;
};
struct toggle_mute_all_action
{
    track_id pressed;
};
struct toggle_premute_all_action
{
    track_id pressed;
};
struct toggle_solo_all_action
{
    track_id pressed;
};

struct update_snap_point_action
{
    snap_result snap_point;
};

// The history and the store rely on the alternatives' indexes.
using editor_action = std::variant<reset_editor_action,
                                   update_view_action,
                                   playback_params_action,
                                   timeline_state_action,
                                   selection_action,
                                   clipboard_action,
                                   update_playback_from_selection_action,
                                   toggle_mute_selection_action,
                                   toggle_premute_selection_action,
                                   toggle_solo_selection_action,
                                   toggle_mute_all_action,
                                   toggle_premute_all_action,
                                   toggle_solo_all_action,
                                   update_snap_point_action,
                                   change_view_action,
                                   scroll_view_action,
                                   zoom_view_action,
                                   wheel_view_action,
                                   follow_playhead_action>;

// Changes one field of the editor; the arrangement is only read. What a
// delegated reducer throws leaves the caller's editor as it was.
editor update(editor e, editor_action action, arrangement const& a);

// A fresh editor for the arrangement: only the timeline's engine is kept,
// and the new timeline is drawn from a copy of it.
editor reset_editor(editor e, arrangement const& a);

// Brings an edited editor in line with the edited arrangement: the timeline
// follows it, region picks follow a changed track order, and a selection the
// edit did not touch is re-attached to a changed timeline.
editor sync_editor(arrangement const& before,
                   editor const& editor_before,
                   arrangement const& after,
                   editor edited);

} // namespace zan::model
