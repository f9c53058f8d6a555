#include "qml/player_app_system.hpp"

namespace zan::qml::player_parts {

// The interface's objects and the remote control's surface over them.
objects::objects(PlayerApp& app)
  : core{ app }
  , arrangement{ engine,
                 waveforms,
                 model::player_arrangement_context(store),
                 arrangement_reader,
                 read.audio_cache,
                 read.timeline_state,
                 read.playback_params,
                 read.selection,
                 read.recording,
                 location,
                 nullptr,
                 // Dynamic playback is off here, yet the drawn timeline
                 // must go on growing while it plays.
                 Player::expansion::as_stored }
  , messenger{ model::player_messenger_context(store), read.messenger }
  , settings{ model::player_settings_context(store),
              settings_reader,
              devices_sensor,
              flux::make_constant(audio::device_list{}),
              engine.in_use() }
  , io_thread{ io }
  , surface{ arrangement.player()->player }
{
}

objects::~objects() = default;

} // namespace zan::qml::player_parts
