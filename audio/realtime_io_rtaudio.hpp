#pragma once

#include "audio/audio_device.hpp"
#include "audio/io_interface.hpp"
#include "audio/settings.hpp"
#include "lib/persist/array.hpp"

#include <cstdint>
#include <memory>
#include <utility>

namespace zan::audio {

// The devices of one side and the position of the default one among them.
using device_list = std::pair<persist::array<audio_device>, std::uint64_t>;

// The live backend: plays through the computer's audio devices with RtAudio,
// on whichever API RtAudio picks. Only one stream may be open in the whole
// process, since RtAudio's error callback finds its stream through a global.
class realtime_io : public io_interface
{
  public:
    class impl;
    class handle_impl;

    // User thread. RtAudio's own errors propagate.
    realtime_io();
    // User thread. Every handle must be gone before this.
    ~realtime_io() override;

    realtime_io(const realtime_io&) = delete;
    realtime_io& operator=(const realtime_io&) = delete;

    // User thread; also while a stream is open.
    device_list query_output_devices();
    device_list query_input_devices();

    // User thread. Opens and starts the stream; a failure to open is logged
    // and gives a handle that is not running. Throws only when a stream is
    // already open.
    handle start(settings const& s,
                 prepare_fn prepare,
                 process_fn process,
                 error_fn error) override;

    bool is_async() const override { return true; }

  private:
    std::unique_ptr<impl> impl_;
};

} // namespace zan::audio
