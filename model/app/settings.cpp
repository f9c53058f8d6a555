#include "model/app/settings.hpp"

#include "model/arrangement/overloaded.hpp"

namespace zan::model {

namespace {

// The settings as they are now, with their save.
std::pair<settings, settings_effect> saved_settings(settings s)
{
    auto effect = save_settings_effect(s);
    return { std::move(s), std::move(effect) };
}

} // namespace

std::pair<settings, settings_effect> update(settings s, settings_action action)
{
    // Changes one field in place; every change is saved.
    auto change = [&s](auto& field, auto value) {
        field = std::move(value);
        return saved_settings(std::move(s));
    };
    return std::visit(
      overloaded{
        [&](load_settings_action&) {
            return std::pair{ std::move(s), load_settings_effect() };
        },
        [&](load_settings_ok_action& a) {
            return std::pair{ std::move(a.settings), settings_effect{} };
        },
        [&](save_settings_action&) { return saved_settings(std::move(s)); },
        [&](change_theme_action& a) { return change(s.ui.theme, std::move(a.theme)); },
        [&](change_zoom_action& a) { return change(s.ui.zoom, a.zoom); },
        [&](change_device_action& a) { return change(s.audio.device, std::move(a.device)); },
        [&](change_input_device_action& a) {
            return change(s.audio.input_device, std::move(a.input_device));
        },
        [&](change_sample_rate_action& a) { return change(s.audio.sample_rate, a.sample_rate); },
        [&](change_buffer_size_action& a) { return change(s.audio.buffer_size, a.buffer_size); },
        [&](change_resampling_action& a) { return change(s.audio.resampling, a.resampling); },
        [&](change_recv_port_action& a) { return change(s.osc.recv_port, a.recv_port); },
        [&](change_send_port_action& a) { return change(s.osc.send_port, a.send_port); },
        [&](change_send_addr_action& a) { return change(s.osc.send_addr, a.send_addr); },
        [&](change_user_latency_action& a) {
            return change(s.recording.user_latency_millis, a.user_latency_millis);
        },
        [&](change_input_monitoring_enabled& a) {
            return change(s.recording.input_monitoring_enabled, a.input_monitoring_enabled);
        },
        [&](change_autoplay_action& a) { return change(s.ui.autoplay, a.autoplay); },
        [&](change_autoload_action& a) { return change(s.ui.autoload, a.autoload); },
        [&](change_autoload_path_action& a) {
            return change(s.ui.autoload_path, std::move(a.autoload_path));
        },
        [&](change_experimental_playback_features_action& a) {
            return change(s.ui.experimental_playback_features, a.experimental_playback_features);
        } },
      action);
}

} // namespace zan::model
