/*
 * Checks two functions by value, with no audio engine or store. draw_ahead() takes a timeline and
 * the playback parameters and gives either nothing or how far to draw and with which options.
 * piece_title() joins title and artist and falls back on the file name.
 */
#include "qml/player_piece.hpp"

#include "model/timeline/timeline_item.hpp"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>

// What the player draws before it plays, and what it calls the piece.
namespace zan::qml {
namespace {

// One item ending at the given time is enough here, as the cases differ only in that end and in
// the done flag.
model::timeline_state drawn(double end, bool done)
{
    model::timeline_state state;
    model::timeline_item item;
    item.end = end;
    state.items = state.items.push_back(item);
    state.done = done;
    return state;
}

TEST(qml_player_piece, the_rest_of_the_piece_is_drawn_with_the_options_playback_draws_with)
{
    model::playback_params params;
    params.repeat_on_end = true;
    params.random_form = true;
    auto const expand = draw_ahead(model::timeline_state{}, params);
    ASSERT_TRUE(expand.has_value());
    EXPECT_EQ(expand->duration, piece_draw_limit_s);
    // The first option follows repeat, the second repeat_on_end and the third random_form; the
    // last stays false in both cases. Swapping the two repeat parameters below therefore swaps the
    // first two options.
    EXPECT_EQ(expand->options, (model::timeline_generation_options{ false, true, true, false }));
    params.repeat = true;
    params.repeat_on_end = false;
    EXPECT_EQ(draw_ahead(drawn(8.0, false), params)->options,
              (model::timeline_generation_options{ true, false, true, false }));

    struct row
    {
        char const* name;
        model::timeline_state state;
        bool expand;
        bool asked;
    };
    // Three conditions must hold together: the piece has not ended, it is short of the limit, and
    // playback expands. The limit itself counts as reached, while half a second less still asks
    // for more.
    for (auto const& r :
         { row{ "a piece that ended", drawn(8.0, true), true, false },
           row{ "drawn to the limit", drawn(piece_draw_limit_s, false), true, false },
           row{ "short of the limit", drawn(piece_draw_limit_s - 0.5, false), true, true },
           row{ "playback that does not expand", drawn(8.0, false), false, false } }) {
        model::playback_params p;
        p.expand = r.expand;
        EXPECT_EQ(draw_ahead(r.state, p).has_value(), r.asked) << r.name;
    }
}

TEST(qml_player_piece, the_title_is_what_the_document_holds_else_the_file_name)
{
    struct row
    {
        char const* title;
        char const* artist;
        char const* file;
        char const* shown;
    };
    // "Untitled" and "Unknown" count as missing, like empty text. The file name replaces a missing
    // title but not a missing artist, so "Untitled" by " Ada " in "song" gives "song — Ada", with
    // the artist's spaces trimmed.
    for (auto const& r : { row{ "Night walk", "Ada", "song", "Night walk — Ada" },
                           row{ "Untitled", "Unknown", "song", "song" },
                           row{ "", "", "song", "song" },
                           row{ "Night walk", "Unknown", "song", "Night walk" },
                           row{ "Untitled", " Ada ", "song", "song — Ada" },
                           row{ "Untitled", "Ada", "", "Ada" },
                           row{ "Untitled", "Unknown", "", "" } }) {
        model::meta meta;
        meta.track_title = r.title;
        meta.artist_name = r.artist;
        EXPECT_EQ(piece_title(meta, QString::fromUtf8(r.file)).toStdString(), r.shown)
          << r.title << " / " << r.artist << " / " << r.file;
    }
}

TEST(qml_player_piece, a_title_and_artist_of_any_length_show_their_start)
{
    model::meta meta;
    // Title and artist are cut separately, each to 4096 characters, so a huge title cannot push
    // the artist out.
    meta.track_title = std::string(1024 * 1024, 't');
    meta.artist_name = " " + std::string(1024 * 1024, 'a');
    auto const shown = piece_title(meta, QStringLiteral("song"));
    // The artist's leading space counts among its characters, then goes.
    EXPECT_EQ(shown, QString(4096, u't') + QStringLiteral(" — ") + QString(4095, u'a'));
}

} // namespace
} // namespace zan::qml
