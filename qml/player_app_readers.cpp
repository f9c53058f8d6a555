#include "qml/player_app_system.hpp"

namespace zan::qml::player_parts {

arrangement_readers::arrangement_readers(core& c)
  : audio_cache{ c.store[&model::player_app::audio_cache] }
  , timeline_state{ c.store[&model::player_app::timeline_state] }
  // As they are: the remote control's repeat, loop and premute, and a jump
  // while stopped, reach the transport.
  , playback_params{ c.store[&model::player_app::playback_params] }
  , selection{ flux::make_constant(model::selection{}) }
  , recording{ c.settings_reader[&model::settings::recording] }
  , messenger{ c.store[&model::player_app::messenger] }
{
}

arrangement_readers::~arrangement_readers() = default;

} // namespace zan::qml::player_parts
