/*
 * Tests the settings object that QML binds to: its properties follow the stored settings, two
 * device lists and the settings of the running stream, and its change calls dispatch actions to
 * the store. The fixture holds the lists and the stream settings as states, so a test can replace
 * them and commit while the object is alive. Changes to the stored settings go through the store
 * instead and need settle() before they can be read. Tables of rows cover the device lookup and
 * each change call, with its log line and the value stored afterwards.
 */
#include "lib/flux/commit.hpp"
#include "lib/flux/state.hpp"
#include "qml/settings_object.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

audio::audio_device device(std::string name, std::vector<int> rates)
{
    return { std::move(name), persist::array<int>(rates.begin(), rates.end()) };
}

// The default index is not checked against the list, which lets a row below ask for a default past
// the end with devices({ a, b }, 7).
audio::device_list devices(std::vector<audio::audio_device> list, std::uint64_t default_index = 0)
{
    return { persist::array<audio::audio_device>(list.begin(), list.end()), default_index };
}

class qml_settings : public test::qml_store
{
  protected:
    // Builds the object on first use and keeps it, so a test can put devices in place before the
    // object exists. It gets the store's context, a view of the stored settings, and the states
    // themselves rather than their values, which is how it follows a later set_devices().
    Settings& settings()
    {
        if (!settings_)
            settings_ = std::make_unique<Settings>(
              Settings::context_t{ store().get_context() },
              store().map([](model::composer_app const& a) { return a.settings; }),
              output,
              input,
              in_use);
        return *settings_;
    }
    // Refers to the app's current settings and does not copy them. A test that needs the values
    // from before a change must copy them into an object of its own.
    model::settings const& stored() { return app().settings; }
    // Replaces all stored settings at once, the way a finished load does. It dispatches an action
    // itself, so a test that counts actions must read dispatched() after this call, not before.
    void store_settings(model::settings s)
    {
        store().dispatch(model::load_settings_ok_action{ std::move(s) });
        settle();
    }
    void set_devices(audio::device_list out, audio::device_list in)
    {
        // Both lists are set first and one commit carries the pair, because the available sample
        // rates depend on the output and the input device together.
        output.set(std::move(out));
        input.set(std::move(in));
        flux::commit(output, input);
    }

    flux::state<audio::device_list> output{ devices({}) };
    flux::state<audio::device_list> input{ devices({}) };
    // Empty while no stream runs, which the properties show as 0.
    flux::state<std::optional<audio::settings>> in_use;
    // Declared after the states it is built from: members are destroyed in reverse order, so the
    // settings object goes first, while the states it follows still exist.
    std::unique_ptr<Settings> settings_;
};

struct devices_row
{
    const char* name;
    audio::device_list output;
    audio::device_list input;
    // Looked up by exact name in the matching list. An empty name is a name like any other: with a
    // device called "" at position 1 the lookup gives 1, not the default 0.
    std::string stored_output;
    std::string stored_input;
    // The position of the stored name, or else the list's default index, limited to the length.
    // With { a, b }, the name "gone" and a default of 7 the result is 2, one past the last device,
    // so the index alone does not promise a device.
    int device_index;
    int input_device_index;
    // The output device's rates, cut to those the input device also offers if there is one: 44100,
    // 48000, 96000 against 44100, 48000 leaves the first two. With no output device at the index
    // the list is 44100 alone, while two devices without a common rate give an empty list, so the
    // two cases stay apart.
    QStringList rates;
};

