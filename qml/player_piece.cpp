/*
 * Decides whether more of the piece must be drawn ahead, and builds the name the window shows from
 * title, artist and file name.
 */
#include "qml/player_piece.hpp"

#include "model/timeline/expansion.hpp"
#include "qml/views/painted_name.hpp"

namespace zan::qml {

std::optional<model::expand_timeline_state_action> draw_ahead(model::timeline_state const& state,
                                                              model::playback_params const& params)
{
    // A piece that never becomes done stops at the limit. The same limit goes into the action, so
    // a timeline that has reached it is not asked for again.
    if (!params.expand || state.done || model::timeline_length(state.items) >= piece_draw_limit_s)
        return std::nullopt;
    // The options playback expands with: the same draws, in the same order.
    return model::expand_timeline_state_action{
        piece_draw_limit_s, { params.repeat, params.repeat_on_end, params.random_form, false }
    };
}

QString piece_title(model::meta const& meta, QString const& base_name)
{
    // A new document's placeholders name nothing.
    auto const given = [](std::string const& text, char const* placeholder) {
        auto const shown = shown_name(text).trimmed();
        // Compared after trimming, so a placeholder with spaces around it still counts as no name.
        return shown == QLatin1String(placeholder) ? QString{} : shown;
    };
    auto const title = given(meta.track_title, "Untitled");
    auto const artist = given(meta.artist_name, "Unknown");
    auto const name = title.isEmpty() ? base_name : title;
    if (artist.isEmpty())
        return name;
    // With title "Untitled", file name "take3" and artist "Trio" this gives "take3 — Trio";
    // without either name the artist stands alone.
    return name.isEmpty() ? artist : name + QStringLiteral(" — ") + artist;
}

} // namespace zan::qml
