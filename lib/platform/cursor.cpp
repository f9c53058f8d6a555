/*
 * Moves and reads the cursor through Qt, with the living watches forming a stack: one pointer
 * names the newest, and each watch holds its predecessor.
 */
#include "lib/platform/cursor.hpp"

#include <QCursor>
#include <QGuiApplication>

#include <utility>

namespace zan::platform {

namespace {

cursor_watch* current_cursor_watch = nullptr;

} // namespace

bool can_set_cursor(QStringView platform_name)
{
    return !platform_name.startsWith(u"wayland", Qt::CaseInsensitive);
}

bool can_set_cursor()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return can_set_cursor(QGuiApplication::platformName());
}

QPoint cursor_pos()
{
    return QCursor::pos();
}

void set_cursor_pos(QPoint pos)
{
    // Told first, so a throwing callback leaves the cursor unmoved.
    if (current_cursor_watch)
        current_cursor_watch->seen_(pos);
    QCursor::setPos(pos);
}

cursor_watch::cursor_watch(std::function<void(QPoint)> seen)
  : previous_{ current_cursor_watch }
  , seen_{ std::move(seen) }
{
    current_cursor_watch = this;
}

cursor_watch::~cursor_watch()
{
    // Watches must be destroyed newest first, or this pointer could name a dead one.
    current_cursor_watch = previous_;
}

} // namespace zan::platform