TEST_F(qml_settings, device_positions_and_sample_rates_follow_the_lists)
{
    auto const a = device("a", { 44100, 48000, 96000 });
    auto const b = device("b", { 22050, 88200 });
    auto const in = device("in", { 44100, 48000 });
    std::vector<devices_row> const rows{
        { "no output device", devices({}), devices({ in }), "a", "in", 0, 0, { "44100" } },
        { "the stored device",
          devices({ b, a }),
          devices({}),
          "a",
          "",
          1,
          0,
          { "44100", "48000", "96000" } },
        { "an unlisted name gives the default",
          devices({ a, b }, 1),
          devices({}),
          "gone",
          "",
          1,
          0,
          { "22050", "88200" } },
        { "a default past the end gives the length",
          devices({ a, b }, 7),
          devices({}),
          "gone",
          "",
          2,
          0,
          { "44100" } },
        { "the rates both share",
          devices({ a }),
          devices({ in }),
          "a",
          "in",
          0,
          0,
          { "44100", "48000" } },
        { "no shared rate gives none", devices({ b }), devices({ in }), "b", "in", 0, 0, {} },
        { "an empty stored name is a name",
          devices({ a, device("", { 8000 }) }),
          devices({}),
          "",
          "",
          1,
          0,
          { "8000" } },
    };
    // Builds the object before the first row, so every row tests that a living object follows new
    // settings and new lists, not that a new one reads them correctly.
    settings();
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        // A copy of everything stored, in which only the two device names change, so the other
        // settings go back in as they were.
        auto s = stored();
        s.audio.device = r.stored_output;
        s.audio.input_device = r.stored_input;
        store_settings(s);
        set_devices(r.output, r.input);
        EXPECT_EQ(settings().availableDevices(), get_device_names(r.output));
        EXPECT_EQ(settings().availableInputDevices(), get_device_names(r.input));
        EXPECT_EQ(settings().deviceIndex(), r.device_index);
        EXPECT_EQ(settings().inputDeviceIndex(), r.input_device_index);
        EXPECT_EQ(settings().availableSampleRates(), r.rates);
    }
}

// A device may refuse what is stored: the settings show what the running
// stream uses, and nothing while none runs.
TEST_F(qml_settings, the_rate_and_buffer_in_use_follow_the_running_stream)
{
    QSignalSpy rate{ &settings(), &Settings::sampleRateInUseChanged };
    EXPECT_EQ(settings().sampleRateInUse(), 0);
    EXPECT_EQ(settings().bufferSizeInUse(), 0);
    audio::settings running;
    // Both numbers differ from the stored defaults, 44100 and 1024, so a property that read the
    // stored settings by mistake would fail here.
    running.sample_rate = 48000;
    running.buffer_size = 256;
    in_use.set(running);
    flux::commit(in_use);
    EXPECT_EQ(settings().sampleRateInUse(), 48000);
    EXPECT_EQ(settings().bufferSizeInUse(), 256);
    EXPECT_EQ(settings().sampleRate(), audio::default_sample_rate) << "what is stored stays";
    in_use.set(std::nullopt);
    flux::commit(in_use);
    EXPECT_EQ(settings().sampleRateInUse(), 0);
    EXPECT_EQ(settings().bufferSizeInUse(), 0);
    // One signal for 0 to 48000 and one for 48000 back to 0; reading the property in between adds
    // none.
    EXPECT_EQ(rate.count(), 2);
}

struct change_row
{
    const char* name;
    // Takes the object as a parameter, so the table can be written down before the settings object
    // is built.
    std::function<void(Settings&)> call;
    // The error or warning line it logs; empty for none.
    std::string logged;
    // Checks the stored settings afterwards; a refused call keeps them.
    std::function<bool(model::settings const&)> stored;
};

