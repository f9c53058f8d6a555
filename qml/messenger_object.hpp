#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/app_state/messenger.hpp"

#include <QObject>
#include <QString>

namespace zan::qml {

// One message of the list, as a row object; it follows its position.
class Message : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString type READ type NOTIFY typeChanged)
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString url READ url NOTIFY urlChanged)
    Q_PROPERTY(float factor READ factor NOTIFY factorChanged)

  public:
    explicit Message(flux::reader<model::message> source);

    QString type() const { return type_.get(); }
    QString content() const { return content_.get(); }
    QString url() const { return url_.get(); }
    float factor() const { return factor_.get(); }

  Q_SIGNALS:
    void typeChanged(QString type);
    void contentChanged(QString content);
    void urlChanged(QString url);
    void factorChanged(float factor);

  private:
    flux::bound_property<QString> type_;
    flux::bound_property<QString> content_;
    flux::bound_property<QString> url_;
    flux::bound_property<float> factor_;
};

// The user-visible messages: counts, row objects, and the gestures that post,
// dismiss and cancel them. Indexes are taken with their sign widened, so a
// negative one is a position past any list; a dismissal or cancel names the
// message at the position as the list was last shown.
class Messenger : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int errors READ errors NOTIFY errorsChanged)

  public:
    using context_t = flux::context<model::messenger_action>;

    Messenger(context_t context, flux::reader<model::messenger> messenger);
    ~Messenger() override;

    int count() const { return count_.get(); }
    int errors() const { return errors_.get(); }

    // A new row object over position `index`, owned by the script side.
    Q_INVOKABLE zan::qml::Message* message(int index);
    Q_INVOKABLE void error(QString msg);
    Q_INVOKABLE void dismiss(int index);
    Q_INVOKABLE void dismissAll();
    Q_INVOKABLE void cancel(int index);

  Q_SIGNALS:
    void countChanged(int count);
    void errorsChanged(int errors);
    // At the commit that brings an error the list did not hold before, with
    // the newest such error's text: the moment to show it.
    void errorPosted(QString content);

  private:
    void follow(persist::flex_vector<model::message> const& now);

    context_t context_;
    flux::reader<persist::flex_vector<model::message>> messages_;
    persist::flex_vector<model::message> shown_;
    flux::bound_property<int> count_;
    flux::bound_property<int> errors_;
};

} // namespace zan::qml
