#include "qml/player_app.hpp"

#include "audio/engine.hpp"
#include "audio/processors/buffer_player.hpp"
#include "audio/realtime_io_rtaudio.hpp"
#include "lib/flux/commit.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/sensor.hpp"
#include "lib/flux/store.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/app/audio_engine_error.hpp"
#include "model/app/document_cache.hpp"
#include "model/app/player_app_store.hpp"
#include "model/timeline/expansion.hpp"
#include "osc_api/service.hpp"
#include "playback/player_surface_adapter.hpp"
#include "qml/app_params.hpp"
#include "qml/arrangement.hpp"
#include "qml/boundary.hpp"
#include "qml/log.hpp"
#include "qml/messenger.hpp"
#include "qml/root_support.hpp"
#include "qml/settings.hpp"
#include "qml/views/waveform_cache.hpp"
#include "util/build_info.hpp"
#include "util/thread_pool_workers.hpp"

#include <boost/asio/io_context.hpp>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <spdlog/spdlog.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace zan::qml {

namespace {

[[noreturn]] void player_unsupported(char const* family)
{
    throw std::runtime_error{ std::string{ "unsupported_action: " } + family };
}

QUrl player_url_of(std::string const& location)
{
    if (location.empty())
        return {};
    return QUrl::fromLocalFile(QString::fromStdString(location));
}

} // namespace

model::player_app_action player_action_converter::operator()(model::edit_action action) const
{
    auto* arrangement = std::get_if<model::arrangement_action>(&action);
    if (!arrangement)
        player_unsupported("edit_action");
    if (auto* gain = std::get_if<model::change_master_gain_action>(arrangement))
        return *gain;
    if (std::holds_alternative<model::timeline_action>(*arrangement))
        return model::edit_action{ std::move(*arrangement) };
    player_unsupported("arrangement_action");
}

model::player_app_action player_action_converter::operator()(model::gesture_action) const
{
    player_unsupported("gesture_action");
}

model::player_app_action player_action_converter::operator()(model::audio_cache_action action) const
{
    return action;
}

model::player_app_action player_action_converter::operator()(
  model::timeline_state_action action) const
{
    return action;
}

model::player_app_action player_action_converter::operator()(model::editor_action action) const
{
    if (auto* timeline = std::get_if<model::timeline_state_action>(&action))
        return std::move(*timeline);
    player_unsupported("editor_action");
}

// The player keeps no history whose entries a recorded take could relink.
model::player_app_action player_action_converter::operator()(
  model::relink_recorded_audio_action) const
{
    player_unsupported("relink_recorded_audio_action");
}

model::player_app_action player_action_converter::operator()(model::message action) const
{
    return model::messenger_action{ std::move(action) };
}

std::optional<std::string> command_line_document(QStringList const& arguments)
{
    if (arguments.size() != 2)
        return std::nullopt;
    return arguments[1].toStdString();
}