// Every row starts from the same defaults and makes one call. An accepted call must dispatch
// exactly one action; a refused one dispatches none, logs exactly its line and leaves the default
// in place, which is why the refused rows test for values such as 9042 or 1024.
TEST_F(qml_settings, each_change_dispatches_one_action_or_is_refused_with_its_line)
{
    using S = model::settings;
    // The rows sit at the edges of what is accepted. Port 65535 passes while 70000 and -1 are
    // refused with the number as given, so the check must come before any narrowing: 70000 cut to
    // 16 bits would be 4464, a valid port. NaN has its own row because every ordered comparison
    // with it is false, so a test for zoom <= 0 alone would let it through. Latency may be
    // negative but must be finite. Enum names match by case, and device calls take a position but
    // store the name found there.
    std::vector<change_row> const rows{
        { "recv port",
          [](Settings& s) { s.changeRecvPort(9100); },
          "",
          [](S const& s) { return s.osc.recv_port == 9100; } },
        { "recv port 70000",
          [](Settings& s) { s.changeRecvPort(70000); },
          "error on changeRecvPort: invalid recvPort: 70000",
          [](S const& s) { return s.osc.recv_port == 9042; } },
        { "send port -1",
          [](Settings& s) { s.changeSendPort(-1); },
          "error on changeSendPort: invalid sendPort: -1",
          [](S const& s) { return s.osc.send_port == 9043; } },
        { "send port 65535",
          [](Settings& s) { s.changeSendPort(65535); },
          "",
          [](S const& s) { return s.osc.send_port == 65535; } },
        { "send address",
          [](Settings& s) { s.changeSendAddr("0.0.0.0"); },
          "",
          [](S const& s) { return s.osc.send_addr.to_string() == "0.0.0.0"; } },
        { "host name",
          [](Settings& s) { s.changeSendAddr("localhost"); },
          "invalid ip address: localhost",
          [](S const& s) { return s.osc.send_addr.to_string() == "127.0.0.1"; } },
        { "five parts",
          [](Settings& s) { s.changeSendAddr("1.2.3.4.5"); },
          "invalid ip address: 1.2.3.4.5",
          [](S const& s) { return s.osc.send_addr.to_string() == "127.0.0.1"; } },
        { "theme",
          [](Settings& s) { s.changeTheme(""); },
          "",
          [](S const& s) { return s.ui.theme.empty(); } },
        { "zoom",
          [](Settings& s) { s.changeZoom(2.5f); },
          "",
          [](S const& s) { return s.ui.zoom == 2.5f; } },
        { "zoom 0",
          [](Settings& s) { s.changeZoom(0.0f); },
          "error on changeZoom: invalid zoom: 0",
          [](S const& s) { return s.ui.zoom == 1.0f; } },
        { "zoom NaN",
          [](Settings& s) { s.changeZoom(std::nanf("")); },
          "error on changeZoom: invalid zoom: nan",
          [](S const& s) { return s.ui.zoom == 1.0f; } },
        { "sample rate 0",
          [](Settings& s) { s.changeSampleRate(0); },
          "error on changeSampleRate: invalid sampleRate: 0",
          [](S const& s) { return s.audio.sample_rate == 44100; } },
        { "sample rate",
          [](Settings& s) { s.changeSampleRate(48000); },
          "",
          [](S const& s) { return s.audio.sample_rate == 48000; } },
        { "buffer size -1",
          [](Settings& s) { s.changeBufferSize(-1); },
          "error on changeBufferSize: invalid bufferSize: -1",
          [](S const& s) { return s.audio.buffer_size == 1024; } },
        { "buffer size",
          [](Settings& s) { s.changeBufferSize(256); },
          "",
          [](S const& s) { return s.audio.buffer_size == 256; } },
        { "resampling",
          [](Settings& s) { s.changeResampling("best"); },
          "",
          [](S const& s) { return s.audio.resampling == audio::resampling_type::best; } },
        { "resampling of another case",
          [](Settings& s) { s.changeResampling("Best"); },
          "error on changeResampling: unknown enum name",
          [](S const& s) { return s.audio.resampling == audio::resampling_type::fast; } },
        { "latency",
          [](Settings& s) { s.changeUserLatency(-12.5); },
          "",
          [](S const& s) { return s.recording.user_latency_millis == -12.5; } },
        { "latency inf",
          [](Settings& s) { s.changeUserLatency(std::numeric_limits<double>::infinity()); },
          "error on changeUserLatency: invalid userLatency: inf",
          [](S const& s) { return s.recording.user_latency_millis == 0.0; } },
        { "monitoring",
          [](Settings& s) { s.changeInputMonitoringEnabled(false); },
          "",
          [](S const& s) { return !s.recording.input_monitoring_enabled; } },
        { "autoplay",
          [](Settings& s) { s.changeAutoplay(true); },
          "",
          [](S const& s) { return s.ui.autoplay; } },
        { "autoload",
          [](Settings& s) { s.changeAutoload(true); },
          "",
          [](S const& s) { return s.ui.autoload; } },
        { "autoload path",
          [](Settings& s) { s.changeAutoloadPath("/a b.zan"); },
          "setting auto-load path to /a b.zan",
          [](S const& s) { return s.ui.autoload_path == "/a b.zan"; } },
        { "experimental",
          [](Settings& s) { s.changeExperimentalPlaybackFeatures(true); },
          "",
          [](S const& s) { return s.ui.experimental_playback_features; } },
        { "side panel width",
          [](Settings& s) { s.changeSidePanelWidth(250); },
          "",
          [](S const& s) { return s.ui.side_panel_width == 250; } },
        { "side panel width below its bound",
          [](Settings& s) { s.changeSidePanelWidth(0); },
          "error on changeSidePanelWidth: invalid sidePanelWidth: 0",
          [](S const& s) { return s.ui.side_panel_width == 400; } },
        { "device",
          [](Settings& s) { s.changeDevice(1); },
          "",
          [](S const& s) { return s.audio.device == "b"; } },
        { "device -1",
          [](Settings& s) { s.changeDevice(-1); },
          "changeDevice: index out of range. index = -1, length = 2",
          [](S const& s) { return s.audio.device.empty(); } },
        { "device at the length",
          [](Settings& s) { s.changeDevice(2); },
          "changeDevice: index out of range. index = 2, length = 2",
          [](S const& s) { return s.audio.device.empty(); } },
        { "input device",
          [](Settings& s) { s.changeInputDevice(0); },
          "",
          [](S const& s) { return s.audio.input_device == "in"; } },
        { "input device 1",
          [](Settings& s) { s.changeInputDevice(1); },
          "changeInputDevice: index out of range. index = 1, length = 1",
          [](S const& s) { return s.audio.input_device.empty(); } },
    };
    // Two outputs and one input make 2 and 1 the first positions past the end, which the refused
    // device rows use. The call must come before the loop, since the device rows look names up in
    // these lists.
    set_devices(devices({ device("a", { 44100 }), device("b", { 44100 }) }),
                devices({ device("in", { 44100 }) }));
    // A copy on purpose: stored() refers to the live settings, which each accepted row changes.
    auto const defaults = stored();
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        // Undoes what the row before stored. Clearing the logs and reading the count come after
        // it, because this step dispatches an action of its own.
        store_settings(defaults);
        logs.clear();
        auto const before = dispatched();
        r.call(settings());
        settle();
        // A log line alone does not mean refusal: the auto-load path is accepted and still logs
        // one, beginning with "setting". rfind with position 0 can match only at the start of the
        // text, so it serves as a starts-with test here and below.
        bool const refused = !r.logged.empty() && r.logged.rfind("setting", 0) != 0;
        EXPECT_EQ(dispatched() - before, refused ? 0u : 1u);
        // The settings file's own line aside.
        std::vector<std::string> lines;
        for (auto const& e : logs.entries()) {
            if (e.text.rfind("saved settings: ", 0) == 0)
                continue;
            lines.push_back(e.text);
            // The rows do not name a level, so it is derived from how the line begins: a bad ip
            // address is a warning, the auto-load path is information, anything else is an error.
            // A new row whose line has another level needs its own case here.
            auto const level = e.text.rfind("invalid ip address", 0) == 0 ? spdlog::level::warn
                               : e.text.rfind("setting", 0) == 0          ? spdlog::level::info
                                                                          : spdlog::level::err;
            EXPECT_EQ(e.level, level) << e.text;
        }
        // Compares the whole list, so a missing line, a second line or an unexpected line in an
        // accepted row all fail.
        EXPECT_EQ(lines,
                  r.logged.empty() ? std::vector<std::string>{}
                                   : std::vector<std::string>{ r.logged });
        EXPECT_TRUE(r.stored(stored()));
    }
}

