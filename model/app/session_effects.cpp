#include "model/app/session_effects.hpp"

#include "util/log.hpp"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zan::model {

namespace fs = std::filesystem;

namespace {

// Whether the run may read the previous run's files.
bool has_previous_session(session_params const& params)
{
    return !params.session_id.is_nil() && !params.last_session_id.is_nil() &&
           params.session_id != params.last_session_id;
}

fs::path previous_record(app_dirs const& dirs, session_params const& params)
{
    return sessions_dir(dirs) / session_dir_name(params.last_session_id.to_string()) /
           session_record_name;
}

// The dependencies of a job that the busy flag waits for: when one is
// missing, the job's session_finish_action is still dispatched.
template<typename T>
T const& dependency_or_finish(session_context const& ctx)
{
    try {
        return ctx.get<T>();
    } catch (...) {
        ctx.dispatch(session_finish_action{});
        throw;
    }
}

// Runs `job` on the pool, then dispatches session_finish_action; the future
// completes once that has been applied.
template<typename Job>
flux::future post_then_finish(session_context const& ctx, Job job)
{
    auto [done, result] = flux::make_promise(ctx.loop());
    ctx.get<util::workers>().post([ctx, done = std::move(done), job = std::move(job)]() mutable {
        job();
        ctx.dispatch(session_finish_action{}).then(done);
    });
    return result;
}

// The text the recent files keep for a document file: its canonical path,
// or the absolute one when the file cannot be resolved.
std::string recent_file_text(std::string const& location)
{
    std::error_code ec;
    if (auto canonical = fs::canonical(location, ec); !ec)
        return canonical.string();
    if (auto absolute = fs::absolute(location, ec); !ec)
        return absolute.string();
    return location;
}

persist::flex_vector<std::string> with_recent_file(persist::flex_vector<std::string> files,
                                                   std::string const& file)
{
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i] == file) {
            files = files.erase(i);
            break;
        }
    return files.push_front(file);
}

void save_session_job(session_context const& ctx,
                      app_dirs const& dirs,
                      session_params const& params,
                      session_save const& save,
                      persist::flex_vector<std::string> recent_files)
{
    try {
        if (!save.document || !save.used_files.empty()) {
            for (auto const& file : save.used_files)
                recent_files = with_recent_file(std::move(recent_files), recent_file_text(file));
            ctx.dispatch(change_recent_files_action{ recent_files });
        }
        auto const folder = fs::absolute(current_session_dir(dirs, params));
        session_data record{ params.session_id.to_string(),
                             save.location.empty() ? std::string{}
                                                   : fs::absolute(save.location).string(),
                             {}, // named by the write
                             std::move(recent_files),
                             {} };
        write_session_files(folder, save.document, std::move(record));
        ctx.dispatch(session_backup_written_action{ save.holds });
        return;
    } catch (std::exception const& e) {
        // Whatever failed, the folder keeps the last good backup and the log.
        logging::error("error while saving session or backup files: {}", e.what());
        ctx.dispatch(session_backup_failed_action{ e.what() });
    } catch (...) {
        logging::error("error while saving session or backup files: {}", "unknown error");
        ctx.dispatch(session_backup_failed_action{ "unknown error" });
    }
}

fs::path record_of(app_dirs const& dirs, std::string const& id)
{
    return sessions_dir(dirs) / session_dir_name(id) / session_record_name;
}

// Takes the previous run's recent files and finds the crashed runs' work.
// Worker thread. Returns the future of its last dispatch.
flux::future read_sessions_job(session_context const& ctx,
                               app_dirs const& dirs,
                               session_params const& params)
{
    flux::future last;
    if (has_previous_session(params)) {
        try {
            auto const record = previous_record(dirs, params);
            auto data = load_json<session_data>(record);
            // What the interface offers at start: the work of a run that did
            // not close, never a backup its file has outgrown.
            auto found = previous_session{ session_closed(record.parent_path()),
                                           compare_backup(data),
                                           session_in_use(record.parent_path()) };
            if (found.backup == backup_standing::older)
                logging::info("the session backup {} is older than {}, which is kept",
                              data.backup_path,
                              data.original_path);
            ctx.dispatch(previous_session_action{ found });
            last = ctx.dispatch(change_recent_files_action{ data.recent_files });
            remove_abandoned_writes(data.recent_files);
        } catch (std::exception const& e) {
            logging::error("error while loading recent project files list: {}", e.what());
        }
    }
    if (params.session_id.is_nil())
        return last;
    auto offers = find_session_offers(sessions_dir(dirs), params);
    auto const found = offers.size();
    auto applied = offers.empty()
                     ? last
                     : ctx.dispatch(session_offers_action{ { offers.begin(), offers.end() } });
    // Told once the findings are in the model.
    return applied.then([found] { logging::info("sessions read at start: {} on offer", found); });
}

} // namespace

