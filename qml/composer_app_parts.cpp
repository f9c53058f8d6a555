#include "qml/composer_app_system.hpp"

#include "lib/flux_qt/timer_clock.hpp"
#include "playback/render.hpp"
#include "util/log.hpp"

#include <boost/asio/post.hpp>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace zan::qml {

namespace {

std::optional<std::string> composer_environment(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string{ value };
    return std::nullopt;
}

} // namespace

net::publish_settings publish_settings_from_environment()
{
    auto settings = net::default_publish_settings();
    if (auto v = composer_environment("ZAN_PUBLISH_API_HOST"))
        settings.api_host = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_STORAGE_HOST"))
        settings.storage_host = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_PORT"))
        settings.port = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_TOKEN"))
        settings.token = *v;
    if (auto v = composer_environment("ZAN_PUBLISH_AUTHOR_ID")) {
        std::uint32_t id = 0;
        auto const [end, error] = std::from_chars(v->data(), v->data() + v->size(), id);
        // The value itself stays out of the log: it identifies an account.
        if (error != std::errc{} || end != v->data() + v->size())
            logging::warn("ZAN_PUBLISH_AUTHOR_ID is not an unsigned 32-bit number; it is left out");
        else
            settings.author_id = id;
    }
    return settings;
}

namespace composer_parts {

namespace {

// The publishing service's client verifies its peers; a deployment's own
// authority may be added. The context is made before the client's first
// connection: starting the TLS library and reading the system's trust store
// take milliseconds and megabytes that a start which publishes nothing need
// not pay.
net::tls_maker publishing_tls()
{
    return [ca_file = composer_environment("ZAN_PUBLISH_CA_FILE").value_or("")] {
        try {
            return net::make_tls_client_context(ca_file);
        } catch (std::exception const& e) {
            logging::warn("could not read ZAN_PUBLISH_CA_FILE, it is left out: {}", e.what());
            return net::make_tls_client_context();
        }
    };
}

util::random_engine composer_random(util::seed_source const& seeds)
{
    util::random_engine random;
    random.randomized(seeds);
    return random;
}

// The log goes into the session folder: a data folder that cannot hold it
// is named at once.
app_params composer_app_params(model::session_id const& session)
{
    auto params = create_app_params(session);
    make_profile_folder(params.dirs.data);
    return params;
}

std::unique_ptr<flux::clock> composer_own_clock(flux::clock* given)
{
    if (given)
        return nullptr;
    return std::make_unique<flux::timer_clock>();
}

} // namespace

// The services, the store, what the parts read of it, and the audio side.
core::core(ComposerApp& app, composer_options given)
  : options{ std::move(given) }
  , random{ composer_random(options.seeds) }
  , session_id{ model::session_id::generate(random) }
  , params{ composer_app_params(session_id) }
  , log{ params.dirs, params.session }
  , http{ *io, publishing_tls() }
  , own_clock{ composer_own_clock(options.clock) }
  , clock{ options.clock ? *options.clock : *own_clock }
  , store_owner{ model::make_composer_app_store(app,
                                                workers,
                                                clock,
                                                http,
                                                params.dirs,
                                                params.session,
                                                publish_settings_from_environment(),
                                                playback::offline_file_renderer(),
                                                options.backup_interval) }
  , store{ *store_owner }
  , history_reader{ store[&model::composer_app::history] }
  , document_cache{ store[&model::composer_app::document_cache] }
  , arrangement_reader{ store.map(
      [](model::composer_app const& app) { return model::visible_arrangement(app); }) }
  , editor_reader{ store.map(
      [](model::composer_app const& app) { return model::visible_editor(app); }) }
  , settings_reader{ store[&model::composer_app::settings] }
  , file_path{ history_reader.map(
      [](model::history const& h) { return model::current_file_path(h); }) }
  , ui{ settings_reader[&model::settings::ui] }
  // Without the experimental features the editor's repeat on end and random
  // form play as off, whatever the editor holds.
  , playback{ flux::with(editor_reader[&model::editor::player],
                         ui[&model::ui_settings::experimental_playback_features])
                .map([](model::playback_params params, bool experimental) {
                    if (!experimental) {
                        params.repeat_on_end = false;
                        params.random_form = false;
                    }
                    return params;
                }) }
  , status{ store[&model::composer_app::status] }
  , session{ store[&model::composer_app::session] }
  , engine_errors{ root_engine_errors(model::composer_messenger_context(store)) }
  , engine{ backend, settings_reader[&model::settings::audio], engine_errors }
  , preview{ engine }
  , output_devices{ [this] {
      return read_device_list([this] { return backend.query_output_devices(); });
  } }
  , input_devices{ [this] {
      return read_device_list([this] { return backend.query_input_devices(); });
  } }
  , waveforms{ workers, app }
{
}

core::~core()
{
    clock.cancel_all();
}

// The interface's objects and the remote control's surface over the player.
objects::objects(ComposerApp& app, composer_options options)
  : core{ app, std::move(options) }
  , arrangement{ engine,
                 waveforms,
                 model::composer_arrangement_context(store),
                 arrangement_reader,
                 store[&model::composer_app::audio_cache],
                 editor_reader[&model::editor::timeline],
                 playback,
                 editor_reader[&model::editor::selection],
                 settings_reader[&model::settings::recording],
                 file_path }
  , history{ model::composer_history_context(store), history_reader, this->options.seeds }
  , editor{ model::composer_history_context(store),
            editor_reader,
            arrangement_reader,
            status,
            ui[&model::ui_settings::zoom] }
  , messenger{ model::composer_messenger_context(store), store[&model::composer_app::messenger] }
  , settings{ model::composer_settings_context(store),
              settings_reader,
              output_devices,
              input_devices,
              engine.in_use() }
  , surface{ arrangement.player()->player }
{
    // The store holds whether the transport runs: the root reducer reads it
    // in order with the edits around each command.
    arrangement.player()->player.hold_intent_in(model::composer_transport_context(store));
}

objects::~objects() = default;

} // namespace composer_parts

} // namespace zan::qml