TEST_F(qml_settings, a_property_signals_once_at_the_commit_and_not_for_the_stored_value)
{
    // Both spies run through the whole test: port must end at the one signal from the first
    // change, theme at none.
    QSignalSpy port{ &settings(), &Settings::recvPortChanged };
    QSignalSpy theme{ &settings(), &Settings::themeChanged };
    settings().changeRecvPort(9500);
    EXPECT_EQ(settings().recvPort(), 9042) << "only at the next step";
    settle();
    EXPECT_EQ(settings().recvPort(), 9500);
    ASSERT_EQ(port.count(), 1);
    EXPECT_EQ(port[0][0].toInt(), 9500);

    auto const before = dispatched();
    // 9500 was stored a moment ago and "dark" is the theme already stored, so neither call changes
    // a value.
    settings().changeRecvPort(9500);
    settings().changeTheme(QStringLiteral("dark"));
    settle();
    // Equal values are not held back before the store: two calls make two actions. The silence of
    // the spies comes later, from a property that signals only when its value differs.
    EXPECT_EQ(dispatched() - before, 2u) << "the stored value dispatches again";
    EXPECT_EQ(port.count(), 1);
    EXPECT_EQ(theme.count(), 0);
}

TEST_F(qml_settings, features_are_named_exactly)
{
    auto s = stored();
    // insert() returns the enlarged set and its result has to be assigned back, or the feature
    // would be missing from what is stored.
    s.optional_features.enabled = s.optional_features.enabled.insert("Recording");
    store_settings(s);
    auto const before = dispatched();
    EXPECT_TRUE(settings().isFeatureEnabled(QStringLiteral("Recording")));
    EXPECT_FALSE(settings().isFeatureEnabled(QStringLiteral("recording")));
    EXPECT_FALSE(settings().isFeatureEnabled(QString{}));
    // Runs whatever the three questions might have dispatched, so that the unchanged count below
    // means something.
    settle();
    EXPECT_EQ(dispatched(), before);
}

