#include "qml/player_app_system.hpp"

#include <string>

namespace zan::qml::player_parts {

namespace {

// The log goes into the data folder: a read-only one is named at once.
app_params player_app_params()
{
    auto params = create_app_params(model::session_id{});
    make_profile_folder(params.dirs.data);
    return params;
}

} // namespace

// The store, its readers and the audio side.
core::core(PlayerApp& app)
  : params{ player_app_params() }
  , log{ params.dirs, params.session }
  , store_owner{ model::make_player_app_store(app, workers, params.dirs) }
  , store{ *store_owner }
  , document_cache{ store[&model::player_app::document_cache] }
  , arrangement_reader{ store[&model::player_app::arrangement] }
  , settings_reader{ store[&model::player_app::settings] }
  , location{ store[&model::player_app::file_path].map(
      [](persist::box<std::string> const& path) { return path.get(); }) }
  , engine{ audio_io,
            settings_reader[&model::settings::audio],
            root_engine_errors(model::player_messenger_context(store)) }
  , preview{ engine }
  , devices_sensor{ [this] {
      return read_device_list([this] { return audio_io.query_output_devices(); });
  } }
  , waveforms{ workers, app }
{
}

core::~core() = default;

} // namespace zan::qml::player_parts
