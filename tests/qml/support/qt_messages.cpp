/*
 * Collects Qt's log messages in a process-wide list and forwards them to the earlier handler. Qt
 * takes a plain function as handler, so the state lives in globals, and one recorder may exist at
 * a time.
 */
#include "tests/qml/support/qt_messages.hpp"

#include <QString>

#include <mutex>

namespace zan::qml::test {

namespace {

std::mutex qt_messages_mutex;
std::vector<qt_messages::entry> qt_messages_seen;
QtMessageHandler qt_messages_previous = nullptr;

void record_qt_message(QtMsgType type, QMessageLogContext const& context, QString const& text)
{
    {
        std::lock_guard lock{ qt_messages_mutex };
        // Messages can come from several threads, hence the lock; a null category is stored as
        // empty, since a string cannot be built from null.
        qt_messages_seen.push_back(
          { type, context.category ? context.category : "", text.toStdString() });
    }
    if (qt_messages_previous)
        qt_messages_previous(type, context, text);
}

} // namespace

qt_messages::qt_messages()
{
    clear();
    previous_ = qInstallMessageHandler(record_qt_message);
    qt_messages_previous = previous_;
}

qt_messages::~qt_messages()
{
    qInstallMessageHandler(previous_);
    qt_messages_previous = nullptr;
}

std::vector<qt_messages::entry> qt_messages::entries() const
{
    std::lock_guard lock{ qt_messages_mutex };
    return qt_messages_seen;
}

std::vector<std::string> qt_messages::of(std::string const& category) const
{
    std::vector<std::string> out;
    // Walks a copy, so the lock is not held while comparing.
    for (auto const& e : entries())
        if (e.category == category)
            out.push_back(e.text);
    return out;
}

void qt_messages::clear()
{
    std::lock_guard lock{ qt_messages_mutex };
    qt_messages_seen.clear();
}

} // namespace zan::qml::test
