/*
 * Builds the root's audio parts in the order they need each other: the engine takes the device
 * backend, and the preview player takes the engine. The settings reader and the worker pool must
 * exist beforehand, as the engine and the waveform cache are given them.
 */
#include "qml/composer_app.hpp"

#include "audio/engine.hpp"
#include "audio/processors/buffer_player.hpp"
#include "qml/composer_app_internal.hpp"
#include "qml/root_support.hpp"
#include "qml/views/waveform_cache.hpp"

#include <string>

namespace zan::qml {

// The audio side: the device, the engine and its preview player, the device
// lists, and the waveforms' cache.
void ComposerApp::build_audio()
{
    backend_ = util::make_owned<audio::realtime_io>();
    engine_ = util::make_owned<audio::engine>(
      *backend_,
      settings_[&model::settings::audio],
      [this](audio::error_type type, std::string const& text) { engine_error(type, text); });
    preview_player_ = util::make_owned<audio::processors::buffer_player>(*engine_);
    // The closures reach backend_ through this whenever a sensor runs them, so none may run after
    // backend_ is gone.
    devices_ = util::make_owned<device_sensors>(device_sensors{
      flux::sensor<audio::device_list>{
        [this] { return read_device_list([this] { return backend_->query_output_devices(); }); } },
      flux::sensor<audio::device_list>{ [this] {
          return read_device_list([this] { return backend_->query_input_devices(); });
      } } });
    waveform_cache_ = util::make_owned<waveform_cache>(*pool_, *this);
}

} // namespace zan::qml
