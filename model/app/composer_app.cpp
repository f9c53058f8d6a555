#include "model/app/composer_app.hpp"

#include "model/app/collect_destinations.hpp"
#include "model/app/composer_effects.hpp"
#include "model/app/failure_notice.hpp"
#include "model/app/sync_audio_cache.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/view_scroll.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

namespace zan::model {

namespace fs = std::filesystem;

bool operator==(composer_app const&, composer_app const&) = default;

namespace {

using result_t = std::pair<composer_app, composer_app_effect>;

// Plain records of these edits only move the selection along the timeline;
// scrolling after them is left to the interface.
bool skips_keep_in_view(composer_app_action const& action)
{
    auto const* h = std::get_if<history_action>(&action);
    auto const* record = h ? std::get_if<history_record>(h) : nullptr;
    auto const* edit = record ? std::get_if<edit_action>(record) : nullptr;
    auto const* selection = edit ? std::get_if<edit_selection_action>(edit) : nullptr;
    return selection && (std::holds_alternative<delete_selection_action>(*selection) ||
                         std::holds_alternative<select_to_timeline_start_action>(*selection) ||
                         std::holds_alternative<select_to_timeline_end_action>(*selection));
}

// Records an arrangement edit in the history as a step of the live
// timeline's gesture, applied to the current state.
void record_timeline_step(composer_app& app,
                          composer_app_effect& effect,
                          arrangement_action edit,
                          history_clock const& clock)
{
    auto step = gesture_action{ app.history.editor.timeline.gesture, std::move(edit), 1 };
    auto [next, recorded] =
      update(std::move(app.history), history_record{ std::move(step) }, app.audio_cache, clock);
    app.history = std::move(next);
    effect = flux::sequence(std::move(effect), std::move(recorded));
}

composer_app_effect post_message(messenger_action m)
{
    return [m = std::move(m)](composer_app_context const& ctx) { return ctx.dispatch(m); };
}

// A failing backup says why once, and its message goes once one is written
// again.
composer_app_effect backup_failure_message(bool had_failed,
                                           std::optional<std::string> const& failure)
{
    auto notice = failure_notice(had_failed,
                                 failure,
                                 backup_failure_message_id,
                                 "The session backup could not be written: {}. It is tried again.");
    if (!notice)
        return flux::noop;
    return post_message(*std::move(notice));
}

std::string absolute_or_given(std::string const& path)
{
    try {
        return document_key(path);
    } catch (std::exception const&) {
        return path;
    }
}

// Copies first and saves only after every copy succeeded, so a failed or
// cancelled collect never leaves a saved document naming missing files. The
// open arrangement keeps its paths until the save is recorded.
result_t save_and_collect(composer_app app, std::string const& path)
{
    try {
        auto const version = current_file_format_version(app);
        auto const current = current_arrangement(app.history);
        auto const folder = fs::canonical(fs::absolute(path).parent_path());
        auto files = collect_destinations(current.audio_files, folder);
        auto relinked = update(current, arrangement_action{ relink_audio_files_action{ files } });
        // The cache follows now; its own collect effect gives way to the one
        // that saves after it.
        auto cache = update(app.audio_cache, relink_and_collect_audio_action{ files }).first;
        app.audio_cache = std::move(cache);
        auto effect = collect_then_save_effect(
          std::move(files),
          path,
          document_t{ version, std::move(relinked), app.history.editor, {} },
          current);
        return { std::move(app), std::move(effect) };
    } catch (std::exception const& e) {
        logging::error("error while saving file ({}): {}", path, e.what());
        auto const key = absolute_or_given(path);
        auto failed = error_message(fmt::format("Could not save document: {}", key));
        failed.id = "save::" + key;
        return { std::move(app), post_message(std::move(failed)) };
    }
}

// The takes no file holds that the open document names; a save writes them
// first.
std::vector<unsaved_take> unsaved_takes_named(composer_app const& app)
{
    auto takes = unsaved_takes(app.audio_cache);
    auto const& files = current_arrangement(app.history).audio_files;
    std::erase_if(takes, [&](unsaved_take const& t) { return !files.find(t.id); });
    return takes;
}

template<typename Save>
std::optional<result_t> write_takes_before(composer_app& app, Save const& save)
{
    if (save.takes_written)
        return std::nullopt;
    auto takes = unsaved_takes_named(app);
    if (takes.empty())
        return std::nullopt;
    auto again = save;
    again.takes_written = true;
    return result_t{ std::move(app), write_unsaved_takes_effect(std::move(takes), again) };
}

result_t save_current_session(composer_app app)
{
    // An untouched new document before anything was saved or restored
    // writes no record: a run that ends there leaves the previous run's work
    // the one to restore. Otherwise the backup counts once it is written.
    if (is_untouched_new(app.history) && !app.session.saved && !app.session.restored) {
        app.session.backed_up = current_arrangement(app.history);
        return { std::move(app), flux::noop };
    }
    auto effect =
      save_current_session_effect(current_file_path(app.history), current_document(app));
    return { std::move(app), std::move(effect) };
}

result_t reduce_case(composer_app app, composer_app_action action, history_clock const& clock)
{
    return std::visit(
      overloaded{
        [&](load_from_bundle_content_action& a) -> result_t {
            return { std::move(app),
                     request_bundle_load_effect(std::move(a.path), std::move(a.content)) };
        },
        [&](load_action& a) -> result_t {
            if (app.session.restore_requested || app.session.restoring) {
                // Loaded now it would be taken for a step of the restore, or
                // replaced by the backup: it waits for the restore's end.
                logging::info("opening {} once the session restore has ended", a.path);
                app.session.load_after_restore = std::move(a.path);
                return { std::move(app), flux::noop };
            }
            return { std::move(app), request_load_effect(std::move(a.path)) };
        },
        [&](save_action& a) -> result_t {
            if (auto first = write_takes_before(app, a))
                return std::move(*first);
            auto document = current_document(app);
            auto shown = document.arrangement;
            auto effect =
              request_save_effect(std::move(a.path), std::move(document), std::move(shown));
            return { std::move(app), std::move(effect) };
        },
        [&](save_and_collect_audio_action& a) -> result_t {
            if (auto first = write_takes_before(app, a))
                return std::move(*first);
            return save_and_collect(std::move(app), a.path);
        },
        [&](save_current_session_action&) -> result_t {
            return save_current_session(std::move(app));
        },
        [&](backup_time_action&) -> result_t {
            app.session.backup_waiting = false;
            if (!backup_due(app))
                return { std::move(app), flux::noop };
            return save_current_session(std::move(app));
        },
        [&](session_action& a) -> result_t {
            auto const was_restoring = app.session.restoring.has_value();
            auto const had_failed = app.session.backup_failure.has_value();
            // A backup copied from a file just loaded or saved holds what the
            // cache holds under it.
            if (auto* save = std::get_if<save_session_action>(&a); save && !save->document)
                if (auto const* data = app.document_cache.documents.find(save->location))
                    if (auto const* document = std::get_if<document_t>(data))
                        save->holds = document->arrangement;
            auto [next, effect] = update(std::move(app.session), a);
            app.session = std::move(next);
            auto told = backup_failure_message(had_failed, app.session.backup_failure);
            composer_app_effect deferred;
            if (app.session.load_after_restore && !app.session.restore_requested &&
                !app.session.restoring) {
                deferred = request_load_effect(*std::move(app.session.load_after_restore));
                app.session.load_after_restore.reset();
            }
            // Only a restore the session took up is driven: a refused one
            // must not end the busy phase of the job that is running.
            composer_app_effect driver;
            if (auto* start = std::get_if<restore_session_start_action>(&a);
                start && !was_restoring && app.session.restoring)
                driver = restore_session_effect(start->data);
            return { std::move(app),
                     flux::sequence(composer_app_effect{ std::move(effect) },
                                    std::move(driver),
                                    std::move(deferred),
                                    std::move(told)) };
        },
        [&](bundle_action& a) -> result_t {
            // Publishing takes the account from the publish settings.
            auto effect = update(a,
                                 current_document(app),
                                 current_file_path(app.history),
                                 app.audio_cache,
                                 upload_credentials{});
            return { std::move(app), std::move(effect) };
        },
        [&](render_action& a) -> result_t {
            auto [next, effect] = update(std::move(app.renders),
                                         a,
                                         current_arrangement(app),
                                         current_editor(app),
                                         app.audio_cache);
            app.renders = std::move(next);
            return { std::move(app), composer_app_effect{ std::move(effect) } };
        },
        [&](audio_cache_action& a) -> result_t {
            auto [next, effect] = update(std::move(app.audio_cache), std::move(a));
            app.audio_cache = std::move(next);
            return { std::move(app), std::move(effect) };
        },
        [&](document_cache_action& a) -> result_t {
            auto [next, effect] = update(std::move(app.document_cache), a);
            app.document_cache = std::move(next);
            auto post = document_cache_post_effect(a, app.document_cache, app.session.restoring);
            return { std::move(app),
                     flux::sequence(composer_app_effect{ std::move(effect) }, std::move(post)) };
        },
        [&](history_action& a) -> result_t {
            if (auto const* record = std::get_if<history_record>(&a)) {
                if (auto measuring = measure_audio_insert(app.audio_inserts,
                                                          *record,
                                                          current_arrangement(app.history),
                                                          app.audio_cache)) {
                    app.audio_inserts = std::move(measuring->first);
                    return { std::move(app), composer_app_effect{ std::move(measuring->second) } };
                }
            }
            if (auto const* cancel = std::get_if<cancel_gesture_action>(&a))
                app.audio_inserts =
                  cancel_measured_inserts(std::move(app.audio_inserts), cancel->gesture);
            auto [next, effect] = update(std::move(app.history), a, app.audio_cache, clock);
            app.history = std::move(next);
            return { std::move(app),
                     flux::sequence(composer_app_effect{ std::move(effect) },
                                    history_post_effect(a)) };
        },
        [&](messenger_action& a) -> result_t {
            auto [next, effect] = update(std::move(app.messenger), std::move(a));
            app.messenger = std::move(next);
            return { std::move(app), std::move(effect) };
        },
        [&](settings_action& a) -> result_t {
            auto const had_failed = app.settings.file.write_failure.has_value();
            auto [next, effect] = update(std::move(app.settings), std::move(a));
            app.settings = std::move(next);
            composer_app_effect told;
            if (auto notice = settings_write_notice(had_failed, app.settings))
                told = post_message(*std::move(notice));
            return { std::move(app),
                     flux::sequence(composer_app_effect{ std::move(effect) }, std::move(told)) };
        },
        [&](status_action& a) -> result_t {
            app.status = update(std::move(app.status), std::move(a));
            return { std::move(app), flux::noop };
        },
        [&](audio_insert_measured_action& a) -> result_t {
            auto [inserts, record] = take_measured_insert(std::move(app.audio_inserts), a);
            app.audio_inserts = std::move(inserts);
            if (!record)
                return { std::move(app), flux::noop };
            return reduce_case(std::move(app), history_action{ std::move(*record) }, clock);
        },
        [&](preview_action& a) -> result_t {
            // The step runs on a copy and its effect is dropped.
            auto previewed = update(app.history, a.action, app.audio_cache, clock).first;
            auto shown = std::pair{ current_arrangement(previewed), std::move(previewed.editor) };
            app.status =
              update(std::move(app.status), update_preview_status_action{ std::move(shown) });
            return { std::move(app), flux::noop };
        } },
      action);
}

// The arrangements read after every action, without copies.
arrangement const& current_arrangement_of(history const& h)
{
    static arrangement const none{};
    return h.snapshots.empty() ? none : h.snapshots[h.index].arrangement;
}

arrangement const& shown_arrangement(composer_app const& app)
{
    return app.status.preview ? app.status.preview->first : current_arrangement_of(app.history);
}

} // namespace

namespace detail {

std::pair<composer_app, composer_app_effect> update_composer_app(composer_app app,
                                                                 composer_app_action action,
                                                                 history_clock const& clock)
{
    auto const before = shown_arrangement(app);
    auto const editor_before = app.history.editor;
    auto const was_playing = app.status.playing;
    auto const skip_keep_in_view = skips_keep_in_view(action);

    auto [next, effect] = reduce_case(std::move(app), std::move(action), clock);

    std::tie(next.audio_cache, effect) = sync_audio_cache(
      std::move(next.audio_cache), std::move(effect), before, shown_arrangement(next));

    if (!(next.history.editor.timeline.ids == editor_before.timeline.ids))
        record_timeline_step(
          next,
          effect,
          timeline_action{ change_timeline_action{ next.history.editor.timeline.ids } },
          clock);
    if (next.history.editor.timeline.form != editor_before.timeline.form)
        record_timeline_step(
          next, effect, select_form_action{ next.history.editor.timeline.form }, clock);

    if (!next.status.playing &&
        (was_playing || !(next.history.editor.selection == editor_before.selection)))
        next.history.editor = update(std::move(next.history.editor),
                                     update_playback_from_selection_action{},
                                     current_arrangement_of(next.history));

    if (!next.status.disable_keep_selection_in_view && !skip_keep_in_view)
        next.history.editor =
          keep_selection_and_tracks_in_view(std::move(next.history.editor),
                                            editor_before,
                                            current_arrangement_of(next.history),
                                            before,
                                            next.settings.ui.zoom,
                                            next.status.viewport_width,
                                            next.status.viewport_height);

    // While a backup is due one is asked for each interval, so a change
    // waits at most that long and a failed backup is tried again; nothing
    // waits while nothing changed. The wait starts before this action's own
    // effect: after it, it would start only once that effect's work ended,
    // and never if it failed, with the flag saying a wait runs.
    if (!next.session.backup_waiting && backup_due(next)) {
        next.session.backup_waiting = true;
        effect =
          flux::sequence(backup_wait_effect(next.session.backup_interval), std::move(effect));
    }
    return { std::move(next), std::move(effect) };
}

} // namespace detail

arrangement current_arrangement(composer_app const& app)
{
    return current_arrangement(app.history);
}

editor current_editor(composer_app const& app)
{
    return app.history.editor;
}

document_t current_document(composer_app const& app)
{
    return document_t{
        current_file_format_version(app), current_arrangement(app), app.history.editor, {}
    };
}

format::version current_file_format_version(composer_app const& app)
{
    if (auto const* data = app.document_cache.documents.find(current_file_path(app.history)))
        if (auto const* document = std::get_if<document_t>(data))
            return document->version;
    return latest_document_version();
}

arrangement visible_arrangement(composer_app const& app)
{
    return app.status.preview ? app.status.preview->first : current_arrangement(app);
}

editor visible_editor(composer_app const& app)
{
    return app.status.preview ? app.status.preview->second : app.history.editor;
}

meta visible_meta(composer_app const& app)
{
    return visible_arrangement(app).meta;
}

bool is_dirty(history const& h, document_cache const& cache, audio_cache const& audio)
{
    if (h.snapshots.empty())
        return false;
    auto const& entry = h.snapshots[h.index];
    // A take only memory holds is lost on closing, even when the document
    // written names it; one an undo left behind is not the document's.
    for (auto const& [id, held] : audio.entries)
        if (held.unsaved && entry.arrangement.audio_files.find(id))
            return true;
    if (auto const* data = cache.documents.find(entry.file_path))
        return std::visit(
          overloaded{ [&](document_t const& d) { return !(entry.arrangement == d.arrangement); },
                      [&](document_data_saving const& s) {
                          return !(entry.arrangement == s.document.arrangement);
                      },
                      // What failed to load or save is not on disk as shown.
                      [](document_data_load_error const&) { return true; },
                      [](document_data_save_error const&) { return true; },
                      [](auto const&) { return false; } },
          *data);
    // Never read or written: only a new, untouched document is clean.
    return !is_untouched_new(h);
}

bool backup_due(composer_app const& app)
{
    if (app.history.snapshots.empty())
        return false;
    if (!app.session.backed_up)
        return !is_untouched_new(app.history);
    return !(*app.session.backed_up == current_arrangement_of(app.history));
}

bool is_untouched_new(history const& h)
{
    if (h.snapshots.empty())
        return false;
    auto const& entry = h.snapshots[h.index];
    return entry.records.size() == 1 && std::holds_alternative<clear_action>(entry.records[0]);
}

} // namespace zan::model
