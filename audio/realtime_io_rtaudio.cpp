#include "audio/realtime_io_rtaudio.hpp"

#include "audio/device_choice.hpp"
#include "util/log.hpp"

#include <fmt/format.h>
#include <rtaudio/RtAudio.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::audio {

class realtime_io::impl
{
  public:
    // What an open asked for; a refused rate is told once per change of it.
    struct request
    {
        int sample_rate;
        std::string device;
        std::string input_device;
        bool operator==(request const&) const = default;
    };

    RtAudio audio;
    handle_impl* current = nullptr;
    std::optional<request> last_request;
};

class realtime_io::handle_impl final : public io_interface::handle_impl
{
  public:
    handle_impl(impl& owner,
                settings const& s,
                prepare_fn prepare,
                process_fn process,
                error_fn error);
    ~handle_impl() override { close(); }

    bool running() const override;
    void close() override;
    void step(frames_t) override;

  private:
    static int audio_callback(void* output,
                              void* input,
                              unsigned int frames,
                              double,
                              RtAudioStreamStatus,
                              void* self);
    static void error_callback(RtAudioError::Type, const std::string& text);

    // Returns the rate warning due when the stream runs; empty when none.
    std::string open(settings s);
    void close_stream() noexcept;

    impl* impl_;
    // The output device an open is about, for the message when it fails.
    std::string device_name_;
    prepare_fn prepare_;
    process_fn process_;
    error_fn error_;
    std::vector<float*> outputs_;
    std::vector<float*> inputs_;
};

namespace {

// RtAudio's error callback carries no user data, so it finds the open stream
// here. Written on the user thread, read on RtAudio's threads.
std::atomic<realtime_io::handle_impl*> error_callback_iface_{ nullptr };

std::vector<RtAudio::DeviceInfo> list_devices(RtAudio& audio)
{
    return read_devices(
      audio.getDeviceCount(),
      [&audio](unsigned i) { return audio.getDeviceInfo(i); },
      audio.getCurrentApi() == RtAudio::UNIX_JACK);
}

std::string rates_text(const std::vector<unsigned>& rates)
{
    std::string text = "[";
    for (auto rate : rates)
        text += fmt::format(" {}", rate);
    return text + " ]";
}

device_list query_devices(RtAudio& audio, direction dir)
{
    logging::info("audio interface api: {}", RtAudio::getApiDisplayName(audio.getCurrentApi()));
    std::vector<RtAudio::DeviceInfo> devices;
    // A list is only shown: whatever the audio system throws, the
    // application goes on with what could be read.
    try {
        devices = list_devices(audio);
    } catch (const std::exception& e) {
        logging::error("could not list the audio devices: {}", e.what());
    }
    std::vector<audio_device> listed;
    for (unsigned i = 0; i < devices.size(); ++i) {
        auto& info = devices[i];
        if (!is_usable(info, dir))
            continue;
        listed.push_back(to_audio_device(info));
        auto output = dir == direction::output;
        auto system_default = output ? info.isDefaultOutput : info.isDefaultInput;
        logging::info("{}device id {} '{}' {} {} {}",
                      output ? "" : "input ",
                      i,
                      info.name,
                      output ? info.outputChannels : info.inputChannels,
                      rates_text(info.sampleRates),
                      system_default ? "[default]" : "");
    }
    return { persist::array<audio_device>(listed.begin(), listed.end()),
             default_position(devices, dir) };
}

} // namespace

realtime_io::handle_impl::handle_impl(impl& owner,
                                      settings const& s,
                                      prepare_fn prepare,
                                      process_fn process,
                                      error_fn error)
  : impl_{ &owner }
  , prepare_{ std::move(prepare) }
  , process_{ std::move(process) }
  , error_{ std::move(error) }
{
    if (owner.current)
        throw std::runtime_error{ "audio interface already started" };
    if (error_callback_iface_.load())
        throw std::runtime_error{ "only one realtime_io can exist at a time!" };
    auto const request = impl::request{ s.sample_rate, s.device, s.input_device };
    auto const changed = owner.last_request && *owner.last_request != request;
    owner.last_request = request;
    // The device choice sits inside the guard too: with no device at all,
    // even the fallback device can not be read. Devices come and go between
    // the list and the open (JACK clients above all), so a failed open is
    // tried once more on a fresh list.
    for (int attempt = 1;; ++attempt) {
        try {
            auto const rate_warning = open(s);
            // A restart for another reason, or the program's start, leaves it
            // to the log and to the rate the settings show in use.
            if (!rate_warning.empty()) {
                logging::warn("{}", rate_warning);
                if (changed)
                    error_(error_type::warning, rate_warning);
            }
            break;
        } catch (const std::runtime_error& e) {
            close_stream();
            if (attempt == 1) {
                logging::warn("audio engine start: {}; trying once more", e.what());
                continue;
            }
            logging::error("audio engine start: {}", e.what());
            error_(error_type::config,
                   fmt::format("Could not open the audio device '{}': {}", device_name_, e.what()));
            break;
        }
    }
    owner.current = this;
    error_callback_iface_.store(this);
}

