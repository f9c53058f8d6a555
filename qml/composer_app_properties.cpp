/*
 * Derives the root's properties from readers of the store: a map computes the value, and the
 * property it feeds is bound to the matching change signal of the root. The readers and the
 * session parameters must be set before the call, and the intermediate readers are built ahead of
 * the ones that combine them. A final watch on the session lets callbacks waiting for it to go
 * idle be checked again.
 */
#include "qml/composer_app.hpp"

#include "qml/composer_app_internal.hpp"

#include <QDateTime>
#include <QFileInfo>
#include <QVariantMap>

#include <variant>

namespace zan::qml {

// The root's own properties, each bound to what the store derives for it.
void ComposerApp::bind_properties()
{
    auto& s = *store_;
    audio_cache_ = s[&model::composer_app::audio_cache];
    audio_loaded_ =
      audio_cache_.map([](model::audio_cache const& c) { return model::audio_cache_loaded(c); });
    // A save is no load: only a document being read, or audio, makes the
    // application load, so a save never announces a load at its end.
    documents_loaded_ = document_cache_.map([](model::document_cache const& c) {
        // One document still loading is enough for false: with three entries of which one is
        // loading the result is false, and an empty cache gives true.
        for (auto const& [key, data] : c.documents)
            if (std::holds_alternative<model::document_data_loading>(data))
                return false;
        return true;
    });
    // Both halves must be done: audio true with documents false still gives false.
    loaded_ = flux::with(audio_loaded_, documents_loaded_).map([](bool audio, bool documents) {
        return documents && audio;
    });
    autoplay_ = ui_[&model::ui_settings::autoplay];
    autoload_ = ui_[&model::ui_settings::autoload];
    autoload_path_ = ui_[&model::ui_settings::autoload_path];
    // Shared by the path, folder and base name below, so the three derive from the same URL.
    auto url = file_path_.map(composer_internal::file_url);
    file_path_property_.emplace("filePath", url, this, &ComposerApp::filePathChanged);
    file_folder_.emplace(
      "fileFolder",
      url.map([](QUrl const& u) { return QFileInfo(u.toLocalFile()).absolutePath(); }),
      this,
      &ComposerApp::fileFolderChanged);
    // The base name ends at the first dot: "/a/b/song.v2.x" gives "song", while the folder above
    // gives "/a/b".
    base_name_.emplace("baseName",
                       url.map([](QUrl const& u) { return QFileInfo(u.toLocalFile()).baseName(); }),
                       this,
                       &ComposerApp::baseNameChanged);
    recent_files_.emplace("recentFiles",
                          session_.map([](model::session const& session) {
                              QStringList files;
                              for (auto const& f : session.recent_files)
                                  files.push_back(QString::fromStdString(f));
                              return files;
                          }),
                          this,
                          &ComposerApp::recentFilesChanged);
    // Depends on three readers, as the history alone does not decide whether work is unsaved.
    dirty_.emplace("dirty",
                   flux::with(history_, document_cache_, audio_cache_)
                     .map([](model::history const& h,
                             model::document_cache const& d,
                             model::audio_cache const& a) { return model::is_dirty(h, d, a); }),
                   this,
                   &ComposerApp::dirtyChanged);
    // The last session's id is captured when the property is bound; the session itself is read
    // anew on each evaluation.
    restorable_.emplace("restorable",
                        session_.map([last = params_->session.last_session_id](
                                       model::session const& session) {
                            return model::restorable(session, last);
                        }),
                        this,
                        &ComposerApp::restorableChanged);
    restore_offered_.emplace("restoreOffered",
                             session_.map([](model::session const& session) {
                                 return model::restore_offered(session);
                             }),
                             this,
                             &ComposerApp::restoreOfferedChanged);
    // Offers keep the order the session holds them in; nothing is sorted here. The time counts
    // seconds since the epoch, so 86400 becomes 2 January 1970, 00:00 UTC, expressed in local
    // time.
    restore_offers_.emplace(
      "restoreOffers",
      session_.map([](model::session const& session) {
          QVariantList offers;
          for (auto const& offer : session.offers)
              offers.push_back(QVariantMap{
                { QStringLiteral("id"), QString::fromStdString(offer.id) },
                { QStringLiteral("document"), QString::fromStdString(offer.document) },
                { QStringLiteral("time"), QDateTime::fromSecsSinceEpoch(offer.time) } });
          return offers;
      }),
      this,
      &ComposerApp::restoreOffersChanged);
    // Maps the whole application state, because the check takes all of it and not one member.
    backup_due_.emplace("backupDue",
                        s.map([](model::composer_app const& app) { return model::backup_due(app); }),
                        this,
                        &ComposerApp::backupDueChanged);
    preview_.emplace("preview",
                     status_.map([](model::status const& st) { return st.preview.has_value(); }),
                     this,
                     &ComposerApp::previewChanged);
    file_format_version_.emplace("fileFormatVersion",
                                 s.map([](model::composer_app const& app) {
                                     return composer_internal::version_of(model::current_file_format_version(app));
                                 }),
                                 this,
                                 &ComposerApp::fileFormatVersionChanged);
    // A session save's callback waits until nothing of the session is left
    // to write.
    session_.watch([this](model::session const&) { call_idle_waiters(); });
}

} // namespace zan::qml
