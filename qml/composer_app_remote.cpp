#include "qml/composer_app_system.hpp"

namespace zan::qml {

// The remote control steers the arrangement player through its surface and
// reads the settings' "osc" record for its ports.
void ComposerApp::system::start_remote()
{
    osc.emplace(
      *io, surface, model::composer_remote_context(store), settings_reader[&model::settings::osc]);
}

} // namespace zan::qml
