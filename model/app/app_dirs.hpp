#pragma once

#include "model/arrangement/ids.hpp"

#include <string>

namespace zan::model {

// The per-profile folders, built by the application roots before the stores
// exist and handed to every effect as an optional dependency.
struct app_dirs
{
    std::string config; // holds "settings.json"
    std::string data;   // holds "sessions"

    friend bool operator==(app_dirs const&, app_dirs const&) = default;
};

// The composer's session identity: the previous run's id found at start
// (nil when there is none) and this run's id, drawn at random.
struct session_params
{
    model::session_id last_session_id;
    model::session_id session_id;

    friend bool operator==(session_params const&, session_params const&) = default;
};

} // namespace zan::model
