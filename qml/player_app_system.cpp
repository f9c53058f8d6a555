#include "qml/player_app_system.hpp"

#include "model/app/audio_engine_error.hpp"
#include "model/app/document_cache.hpp"
#include "model/timeline/expansion.hpp"
#include "qml/player_piece.hpp"

#include <QFileInfo>

#include <utility>

namespace zan::qml {

namespace {

QUrl player_url_of(std::string const& location)
{
    if (location.empty())
        return {};
    return QUrl::fromLocalFile(QString::fromStdString(location));
}

} // namespace

PlayerApp::system::system(PlayerApp& app)
  : objects{ app }
  , audio_cache{ store[&model::player_app::audio_cache] }
  , audio_loaded{ audio_cache.map(
      [](model::audio_cache const& c) { return model::audio_cache_loaded(c); }) }
  , documents_loaded{ document_cache.map(
      [](model::document_cache const& c) { return model::document_cache_loaded(c); }) }
  , loaded{ flux::with(document_cache, audio_loaded, documents_loaded)
              .map([](model::document_cache const& c, bool audio, bool documents) {
                  return !c.documents.empty() && audio && documents;
              }) }
  , autoplay{ settings_reader[&model::settings::ui][&model::ui_settings::autoplay] }
  , autoload{ settings_reader[&model::settings::ui][&model::ui_settings::autoload] }
  , autoload_path{ settings_reader[&model::settings::ui][&model::ui_settings::autoload_path] }
  , timeline_items{ store[&model::player_app::timeline_state][&model::timeline_state::items] }
  , file_path{ "filePath", location.map(player_url_of), &app, &PlayerApp::filePathChanged }
  , file_folder{ "fileFolder",
                 location.map([](std::string const& l) {
                     auto const url = player_url_of(l);
                     return url.isEmpty() ? QString{}
                                          : QFileInfo{ url.toLocalFile() }.absolutePath();
                 }),
                 &app,
                 &PlayerApp::fileFolderChanged }
  , base_name{ "baseName",
               location.map([](std::string const& l) {
                   return QFileInfo{ player_url_of(l).toLocalFile() }.baseName();
               }),
               &app,
               &PlayerApp::baseNameChanged }
  , duration{ "durationS",
              timeline_items.map([](model::timeline_items const& items) {
                  return model::timeline_length_with_overhangs(items);
              }),
              &app,
              &PlayerApp::durationSChanged }
  , length_known{ "lengthKnown",
                  store[&model::player_app::timeline_state][&model::timeline_state::done],
                  &app,
                  &PlayerApp::lengthKnownChanged }
  , piece_title{ "pieceTitle",
                 flux::with(arrangement_reader[&model::arrangement::meta], location)
                   .map([](model::meta const& meta, std::string const& l) {
                       return qml::piece_title(meta, QFileInfo{ player_url_of(l).toLocalFile() }.baseName());
                   }),
                 &app,
                 &PlayerApp::pieceTitleChanged }
{
}

PlayerApp::system::~system()
{
    shut_down_root({ .stop_remote =
                       [this] {
                           if (osc)
                               osc->stop();
                       },
                     .stop_engine = [this] { engine.stop(); },
                     // Loads still queued or running end early.
                     .cancel_work = [this] { workers.cancel_all(); },
                     .join_workers =
                       [this] {
                           if (!join_workers_within(workers, workers_bound))
                               (void)worker_pool.release();
                       },
                     .finish_io = [this] { io_thread.finish(); } });
}

void PlayerApp::system::step(PlayerApp& app)
{
    step_root(engine, [&app] { app.run_queue(); }, store);
}

void PlayerApp::system::draw_ahead()
{
    if (auto expand = qml::draw_ahead(read.timeline_state.get(), read.playback_params.get()))
        store.dispatch(model::timeline_state_action{ *expand });
}

flux::future PlayerApp::system::dispatch_load(std::string path)
{
    return player_load(store.get_context(), std::move(path));
}

} // namespace zan::qml
