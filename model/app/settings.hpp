#pragma once

#include "audio/settings.hpp"
#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "lib/persist/set.hpp"
#include "model/app/app_dirs.hpp"
#include "model/app/json_file.hpp"
#include "model/app_state/messenger.hpp"
#include "model/app_state/osc_settings.hpp"
#include "model/app_state/recording_settings.hpp"
#include "model/arrangement/record_fields.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zan::model {

// The stored audio settings start from more channels than the engine's own
// defaults, so a fresh profile opens every channel the device offers.
inline audio::settings default_stored_audio_settings()
{
    audio::settings s;
    s.channels = 32;
    s.in_channels = 32;
    return s;
}

// Interface preferences, kept as the interface gives them.
struct ui_settings
{
    std::string theme = "dark";
    float zoom = 1.0f;
    bool autoplay = false;
    bool autoload = false;
    std::string autoload_path;
    bool experimental_playback_features = false;
    // The side panel's width in pixels as last dragged; the window narrows
    // it where the lanes would get less than half of it.
    std::int32_t side_panel_width = default_side_panel_width;

    static constexpr std::int32_t default_side_panel_width = 400;
    static constexpr std::int32_t min_side_panel_width = 160;
    static constexpr std::int32_t max_side_panel_width = 4000;

    static constexpr auto fields()
    {
        return field_list{ field("theme", &ui_settings::theme),
                           field("zoom", &ui_settings::zoom),
                           field("autoplay", &ui_settings::autoplay),
                           field("autoload", &ui_settings::autoload),
                           field("autoload_path", &ui_settings::autoload_path),
                           field("experimental_playback_features",
                                 &ui_settings::experimental_playback_features),
                           field("side_panel_width", &ui_settings::side_panel_width) };
    }
    friend bool operator==(const ui_settings& a, const ui_settings& b)
    {
        return fields_equal(a, b);
    }
};

// Names of the switched-on optional features; only the file sets them.
struct optional_features_settings
{
    persist::set<std::string> enabled;

    static constexpr auto fields()
    {
        return field_list{ field("enabled", &optional_features_settings::enabled) };
    }
    friend bool operator==(const optional_features_settings& a, const optional_features_settings& b)
    {
        return fields_equal(a, b);
    }
};

struct change_theme_action
{
    std::string theme;
};
struct change_zoom_action
{
    float zoom;
};
struct change_device_action
{
    std::string device;
};
struct change_input_device_action
{
    std::string input_device;
};
struct change_sample_rate_action
{
    int sample_rate;
};
struct change_buffer_size_action
{
    audio::frames_t buffer_size;
};
struct change_resampling_action
{
    audio::resampling_type resampling;
};
struct change_recv_port_action
{
    std::uint16_t recv_port;
};
struct change_send_port_action
{
    std::uint16_t send_port;
};
struct change_send_addr_action
{
    boost::asio::ip::address_v4 send_addr;
};
struct change_user_latency_action
{
    double user_latency_millis;
};
struct change_input_monitoring_enabled
{
    bool input_monitoring_enabled;
};
struct change_autoplay_action
{
    bool autoplay;
};
struct change_autoload_action
{
    bool autoload;
};
struct change_autoload_path_action
{
    std::string autoload_path;
};
struct change_experimental_playback_features_action
{
    bool experimental_playback_features;
};
struct change_side_panel_width_action
{
    std::int32_t side_panel_width;
};

// The changes of single fields, alternatives 3 to 19 of settings_action.
using settings_change = std::variant<change_theme_action,
                                     change_zoom_action,
                                     change_device_action,
                                     change_input_device_action,
                                     change_sample_rate_action,
                                     change_buffer_size_action,
                                     change_resampling_action,
                                     change_recv_port_action,
                                     change_send_port_action,
                                     change_send_addr_action,
                                     change_user_latency_action,
                                     change_input_monitoring_enabled,
                                     change_autoplay_action,
                                     change_autoload_action,
                                     change_autoload_path_action,
                                     change_experimental_playback_features_action,
                                     change_side_panel_width_action>;

