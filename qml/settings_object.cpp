/*
 * Presents the stored settings and the audio device lists to the interface and turns its edits
 * into actions. Readers map the store into bound properties; the change methods check what needs
 * checking inside `guarded`, then dispatch, and no method sets a property itself. Devices are
 * stored by name but shown by position: name and list give the position, the position gives the
 * device, and the two devices give the sample rates on offer. The configured audio values and
 * those in use are separate properties, as they can differ.
 */
#include "qml/settings_object.hpp"

#include "qml/boundary.hpp"
#include "util/log.hpp"

#include <boost/asio/ip/address_v4.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace zan::qml {

namespace {

// Reads the bytes as UTF-8, the encoding toStdString produces in the change methods, so text
// survives the round trip.
QString settings_text(std::string const& text)
{
    return QString::fromStdString(text);
}

// Accepts 0 to 65535. The test has to come before the cast, which would wrap 65536 to 0 and -1 to
// 65535. `argument` is the name reported with a refusal.
std::uint16_t checked_port(char const* argument, int v)
{
    if (v < 0 || v > std::numeric_limits<std::uint16_t>::max())
        refuse_argument(argument, v);
    return static_cast<std::uint16_t>(v);
}

} // namespace

// Finds the position to show for a stored device name. The first match wins; without one the
// list's own index, `second`, is used if it is in range, otherwise the list's size, which stands
// for no device. With three devices and an unknown name, a `second` of 1 gives 1, while a `second`
// of 7 gives 3. An empty list gives 0, which is also its size.
std::uint64_t get_current_device_index(audio::device_list const& devices, std::string const& name)
{
    auto const& list = devices.first;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return i;
    return devices.second < list.size() ? devices.second : list.size();
}

std::optional<audio::audio_device> get_device_by_index(audio::device_list const& devices,
                                                       std::uint64_t index)
{
    // The one-past-the-end position from get_current_device_index fails this test and so becomes
    // an empty optional.
    if (index < devices.first.size())
        return devices.first[index];
    return std::nullopt;
}

QStringList get_device_names(audio::device_list const& devices)
{
    // Names keep the order of the device list and none is left out, because change_device reads
    // the interface's index as a position in that same list.
    QStringList names;
    for (auto const& d : devices.first)
        names.push_back(settings_text(d.name));
    return names;
}

QStringList get_sample_rates(std::optional<audio::audio_device> const& input,
                             std::optional<audio::audio_device> const& output)
{
    // Without an output device the choice is this single rate, whatever the input supports.
    if (!output)
        return { QStringLiteral("44100") };
    // With both devices, the choice is the rates they have in common; with an output alone, all of
    // its rates.
    auto const rates = input ? audio::common_sample_rates(input->sample_rates, output->sample_rates)
                             : output->sample_rates;
    QStringList texts;
    for (int rate : rates)
        texts.push_back(QString::number(rate));
    return texts;
}

