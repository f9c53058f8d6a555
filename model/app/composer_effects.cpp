/*
 * Turns what the reducer decides into work that runs later: the functions capture what they need
 * by value in an effect, which receives the store's context when it runs. Results come back as
 * dispatched actions, so the model is never changed from here directly. Finished loads and saves
 * pass through document_cache_post_effect, which makes them history records or steps of a running
 * restore. It relies on restore_session_effect: that one fixes the order of the loads, this one
 * tells them apart by path.
 */
#include "model/app/composer_effects.hpp"

#include "model/app/audio_cache_effects.hpp"
#include "model/app/save_audio_to_file.hpp"
#include "model/app/session_files.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/document/document_io.hpp"
#include "util/log.hpp"
#include "util/loggable_url.hpp"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zan::model {

namespace fs = std::filesystem;

namespace {

// Records the document, then, once that has been applied, saves the session
// with the document's file.
template<typename Record>
composer_app_effect record_then_save_session(Record record, std::string path)
{
    // The session save hangs on the future of the record's dispatch; sent side by side, it could
    // be reduced before the history holds the document.
    return [record = std::move(record), path = std::move(path)](composer_app_context const& ctx) {
        return ctx.dispatch(history_record{ record }).then([ctx, path] {
            return ctx.dispatch(save_session_action{ path, std::nullopt });
        });
    };
}

// Worker thread.
void write_unsaved_take(composer_app_context const& ctx, unsaved_take const& take)
{
    auto const* local = std::get_if<local_file_path>(&take.path.as_variant());
    auto const path = take.path.get_display_string();
    if (local) {
        try {
            // The folder may have gone with the disk that could not hold it.
            if (auto const folder = fs::path{ local->path }.parent_path(); !folder.empty())
                fs::create_directories(folder);
            save_audio_to_file(take.audio, *local);
            logging::info("unsaved recording written: {}", path);
            // Reached only when the write did not throw: a failed one jumps to the catch, so the
            // take keeps its unsaved mark and goes on to the fallback.
            ctx.dispatch(audio_cache_action{ mark_audio_unsaved_action{ take.id, false } });
            return;
        } catch (std::exception const& e) {
            logging::error("failed to write recording {}: {}", path, e.what());
        }
    }
    // Reached when the take's path is not a local file or its write failed. Only the file name is
    // kept: /disk/takes/a.wav is tried as a.wav in the fallback folders. An empty result means
    // none of them took it.
    auto const written = save_audio_to_free_name(
      take.audio, fs::path{ path }.filename().string(), fallback_take_folders());
    if (written.empty()) {
        auto text = unsaved_take_text(path);
        logging::error("{}", text);
        ctx.dispatch(error_message(std::move(text)));
        return;
    }
    logging::warn("recording {} written to {} instead", path, written);
    auto const moved = audio_file_path{ local_file_path{ written } };
    // The cache gets the audio under its new path before the history is pointed there, so the
    // arrangement does not name a file the cache has not been told of.
    ctx.dispatch(audio_cache_action{ load_audio_ok_action{ take.id, moved, take.audio, true } });
    ctx.dispatch(history_action{ relink_recorded_audio_action{ take.id, moved } });
}

} // namespace

composer_app_effect request_load_effect(std::string path)
{
    return [path = std::move(path)](composer_app_context const& ctx) {
        return ctx.dispatch(load_document_action{ path, document_location_none{} });
    };
}

composer_app_effect request_bundle_load_effect(std::string path, persist::box<std::string> content)
{
    return [path = std::move(path), content = std::move(content)](composer_app_context const& ctx) {
        ctx.dispatch(load_document_from_bundle_content_action{ path, content });
    };
}

composer_app_effect request_save_effect(std::string path, document_t document, arrangement shown)
{
    return [path = std::move(path), document = std::move(document), shown = std::move(shown)](
             composer_app_context const& ctx) {
        auto const& dirs = ctx.get<app_dirs>();
        return ctx.dispatch(save_document_action{
          path,
          document,
          std::vector<std::string>{ get_temporary_recordings_path(), sessions_dir(dirs).string() },
          shown });
    };
}

composer_app_effect write_unsaved_takes_effect(std::vector<unsaved_take> takes,
                                               composer_app_action then)
{
    return [takes = std::move(takes),
            then = std::move(then)](composer_app_context const& ctx) -> flux::future {
        // The files are written on a worker, so the effect's future is made by hand. It is set
        // once the dispatch of `then` has completed, not when the last file is written: two takes
        // give write, write, dispatch, done.
        auto [done, result] = flux::make_promise(ctx.loop());
        ctx.get<util::workers>().post([takes, then, ctx, done] {
            // A take that fits nowhere is reported and the loop goes on, so one failure holds back
            // neither the other takes nor `then`.
            for (auto const& take : takes)
                write_unsaved_take(ctx, take);
            ctx.dispatch(then).then([done] { done.set(); });
        });
        return result;
    };
}

composer_app_effect save_current_session_effect(std::string location, document_t document)
{
    return [location = std::move(location),
            document = std::move(document)](composer_app_context const& ctx) {
        return ctx.dispatch(save_session_action{ location, document });
    };
}