TEST_F(qml_settings, qml_reads_the_properties_and_calls_the_changes)
{
    // There is no input device to narrow the list, so both rates of the output device appear in
    // the joined text.
    set_devices(devices({ device("a", { 44100, 48000 }) }), devices({}));
    // The settings property is required, so the object can be created only with the initial value
    // passed beside the source. The text in shown is a binding: QML evaluates it again only when a
    // property it read signals a change, so the second check on it also proves that resampling
    // sends its signal.
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property Settings settings
            property string shown: settings.sendAddr + " " + settings.resampling + " "
                                   + settings.availableSampleRates.join(",")
            function change() { settings.changeResampling("medium") }
        }
    )"),
                             { { "settings", QVariant::fromValue(&settings()) } });
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_EQ(object->property("shown").toString(), "127.0.0.1 fast 44100,48000");
    // Calls the QML function by name and ignores whether it was found; a wrong name would show
    // only as an unchanged text in the last check.
    QMetaObject::invokeMethod(object.get(), "change");
    settle();
    EXPECT_EQ(object->property("shown").toString(), "127.0.0.1 medium 44100,48000");
}

TEST_F(qml_settings, hostile_input_leaves_nothing_behind)
{
    // One output device gives the device calls a valid position, 0, while any other is out of
    // range.
    set_devices(devices({ device("a", { 44100 }) }), devices({}));
    test::hostile_walk how;
    how.settle = [this] { settle(); };
    how.dispatched = [this] { return dispatched(); };
    // Reads the store, not the object's properties, and joins seven values into one text, so a
    // change in any of them gives a different string. Settings that are not listed here, such as
    // the theme or the auto-load path, do not alter the text.
    how.state = [this] {
        auto const& s = stored();
        return fmt::format("{} {} {} {} {} {} {}",
                           s.osc.recv_port,
                           s.osc.send_port,
                           s.ui.zoom,
                           s.audio.sample_rate,
                           static_cast<std::int64_t>(s.audio.buffer_size),
                           s.recording.user_latency_millis,
                           s.audio.device);
    };
    auto const failures = test::walk_hostile(settings(), logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace
} // namespace zan::qml
