#pragma once

// The composer root's parts, shared by its source files: the root's
// commands, and the parts' construction and shutdown.

#include "audio/engine.hpp"
#include "audio/processors/buffer_player.hpp"
#include "audio/realtime_io_rtaudio.hpp"
#include "format/version.hpp"
#include "lib/flux/clock.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/sensor.hpp"
#include "lib/flux/store.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/app/composer_app_contexts.hpp"
#include "net/http_client.hpp"
#include "osc_api/service.hpp"
#include "playback/player_surface_adapter.hpp"
#include "qml/app_params.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/drop_delegate.hpp"
#include "qml/editor_object.hpp"
#include "qml/history_object.hpp"
#include "qml/log_object.hpp"
#include "qml/messenger_object.hpp"
#include "qml/root_support.hpp"
#include "qml/settings_object.hpp"
#include "qml/views/waveform_cache.hpp"
#include "util/random_engine.hpp"
#include "util/thread_pool_workers.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zan::qml {

// What tests may set before a root is made (see ComposerApp's set_*).
struct composer_options
{
    util::seed_source seeds = util::random_seed;
    // Null: the root's store waits on a clock of its own.
    flux::clock* clock = nullptr;
    std::chrono::milliseconds backup_interval = model::default_backup_interval;
};

// Where a save, an export or a render writes. A target naming no file is
// refused with argument_error before anything is dispatched: an empty path,
// a folder, or a name that is only a suffix (".zancomposer"), as a save
// dialog left empty gives by adding its suffix to nothing. A hidden file
// with a name of its own (".draft.zancomposer") is a file like any other.
std::string target_file_path(QUrl const& url);

Version version_of(format::version const& v);

// Everything the root owns, in the order it is built; destroyed in reverse
// after the shutdown sequence of the system's destructor. It is built in
// three layers: the services, the store and the audio side, then the
// interface's objects and the remote control, then the root's readers and
// properties.
namespace composer_parts {

struct core
{
    core(ComposerApp& app, composer_options options);
    // A clock that outlives the root would run its waits into no store.
    ~core();

    composer_options options;
    util::random_engine random;
    model::session_id session_id;
    app_params params;
    Log log;
    DropDelegate drop_delegate;
    // Shared with the I/O thread, which may outlive the root (see io_thread).
    std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
    qml::io_thread io_thread{ io };
    // The publishing service's client; its TLS context is made before its
    // first connection (see publishing_tls).
    net::http_client_asio http;
    // On the heap: a pool whose join outlives the shutdown's bound is left
    // behind, never destroyed.
    std::unique_ptr<util::thread_pool_workers> worker_pool =
      std::make_unique<util::thread_pool_workers>();
    util::thread_pool_workers& workers = *worker_pool;
    std::unique_ptr<flux::clock> own_clock;
    flux::clock& clock;
    std::unique_ptr<model::composer_app_store> store_owner;
    model::composer_app_store& store;
    flux::reader<model::history> history_reader;
    flux::reader<model::document_cache> document_cache;
    flux::reader<model::arrangement> arrangement_reader;
    flux::reader<model::editor> editor_reader;
    flux::reader<model::settings> settings_reader;
    flux::reader<std::string> file_path;
    flux::reader<model::ui_settings> ui;
    // What the arrangement object, and through it the live player, plays by.
    flux::reader<model::playback_params> playback;
    flux::reader<model::status> status;
    flux::reader<model::session> session;
    // Logged by the engine's rule and shown as messages; any thread.
    audio::engine::error_callback engine_errors;
    audio::realtime_io backend;
    audio::engine engine;
    audio::processors::buffer_player preview;
    // Read again on refreshDevices.
    flux::sensor<audio::device_list> output_devices;
    flux::sensor<audio::device_list> input_devices;
    waveform_cache waveforms;
};

struct objects : core
{
    objects(ComposerApp& app, composer_options options);
    ~objects();

    Arrangement arrangement;
    History history;
    Editor editor;
    Messenger messenger;
    Settings settings;
    playback::player_surface_adapter surface;
    // Made once the settings file is applied (start_remote).
    std::optional<osc_api::service> osc;
};

} // namespace composer_parts

struct ComposerApp::system : composer_parts::objects
{
    system(ComposerApp& app, composer_options options);
    ~system();

    system(system const&) = delete;
    system& operator=(system const&) = delete;

    // GUI thread.
    void step(ComposerApp& app);
    flux::future dispatch_load(std::string path);
    // The remote control over the player, on the port the settings name.
    void start_remote();
    // Nothing of the session is left to write.
    bool session_idle() const;
    util::random_engine seeded_engine() const;

    flux::reader<model::audio_cache> audio_cache;
    flux::reader<bool> loaded;
    flux::reader<bool> autoplay;
    flux::reader<bool> autoload;
    flux::reader<std::string> autoload_path;
    file_path_properties files;
    flux::bound_property<QStringList> recent_files;
    flux::bound_property<bool> dirty;
    flux::bound_property<bool> restorable;
    flux::bound_property<bool> preview;
    flux::bound_property<Version> file_format_version;
    flux::bound_property<bool> restore_offered;
    flux::bound_property<QVariantList> restore_offers;
    flux::bound_property<bool> backup_due;

    // Session-save callbacks whose save has completed, waiting for the
    // session to have nothing left to write.
    std::vector<std::function<void()>> idle_waiters;
    // Callbacks of finishRecording waiting for the take and for a restore
    // under way, and until when the take is waited for.
    std::vector<std::function<void()>> take_waiters;
    std::chrono::steady_clock::time_point take_deadline;
};

} // namespace zan::qml