session_effect save_session_effect(session_save save,
                                   persist::flex_vector<std::string> recent_files)
{
    return
      [save = std::move(save), recent_files = std::move(recent_files)](session_context const& ctx) {
          auto const start = [&] {
              auto const& params = dependency_or_finish<session_params>(ctx);
              if (params.session_id.is_nil() || params.session_id == params.last_session_id)
                  return ctx.dispatch(session_finish_action{});
              auto const& dirs = dependency_or_finish<app_dirs>(ctx);
              return post_then_finish(ctx, [ctx, dirs, params, save, recent_files] {
                  save_session_job(ctx, dirs, params, save, recent_files);
              });
          };
          // The callers of the saves merged into this one wait for its end,
          // however it ends.
          flux::future finished;
          try {
              finished = start();
          } catch (...) {
              save.waiters.complete();
              throw;
          }
          return finished.then([waiters = save.waiters] { waiters.complete(); });
      };
}

session_effect restore_session_effect(std::string id)
{
    return [id = std::move(id)](session_context const& ctx) -> flux::future {
        auto const& params = ctx.get<session_params>();
        if (params.session_id.is_nil())
            return {};
        if (id.empty() && !has_previous_session(params))
            return {};
        auto const folder = id.empty() ? params.last_session_id.to_string() : id;
        // Only an id's own text names a folder, and never this run's.
        if (folder == params.session_id.to_string() || !is_session_id_text(folder))
            return {};
        auto record = record_of(ctx.get<app_dirs>(), folder);
        auto [done, result] = flux::make_promise(ctx.loop());
        ctx.get<util::workers>().post(
          [ctx, done = std::move(done), record = std::move(record), folder] {
              // Another instance on the profile still writes its backups
              // there: taken now, its later work would be lost with it.
              if (session_in_use(record.parent_path())) {
                  logging::warn("the session {} is still running: it is not restored",
                                record.parent_path().string());
                  done.set();
                  return;
              }
              try {
                  auto data = load_json<session_data>(record);
                  // The folder read is the one the restore marks as taken up.
                  data.id = folder;
                  ctx.dispatch(restore_session_start_action{ std::move(data) }).then(done);
                  return;
              } catch (std::exception const& e) {
                  logging::warn(
                    "could not restore last session ({}): {}", record.string(), e.what());
              }
              done.set();
          });
        return result;
    };
}

session_effect restored_session_effect(session_data restored)
{
    return [restored = std::move(restored)](session_context const& ctx) {
        auto const& params = dependency_or_finish<session_params>(ctx);
        auto const& dirs = dependency_or_finish<app_dirs>(ctx);
        auto record = restored;
        record.id = params.session_id.to_string();
        auto path = current_session_dir(dirs, params) / session_record_name;
        auto sessions = sessions_dir(dirs);
        return post_then_finish(ctx,
                                [record = std::move(record),
                                 path = std::move(path),
                                 sessions = std::move(sessions),
                                 taken = restored.id] {
                                    // Taken up, the crashed run's work is offered no more: this
                                    // run's record names it from now on.
                                    dismiss_session(sessions, taken);
                                    try {
                                        save_json(path, record);
                                    } catch (std::exception const& e) {
                                        logging::error("error while saving session: {}", e.what());
                                    } catch (...) {
                                        logging::error("error while saving session: {}",
                                                       "unknown error");
                                    }
                                });
    };
}

session_effect incomplete_restore_effect(std::string backup_path)
{
    return [backup_path = std::move(backup_path)](session_context const&) {
        logging::warn("session restore did not complete: {}", backup_path);
    };
}

session_effect dismiss_session_effect(std::string id)
{
    return [id = std::move(id)](session_context const& ctx) -> flux::future {
        auto sessions = sessions_dir(ctx.get<app_dirs>());
        auto [done, result] = flux::make_promise(ctx.loop());
        ctx.get<util::workers>().post([done = std::move(done), sessions = std::move(sessions), id] {
            dismiss_session(sessions, id);
            done.set();
        });
        return result;
    };
}

session_effect init_session_effect()
{
    return [](session_context const& ctx) -> flux::future {
        auto const& dirs = ctx.get<app_dirs>();
        auto const& params = ctx.get<session_params>();
        // Records and documents are read on the pool: a slow disk, or a
        // record naming a pipe, never holds the window.
        auto [done, result] = flux::make_promise(ctx.loop());
        ctx.get<util::workers>().post([ctx, done = std::move(done), dirs, params] {
            try {
                cleanup_sessions_dir(sessions_dir(dirs), params);
            } catch (std::exception const& e) {
                logging::warn("error while cleaning up sessions: {}", e.what());
            }
            // The future completes once everything dispatched is applied.
            if (auto last = read_sessions_job(ctx, dirs, params); last.valid())
                last.then(done);
            else
                done.set();
        });
        return result;
    };
}

} // namespace zan::model