// Everything the root owns, in the order it is built; destroyed in reverse
// after the shutdown sequence of the destructor.
struct PlayerApp::system
{
    explicit system(PlayerApp& app)
      : params{ create_app_params(model::session_id{}) }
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
                [ctx = model::audio_engine_error_context{ store.get_context() }](
                  audio::error_type type, std::string const& text) {
                    model::audio_engine_error(ctx, type, text);
                } }
      , preview{ engine }
      , devices_sensor{ [this] {
          return read_device_list([this] { return audio_io.query_output_devices(); });
      } }
      , waveforms{ workers, app }
      , arrangement{ engine,
                     waveforms,
                     Arrangement::context_t{
                       [ctx = store.get_context()](auto action) {
                           return ctx.dispatch(player_action_converter{}(std::move(action)));
                       },
                       app },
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
      , audio_cache{ store[&model::player_app::audio_cache] }
      , audio_loaded{ audio_cache.map(
          [](model::audio_cache const& c) { return model::audio_cache_loaded(c); }) }
      , documents_loaded{ document_cache.map(
          [](model::document_cache const& c) { return model::document_cache_loaded(c); }) }
      , loaded{ flux::with(document_cache, audio_loaded, documents_loaded)
                  .map([](model::document_cache const& c, bool audio, bool documents) {
                      return !c.documents.empty() && audio && documents;
                  }) }
      , autoplay{ settings_reader[&model::settings::ui][&model::ui_settings::autoplay] }
      , autoload{ settings_reader[&model::settings::ui][&model::ui_settings::autoload] }
      , autoload_path{ settings_reader[&model::settings::ui][&model::ui_settings::autoload_path] }
      , timeline_items{ store[&model::player_app::timeline_state][&model::timeline_state::items] }
      , file_path{ "filePath", location.map(player_url_of), &app, &PlayerApp::filePathChanged }
      , file_folder{ "fileFolder",
                     location.map([](std::string const& l) {
                         auto const url = player_url_of(l);
                         return url.isEmpty() ? QString{}
                                              : QFileInfo{ url.toLocalFile() }.absolutePath();
                     }),
                     &app,
                     &PlayerApp::fileFolderChanged }
      , base_name{ "baseName",
                   location.map([](std::string const& l) {
                       return QFileInfo{ player_url_of(l).toLocalFile() }.baseName();
                   }),
                   &app,
                   &PlayerApp::baseNameChanged }
      , duration{ "durationS",
                  timeline_items.map([](model::timeline_items const& items) {
                      return model::timeline_length_with_overhangs(items);
                  }),
                  &app,
                  &PlayerApp::durationSChanged }
    {
    }

    ~system()
    {
        shut_down_root({ .stop_remote =
                           [this] {
                               if (osc)
                                   osc->stop();
                           },
                         .stop_engine = [this] { engine.stop(); },
                         // Loads still queued or running end early.
                         .cancel_work = [this] { workers.cancel_all(); },
                         .join_workers =
                           [this] {
                               if (!join_workers_within(workers, workers_bound))
                                   (void)worker_pool.release();
                           },
                         .finish_io = [this] { io_thread.finish(); } });
    }

    system(system const&) = delete;
    system& operator=(system const&) = delete;

    // GUI thread.
    void step(PlayerApp& app)
    {
        step_root(engine, [&app] { app.run_queue(); }, store);
    }

    flux::future dispatch_load(std::string path)
    {
        return store.dispatch(model::load_action{ std::move(path) });
    }

    app_params params;
    Log log;
    // On the heap: a pool whose join outlives the shutdown's bound is left
    // behind, never destroyed.
    std::unique_ptr<util::thread_pool_workers> worker_pool =
      std::make_unique<util::thread_pool_workers>();
    util::thread_pool_workers& workers = *worker_pool;
    std::unique_ptr<model::player_app_store> store_owner;
    model::player_app_store& store;
    flux::reader<model::document_cache> document_cache;
    flux::reader<model::arrangement> arrangement_reader;
    flux::reader<model::settings> settings_reader;
    flux::reader<std::string> location;
    audio::realtime_io audio_io;
    audio::engine engine;
    audio::processors::buffer_player preview;
    flux::sensor<audio::device_list> devices_sensor;
    waveform_cache waveforms;
    Arrangement arrangement;
    Messenger messenger;
    Settings settings;
    // Shared with the I/O thread, which may outlive the root (see io_thread).
    std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
    qml::io_thread io_thread;
    playback::player_surface_adapter surface;
    // Made once the settings file is applied (start_up).
    std::optional<osc_api::service> osc;
    flux::reader<model::audio_cache> audio_cache;
    flux::reader<bool> audio_loaded;
    flux::reader<bool> documents_loaded;
    flux::reader<bool> loaded;
    flux::reader<bool> autoplay;
    flux::reader<bool> autoload;
    flux::reader<std::string> autoload_path;
    flux::reader<model::timeline_items> timeline_items;
    flux::bound_property<QUrl> file_path;
    flux::bound_property<QString> file_folder;
    flux::bound_property<QString> base_name;
    flux::bound_property<double> duration;
};

