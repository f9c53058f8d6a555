#pragma once

#include "model/arrangement/meta.hpp"
#include "model/editor/playback_params.hpp"
#include "model/timeline/timeline_state.hpp"

#include <QString>

#include <optional>

namespace zan::qml {

// How far ahead the player draws a piece whose form never ends (a cycle, a
// repeat, a restart at the end), in seconds.
inline constexpr double piece_draw_limit_s = 1800.0;

// The player holds the piece drawn to its end before it plays, so that the
// length and the sequence it shows are what will play: the expansion that
// draws the rest as playback would, or none when the state already holds it
// (its form ended, or it reaches the limit) or playback does not expand.
std::optional<model::expand_timeline_state_action> draw_ahead(model::timeline_state const& state,
                                                              model::playback_params const& params);

// What the player shows as the piece's name: the document's title and
// artist, where they were set, else the file's name.
QString piece_title(model::meta const& meta, QString const& base_name);

} // namespace zan::qml
