#pragma once

#include "lib/flux/event_loop.hpp"
#include "lib/flux/store.hpp"
#include "model/app/settings.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zan::model::test {

// Makes the folders on the way.
inline void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out{ path, std::ios::binary | std::ios::trunc };
    out << text;
}

// The names of the folder's entries, sorted.
inline std::vector<std::string> entries_of(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator{ folder })
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Settings that differ from the defaults in every field, with many feature
// names so that writing them takes a while.
inline settings settings_unlike_defaults(const std::string& theme, int features)
{
    settings s;
    s.audio.device = "Out \"main\"";
    s.audio.channels = 6;
    s.audio.sample_rate = 96000;
    s.audio.buffer_size = 1LL << 40;
    s.audio.resampling = audio::resampling_type::best;
    s.audio.bit_depth = 24;
    s.audio.compression = 0.5;
    s.audio.input_device = "In é";
    s.audio.in_channels = 1;
    s.audio.system_latency = -5;
    s.ui.theme = theme;
    s.ui.zoom = 1.5f;
    s.ui.autoplay = true;
    s.ui.autoload = true;
    s.ui.autoload_path = "/songs/a b.zancomposer";
    s.ui.experimental_playback_features = true;
    s.ui.side_panel_width = 300;
    s.osc.recv_port = 1;
    s.osc.send_port = 65535;
    s.osc.send_addr = boost::asio::ip::make_address_v4("10.0.0.255");
    s.recording.user_latency_millis = -12.5;
    s.recording.input_monitoring_enabled = false;
    auto names = s.optional_features.enabled.transient();
    for (int i = 0; i < features; ++i)
        names.insert(theme + "-feature-" + std::to_string(i));
    s.optional_features.enabled = names.persistent();
    return s;
}

// A store of the settings alone, as the application models hold them, over
// a configuration folder in a temporary folder that does not exist yet.
class settings_store : public testing::Test
{
  protected:
    using store_t = flux::store<settings_action, settings, flux::opt<app_dirs>>;

    static std::pair<settings, settings_effect> reduce(settings s, settings_action a)
    {
        return update(std::move(s), std::move(a));
    }

    // Reduces the action with its effects, which complete within the step.
    void apply(settings_action action)
    {
        auto done = store.dispatch(std::move(action));
        loop.run();
        store.step();
        ASSERT_TRUE(done.ready());
    }

    std::filesystem::path file() const
    {
        return std::filesystem::path{ dirs.config } / "settings.json";
    }
    std::filesystem::path kept() const { return file().string() + ".bak"; }

    zan::test::log_capture logs;
    zan::test::temp_folder folder;
    app_dirs dirs{ (folder.path() / "profile" / "config").string(),
                   (folder.path() / "profile" / "data").string() };
    flux::manual_event_loop loop;
    store_t store{ settings{}, reduce, loop, std::optional<app_dirs>{ dirs } };
};

} // namespace zan::model::test
