#include "model/app/composer_app_store.hpp"

#include <utility>

template class zan::flux::detail::action_queue<zan::model::composer_app_action>;
template class zan::flux::store<zan::model::composer_app_action,
                                zan::model::composer_app,
                                zan::flux::ref<zan::util::workers>,
                                zan::flux::ref<zan::flux::clock>,
                                zan::flux::ref<zan::net::http_client>,
                                zan::flux::opt<zan::model::app_dirs>,
                                zan::flux::opt<zan::model::session_params>,
                                zan::flux::opt<zan::net::publish_settings>,
                                zan::flux::opt<zan::model::file_renderer>>;

namespace zan::model {

std::unique_ptr<composer_app_store> make_composer_app_store(
  flux::event_loop& loop,
  util::workers& workers,
  flux::clock& clock,
  net::http_client& http,
  std::optional<app_dirs> const& dirs,
  std::optional<session_params> const& session,
  std::optional<net::publish_settings> const& publish,
  std::optional<file_renderer> const& renderer,
  std::chrono::milliseconds backup_interval)
{
    composer_app initial;
    initial.session.backup_interval = backup_interval;
    // History records are stamped on the store's clock, so that the merge
    // window moves with the waits (a test's clock moves both); the wall time
    // at the start anchors it, since the history shows when an edit was made.
    auto const wall = system_history_time();
    auto const start = clock.now();
    history_clock stamp = [&clock, wall, start] {
        return wall + std::chrono::duration_cast<std::chrono::microseconds>(clock.now() - start);
    };
    return std::make_unique<composer_app_store>(
      std::move(initial),
      [stamp = std::move(stamp)](composer_app const& app, composer_app_action action) {
          return update(app, std::move(action), stamp);
      },
      loop,
      workers,
      clock,
      http,
      dirs,
      session,
      publish,
      renderer);
}

} // namespace zan::model
