#pragma once

#include "model/app/app_dirs.hpp"

#include <QStandardPaths>

#include <filesystem>
#include <string>

namespace zan::qml {

// Where this profile keeps its files, and which session this run is.
struct app_params
{
    model::app_dirs dirs;
    model::session_params session;

    friend bool operator==(app_params const&, app_params const&) = default;
};

// The toolkit's writable location of that kind, with the profile as one more
// path component when it is not empty. Creates nothing.
std::filesystem::path writable_location(QStandardPaths::StandardLocation location,
                                        std::string const& profile);

// GUI thread, once per root, before the log exists. The profile comes from
// "ZAN_PROFILE". A nil `session_id` (the player) never looks for a last
// session; a sessions folder that cannot be read counts as no last session,
// with a warning, so start-up goes on. Throws when HOME is unset or empty:
// the toolkit would then place the profile under the root folder.
app_params create_app_params(model::session_id session_id);

// Makes a profile folder when it is missing. Throws, naming it, when it is
// read-only or cannot be made, so start-up says so rather than failing later
// on the log file with a bare system error.
void make_profile_folder(std::filesystem::path const& folder);

} // namespace zan::qml
