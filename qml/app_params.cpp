/*
 * Works out the config and data folders and the session ids the application starts with, from the
 * environment, Qt's standard locations and the given id. A named profile gets its own subfolder in
 * each location; an empty name uses the location itself. create_app_params does not call
 * make_profile_folder, which creates a folder and throws when it cannot be written.
 */
#include "qml/app_params.hpp"

#include "model/app/session_files.hpp"
#include "util/log.hpp"

#include <QByteArray>
#include <QString>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace zan::qml {

std::filesystem::path writable_location(QStandardPaths::StandardLocation location,
                                        std::string const& profile)
{
    auto const base = QStandardPaths::writableLocation(location).toStdString();
    std::filesystem::path path{ base };
    if (profile.empty())
        return path;
    return path / profile;
}

void make_profile_folder(std::filesystem::path const& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories reports no error for a folder that already exists, even a read-only one,
    // so access tests writing separately. Either way error holds an errno value, 0 meaning usable.
    int const error = ec ? ec.value() : (::access(folder.c_str(), W_OK) == 0 ? 0 : errno);
    if (error == 0)
        return;
    if (error == EROFS || error == EACCES || error == EPERM)
        throw std::runtime_error{ fmt::format(
          "the profile folder {} is read-only: the settings, sessions and log cannot be written",
          folder.string()) };
    throw std::runtime_error{ fmt::format(
      "the profile folder {} cannot be made: {}", folder.string(), std::strerror(error)) };
}

app_params create_app_params(model::session_id session_id)
{
    if (auto const* home = std::getenv("HOME"); !home || !*home)
        throw std::runtime_error{
            "HOME is not set: there is no home folder for the profile. Set HOME and start again"
        };
    // Raw bytes taken as UTF-8: the launcher validated the name it exported.
    auto const* profile_bytes = std::getenv("ZAN_PROFILE");
    // An unset variable counts as the empty profile; a std::string must not be built from null.
    std::string const profile = profile_bytes ? profile_bytes : "";

    app_params params;
    params.dirs.config = writable_location(QStandardPaths::AppConfigLocation, profile).string();
    params.dirs.data = writable_location(QStandardPaths::AppDataLocation, profile).string();
    params.session.session_id = session_id;
    // With a nil id the sessions folder is not searched and last_session_id keeps its default.
    if (session_id.is_nil())
        return params;

    auto const sessions = model::sessions_dir(params.dirs);
    // An unreadable sessions folder only costs the last session: it is logged and startup goes on.
    try {
        params.session.last_session_id = model::last_modified_session_id(sessions);
    } catch (std::exception const& e) {
        logging::warn("couldn't read sessions folder {}: {}", sessions.string(), e.what());
        params.session.last_session_id = {};
    }
    return params;
}

} // namespace zan::qml
