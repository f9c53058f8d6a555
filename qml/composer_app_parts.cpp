// What needs the composer root's parts in full beyond building them: their
// shutdown sequence and their deletion, compiled once here. The root's header
// names them alone, and the files that build, start or end the root include
// only what they use.

#include "qml/composer_app.hpp"

#include "audio/engine.hpp"
#include "audio/processors/buffer_player.hpp"
#include "net/http_client.hpp"
#include "osc_api/service.hpp"
#include "playback/player_surface_adapter.hpp"
#include "qml/arrangement.hpp"
#include "qml/composer_app_internal.hpp"
#include "qml/drop_delegate.hpp"
#include "qml/editor.hpp"
#include "qml/history.hpp"
#include "qml/log.hpp"
#include "qml/messenger.hpp"
#include "qml/root_support.hpp"
#include "qml/settings.hpp"
#include "qml/views/waveform_cache.hpp"
#include "util/owned_destroy.hpp"
#include "util/thread_pool_workers.hpp"

template struct zan::util::destroy<zan::qml::Log>;
template struct zan::util::destroy<zan::qml::DropDelegate>;
template struct zan::util::destroy<zan::qml::io_thread>;
template struct zan::util::destroy<boost::asio::ssl::context>;
template struct zan::util::destroy<zan::net::http_client_asio>;
template struct zan::util::destroy<zan::util::thread_pool_workers>;
template struct zan::util::destroy<zan::audio::realtime_io>;
template struct zan::util::destroy<zan::audio::engine>;
template struct zan::util::destroy<zan::audio::processors::buffer_player>;
template struct zan::util::destroy<zan::qml::ComposerApp::device_sensors>;
template struct zan::util::destroy<zan::qml::waveform_cache>;
template struct zan::util::destroy<zan::qml::Arrangement>;
template struct zan::util::destroy<zan::qml::History>;
template struct zan::util::destroy<zan::qml::Editor>;
template struct zan::util::destroy<zan::qml::Messenger>;
template struct zan::util::destroy<zan::qml::Settings>;
template struct zan::util::destroy<zan::playback::player_surface_adapter>;
template struct zan::util::destroy<zan::osc_api::service>;

namespace zan::qml {

void ComposerApp::shut_down_parts() noexcept
{
    root_shutdown steps;
    if (osc_)
        steps.stop_remote = [this] { osc_->stop(); };
    if (engine_)
        steps.stop_engine = [this] { engine_->stop(); };
    // Renders and exports stop at their next check; saves and session writes
    // take no token and finish. A stalled handshake, upload or reply ends.
    steps.cancel_work = [this] {
        if (pool_)
            pool_->cancel_all();
        if (http_)
            http_->cancel();
    };
    if (pool_)
        steps.join_workers = [this] {
            if (!join_workers_within(*pool_, workers_bound))
                (void)pool_.release();
        };
    if (io_thread_)
        steps.finish_io = [this] { io_thread_->finish(); };
    shut_down_root(steps);
}

} // namespace zan::qml
