#include "model/app/session.hpp"

#include "model/app/session_effects.hpp"
#include "model/arrangement/overloaded.hpp"

#include <utility>

namespace zan::model {

std::pair<session, session_effect> update(session s, session_action action)
{
    using result = std::pair<session, session_effect>;
    return std::visit(
      overloaded{ [&](save_session_action& a) -> result {
                     if (s.busy) {
                         s.pending = std::move(a);
                         return { std::move(s), flux::noop };
                     }
                     s.busy = true;
                     auto effect = save_session_effect(
                       std::move(a.location), std::move(a.document), s.recent_files);
                     return { std::move(s), std::move(effect) };
                 },
                  [&](restore_session_action&) -> result {
                      return { std::move(s), restore_session_effect() };
                  },
                  [&](restore_session_start_action& a) -> result {
                      if (s.busy || s.restoring || s.restored)
                          return { std::move(s), flux::noop };
                      s.busy = true;
                      s.restoring = std::move(a.data);
                      return { std::move(s), flux::noop };
                  },
                  [&](session_restored_action&) -> result {
                      if (!s.restoring)
                          return { std::move(s), flux::noop };
                      auto restored = *std::move(s.restoring);
                      s.restoring.reset();
                      s.restored = true;
                      return { std::move(s), restored_session_effect(std::move(restored)) };
                  },
                  [&](session_finish_action&) -> result {
                      s.busy = false;
                      session_effect warn;
                      if (s.restoring) {
                          // The backup never loaded; later loads are no restore steps.
                          warn = incomplete_restore_effect(s.restoring->backup_path);
                          s.restoring.reset();
                      }
                      session_effect save;
                      if (s.pending) {
                          auto next = *std::move(s.pending);
                          s.pending.reset();
                          s.busy = true;
                          save = save_session_effect(
                            std::move(next.location), std::move(next.document), s.recent_files);
                      }
                      return { std::move(s), flux::sequence(std::move(warn), std::move(save)) };
                  },
                  [&](init_session_action&) -> result {
                      return { std::move(s), init_session_effect() };
                  },
                  [&](change_recent_files_action& a) -> result {
                      s.recent_files = a.recent_files.size() > max_recent_files
                                         ? a.recent_files.take(max_recent_files)
                                         : std::move(a.recent_files);
                      return { std::move(s), flux::noop };
                  } },
      action);
}

} // namespace zan::model
