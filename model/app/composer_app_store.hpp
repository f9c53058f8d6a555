#pragma once

#include "lib/flux/store.hpp"
#include "model/app/composer_app.hpp"

#include <chrono>
#include <memory>
#include <optional>

// The composer's store, instantiated in one file (see the README's build
// notes); its narrowed contexts are made beside it
// (composer_app_contexts.hpp).
namespace zan::model {

using composer_app_store = flux::store<composer_app_action,
                                       composer_app,
                                       flux::ref<util::workers>,
                                       flux::ref<flux::clock>,
                                       flux::ref<net::http_client>,
                                       flux::opt<app_dirs>,
                                       flux::opt<session_params>,
                                       flux::opt<net::publish_settings>,
                                       flux::opt<file_renderer>>;

// An empty composer reducing with update(); it reduces only at step(). Its
// waits run on `clock`, which also stamps the history's records (the merge
// window); a change waits at most `backup_interval` for its backup. User
// thread.
std::unique_ptr<composer_app_store> make_composer_app_store(
  flux::event_loop& loop,
  util::workers& workers,
  flux::clock& clock,
  net::http_client& http,
  std::optional<app_dirs> const& dirs,
  std::optional<session_params> const& session,
  std::optional<net::publish_settings> const& publish,
  std::optional<file_renderer> const& renderer,
  std::chrono::milliseconds backup_interval = default_backup_interval);

} // namespace zan::model

extern template class zan::flux::detail::action_queue<zan::model::composer_app_action>;
extern template class zan::flux::store<zan::model::composer_app_action,
                                       zan::model::composer_app,
                                       zan::flux::ref<zan::util::workers>,
                                       zan::flux::ref<zan::flux::clock>,
                                       zan::flux::ref<zan::net::http_client>,
                                       zan::flux::opt<zan::model::app_dirs>,
                                       zan::flux::opt<zan::model::session_params>,
                                       zan::flux::opt<zan::net::publish_settings>,
                                       zan::flux::opt<zan::model::file_renderer>>;
