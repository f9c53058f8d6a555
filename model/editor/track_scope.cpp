/*
 * Maps a header control and the held modifiers to the tracks it reaches, with the switches and the
 * value controls reading different keys.
 */
#include "model/editor/track_scope.hpp"

namespace zan::model {

track_scope scope_of(track_control control, key_modifiers modifiers)
{
    switch (control) {
        case track_control::mute:
        case track_control::solo:
        case track_control::premute:
            if (modifiers.shift)
                return track_scope::selection;
            return modifiers.alt ? track_scope::all : track_scope::track;
        case track_control::gain:
        case track_control::panning:
        case track_control::routing:
            // Falls to the Control rules below, where Shift without Control changes nothing.
            break;
    }
    if (!modifiers.control)
        return track_scope::track;
    return modifiers.shift ? track_scope::all : track_scope::selection;
}

} // namespace zan::model
