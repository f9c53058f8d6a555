/*
 * Builds the outermost layer of the root's parts, steps it and shuts it down. The constructor lets
 * the base build the services, store and interface objects first, then derives readers and wraps
 * them in bound properties tied to the app's change signals. Members initialise in the header's
 * declaration order, so audio_cache must stay declared ahead of loaded and dirty, which read it.
 * The destructor's body runs while the parts still exist; the members go afterwards, in reverse
 * order.
 */
#include "qml/composer_app_system.hpp"

#include <QDateTime>
#include <QVariantMap>

#include <utility>

namespace zan::qml {

Version version_of(format::version const& v)
{
    return Version{ v.major, v.minor, v.patch };
}

// The root's own readers and properties, each bound to what the store
// derives for it.
ComposerApp::system::system(ComposerApp& app, composer_options options)
  : objects{ app, std::move(options) }
  , audio_cache{ store[&model::composer_app::audio_cache] }
  , loaded{ document_and_audio_loaded(document_cache, audio_cache) }
  , autoplay{ ui[&model::ui_settings::autoplay] }
  , autoload{ ui[&model::ui_settings::autoload] }
  , autoload_path{ ui[&model::ui_settings::autoload_path] }
  , files{ file_path, &app }
  , recent_files{ "recentFiles",
                  session.map([](model::session const& s) {
                      // The list is built anew from the session on each evaluation, in the order
                      // recent_files holds.
                      QStringList list;
                      for (auto const& f : s.recent_files)
                          list.push_back(QString::fromStdString(f));
                      return list;
                  }),
                  &app,
                  &ComposerApp::recentFilesChanged }
  , dirty{ "dirty",
           flux::with(history_reader, document_cache, audio_cache)
             .map([](model::history const& h,
                     model::document_cache const& d,
                     model::audio_cache const& a) { return model::is_dirty(h, d, a); }),
           &app,
           &ComposerApp::dirtyChanged }
  , restorable{ "restorable",
                session.map([last = params.session.last_session_id](model::session const& s) {
                    // last was copied when the property was built, so this keeps asking about the
                    // same session id even if params changes later.
                    return model::restorable(s, last);
                }),
                &app,
                &ComposerApp::restorableChanged }
  , preview{ "preview",
             status.map([](model::status const& st) { return st.preview.has_value(); }),
             &app,
             &ComposerApp::previewChanged }
  , file_format_version{ "fileFormatVersion",
                         store.map([](model::composer_app const& a) {
                             return version_of(model::current_file_format_version(a));
                         }),
                         &app,
                         &ComposerApp::fileFormatVersionChanged }
  , restore_offered{ "restoreOffered",
                     session.map([](model::session const& s) { return model::restore_offered(s); }),
                     &app,
                     &ComposerApp::restoreOfferedChanged }
  , restore_offers{ "restoreOffers",
                    session.map([](model::session const& s) {
                        // QML gets each offer as a map with the keys id, document and time. The
                        // time counts seconds, not milliseconds: 0 would become the start of 1970
                        // in UTC.
                        QVariantList offers;
                        for (auto const& offer : s.offers)
                            offers.push_back(QVariantMap{
                              { QStringLiteral("id"), QString::fromStdString(offer.id) },
                              { QStringLiteral("document"),
                                QString::fromStdString(offer.document) },
                              { QStringLiteral("time"),
                                QDateTime::fromSecsSinceEpoch(offer.time) } });
                        return offers;
                    }),
                    &app,
                    &ComposerApp::restoreOffersChanged }
  , backup_due{ "backupDue",
                store.map([](model::composer_app const& a) { return model::backup_due(a); }),
                &app,
                &ComposerApp::backupDueChanged }
{
}

ComposerApp::system::~system()
{
    // Renders and exports stop at their next check; saves and session writes
    // take no token and finish. A stalled handshake, upload or reply ends.
    shut_down_root_parts(
      osc ? &*osc : nullptr, engine, worker_pool, io_thread, [this] { http.cancel(); });
}

// run_queue belongs to the app while engine and store live here, so the app is passed in and its
// queue handed to step_root as a callable.
void ComposerApp::system::step(ComposerApp& app)
{
    step_root(
      engine, [&app] { app.run_queue(); }, store);
}

flux::future ComposerApp::system::dispatch_load(std::string path)
{
    return store.dispatch(model::load_action{ std::move(path) });
}

bool ComposerApp::system::session_idle() const
{
    // All three must be clear: a session that is not busy but still has pending set is not idle.
    auto const& s = store.get().session;
    return !s.busy && !s.pending && !s.pending_record;
}

util::random_engine ComposerApp::system::seeded_engine() const
{
    // Each call draws a new seed, so two engines differ unless the seed source, which the options
    // can replace, repeats itself.
    return util::random_engine{ options.seeds() };
}

} // namespace zan::qml
