#include "qml/composer_app.hpp"
#include "qml/remote_context.hpp"

#include "osc_api/service.hpp"
#include "playback/player_surface_adapter.hpp"

#include <type_traits>

namespace zan::qml {

static_assert(std::is_same_v<remote_context_t, osc_api::service::context_type>);

void ComposerApp::start_remote()
{
    osc_ = util::make_owned<osc_api::service>(*io_,
                                              *player_surface_,
                                              composer_remote_context(context()),
                                              settings_[&model::settings::osc]);
}

} // namespace zan::qml
