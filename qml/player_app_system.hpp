#pragma once

// The player root's parts, shared by its source files: the root's commands,
// and the parts' construction and shutdown.

#include "audio/engine.hpp"
#include "audio/processors/buffer_player.hpp"
#include "audio/realtime_io_rtaudio.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/sensor.hpp"
#include "lib/flux/store.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/app/player_app_contexts.hpp"
#include "osc_api/service.hpp"
#include "playback/player_surface_adapter.hpp"
#include "qml/app_params.hpp"
#include "qml/player_app_object.hpp"
#include "qml/root_support.hpp"
#include "qml/views/waveform_cache.hpp"
#include "util/thread_pool_workers.hpp"

#include <boost/asio/io_context.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace zan::qml {

// Everything the root owns, in the order it is built; destroyed in reverse
// after the shutdown sequence of the destructor. It is built in three layers:
// the store and the audio side, then the interface's objects, then the root's
// readers and properties.
namespace player_parts {

struct core
{
    explicit core(PlayerApp& app);
    ~core();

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
};

// What the interface's objects (the arrangement object, the messenger) read
// of the store.
struct arrangement_readers
{
    explicit arrangement_readers(core& c);
    ~arrangement_readers();

    flux::reader<model::audio_cache> audio_cache;
    flux::reader<model::timeline_state> timeline_state;
    flux::reader<model::playback_params> playback_params;
    flux::reader<model::selection> selection;
    flux::reader<model::recording_settings> recording;
    flux::reader<model::messenger> messenger;
};

struct objects : core
{
    explicit objects(PlayerApp& app);
    ~objects();

    arrangement_readers read{ *this };
    Arrangement arrangement;
    Messenger messenger;
    Settings settings;
    // Shared with the I/O thread, which may outlive the root (see io_thread).
    std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
    qml::io_thread io_thread;
    playback::player_surface_adapter surface;
    // Made once the settings file is applied (start_up).
    std::optional<osc_api::service> osc;
};

} // namespace player_parts

struct PlayerApp::system : player_parts::objects
{
    explicit system(PlayerApp& app);
    ~system();

    system(system const&) = delete;
    system& operator=(system const&) = delete;

    // GUI thread.
    void step(PlayerApp& app);
    flux::future dispatch_load(std::string path);
    // Asks for the rest of the piece to be drawn where it is not yet.
    void draw_ahead();

    flux::reader<bool> loaded;
    flux::reader<bool> autoplay;
    flux::reader<bool> autoload;
    flux::reader<std::string> autoload_path;
    flux::reader<model::timeline_items> timeline_items;
    file_path_properties files;
    flux::bound_property<double> duration;
    flux::bound_property<bool> length_known;
    flux::bound_property<QString> piece_title;
};

} // namespace zan::qml