PlayerApp::PlayerApp(QQuickItem* parent)
  : flux::event_loop_quick_item{ parent }
{
    try {
        system_ = std::make_unique<system>(*this);
        start_up();
    } catch (...) {
        // Told while the log still has its file; then what was built ends in
        // shutdown order, the interface finds an inert root and the
        // application exits.
        try {
            throw;
        } catch (std::exception const& e) {
            spdlog::critical("could not start the application: {}", e.what());
        } catch (...) {
            spdlog::critical("could not start the application: {}", "unknown exception");
        }
        system_.reset();
        QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

PlayerApp::~PlayerApp()
{
    system_.reset();
}

void PlayerApp::start_up()
{
    auto& s = *system_;
    setFlag(QQuickItem::ItemHasContents);
    setVisible(false);

    s.store.dispatch(model::settings_action{ model::load_settings_action{} });
    s.store.dispatch(model::clear_action{ util::random_engine{ util::random_seed() } });
    // Document jobs run one at a time: an auto-load waits for the command
    // line's document instead of being refused while it still loads.
    std::optional<flux::future> first_load;
    if (auto document = command_line_document(QCoreApplication::arguments()))
        first_load = s.dispatch_load(std::move(*document));
    s.step(*this);
    // The settings file is applied within that step: the remote control binds
    // the port it names, never the default one first, which another process
    // may hold.
    s.osc.emplace(*s.io,
                  s.surface,
                  osc_api::service::context_type{ s.store.get_context() },
                  s.settings_reader[&model::settings::osc]);
    start_root_engine(s.engine);
    s.loaded.watch([this](bool loaded) {
        if (loaded) {
            spdlog::info("document and its audio data are fully loaded");
            Q_EMIT documentLoaded();
        } else {
            spdlog::info("loading audio data...");
        }
    });
    if (s.autoload.get() && !s.autoload_path.get().empty()) {
        spdlog::info("auto-loading {}", s.autoload_path.get());
        auto load = [self = QPointer<PlayerApp>{ this }, path = s.autoload_path.get()] {
            if (self && self->system_)
                self->system_->dispatch_load(path);
        };
        if (first_load)
            first_load->then(std::move(load));
        else
            load();
    }
}

void PlayerApp::step()
{
    // An inert root runs nothing: what is still queued was posted by parts
    // that are gone.
    if (system_)
        system_->step(*this);
}

QUrl PlayerApp::filePath() const
{
    return system_ ? system_->file_path.get() : QUrl{};
}

QString PlayerApp::fileFolder() const
{
    return system_ ? system_->file_folder.get() : QString{};
}

QString PlayerApp::baseName() const
{
    return system_ ? system_->base_name.get() : QString{};
}

double PlayerApp::durationS() const
{
    return system_ ? system_->duration.get() : 0.0;
}

QString PlayerApp::version() const
{
    return QString::fromStdString(git_display_version());
}

Arrangement* PlayerApp::arrangement() const
{
    return system_ ? &system_->arrangement : nullptr;
}

Messenger* PlayerApp::messenger() const
{
    return system_ ? &system_->messenger : nullptr;
}

Settings* PlayerApp::settings() const
{
    return system_ ? &system_->settings : nullptr;
}

Log* PlayerApp::log() const
{
    return system_ ? &system_->log : nullptr;
}

model::player_app const* PlayerApp::current() const
{
    return system_ ? &system_->store.get() : nullptr;
}

void PlayerApp::set_seed_source(util::seed_source seeds)
{
    seeds_ = std::move(seeds);
}

void PlayerApp::load(QUrl file_path)
{
    guarded("load", [&] {
        if (system_)
            system_->dispatch_load(file_path.toLocalFile().toStdString());
    });
}

void PlayerApp::autoplay()
{
    guarded("autoplay", [&] {
        if (!system_ || !system_->autoplay.get())
            return;
        spdlog::info("auto-playing");
        system_->arrangement.player()->play(true);
    });
}

void PlayerApp::refreshDevices()
{
    guarded("refreshDevices", [&] {
        if (system_)
            flux::commit(system_->devices_sensor);
    });
}

void PlayerApp::regenerateAndRandomizeTimeline()
{
    guarded("regenerateAndRandomizeTimeline", [&] {
        if (!system_)
            return;
        auto& store = system_->store;
        store.dispatch(model::edit_action{
          model::arrangement_action{ model::timeline_action{ model::clear_timeline_action{} } } });
        store.dispatch(model::timeline_state_action{
          model::reseed_timeline_state_action{ util::random_engine{}.randomized(seeds_) } });
        store.dispatch(model::timeline_state_action{ model::expand_timeline_state_action{} });
    });
}

} // namespace zan::qml
