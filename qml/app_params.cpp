#include "qml/app_params.hpp"

#include "model/app/session_files.hpp"
#include "util/log.hpp"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <exception>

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

app_params create_app_params(model::session_id session_id)
{
    // Raw bytes taken as UTF-8: the launcher validated the name it exported.
    auto const* profile_bytes = std::getenv("ZAN_PROFILE");
    std::string const profile = profile_bytes ? profile_bytes : "";

    app_params params;
    params.dirs.config = writable_location(QStandardPaths::AppConfigLocation, profile).string();
    params.dirs.data = writable_location(QStandardPaths::AppDataLocation, profile).string();
    params.session.session_id = session_id;
    if (session_id.is_nil())
        return params;

    auto const sessions = model::sessions_dir(params.dirs);
    try {
        params.session.last_session_id = model::last_modified_session_id(sessions);
    } catch (std::exception const& e) {
        logging::warn("couldn't read sessions folder {}: {}", sessions.string(), e.what());
        params.session.last_session_id = {};
    }
    return params;
}

} // namespace zan::qml
