#include "model/app/settings.hpp"

#include "util/log.hpp"
#include "util/read_file.hpp"
#include "util/write_file_atomically.hpp"

#include <array>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zan::model {

namespace fs = std::filesystem;

namespace {

// Copies the settings file, when there is one, to `copy`; returns whether
// there was one. Throws when it cannot.
bool copy_settings_file(const fs::path& path, const fs::path& copy)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    util::write_file_atomically(copy, util::read_whole_file(path, max_json_file_bytes));
    return true;
}

// The next change rewrites the settings file from the model, so a file that
// did not load is copied aside first: one typo must not cost all settings.
void keep_unreadable_settings(const fs::path& path, const fs::path& copy)
{
    try {
        if (copy_settings_file(path, copy))
            logging::warn("kept unreadable settings file as {}", copy.string());
    } catch (const std::exception& e) {
        logging::error(
          "could not keep unreadable settings file as {}: {}", copy.string(), e.what());
    }
}

} // namespace

fs::path settings_file_path(const app_dirs& dirs)
{
    return fs::path{ dirs.config } / "settings.json";
}

fs::path unreadable_settings_copy_path(const app_dirs& dirs)
{
    return fs::path{ dirs.config } / "settings.json.bak";
}

fs::path previous_settings_copy_path(const app_dirs& dirs)
{
    return fs::path{ dirs.config } / "settings.json.previous";
}

settings_effect load_settings_effect()
{
    return [](const settings_context& ctx) {
        const app_dirs* dirs = nullptr;
        fs::path path;
        std::optional<settings> loaded;
        try {
            dirs = &ctx.get<app_dirs>();
            path = settings_file_path(*dirs);
            util::remove_stale_temporaries(
              dirs->config,
              std::array{ path.filename().string(),
                          unreadable_settings_copy_path(*dirs).filename().string(),
                          previous_settings_copy_path(*dirs).filename().string() },
              util::abandoned_write_age);
            loaded = load_json<settings>(path);
        } catch (const std::exception& e) {
            logging::warn("could not load settings ({}): {}", path.string(), e.what());
            if (dirs)
                keep_unreadable_settings(path, unreadable_settings_copy_path(*dirs));
        }
        if (!loaded) {
            ctx.dispatch(load_settings_error_action{});
            return;
        }
        ctx.dispatch(load_settings_ok_action{ *std::move(loaded) });
        logging::info("loaded settings: {}", path.string());
    };
}

settings_effect save_settings_effect(settings s, bool keep_previous)
{
    return [s = std::move(s), keep_previous](const settings_context& ctx) {
        fs::path path;
        try {
            auto& dirs = ctx.get<app_dirs>();
            path = settings_file_path(dirs);
            fs::create_directories(dirs.config);
            if (keep_previous) {
                auto const copy = previous_settings_copy_path(dirs);
                try {
                    copy_settings_file(path, copy);
                } catch (const std::exception& e) {
                    logging::error(
                      "could not keep settings file as {}: {}", copy.string(), e.what());
                }
            }
            // Another instance on the profile may have written the file since
            // this one read it: its changes stay, ours go on top.
            auto merged = s;
            try {
                std::error_code missing;
                if (fs::is_regular_file(path, missing))
                    merged = merge_made_changes(load_json<settings>(path), s);
            } catch (const std::exception& e) {
                logging::warn(
                  "could not read settings before saving ({}): {}", path.string(), e.what());
            }
            save_json(path, merged);
            logging::info("saved settings: {}", path.string());
        } catch (const std::exception& e) {
            logging::error("could not save settings ({}): {}", path.string(), e.what());
            if (!s.file.write_failure)
                ctx.dispatch(settings_written_action{ e.what() });
            return;
        }
        // Only a change of standing is told: a write as the last one went
        // leaves the model as it is.
        if (s.file.write_failure)
            ctx.dispatch(settings_written_action{});
    };
}

} // namespace zan::model
