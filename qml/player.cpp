/*
 * Joins the live playback graph to the properties and commands of the interface. Readers of the
 * store feed the graph, `player`; its timeline index, combined with the timeline and the
 * arrangement's tempo, is mapped by the free functions here into what the transport shows.
 * Commands run inside guarded() and are forwarded to the graph, whose state the properties follow.
 */
#include "qml/player.hpp"

#include "qml/boundary.hpp"
#include "qml/lenses_object.hpp"

#include <QQmlEngine>

#include <cmath>
#include <memory>
#include <utility>

namespace zan::qml {

// The lambda changes its own copy, so the store's `expand` keeps its value and only readers of the
// mapped result see the override.
flux::reader<model::playback_params> player_playback_params(
  flux::reader<model::playback_params> const& params)
{
    return params.map([](model::playback_params p) {
        p.expand = p.dynamic;
        return p;
    });
}

// With three ids, indices 0 to 2 give their own id, 3 still gives the last one, and 4 gives an
// empty string. An empty timeline gives an empty string for any index.
QString section_id_at(model::timeline_state const& timeline, std::size_t index)
{
    auto const n = timeline.ids.size();
    if (index < n)
        return QString::fromStdString(timeline.ids[index].to_string());
    if (n > 0 && index == n)
        return QString::fromStdString(timeline.ids[n - 1].to_string());
    return {};
}

// With three ids, index 3 becomes 2. Other indices pass through unchanged, even 4, and an empty
// timeline at index 0 gives 0.
int position_at(model::timeline_state const& timeline, std::size_t index)
{
    auto const n = timeline.ids.size();
    return static_cast<int>(n > 0 && index == n ? index - 1 : index);
}

// The test for 0 keeps an empty timeline from wrapping the unsigned index below zero; it falls
// through to the arrangement's tempo. With two items, index 2 gives the tempo of the second and
// index 3 that of the arrangement.
double bpm_at(model::timeline_state const& timeline, std::size_t index, double arrangement_bpm)
{
    auto const m = timeline.items.size();
    auto const j = index == m && index != 0 ? index - 1 : index;
    return j < m ? timeline.items[j].bpm : arrangement_bpm;
}

// `player` is declared ahead of the meter and the properties, so it is built first and destroyed
// last. Their initializers read from it; moving its declaration below them would have them read an
// object not yet built. `params` is copied rather than moved, since one branch maps it and the
// other passes it on.
Player::Player(audio::engine& engine,
               playback::player_context context,
               flux::reader<model::timeline_state> timeline_state,
               flux::reader<model::arrangement> arrangement,
               flux::reader<model::playback_params> params,
               flux::reader<model::audio_cache> audio_cache,
               flux::reader<model::selection> selection,
               flux::reader<std::string> document_path,
               flux::reader<model::recording_settings> recording_settings,
               expansion expand)
  : player{ engine,
            std::move(context),
            std::move(timeline_state),
            std::move(arrangement),
            expand == expansion::follows_dynamic ? player_playback_params(params) : params,
            std::move(audio_cache),
            std::move(selection),
            std::move(document_path),
            std::move(recording_settings) }
  , master_meter_{ player.master.meter }
  , playing_{ "playing", player.is_playing, this, &Player::playingChanged }
  , playhead_s_{ "playheadS", player.playhead.position, this, &Player::playheadSChanged }
  , section_id_{ "sectionId",
                 flux::with(player.timeline.timeline,
                            flux::reader<std::size_t>{ player.timeline.index })
                   .map(section_id_at),
                 this,
                 &Player::sectionIdChanged }
  , position_{ "position",
               flux::with(player.timeline.timeline,
                          flux::reader<std::size_t>{ player.timeline.index })
                 .map(position_at),
               this,
               &Player::positionChanged }
  , bpm_{ "bpm",
          flux::with(player.timeline.timeline,
                     flux::reader<std::size_t>{ player.timeline.index },
                     player.arrangement[&model::arrangement::bpm])
            .map(bpm_at),
          this,
          &Player::bpmChanged }
  , recording_{ "recording", player.is_recording, this, &Player::recordingChanged }
  , engine_{ engine }
{
    // A member: the engine must never take it for a script's object.
    QQmlEngine::setObjectOwnership(&master_meter_, QQmlEngine::CppOwnership);
}

double Player::next()
{
    // 0.0 is the fallback given to guarded() for a call that fails.
    return guarded("next", 0.0, [&] { return player.next(); });
}

double Player::prev()
{
    return guarded("prev", 0.0, [&] { return player.prev(); });
}

void Player::play(bool reset)
{
    guarded("play", [&] {
        // Asked before play(), so the answer describes the engine as the request found it. The
        // request is forwarded even without a stream, and playRefused follows only once the graph
        // has taken it.
        auto const refused = engine_.without_stream();
        player.play(reset);
        if (refused)
            Q_EMIT playRefused();
    });
}

void Player::play()
{
    // Goes through the other overload, so playRefused is emitted here too.
    play(false);
}

void Player::stop()
{
    guarded("stop", [&] { player.stop(); });
}

void Player::pause()
{
    guarded("pause", [&] { player.pause(); });
}

void Player::move(double timeB)
{
    guarded("move", [&] {
        // The playhead would take any value and every follower would read it.
        if (!std::isfinite(timeB))
            refuse_argument("time", timeB);
        player.playhead.move(timeB);
    });
}

void Player::record(bool startPlaying)
{
    guarded("record", [&] { player.record(startPlaying); });
}

void Player::stopRecording()
{
    guarded("stopRecording", [&] { player.stop_recording(); });
}

VolumeMeter* Player::meter(QString tid)
{
    return guarded("meter", static_cast<VolumeMeter*>(nullptr), [&] {
        auto const id = id_from_text<model::track_id>(tid);
        // The unique_ptr frees the meter if anything throws before release(). Ownership is set
        // explicitly so that the script engine's garbage collector may delete the meter once
        // nothing refers to it.
        auto row = std::make_unique<VolumeMeter>(player.meter(id));
        QQmlEngine::setObjectOwnership(row.get(), QQmlEngine::JavaScriptOwnership);
        return row.release();
    });
}

Player::~Player() = default;

} // namespace zan::qml
