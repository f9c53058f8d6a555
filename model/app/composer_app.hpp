#pragma once

#include "format/version.hpp"
#include "lib/flux/clock.hpp"
#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "lib/persist/box.hpp"
#include "model/app/app_dirs.hpp"
#include "model/app/audio_cache.hpp"
#include "model/app/audio_insert.hpp"
#include "model/app/document_cache.hpp"
#include "model/app/history.hpp"
#include "model/app/load_actions.hpp"
#include "model/app/preview_action.hpp"
#include "model/app/render.hpp"
#include "model/app/session.hpp"
#include "model/app/settings.hpp"
#include "model/app/status.hpp"
#include "model/app_state/messenger.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/document/bundle.hpp"
#include "model/document/document.hpp"
#include "model/editor/editor.hpp"
#include "net/publish_settings.hpp"
#include "util/workers.hpp"

#include <concepts>
#include <string>
#include <utility>
#include <variant>

namespace zan::net {
class http_client;
} // namespace zan::net

// The composer store's model and its root reducer: every composer action
// passes here and is handed to the reducer that owns it, followed by the
// steps that keep the audio cache, the recorded timeline, the playback start
// and the view in line with what changed.
namespace zan::model {

struct composer_app
{
    model::messenger messenger;
    model::settings settings;
    model::document_cache document_cache;
    model::audio_cache audio_cache;
    model::history history;
    model::status status;
    model::session session;
    model::audio_inserts audio_inserts;
    model::renders renders;

    // Defaulted in composer_app.cpp, out of the files that read the store.
    friend bool operator==(composer_app const&, composer_app const&);
};

// A save first writes the takes whose audio no file holds; it is then
// dispatched again with `takes_written` set, naming where they went.
struct save_action
{
    std::string path;
    bool takes_written = false;
};
// Copies the audio files outside the document's folder into "collected"
// beside it, then saves the document naming the copies.
struct save_and_collect_audio_action
{
    std::string path;
    bool takes_written = false;
};
// The id of the message that says a session backup failed.
inline constexpr char backup_failure_message_id[] = "session::backup";

// Writes the open document as this run's session backup.
struct save_current_session_action
{};
// A backup's interval has passed: the open document is backed up if it is
// still due.
struct backup_time_action
{};

using composer_app_action = std::variant<load_from_bundle_content_action,
                                         load_action,
                                         save_action,
                                         save_and_collect_audio_action,
                                         save_current_session_action,
                                         backup_time_action,
                                         session_action,
                                         bundle_action,
                                         render_action,
                                         audio_cache_action,
                                         document_cache_action,
                                         history_action,
                                         messenger_action,
                                         settings_action,
                                         status_action,
                                         preview_action,
                                         audio_insert_measured_action>;

using composer_app_effect = flux::effect<composer_app_action,
                                         flux::ref<util::workers>,
                                         flux::ref<flux::clock>,
                                         flux::ref<net::http_client>,
                                         flux::opt<app_dirs>,
                                         flux::opt<session_params>,
                                         flux::opt<net::publish_settings>,
                                         flux::opt<file_renderer>>;
using composer_app_context = composer_app_effect::context_type;

namespace detail {
std::pair<composer_app, composer_app_effect> update_composer_app(composer_app app,
                                                                 composer_app_action action,
                                                                 history_clock const& clock);
} // namespace detail

// User thread. What a sub-reducer throws leaves the reducer; the store then
// keeps the model. Takes only the root action itself: a sub-action would
// convert to it and make calls like update({}, sub_action) ambiguous. The
// clock stamps history records (tests pass their own, so merges are exact).
template<std::same_as<composer_app_action> Action>
std::pair<composer_app, composer_app_effect>
update(composer_app app, Action action, history_clock const& clock = system_history_time)
{
    return detail::update_composer_app(std::move(app), std::move(action), clock);
}

// The history's current arrangement; a preview does not count.
arrangement current_arrangement(composer_app const& app);
editor current_editor(composer_app const& app);
// The open document as a save writes it.
document_t current_document(composer_app const& app);
// The version of the current file's cached document, else the latest one.
format::version current_file_format_version(composer_app const& app);
// What is shown: the preview while there is one.
arrangement visible_arrangement(composer_app const& app);
editor visible_editor(composer_app const& app);
meta visible_meta(composer_app const& app);

// Whether closing would lose changes: the current arrangement names a take
// whose audio no file holds yet, or it differs from what was last read or
// written under its file, or, for a document never read or written, the
// entry holds more than a new document. A failed load or save of the file
// counts as unsaved.
bool is_dirty(history const& h, document_cache const& cache, audio_cache const& audio);
// Whether the open arrangement holds work the session's backup does not
// hold: while it is due, a backup is asked for each backup interval.
bool backup_due(composer_app const& app);
// Whether the current entry is a new document with nothing recorded since.
bool is_untouched_new(history const& h);

} // namespace zan::model
