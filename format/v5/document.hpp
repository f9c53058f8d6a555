/*
 * Defines the version-5 records by extending or reusing those of version 4. Each record pairs a
 * name with a member pointer in fields(), so generic code can walk it without knowing the type.
 * The document alias joins arrangement and editor under the number 5.
 */
#pragma once

#include "format/empty_record.hpp"
#include "format/v3/document_type.hpp"
#include "format/v4/arrangement.hpp"
#include "format/v4/editor.hpp"
#include "format/v5/timeline.hpp"
#include "model/arrangement/record_fields.hpp"

// Version 5: the section sequence moves from the editor into the
// arrangement, and the editor keeps only the timeline's engine.
namespace zan::format::v5 {

struct arrangement : v4::arrangement
{
    // The type is qualified because the member takes the same name; a plain timeline would change
    // its meaning inside the class.
    v5::timeline timeline;

    static constexpr auto fields()
    {
        // The inherited fields come first and the new one last, so the list keeps version 4's
        // order and grows at its end.
        return model::concat(v4::arrangement::fields(),
                             model::field_list{ model::field("timeline", &arrangement::timeline) });
    }
    // The defaulted comparison covers the v4::arrangement base as well as timeline.
    friend bool operator==(arrangement const&, arrangement const&) = default;
};

// Also the editor of version 6.
struct editor
{
    timeline_state timeline;
    v4::view_state view;
    v4::playback player;
    v4::selection selection;
    empty_record clipboard;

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

using document = v3::document_type<5, arrangement, editor>;

} // namespace zan::format::v5