std::string realtime_io::handle_impl::open(settings s)
{
    auto& audio = impl_->audio;
    device_name_ = s.device.empty() ? "default" : s.device;
    auto devices = list_devices(audio);
    if (!has_output_device(devices))
        throw std::runtime_error{ "no audio output device was found" };
    auto plan = plan_stream(devices, s, audio.getCurrentApi() == RtAudio::LINUX_ALSA);
    device_name_ = devices[plan.output_device].name;
    if (plan.input_device)
        logging::info("opening input device {}, nChannels = {}",
                      devices[*plan.input_device].name,
                      plan.in_channels);
    if (!plan.config_message.empty())
        error_(error_type::config, plan.config_message);
    s.sample_rate = plan.sample_rate;
    logging::info("starting audio engine with settings: {}", to_json(s));

    RtAudio::StreamParameters output;
    output.deviceId = plan.output_device;
    output.nChannels = static_cast<unsigned>(plan.channels);
    output.firstChannel = 0;
    std::optional<RtAudio::StreamParameters> input;
    if (plan.input_device) {
        input.emplace();
        input->deviceId = *plan.input_device;
        input->nChannels = static_cast<unsigned>(plan.in_channels);
        input->firstChannel = 0;
    }
    auto buffer_frames = static_cast<unsigned int>(static_cast<std::uint32_t>(s.buffer_size));
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
    options.numberOfBuffers = 0;
    // Named, so that our own ports are known and left out of the lists.
    options.streamName = jack_client_name;
    options.priority = 0;
    audio.openStream(&output,
                     input ? &*input : nullptr,
                     RTAUDIO_FLOAT32,
                     static_cast<unsigned>(s.sample_rate),
                     &buffer_frames,
                     &audio_callback,
                     this,
                     &options,
                     &error_callback);

    s.device = devices[plan.output_device].name;
    s.buffer_size = buffer_frames;
    s.channels = plan.channels;
    outputs_.assign(static_cast<std::size_t>(plan.channels), nullptr);
    s.input_device = plan.input_device ? devices[*plan.input_device].name : "";
    s.in_channels = plan.input_device ? plan.in_channels : 0;
    inputs_.assign(static_cast<std::size_t>(s.in_channels), nullptr);
    s.system_latency = audio.getStreamLatency();
    prepare_(s);
    audio.startStream();
    // Once a stream has an error callback, RtAudio reports a failed start
    // through it instead of throwing; the stream then is simply not running.
    if (!audio.isStreamRunning())
        throw std::runtime_error{ "the audio stream did not start" };
    logging::info("started audio engine with settings: {}", to_json(s));
    logging::info("engine buffer size: {}", buffer_frames);
    // Withdraws what an earlier open reported; a refused rate stays told.
    if (plan.rate_message.empty())
        error_(error_type::clear, "");
    return plan.rate_message;
}

void realtime_io::handle_impl::close_stream() noexcept
{
    try {
        if (impl_->audio.isStreamOpen())
            impl_->audio.closeStream();
    } catch (const std::exception& e) {
        logging::error("audio engine stop: {}", e.what());
    }
}

bool realtime_io::handle_impl::running() const
{
    return impl_ && impl_->audio.isStreamRunning();
}

void realtime_io::handle_impl::close()
{
    if (!impl_)
        return;
    close_stream();
    error_callback_iface_.store(nullptr);
    impl_->current = nullptr;
    impl_ = nullptr;
    logging::info("stopped audio engine");
}

void realtime_io::handle_impl::step(frames_t)
{
    throw std::runtime_error{ "can not step realtime_io" };
}

// Audio thread only. With non-interleaved float streams each channel is a
// contiguous run of `frames` samples in RtAudio's buffer.
int realtime_io::handle_impl::audio_callback(void* output,
                                             void* input,
                                             unsigned int frames,
                                             double,
                                             RtAudioStreamStatus,
                                             void* self)
{
    auto& handle = *static_cast<handle_impl*>(self);
    auto* out = static_cast<float*>(output);
    for (std::size_t k = 0; k < handle.outputs_.size(); ++k)
        handle.outputs_[k] = out + k * frames;
    float** inputs = nullptr;
    if (!handle.inputs_.empty() && input) {
        auto* in = static_cast<float*>(input);
        for (std::size_t k = 0; k < handle.inputs_.size(); ++k)
            handle.inputs_[k] = in + k * frames;
        inputs = handle.inputs_.data();
    }
    handle.process_(frames, handle.outputs_.data(), inputs, frames);
    return 0;
}

// Any RtAudio thread. On Linux RtAudio reports from the thread that called
// into it (the user thread) or from its stream thread, the two threads the
// engine tells apart.
void realtime_io::handle_impl::error_callback(RtAudioError::Type, const std::string& text)
{
    if (auto* handle = error_callback_iface_.load())
        handle->error_(error_type::system, text);
    else
        logging::warn("RtAudio error: {}", text);
}

realtime_io::realtime_io()
  : impl_{ std::make_unique<impl>() }
{
}

realtime_io::~realtime_io() = default;

device_list realtime_io::query_output_devices()
{
    return query_devices(impl_->audio, direction::output);
}

device_list realtime_io::query_input_devices()
{
    return query_devices(impl_->audio, direction::input);
}

io_interface::handle realtime_io::start(settings const& s,
                                        prepare_fn prepare,
                                        process_fn process,
                                        error_fn error)
{
    return handle{ std::make_unique<handle_impl>(
      *impl_, s, std::move(prepare), std::move(process), std::move(error)) };
}

} // namespace zan::audio
