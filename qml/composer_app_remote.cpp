#include "qml/composer_app.hpp"

#include "osc_api/service.hpp"
#include "playback/player_surface_adapter.hpp"

namespace zan::qml {

void ComposerApp::start_remote()
{
    osc_ = util::make_owned<osc_api::service>(*io_,
                                              *player_surface_,
                                              osc_api::service::context_type{ context() },
                                              settings_[&model::settings::osc]);
}

} // namespace zan::qml
