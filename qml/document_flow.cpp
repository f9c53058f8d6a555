/*
 * Carries out the window's close, new, open and recent-file commands by feeding them, and the
 * answers to the questions they raise, into one model::document_replacement. That object calls
 * back into the steps built here, which act on the root or emit a signal. A question leaves as a
 * signal and its answer comes back later as a separate call, so nothing blocks in between.
 */
#include "qml/document_flow.hpp"

#include "qml/boundary.hpp"
#include "qml/composer_app_object.hpp"

#include <functional>
#include <string>
#include <utility>

namespace zan::qml {

// The steps capture this and look at app_ when they run, not now, so the root may be set, changed
// or destroyed after construction; the QPointer then reads null.
DocumentFlow::DocumentFlow(QObject* parent)
  : QObject{ parent }
  , replacement_{ steps() }
{
}

DocumentFlow::~DocumentFlow() = default;

void DocumentFlow::setApp(ComposerApp* app)
{
    if (app_ == app)
        return;
    app_ = app;
    Q_EMIT appChanged();
}

// Without a root nothing waits and nothing is unsaved: a command goes
// straight on, and does only what the window does.
model::replacement_steps DocumentFlow::steps()
{
    return {
        .finish_take =
          [this](std::function<void()> done) {
              // Both branches must pass on or call done, or the command would wait for ever.
              if (app_)
                  app_->finish_recording(std::move(done));
              else
                  done();
          },
        .has_cancellable_work = [this] { return app_ && app_->hasCancellableWork(); },
        .cancel_work =
          [this] {
              if (app_)
                  app_->cancelAllWork();
          },
        .dirty = [this] { return app_ && app_->dirty(); },
        .untitled = [this] { return !app_ || app_->filePath().isEmpty(); },
        .save =
          [this](std::string const& file, std::function<void()> done) {
              if (!app_)
                  return done();
              // An empty name stands for the document's own path. A chosen name is the encoded URL
              // text made by nameChosen, where a space is already %20, so strict parsing accepts
              // it.
              app_->save_to(file.empty() ? app_->filePath()
                                         : QUrl{ QString::fromStdString(file), QUrl::StrictMode },
                            std::move(done));
          },
        .save_session =
          [this](std::function<void()> done) {
              if (app_)
                  app_->save_session(std::move(done));
              else
                  done();
          },
        .ask =
          [this](model::replacement_question question) {
              switch (question) {
                  case model::replacement_question::cancel_work:
                      Q_EMIT askCancelWork();
                      break;
                  case model::replacement_question::save_changes:
                      Q_EMIT askSave();
                      break;
                  case model::replacement_question::file_name:
                      Q_EMIT askName();
                      break;
              }
          },
        .proceed =
          [this](model::replacement_kind kind, std::string const& file) {
              switch (kind) {
                  case model::replacement_kind::close:
                      Q_EMIT closeReady();
                      break;
                  case model::replacement_kind::new_document:
                      if (app_)
                          app_->clear();
                      break;
                  case model::replacement_kind::open:
                      // The command carries no file: the window picks one only now, after the
                      // questions are settled.
                      Q_EMIT chooseDocument();
                      break;
                  case model::replacement_kind::open_recent:
                      // Here file is a path, not URL text as in the save step, so the root's
                      // fileUrl converts it first.
                      if (app_)
                          app_->load(app_->fileUrl(QString::fromStdString(file)));
                      break;
              }
          },
    };
}

void DocumentFlow::start(char const* name, model::replacement_kind kind, QString const& path)
{
    // The name labels the call for guarded; path stays empty for all commands but openRecent.
    guarded(name, [&] { replacement_.start(kind, path.toStdString()); });
}

void DocumentFlow::closeWindow()
{
    start("closeWindow", model::replacement_kind::close);
}
void DocumentFlow::newDocument()
{
    start("newDocument", model::replacement_kind::new_document);
}
void DocumentFlow::open()
{
    start("open", model::replacement_kind::open);
}
void DocumentFlow::openRecent(QString path)
{
    start("openRecent", model::replacement_kind::open_recent, path);
}

void DocumentFlow::cancelWork()
{
    guarded("cancelWork", [&] { replacement_.cancel_work(); });
}
void DocumentFlow::keepWork()
{
    guarded("keepWork", [&] { replacement_.keep_work(); });
}
void DocumentFlow::saveChanges()
{
    guarded("saveChanges", [&] { replacement_.save_changes(); });
}
void DocumentFlow::discardChanges()
{
    guarded("discardChanges", [&] { replacement_.discard_changes(); });
}
void DocumentFlow::keepChanges()
{
    guarded("keepChanges", [&] { replacement_.keep_changes(); });
}
void DocumentFlow::nameChosen(QUrl file)
{
    // Fully encoded text keeps characters such as spaces and # escaped, so the save step can
    // rebuild the same URL from it.
    guarded("nameChosen",
            [&] { replacement_.name(file.toString(QUrl::FullyEncoded).toStdString()); });
}
void DocumentFlow::noName()
{
    guarded("noName", [&] { replacement_.no_name(); });
}

} // namespace zan::qml
