#pragma once

#include "model/app/document_replacement.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace zan::qml {

class ComposerApp;

// The composer window's Close, New, Open and recent files: the window starts
// a command here, shows each question this asks and hands the answer back;
// this decides what comes next (model::document_replacement) and does it
// through the root. A command started while another still asks gives that
// one up.
class DocumentFlow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(zan::qml::ComposerApp* app READ app WRITE setApp NOTIFY appChanged)

  public:
    explicit DocumentFlow(QObject* parent = nullptr);
    ~DocumentFlow() override;

    ComposerApp* app() const { return app_; }
    void setApp(ComposerApp* app);

    // The commands.
    Q_INVOKABLE void closeWindow();
    Q_INVOKABLE void newDocument();
    Q_INVOKABLE void open();
    Q_INVOKABLE void openRecent(QString path);
    // The answers.
    Q_INVOKABLE void cancelWork();
    Q_INVOKABLE void keepWork();
    Q_INVOKABLE void saveChanges();
    Q_INVOKABLE void discardChanges();
    Q_INVOKABLE void keepChanges();
    Q_INVOKABLE void nameChosen(QUrl file);
    Q_INVOKABLE void noName();

  Q_SIGNALS:
    void appChanged();
    // The questions.
    void askCancelWork();
    void askSave();
    // The untitled document is being saved: which file?
    void askName();
    // Open, all answered: the window shows the open dialog.
    void chooseDocument();
    // Close, all answered and the session saved: the window lets the
    // application go.
    void closeReady();

  private:
    model::replacement_steps steps();
    void start(char const* name, model::replacement_kind kind, QString const& path = {});

    QPointer<ComposerApp> app_;
    model::document_replacement replacement_;
};

} // namespace zan::qml
