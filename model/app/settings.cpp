/*
 * Reduces settings actions to new settings values and decides when a write of the settings file is
 * due; the reading and writing happen in the returned effects. A single-field change is recorded
 * in the file state, applied to the values and then passed on to the save step. During a load that
 * step only sets a flag, and the end of the load, good or bad, turns the flag into one save. The
 * merge replays the recorded changes over another settings value.
 */
#include "model/app/settings.hpp"

#include "model/app/failure_notice.hpp"
#include "model/arrangement/overloaded.hpp"

namespace zan::model {

namespace {

// The settings as they are now, with their save; while the start-up load
// runs, the save waits for it.
std::pair<settings, settings_effect> saved_settings(settings s)
{
    if (s.file.loading) {
        s.file.save_waiting = true;
        return { std::move(s), settings_effect{} };
    }
    // Read before the flag is set, so that only the run's first save asks for the previous file to
    // be kept.
    auto const keep_previous = !s.file.written;
    s.file.written = true;
    auto effect = save_settings_effect(s, keep_previous);
    return { std::move(s), std::move(effect) };
}

// Takes the change by value, so strings can be moved out of it while the caller's copy stays
// whole. A new kind in settings_change needs a branch here, or the visit does not compile.
void apply_settings_change(settings& s, settings_change change)
{
    std::visit(
      overloaded{
        [&](change_theme_action& a) { s.ui.theme = std::move(a.theme); },
        [&](change_zoom_action& a) { s.ui.zoom = a.zoom; },
        [&](change_device_action& a) { s.audio.device = std::move(a.device); },
        [&](change_input_device_action& a) { s.audio.input_device = std::move(a.input_device); },
        [&](change_sample_rate_action& a) { s.audio.sample_rate = a.sample_rate; },
        [&](change_buffer_size_action& a) { s.audio.buffer_size = a.buffer_size; },
        [&](change_resampling_action& a) { s.audio.resampling = a.resampling; },
        [&](change_recv_port_action& a) { s.osc.recv_port = a.recv_port; },
        [&](change_send_port_action& a) { s.osc.send_port = a.send_port; },
        [&](change_send_addr_action& a) { s.osc.send_addr = a.send_addr; },
        [&](change_user_latency_action& a) {
            s.recording.user_latency_millis = a.user_latency_millis;
        },
        [&](change_input_monitoring_enabled& a) {
            s.recording.input_monitoring_enabled = a.input_monitoring_enabled;
        },
        [&](change_autoplay_action& a) { s.ui.autoplay = a.autoplay; },
        [&](change_autoload_action& a) { s.ui.autoload = a.autoload; },
        [&](change_autoload_path_action& a) { s.ui.autoload_path = std::move(a.autoload_path); },
        [&](change_experimental_playback_features_action& a) {
            s.ui.experimental_playback_features = a.experimental_playback_features;
        },
        [&](change_side_panel_width_action& a) { s.ui.side_panel_width = a.side_panel_width; } },
      change);
}

// The load has been applied or has failed: a save that waited runs now.
std::pair<settings, settings_effect> settings_load_ended(settings s)
{
    // Cleared before saved_settings is called, which would otherwise just set the waiting flag
    // again and return no write.
    s.file.loading = false;
    s.file.changes.clear();
    if (!std::exchange(s.file.save_waiting, false))
        return { std::move(s), settings_effect{} };
    return saved_settings(std::move(s));
}

} // namespace

// Fields this run never changed keep the value in `on_disk`: with theme "light" and zoom 1.0 there
// and only a zoom of 1.5 in `made`, the result is "light" and 1.5.
settings merge_made_changes(settings on_disk, settings const& ours)
{
    on_disk.file = ours.file;
    for (auto const& [kind, change] : ours.file.made)
        apply_settings_change(on_disk, change);
    return on_disk;
}

std::pair<settings, settings_effect> update(settings s, settings_action action)
{
    return std::visit(
      overloaded{ [&](load_settings_action&) {
                     s.file.loading = true;
                     return std::pair{ std::move(s), load_settings_effect() };
                 },
                  [&](load_settings_ok_action& a) {
                      // The whole value is replaced, then what changed while
                      // the load ran goes on top.
                      auto next = std::move(a.settings);
                      // Carries over `changes`, `made` and the waiting save, which the loop below
                      // and settings_load_ended need.
                      next.file = std::move(s.file);
                      for (auto const& change : next.file.changes)
                          apply_settings_change(next, change);
                      return settings_load_ended(std::move(next));
                  },
                  [&](load_settings_error_action&) { return settings_load_ended(std::move(s)); },
                  [&](settings_written_action& a) {
                      s.file.write_failure = std::move(a.failure);
                      return std::pair{ std::move(s), settings_effect{} };
                  },
                  [&](save_settings_action&) { return saved_settings(std::move(s)); },
                  [&](auto& change) {
                      // One entry per kind, the latest winning: zoom 1.5 and then 2.0 leave only
                      // 2.0 under index 1.
                      s.file.made[settings_change{ change }.index()] = change;
                      apply_settings_change(s, change);
                      if (s.file.loading)
                          s.file.changes.push_back(change);
                      return saved_settings(std::move(s));
                  } },
      action);
}

// `had_failed` has to be taken before the action is reduced, since `now` already holds the new
// outcome.
std::optional<messenger_action> settings_write_notice(bool had_failed, settings const& now)
{
    return failure_notice(
      had_failed,
      now.file.write_failure,
      settings_write_message_id,
      "The settings could not be saved: {}. Changes last until the app closes.");
}

} // namespace zan::model
