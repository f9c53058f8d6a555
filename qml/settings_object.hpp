/*
 * Exposes the stored audio, network and interface settings to QML, with free functions that look
 * up devices, names and sample rates in device lists. Values flow one way: the readers given to
 * the constructor feed the bound properties, the getters return what those hold, and the change
 * signals tell QML to read again. A change takes the other way, from an invokable through the
 * context as an action, and shows in a getter only after the store has taken it. No property has a
 * WRITE accessor, so QML cannot assign one directly.
 */
#pragma once

#include "audio/audio_device.hpp"
#include "audio/realtime_io_rtaudio.hpp"
#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/app/settings.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace zan::qml {

// The position of the device named `name` (exact bytes), else the default
// position when it is inside the list, else the list's length.
std::uint64_t get_current_device_index(audio::device_list const& devices, std::string const& name);
// The device at `index`, or none past the end.
std::optional<audio::audio_device> get_device_by_index(audio::device_list const& devices,
                                                       std::uint64_t index);
// The names have to keep the list's order and length, because the screen shows them and sends back
// only an index.
QStringList get_device_names(audio::device_list const& devices);
// 44100 alone without an output device; the output's rates without an input
// device; else the rates both share, which may be none.
QStringList get_sample_rates(std::optional<audio::audio_device> const& input,
                             std::optional<audio::audio_device> const& output);

