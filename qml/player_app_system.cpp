/*
 * Binds the root's properties to the store's state and carries out its frame step, loads and
 * shutdown. The readers and properties are built after the store, engine and interface objects
 * they draw on. draw_ahead() reads the committed timeline and sends a request back to the store
 * when more has to be drawn.
 */
#include "qml/player_app_system.hpp"

#include "model/timeline/expansion.hpp"
#include "qml/player_piece.hpp"

#include <QFileInfo>

#include <utility>

namespace zan::qml {

PlayerApp::system::system(PlayerApp& app)
  : objects{ app }
  , loaded{ document_and_audio_loaded(document_cache, read.audio_cache) }
  , autoplay{ settings_reader[&model::settings::ui][&model::ui_settings::autoplay] }
  , autoload{ settings_reader[&model::settings::ui][&model::ui_settings::autoload] }
  , autoload_path{ settings_reader[&model::settings::ui][&model::ui_settings::autoload_path] }
  , timeline_items{ store[&model::player_app::timeline_state][&model::timeline_state::items] }
  , files{ location, &app }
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
                       // QFileInfo::baseName() stops at the first dot: a file named mix.v2.ext
                       // gives "mix", which stands in when the document has no title.
                       return qml::piece_title(
                         meta, QFileInfo{ local_file_url(l).toLocalFile() }.baseName());
                   }),
                 &app,
                 &PlayerApp::pieceTitleChanged }
{
}

PlayerApp::system::~system()
{
    // Runs before any member is destroyed. The remote control is passed as null if the start
    // failed before start_up() made it.
    shut_down_root_parts(osc ? &*osc : nullptr, engine, worker_pool, io_thread);
}

void PlayerApp::system::step(PlayerApp& app)
{
    step_root(
      engine, [&app] { app.run_queue(); }, store);
}

void PlayerApp::system::draw_ahead()
{
    // Qualified because the member of the same name hides the free function. start_up() watches
    // the timeline state, so an expansion leads back here until nullopt ends the cycle.
    if (auto expand = qml::draw_ahead(read.timeline_state.get(), read.playback_params.get()))
        store.dispatch(model::timeline_state_action{ *expand });
}

flux::future PlayerApp::system::dispatch_load(std::string path)
{
    return store.dispatch(model::load_action{ std::move(path) });
}

} // namespace zan::qml