composer_app_effect collect_then_save_effect(collect_files_t files,
                                             std::string path,
                                             document_t document,
                                             arrangement shown)
{
    return [files = std::move(files),
            path = std::move(path),
            document = std::move(document),
            shown = std::move(shown)](composer_app_context const& ctx) {
        // Only built here; collect_audio_effect runs it after the copies. It holds the full
        // context, since the narrowed one passed below is meant for the audio cache's work.
        auto save = [ctx, path, document, shown] {
            return request_save_effect(path, document, shown)(ctx);
        };
        return collect_audio_effect(files, std::move(save))(audio_cache_context{ ctx });
    };
}

composer_app_effect backup_wait_effect(std::chrono::milliseconds interval)
{
    return [interval](composer_app_context const& ctx) {
        // The callback keeps its own copy of the context, as the effect has returned by the time
        // it fires. Each run of the effect asks for a single wait.
        ctx.get<flux::clock>().after(interval, [ctx] { ctx.dispatch(backup_time_action{}); });
    };
}

composer_app_effect history_post_effect(history_action const& action)
{
    auto const* record = std::get_if<history_record>(&action);
    if (!record || !std::holds_alternative<clear_action>(*record))
        return flux::noop;
    return
      [](composer_app_context const& ctx) { return ctx.dispatch(save_current_session_action{}); };
}

composer_app_effect document_cache_post_effect(document_cache_action const& action,
                                               document_cache const& cache,
                                               std::optional<session_data> restoring)
{
    return std::visit(
      overloaded{
        [&](load_document_ok_action const& a) -> composer_app_effect {
            if (!restoring)
                return record_then_save_session(loaded_action{ a.path, a.document }, a.path);
            // A restore's loads are told apart by path alone. With original `song` and backup
            // `b1`, `song` arrives first and is only logged, then `b1` is recorded under the path
            // `song`. Without an original, `b1` is the only load and is recorded under an empty
            // path.
            if (a.path == restoring->backup_path) {
                std::optional<persist::box<document_t>> base;
                auto const& original = restoring->original_path;
                // `base` is the original as the cache holds it, so the original has to be loaded
                // before the backup. It stays empty for a new document, or when the cache has no
                // document under that path.
                if (!original.empty())
                    if (auto const* data = cache.documents.find(original))
                        if (auto const* document = std::get_if<document_t>(data))
                            base = persist::box<document_t>{ *document };
                return [record = restored_action{ original, a.document, std::move(base) },
                        path = a.path](composer_app_context const& ctx) {
                    logging::info("restored session backup document: {}", path);
                    // The session hears of the restore only after the record's dispatch has
                    // completed. Unlike an ordinary load, no session save is dispatched here.
                    return ctx.dispatch(history_record{ record }).then([ctx] {
                        return ctx.dispatch(session_restored_action{});
                    });
                };
            }
            if (a.path == restoring->original_path)
                return [path = a.path](composer_app_context const&) {
                    logging::info("restored original session document: {}", path);
                };
            // A bundle held in memory may be named by the address it came from.
            return [path = a.path](composer_app_context const&) {
                logging::warn("can't load document during session restore: {}",
                              util::loggable_url(path));
            };
        },
        [&](save_document_ok_action const& a) -> composer_app_effect {
            std::optional<persist::box<arrangement>> shown;
            if (a.shown)
                shown = persist::box<arrangement>{ *a.shown };
            return record_then_save_session(saved_action{ a.path, a.document, std::move(shown) },
                                            a.path);
        },
        [](auto const&) -> composer_app_effect { return flux::noop; } },
      action);
}

composer_app_effect restore_session_effect(session_data data)
{
    return [data = std::move(data)](composer_app_context const& ctx) {
        try {
            auto const& backup = data.backup_path;
            std::error_code ec;
            // With an error_code, a failed query gives file_type::none instead of throwing, so an
            // unreadable backup ends in the catch just as a missing one does.
            auto const type = fs::status(backup, ec).type();
            if (type == fs::file_type::not_found || type == fs::file_type::none)
                throw std::runtime_error{ fmt::format("session backup file {} doesn't exist",
                                                      backup) };
            // Recorded under the file's path, an older backup would undo the
            // save that outgrew it, and the next save would write it over.
            if (backup_older_than_file(data))
                throw std::runtime_error{ fmt::format(
                  "{} was saved after its session backup {}, the file is kept",
                  data.original_path,
                  backup) };
            // A document without a file is loaded from its backup alone, which then serves as its
            // own location.
            auto const location = data.original_path.empty() ? backup : data.original_path;
            auto loaded =
              ctx.dispatch(load_document_action{ location, document_location_file{ location } });
            if (location != backup)
                loaded = loaded.then([ctx, backup, location] {
                    // Reads the backup's content but passes the original's path as its location,
                    // so the document counts as lying there and not in the backup's folder.
                    return ctx.dispatch(
                      load_document_action{ backup, document_location_file{ location } });
                });
            // Has to come last: document_cache_post_effect knows a restore step by `restoring`
            // being set, and a backup arriving after the restore had ended would be recorded as an
            // ordinary load.
            return loaded.then([ctx] { return ctx.dispatch(session_finish_action{}); });
        } catch (std::exception const& e) {
            // The session's busy phase ends however the restore went.
            logging::warn("couldn't restore last session {}: {}", data.id, e.what());
            return ctx.dispatch(session_finish_action{});
        }
    };
}

} // namespace zan::model
