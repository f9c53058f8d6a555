/*
 * Connects the message list of the application state to QML in both directions. Readers mapped
 * from the state feed the counts and the row objects, while the gestures dispatch actions through
 * context_ and leave the list itself untouched here. Each change of the list also passes through
 * follow, which compares it with the copy in shown_ to find new errors.
 */
#include "qml/messenger_object.hpp"

#include "qml/boundary.hpp"

#include <QQmlEngine>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zan::qml {

namespace {

QString message_text(std::string const& text)
{
    return QString::fromStdString(text);
}

// Widening to 64 signed bits first turns -1 into 18446744073709551615, so the callers' check
// against the list size also covers negative indexes.
std::uint64_t message_position(int index)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(index));
}

} // namespace

// All four properties map the same source reader, so a row changes its contents without being
// replaced.
Message::Message(flux::reader<model::message> source)
  : type_{ "type",
           source.map([](model::message const& m) {
               return QString::fromStdString(std::string{ model::to_string(m.type) });
           }),
           this,
           &Message::typeChanged }
  , content_{ "content",
              source.map([](model::message const& m) { return message_text(m.content); }),
              this,
              &Message::contentChanged }
  , url_{ "url",
          source.map([](model::message const& m) { return message_text(m.url); }),
          this,
          &Message::urlChanged }
  , factor_{ "factor",
             source.map([](model::message const& m) { return m.factor; }),
             this,
             &Message::factorChanged }
{
}

Messenger::Messenger(context_t context, flux::reader<model::messenger> messenger)
  : context_{ std::move(context) }
  , messages_{ messenger.map([](model::messenger const& m) { return m.messages; }) }
  , count_{ "count",
            messages_.map([](auto const& list) { return static_cast<int>(list.size()); }),
            this,
            &Messenger::countChanged }
  , errors_{ "errors",
             messages_.map([](auto const& list) {
                 int n = 0;
                 for (auto const& m : list)
                     n += m.type == model::message_type::error ? 1 : 0;
                 return n;
             }),
             this,
             &Messenger::errorsChanged }
{
    // Seeded before the watch starts, so errors already in the list at construction are not
    // announced by errorPosted.
    shown_ = messages_.get();
    messages_.watch([this](auto const& now) { follow(now); });
}

void Messenger::follow(persist::flex_vector<model::message> const& now)
{
    // shown_ moves on before any signal goes out, so the next change is compared with this list.
    auto const before = std::exchange(shown_, now);
    // The test decrements before the body runs: a size of 3 visits 2, 1 and 0, and an empty list
    // visits nothing. Going from the back finds the newest error first, and the return limits a
    // change to one signal.
    for (auto i = now.size(); i-- > 0;) {
        auto const& m = now[i];
        // The comparison is by value, so an error equal to one in the previous list is not
        // announced again.
        if (m.type == model::message_type::error &&
            std::find(before.begin(), before.end(), m) == before.end()) {
            Q_EMIT errorPosted(message_text(m.content));
            return;
        }
    }
}

Message* Messenger::message(int index)
{
    return guarded("message", static_cast<Message*>(nullptr), [&] {
        auto const position = message_position(index);
        auto row = std::make_unique<Message>(messages_.map([position](auto const& list) {
            // The row outlives changes of the list. Once its position is past the end it shows a
            // default message instead of indexing out of range.
            return position < list.size() ? list[position] : model::message{};
        }));
        // The unique_ptr owns the row up to the release, so a throw before then frees it;
        // afterwards the script engine's collector does.
        QQmlEngine::setObjectOwnership(row.get(), QQmlEngine::JavaScriptOwnership);
        return row.release();
    });
}

void Messenger::error(QString msg)
{
    guarded("error", [&] { context_.dispatch(model::error_message(msg.toStdString())); });
}

void Messenger::dismiss(int index)
{
    guarded("dismiss", [&] {
        // Without an action for this position, nothing is dispatched.
        if (auto action = model::dismiss_at(messages_.get(), message_position(index)))
            context_.dispatch(std::move(*action));
    });
}

void Messenger::dismissAll()
{
    guarded("dismissAll", [&] { context_.dispatch(model::dismiss_all_action{}); });
}

void Messenger::cancel(int index)
{
    guarded("cancel", [&] {
        // As in dismiss, the position is resolved against the current list at the time of the
        // call.
        if (auto action = model::cancel_at(messages_.get(), message_position(index)))
            context_.dispatch(std::move(*action));
    });
}

Messenger::~Messenger() = default;

} // namespace zan::qml