// The settings screen's view of the stored settings and the device lists.
// Every property follows the store at its commits; every change invokable
// dispatches one settings action, after checks that refuse values the
// settings file could not keep or that would become another value.
class Settings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int recvPort READ recvPort NOTIFY recvPortChanged)
    Q_PROPERTY(int sendPort READ sendPort NOTIFY sendPortChanged)
    Q_PROPERTY(QString sendAddr READ sendAddr NOTIFY sendAddrChanged)
    Q_PROPERTY(QString theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(float zoom READ zoom NOTIFY zoomChanged)
    Q_PROPERTY(int deviceIndex READ deviceIndex NOTIFY deviceIndexChanged)
    Q_PROPERTY(int inputDeviceIndex READ inputDeviceIndex NOTIFY inputDeviceIndexChanged)
    Q_PROPERTY(int sampleRate READ sampleRate NOTIFY sampleRateChanged)
    Q_PROPERTY(int bufferSize READ bufferSize NOTIFY bufferSizeChanged)
    Q_PROPERTY(QString resampling READ resampling NOTIFY resamplingChanged)
    Q_PROPERTY(QStringList availableDevices READ availableDevices NOTIFY availableDevicesChanged)
    Q_PROPERTY(QStringList availableInputDevices READ availableInputDevices NOTIFY
                 availableInputDevicesChanged)
    Q_PROPERTY(
      QStringList availableSampleRates READ availableSampleRates NOTIFY availableSampleRatesChanged)
    Q_PROPERTY(double userLatency READ userLatency NOTIFY userLatencyChanged)
    Q_PROPERTY(
      bool inputMonitoringEnabled READ inputMonitoringEnabled NOTIFY inputMonitoringEnabledChanged)
    Q_PROPERTY(bool autoplay READ autoplay NOTIFY autoplayChanged)
    Q_PROPERTY(bool autoload READ autoload NOTIFY autoloadChanged)
    Q_PROPERTY(QString autoloadPath READ autoloadPath NOTIFY autoloadPathChanged)
    Q_PROPERTY(bool experimentalPlaybackFeatures READ experimentalPlaybackFeatures NOTIFY
                 experimentalPlaybackFeaturesChanged)
    Q_PROPERTY(int sidePanelWidth READ sidePanelWidth NOTIFY sidePanelWidthChanged)
    // What the running stream actually uses (a device may refuse the stored
    // rate and buffer); 0 while no stream runs.
    Q_PROPERTY(int sampleRateInUse READ sampleRateInUse NOTIFY sampleRateInUseChanged)
    Q_PROPERTY(int bufferSizeInUse READ bufferSizeInUse NOTIFY bufferSizeInUseChanged)

  public:
    using context_t = flux::context<model::settings_action>;

    // There is no default constructor, so C++ has to build the object before QML can use it, and
    // no parent parameter, so the code that builds it must also settle who owns it. A caller
    // without an audio stream can leave out in_use: its default is a constant empty optional,
    // which stands for no running stream.
    Settings(context_t context,
             flux::reader<model::settings> settings,
             flux::reader<audio::device_list> output_devices,
             flux::reader<audio::device_list> input_devices,
             flux::reader<std::optional<audio::settings>> in_use =
               flux::make_constant(std::optional<audio::settings>{}));
    ~Settings() override;

    int recvPort() const { return recv_port_.get(); }
    int sendPort() const { return send_port_.get(); }
    QString sendAddr() const { return send_addr_.get(); }
    QString theme() const { return theme_.get(); }
    // A float widens to double in QML, so a zoom of 1.1 reads there as about 1.10000002. Compare
    // it with a tolerance, not with ===.
    float zoom() const { return zoom_.get(); }
    int deviceIndex() const { return device_index_.get(); }
    int inputDeviceIndex() const { return input_device_index_.get(); }
    // The stored rate, not the one in use: with 48000 stored and a device running at 44100, this
    // gives 48000 and sampleRateInUse gives 44100.
    int sampleRate() const { return sample_rate_.get(); }
    int bufferSize() const { return buffer_size_.get(); }
    QString resampling() const { return resampling_.get(); }
    QStringList availableDevices() const { return available_devices_.get(); }
    QStringList availableInputDevices() const { return available_input_devices_.get(); }
    // The rates are text while sampleRate is a number, so a strict search such as indexOf in QML
    // finds the current rate only after converting it to a string.
    QStringList availableSampleRates() const { return available_sample_rates_.get(); }
    double userLatency() const { return user_latency_.get(); }
    bool inputMonitoringEnabled() const { return input_monitoring_enabled_.get(); }
    bool autoplay() const { return autoplay_.get(); }
    bool autoload() const { return autoload_.get(); }
    QString autoloadPath() const { return autoload_path_.get(); }
    bool experimentalPlaybackFeatures() const { return experimental_playback_features_.get(); }
    int sidePanelWidth() const { return side_panel_width_.get(); }
    int sampleRateInUse() const { return sample_rate_in_use_.get(); }
    int bufferSizeInUse() const { return buffer_size_in_use_.get(); }

    // The change calls return nothing, so a refused value is not reported to the caller: no action
    // goes out and the property keeps its value. A control that already shows the user's input
    // must set itself back from the property.
    Q_INVOKABLE void changeRecvPort(int v);
    Q_INVOKABLE void changeSendPort(int v);
    Q_INVOKABLE void changeSendAddr(QString v);
    Q_INVOKABLE void changeTheme(QString v);
    Q_INVOKABLE void changeZoom(float v);
    // The index counts positions in the output device list as it stands at the call, so one kept
    // from before a device was plugged in or removed may mean another device.
    Q_INVOKABLE void changeDevice(int index);
    Q_INVOKABLE void changeInputDevice(int index);
    Q_INVOKABLE void changeSampleRate(int v);
    Q_INVOKABLE void changeBufferSize(int v);
    Q_INVOKABLE void changeResampling(QString v);
    Q_INVOKABLE void changeUserLatency(double v);
    Q_INVOKABLE void changeInputMonitoringEnabled(bool v);
    Q_INVOKABLE void changeAutoplay(bool v);
    Q_INVOKABLE void changeAutoload(bool v);
    Q_INVOKABLE void changeAutoloadPath(QString v);
    Q_INVOKABLE void changeExperimentalPlaybackFeatures(bool v);
    // Refuses a width outside the bounds of model::ui_settings.
    Q_INVOKABLE void changeSidePanelWidth(int v);
    // A plain call without a change signal: a QML binding that uses it is not evaluated again when
    // the optional features change.
    Q_INVOKABLE bool isFeatureEnabled(QString feature_name);

  Q_SIGNALS:
    // A NOTIFY signal may carry one parameter, which must have the property's type, so changing a
    // property's type means changing its signal too.
    void recvPortChanged(int recvPort);
    void sendPortChanged(int sendPort);
    void sendAddrChanged(QString sendAddr);
    void themeChanged(QString theme);
    void zoomChanged(float zoom);
    void deviceIndexChanged(int deviceIndex);
    void inputDeviceIndexChanged(int inputDeviceIndex);
    void sampleRateChanged(int sampleRate);
    void bufferSizeChanged(int bufferSize);
    void resamplingChanged(QString resampling);
    void availableDevicesChanged(QStringList availableDevices);
    void availableInputDevicesChanged(QStringList availableInputDevices);
    void availableSampleRatesChanged(QStringList availableSampleRates);
    void userLatencyChanged(double userLatency);
    void inputMonitoringEnabledChanged(bool inputMonitoringEnabled);
    void autoplayChanged(bool autoplay);
    void autoloadChanged(bool autoload);
    void autoloadPathChanged(QString autoloadPath);
    void experimentalPlaybackFeaturesChanged(bool experimentalPlaybackFeatures);
    void sidePanelWidthChanged(int sidePanelWidth);
    void sampleRateInUseChanged(int sampleRateInUse);
    void bufferSizeInUseChanged(int bufferSizeInUse);

  private:
    // The index is signed because QML passes an int, and a ComboBox without a selection reports
    // -1. It needs a range check before it becomes an unsigned position, where -1 would turn into
    // 18446744073709551615.
    void change_device(char const* name,
                       flux::reader<audio::device_list> const& devices,
                       int index,
                       bool input);

    // Members are built in the order declared and destroyed in reverse. The context and the
    // readers stand first, so the bound properties below can be built from them and are gone
    // before them; keep that order when adding a member.
    context_t context_;
    flux::reader<audio::device_list> output_devices_;
    flux::reader<audio::device_list> input_devices_;
    // The type get_current_device_index returns, where the list's length means no device: with
    // three devices, position 3 makes get_device_by_index return none.
    flux::reader<std::uint64_t> input_position_;
    flux::reader<std::uint64_t> output_position_;
    flux::reader<std::optional<audio::audio_device>> input_device_;
    flux::reader<std::optional<audio::audio_device>> output_device_;
    // Held as a reader without a bound property, since no Q_PROPERTY shows it.
    flux::reader<model::optional_features_settings> optional_features_;

    // One bound property for each Q_PROPERTY. A new setting needs the property, getter, signal and
    // member together, and an invokable if the screen may change it.
    flux::bound_property<int> recv_port_;
    flux::bound_property<int> send_port_;
    flux::bound_property<QString> send_addr_;
    flux::bound_property<QString> theme_;
    flux::bound_property<float> zoom_;
    flux::bound_property<int> device_index_;
    flux::bound_property<int> input_device_index_;
    flux::bound_property<int> sample_rate_;
    flux::bound_property<int> buffer_size_;
    flux::bound_property<QString> resampling_;
    flux::bound_property<QStringList> available_devices_;
    flux::bound_property<QStringList> available_input_devices_;
    flux::bound_property<QStringList> available_sample_rates_;
    flux::bound_property<double> user_latency_;
    flux::bound_property<bool> input_monitoring_enabled_;
    flux::bound_property<bool> autoplay_;
    flux::bound_property<bool> autoload_;
    flux::bound_property<QString> autoload_path_;
    flux::bound_property<bool> experimental_playback_features_;
    flux::bound_property<int> side_panel_width_;
    flux::bound_property<int> sample_rate_in_use_;
    flux::bound_property<int> buffer_size_in_use_;
};

} // namespace zan::qml
