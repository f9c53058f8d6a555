/*
 * Tests the settings value and its reducer without a store or any files. Actions go straight to
 * update, which returns the next settings together with an effect; the tests compare the former
 * and only ask whether the latter is present, without running it. The first two tests fix the
 * defaults and the equality that those comparisons rely on.
 */
#include "model/app/settings.hpp"

#include "tests/model/app/settings_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zan::model {
namespace {

// A member missing from a settings file takes its value from here, so changing a default also
// changes what existing files load as.
TEST(settings, defaults_are_those_of_the_stored_settings)
{
    settings s;
    EXPECT_EQ(s.audio.device, "");
    EXPECT_EQ(s.audio.channels, 32);
    EXPECT_EQ(s.audio.sample_rate, 44100);
    EXPECT_EQ(s.audio.buffer_size, 1024);
    EXPECT_EQ(s.audio.resampling, audio::resampling_type::fast);
    EXPECT_EQ(s.audio.bit_depth, 16);
    EXPECT_EQ(s.audio.compression, 0.25);
    EXPECT_EQ(s.audio.input_device, "");
    EXPECT_EQ(s.audio.in_channels, 32);
    EXPECT_EQ(s.audio.system_latency, 0);
    EXPECT_EQ(s.ui.theme, "dark");
    EXPECT_EQ(s.ui.zoom, 1.0f);
    EXPECT_FALSE(s.ui.autoplay);
    EXPECT_FALSE(s.ui.autoload);
    EXPECT_EQ(s.ui.autoload_path, "");
    EXPECT_FALSE(s.ui.experimental_playback_features);
    EXPECT_EQ(s.ui.side_panel_width, 400);
    EXPECT_EQ(s.osc.recv_port, 9042);
    EXPECT_EQ(s.osc.send_port, 9043);
    EXPECT_EQ(s.osc.send_addr.to_string(), "127.0.0.1");
    EXPECT_EQ(s.recording.user_latency_millis, 0.0);
    EXPECT_TRUE(s.recording.input_monitoring_enabled);
    EXPECT_TRUE(s.optional_features.enabled.empty());

    // The engine's own value keeps two channels each way.
    EXPECT_EQ(audio::settings{}.channels, 2);
    // The settings records therefore start from values of their own, 32 against 2, and not from
    // those of a plain audio::settings.
    EXPECT_EQ(audio::settings{}.in_channels, 2);
}

TEST(settings, equality_sees_every_record_and_a_nan_zoom_never_equals)
{
    settings base;
    auto other = base;
    EXPECT_EQ(base, other);
    // insert leaves the set alone and returns a new one, so the result has to be assigned back.
    other.optional_features.enabled = other.optional_features.enabled.insert("x");
    EXPECT_NE(base, other);
    // Going back to the base before each change keeps a single difference in play, so each
    // inequality is due to one record.
    other = base;
    other.osc.send_addr = boost::asio::ip::make_address_v4("127.0.0.2");
    EXPECT_NE(base, other);
    other = base;
    other.recording.input_monitoring_enabled = false;
    EXPECT_NE(base, other);
    other = base;
    other.audio.system_latency = 1;
    EXPECT_NE(base, other);

    ui_settings nan_zoom;
    nan_zoom.zoom = std::numeric_limits<float>::quiet_NaN();
    // A NaN differs from itself, so settings holding one never equal even their own copy. Code
    // that compares settings to detect a change would see one every time.
    EXPECT_FALSE(nan_zoom == nan_zoom);
    ui_settings a, b;
    b.experimental_playback_features = true;
    EXPECT_FALSE(a == b);
}

TEST(settings, load_ok_replaces_the_whole_value_without_effect)
{
    auto loaded = test::settings_unlike_defaults("light", 2);
    settings changed;
    changed.ui.theme = "changed";
    auto [next, effect] = update(changed, load_settings_ok_action{ loaded });
    EXPECT_EQ(next, loaded);
    EXPECT_FALSE(effect);

    // Back to the defaults whole, not merged into what was there.
    auto [reset, none] = update(loaded, load_settings_ok_action{ settings{} });
    // The starting value differs from the defaults in every field, so any field carried over would
    // show here.
    EXPECT_EQ(reset, settings{});
    EXPECT_FALSE(none);
}

// Loading and saving are only requested by these actions. The value stays put until a
// load_settings_ok_action brings the result, and the work itself lies in the returned effect.
TEST(settings, load_and_save_keep_the_value_and_return_their_effect)
{
    auto s = test::settings_unlike_defaults("x", 1);
    auto [loaded, load] = update(s, load_settings_action{});
    EXPECT_EQ(loaded, s);
    EXPECT_TRUE(load);
    auto [saved, save] = update(s, save_settings_action{});
    EXPECT_EQ(saved, s);
    EXPECT_TRUE(save);
}

// The reducer applies no range checks, so whoever uses these values must cope with a zero sample
// rate or a negative buffer size. Infinity is stored here too, although save_json refuses to write
// it.
TEST(settings, changes_store_their_value_unchecked)
{
    settings s;
    s = update(s, change_zoom_action{ -3.0f }).first;
    s = update(s, change_sample_rate_action{ 0 }).first;
    s = update(s, change_buffer_size_action{ -1 }).first;
    s = update(s, change_recv_port_action{ 0 }).first;
    s = update(s, change_user_latency_action{ std::numeric_limits<double>::infinity() }).first;
    s = update(s, change_device_action{ "no such device" }).first;
    EXPECT_EQ(s.ui.zoom, -3.0f);
    EXPECT_EQ(s.audio.sample_rate, 0);
    EXPECT_EQ(s.audio.buffer_size, -1);
    EXPECT_EQ(s.osc.recv_port, 0);
    EXPECT_TRUE(std::isinf(s.recording.user_latency_millis));
    EXPECT_EQ(s.audio.device, "no such device");
}

} // namespace
} // namespace zan::model