// Where this run stands with the settings file, held beside the values but
// no part of them: any two compare equal. While the start-up load runs,
// nothing is written: the changes reduced meanwhile show at once and go on
// top of the loaded value, which is then saved.
struct settings_file_state
{
    bool loading = false;
    bool save_waiting = false;
    std::vector<settings_change> changes; // reduced while loading, oldest first
    // The run's latest change of each kind, by its index in settings_change:
    // a write puts them over the file as it is then, so that what another
    // instance on the same profile changed meanwhile stays.
    std::map<std::size_t, settings_change> made;
    // The run has written the file; its first write keeps the file it
    // replaces as "settings.json.previous".
    bool written = false;
    // Why the last write failed; none once one succeeds.
    std::optional<std::string> write_failure;
    friend bool operator==(const settings_file_state&, const settings_file_state&) { return true; }
};

// The user's persistent preferences, as held by both application models and
// kept in "settings.json" in the configuration folder.
struct settings
{
    audio::settings audio = default_stored_audio_settings();
    ui_settings ui;
    model::osc_settings osc;
    model::recording_settings recording;
    optional_features_settings optional_features;
    settings_file_state file;

    friend bool operator==(const settings&, const settings&) = default;
};

struct load_settings_action
{};
// The loaded value; its file state is not taken.
struct load_settings_ok_action
{
    model::settings settings;
};
// The load ended without a value: the settings stay, and what waited for the
// load is saved.
struct load_settings_error_action
{};
struct save_settings_action
{};
// A write of the file has ended; `failure` says why it failed, none when it
// succeeded.
struct settings_written_action
{
    std::optional<std::string> failure;
};

namespace detail {
template<typename Change>
struct settings_action_of;
template<typename... Changes>
struct settings_action_of<std::variant<Changes...>>
{
    using type = std::variant<load_settings_action,
                              load_settings_ok_action,
                              save_settings_action,
                              Changes...,
                              load_settings_error_action,
                              settings_written_action>;
};
} // namespace detail

// Every change (alternatives 3 to 19) stores its value unchecked and writes
// the file; callers check values before they dispatch.
using settings_action = detail::settings_action_of<settings_change>::type;

using settings_effect = flux::effect<settings_action, flux::opt<app_dirs>>;
using settings_context = settings_effect::context_type;

// User thread. Pure: the file is read and written by the returned effect.
std::pair<settings, settings_effect> update(settings s, settings_action action);

// Reads "settings.json" of the configuration folder and dispatches the value
// read, or load_settings_error_action. A file that fails to load changes
// nothing; when it exists, it is copied to "settings.json.bak" first, so the
// next change, which rewrites the file, cannot lose it. Runs to completion on
// the store's thread.
settings_effect load_settings_effect();

// The file's settings with this run's changes (`ours.file.made`) on top.
settings merge_made_changes(settings on_disk, settings const& ours);

// Writes `s` to "settings.json", creating the configuration folder: when the
// file reads, what it holds with `s.file.made` on top, else `s` whole; with
// `keep_previous` the file it replaces is first copied to
// "settings.json.previous". Runs to completion on the store's thread; logs a
// failure, and dispatches settings_written_action when the write went
// otherwise than the last one (`s.file.write_failure`).
settings_effect save_settings_effect(settings s, bool keep_previous = false);

// The id of the message that says the settings could not be written.
inline constexpr char settings_write_message_id[] = "settings::write";
// What the window is told once the settings have reduced an action, given
// whether writes failed before it: that writes of the file fail, once, or
// that they work again. User thread.
std::optional<messenger_action> settings_write_notice(bool had_failed, settings const& now);

// Where the settings of the folders live, and where an unreadable file is kept.
std::filesystem::path settings_file_path(const app_dirs& dirs);
std::filesystem::path unreadable_settings_copy_path(const app_dirs& dirs);
// Where the run's first write keeps the file it replaced.
std::filesystem::path previous_settings_copy_path(const app_dirs& dirs);

// Starts from the defaults; members are optional at both levels, unknown ones
// ignored, and any value of the wrong JSON type or range fails the whole file.
template<>
settings load_json<settings>(const std::filesystem::path& path);

// Pretty-printed with four-space indentation, every record and field in order.
// Throws, leaving the file as it was, for a number JSON cannot hold (NaN or
// infinite), which would otherwise make the whole file unreadable.
template<>
void save_json<settings>(const std::filesystem::path& path, const settings& value);

} // namespace zan::model
