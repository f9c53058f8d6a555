/*
 * Bundles the timeline, view, playback and selection state into one record that compares member by
 * member. Its field list pairs a name with a member pointer, so generic code can walk the record
 * without knowing its type.
 */
#pragma once

#include "format/empty_record.hpp"
#include "format/v5/timeline.hpp"
#include "format/v8/playback.hpp"
#include "format/v8/selection.hpp"
#include "format/v8/view_state.hpp"
#include "model/arrangement/record_fields.hpp"

namespace zan::format::v8 {

// The editing state stored with a document; the clipboard is not kept.
struct editor
{
    v5::timeline_state timeline;
    view_state view;
    playback player;
    v8::selection selection;
    empty_record clipboard;

    // A member missing from this list goes unseen by code that walks it, although the defaulted
    // comparison still includes that member.
    static constexpr auto fields()
    {
        return model::field_list{ model::field("timeline", &editor::timeline),
                                  model::field("view", &editor::view),
                                  model::field("player", &editor::player),
                                  model::field("selection", &editor::selection),
                                  model::field("clipboard", &editor::clipboard) };
    }
    friend bool operator==(editor const&, editor const&) = default;
};

} // namespace zan::format::v8
