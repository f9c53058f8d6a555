#pragma once

// Which tracks a control of a track's header reaches, from the modifier keys
// held when it is used.
namespace zan::model {

// The pressed track alone, the selected tracks, or every track.
enum class track_scope
{
    track,
    selection,
    all
};

// The controls of a track's header that can reach more than their own track.
enum class track_control
{
    gain,
    panning,
    routing,
    mute,
    solo,
    premute
};

// The modifier keys as the toolkit reports them (Command arrives as control).
struct key_modifiers
{
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// The fader, the knob and the routing lists take Control for the selection
// and Control+Shift for all; the mute, solo and premute switches take Shift
// for the selection and Alt for all (Shift wins over Alt), as their tooltips
// tell. Without those modifiers a control reaches its own track.
track_scope scope_of(track_control control, key_modifiers modifiers);

} // namespace zan::model