// The device list parameters are moved into members first, so the readers that follow must use the
// members. As C++ initialises in declaration order, the header has to declare the lists before the
// positions, the positions before the devices, and the devices before the sample rates. `settings`
// and `in_use` are not moved from and can be mapped repeatedly.
Settings::Settings(context_t context,
                   flux::reader<model::settings> settings,
                   flux::reader<audio::device_list> output_devices,
                   flux::reader<audio::device_list> input_devices,
                   flux::reader<std::optional<audio::settings>> in_use)
  : context_{ std::move(context) }
  , output_devices_{ std::move(output_devices) }
  , input_devices_{ std::move(input_devices) }
  , input_position_{ flux::with(input_devices_, settings)
                       .map([](audio::device_list const& d, model::settings const& s) {
                           // When the stored name is not in the list, the fallback position is
                           // shown but the setting is left as it is, so the device is found again
                           // if it returns to the list.
                           return get_current_device_index(d, s.audio.input_device);
                       }) }
  , output_position_{ flux::with(output_devices_, settings)
                        .map([](audio::device_list const& d, model::settings const& s) {
                            return get_current_device_index(d, s.audio.device);
                        }) }
  , input_device_{ flux::with(input_devices_, input_position_).map(get_device_by_index) }
  , output_device_{ flux::with(output_devices_, output_position_).map(get_device_by_index) }
  , optional_features_{ settings.map([](model::settings const& s) { return s.optional_features; }) }
  , recv_port_{ "recvPort",
                settings.map([](model::settings const& s) { return int{ s.osc.recv_port }; }),
                this,
                &Settings::recvPortChanged }
  , send_port_{ "sendPort",
                settings.map([](model::settings const& s) { return int{ s.osc.send_port }; }),
                this,
                &Settings::sendPortChanged }
  , send_addr_{ "sendAddr",
                settings.map([](model::settings const& s) {
                    return settings_text(s.osc.send_addr.to_string());
                }),
                this,
                &Settings::sendAddrChanged }
  , theme_{ "theme",
            settings.map([](model::settings const& s) { return settings_text(s.ui.theme); }),
            this,
            &Settings::themeChanged }
  , zoom_{ "zoom",
           settings.map([](model::settings const& s) { return s.ui.zoom; }),
           this,
           &Settings::zoomChanged }
  , device_index_{ "deviceIndex",
                   output_position_.map([](std::uint64_t p) { return static_cast<int>(p); }),
                   this,
                   &Settings::deviceIndexChanged }
  , input_device_index_{ "inputDeviceIndex",
                         input_position_.map([](std::uint64_t p) { return static_cast<int>(p); }),
                         this,
                         &Settings::inputDeviceIndexChanged }
  , sample_rate_{ "sampleRate",
                  settings.map([](model::settings const& s) { return s.audio.sample_rate; }),
                  this,
                  &Settings::sampleRateChanged }
  , buffer_size_{ "bufferSize",
                  settings.map(
                    [](model::settings const& s) { return static_cast<int>(s.audio.buffer_size); }),
                  this,
                  &Settings::bufferSizeChanged }
  , resampling_{ "resampling",
                 settings.map([](model::settings const& s) {
                     // Handed out as text, since changeResampling takes its value as text too.
                     return settings_text(audio::to_string(s.audio.resampling));
                 }),
                 this,
                 &Settings::resamplingChanged }
  , available_devices_{ "availableDevices",
                        output_devices_.map(get_device_names),
                        this,
                        &Settings::availableDevicesChanged }
  , available_input_devices_{ "availableInputDevices",
                              input_devices_.map(get_device_names),
                              this,
                              &Settings::availableInputDevicesChanged }
  , available_sample_rates_{ "availableSampleRates",
                             flux::with(input_device_, output_device_).map(get_sample_rates),
                             this,
                             &Settings::availableSampleRatesChanged }
  , user_latency_{ "userLatency",
                   settings.map(
                     [](model::settings const& s) { return s.recording.user_latency_millis; }),
                   this,
                   &Settings::userLatencyChanged }
  , input_monitoring_enabled_{ "inputMonitoringEnabled",
                               settings.map([](model::settings const& s) {
                                   return s.recording.input_monitoring_enabled;
                               }),
                               this,
                               &Settings::inputMonitoringEnabledChanged }
  , autoplay_{ "autoplay",
               settings.map([](model::settings const& s) { return s.ui.autoplay; }),
               this,
               &Settings::autoplayChanged }
  , autoload_{ "autoload",
               settings.map([](model::settings const& s) { return s.ui.autoload; }),
               this,
               &Settings::autoloadChanged }
  , autoload_path_{ "autoloadPath",
                    settings.map(
                      [](model::settings const& s) { return settings_text(s.ui.autoload_path); }),
                    this,
                    &Settings::autoloadPathChanged }
  , experimental_playback_features_{ "experimentalPlaybackFeatures",
                                     settings.map([](model::settings const& s) {
                                         return s.ui.experimental_playback_features;
                                     }),
                                     this,
                                     &Settings::experimentalPlaybackFeaturesChanged }
  , side_panel_width_{ "sidePanelWidth",
                       settings.map([](model::settings const& s) { return s.ui.side_panel_width; }),
                       this,
                       &Settings::sidePanelWidthChanged }
  , sample_rate_in_use_{ "sampleRateInUse",
                         in_use.map([](std::optional<audio::settings> const& s) {
                             // Zero tells the interface that no audio settings are in use, here
                             // and for the buffer size below.
                             return s ? s->sample_rate : 0;
                         }),
                         this,
                         &Settings::sampleRateInUseChanged }
  , buffer_size_in_use_{ "bufferSizeInUse",
                         in_use.map([](std::optional<audio::settings> const& s) {
                             return s ? static_cast<int>(s->buffer_size) : 0;
                         }),
                         this,
                         &Settings::bufferSizeInUseChanged }
{
}

void Settings::changeRecvPort(int v)
{
    guarded("changeRecvPort", [&] {
        // The check runs while the action is being built, so a refused port never reaches
        // dispatch. The same holds for the send port.
        context_.dispatch(model::change_recv_port_action{ checked_port("recvPort", v) });
    });
}

void Settings::changeSendPort(int v)
{
    guarded("changeSendPort", [&] {
        context_.dispatch(model::change_send_port_action{ checked_port("sendPort", v) });
    });
}

void Settings::changeSendAddr(QString v)
{
    guarded("changeSendAddr", [&] {
        auto const text = v.toStdString();
        boost::system::error_code ec;
        auto const address = boost::asio::ip::make_address_v4(text, ec);
        if (ec) {
            logging::warn("invalid ip address: {}", text);
            return;
        }
        context_.dispatch(model::change_send_addr_action{ address });
    });
}

void Settings::changeTheme(QString v)
{
    // The name is passed on as given, with no check against a list of themes.
    guarded("changeTheme",
            [&] { context_.dispatch(model::change_theme_action{ v.toStdString() }); });
}

