#include "qml/player_app_system.hpp"

namespace zan::qml::player_parts {

// The interface's objects and the remote control's surface over them.
objects::objects(PlayerApp& app)
  : core{ app }
  , arrangement{ engine,
                 waveforms,
                 player_arrangement_context(store.get_context()),
                 arrangement_reader,
                 store[&model::player_app::audio_cache],
                 store[&model::player_app::timeline_state],
                 // As they are: the remote control's repeat, loop and
                 // premute, and a jump while stopped, reach the transport.
                 store[&model::player_app::playback_params],
                 flux::make_constant(model::selection{}),
                 settings_reader[&model::settings::recording],
                 location,
                 nullptr,
                 // Dynamic playback is off here, yet the drawn timeline
                 // must go on growing while it plays.
                 Player::expansion::as_stored }
  , messenger{ Messenger::context_t{ store.get_context() },
               store[&model::player_app::messenger] }
  , settings{ Settings::context_t{ store.get_context() },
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