void Settings::changeZoom(float v)
{
    guarded("changeZoom", [&] {
        // The finite test is needed besides the sign test: NaN compares false with everything, so
        // `v <= 0.0f` alone would let it through, and infinity as well.
        if (!std::isfinite(v) || v <= 0.0f)
            refuse_argument("zoom", v);
        context_.dispatch(model::change_zoom_action{ v });
    });
}

// Shared by the output and input commands; `input` chooses the action, and `name` labels both the
// guard and the log line. An index outside the list is logged and dropped here, not refused as a
// bad argument.
void Settings::change_device(char const* name,
                             flux::reader<audio::device_list> const& devices,
                             int index,
                             bool input)
{
    guarded(name, [&] {
        // The list is read at the call, so the index is judged against the devices known now.
        auto const& list = devices.get().first;
        if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
            logging::error(
              "{}: index out of range. index = {}, length = {}", name, index, list.size());
            return;
        }
        // The name is dispatched, not the index, because positions shift as devices come and go.
        // The position readers look the name up again to show the new choice.
        auto const& device = list[static_cast<std::size_t>(index)].name;
        if (input)
            context_.dispatch(model::change_input_device_action{ device });
        else
            context_.dispatch(model::change_device_action{ device });
    });
}

void Settings::changeDevice(int index)
{
    change_device("changeDevice", output_devices_, index, false);
}

void Settings::changeInputDevice(int index)
{
    change_device("changeInputDevice", input_devices_, index, true);
}

void Settings::changeSampleRate(int v)
{
    guarded("changeSampleRate", [&] {
        // Only the sign is tested: a positive rate is dispatched even if it is not among the
        // available ones.
        if (v <= 0)
            refuse_argument("sampleRate", v);
        context_.dispatch(model::change_sample_rate_action{ v });
    });
}

void Settings::changeBufferSize(int v)
{
    guarded("changeBufferSize", [&] {
        // Zero and negative sizes are refused before the value becomes a frame count.
        if (v <= 0)
            refuse_argument("bufferSize", v);
        context_.dispatch(model::change_buffer_size_action{ audio::frames_t{ v } });
    });
}

void Settings::changeResampling(QString v)
{
    guarded("changeResampling", [&] {
        // The text is parsed inside the guarded body and ahead of the dispatch, so the action
        // carries an enum value and not raw text.
        auto const type = audio::to_enum<audio::resampling_type>(v.toStdString());
        context_.dispatch(model::change_resampling_action{ type });
    });
}

void Settings::changeUserLatency(double v)
{
    guarded("changeUserLatency", [&] {
        // Negative values pass, so -12.5 is dispatched; NaN and the infinities are refused.
        if (!std::isfinite(v))
            refuse_argument("userLatency", v);
        context_.dispatch(model::change_user_latency_action{ v });
    });
}

void Settings::changeInputMonitoringEnabled(bool v)
{
    // Both values of a flag are valid, so this and the other bool commands dispatch without a
    // check.
    guarded("changeInputMonitoringEnabled",
            [&] { context_.dispatch(model::change_input_monitoring_enabled{ v }); });
}

void Settings::changeAutoplay(bool v)
{
    guarded("changeAutoplay", [&] { context_.dispatch(model::change_autoplay_action{ v }); });
}

void Settings::changeAutoload(bool v)
{
    guarded("changeAutoload", [&] { context_.dispatch(model::change_autoload_action{ v }); });
}

void Settings::changeAutoloadPath(QString v)
{
    guarded("changeAutoloadPath", [&] {
        auto path = v.toStdString();
        // Logging has to come before the dispatch, which moves the string away.
        logging::info("setting auto-load path to {}", path);
        context_.dispatch(model::change_autoload_path_action{ std::move(path) });
    });
}

void Settings::changeExperimentalPlaybackFeatures(bool v)
{
    guarded("changeExperimentalPlaybackFeatures",
            [&] { context_.dispatch(model::change_experimental_playback_features_action{ v }); });
}

void Settings::changeSidePanelWidth(int v)
{
    guarded("changeSidePanelWidth", [&] {
        // Both limits are themselves allowed. They come from the model, so the range is defined in
        // one place.
        if (v < model::ui_settings::min_side_panel_width ||
            v > model::ui_settings::max_side_panel_width)
            refuse_argument("sidePanelWidth", v);
        context_.dispatch(model::change_side_panel_width_action{ v });
    });
}

bool Settings::isFeatureEnabled(QString feature_name)
{
    // Answers from the features held at the moment of the call, and a name that is not in the
    // enabled set gives false. A later change is not signalled through this method, so a caller
    // that needs the current answer has to ask again.
    return guarded("isFeatureEnabled", [&] {
        return optional_features_.get().enabled.count(feature_name.toStdString()) > 0;
    });
}

Settings::~Settings() = default;

} // namespace zan::qml
