/*
 * Passes cursor, clipboard, appearance and microphone requests from the interface on to the
 * platform layer and Qt. Calls that act on the system or on another object run inside guarded(),
 * and arguments are checked there before the action is reached. Plain queries return directly. The
 * only state is whether the cursor can be moved, asked once at construction.
 */
#include "qml/platform.hpp"

#include "lib/platform/cursor.hpp"
#include "lib/platform/system.hpp"
#include "qml/boundary.hpp"
#include "util/log.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QPointingDevice>

#include <cmath>
#include <limits>

namespace zan::qml {

namespace {

bool is_pixel_coordinate(double v)
{
    // toPoint() rounds to int later, so the range is tested first. 2147483647.0 passes and
    // 2147483648.0 does not; NaN and infinities fail isfinite.
    return std::isfinite(v) && v >= std::numeric_limits<int>::min() &&
           v <= std::numeric_limits<int>::max();
}

} // namespace

Platform::Platform(QObject* parent)
  : QObject{ parent }
  , has_set_cursor_{ platform::can_set_cursor() }
{
    // hasSetCursor is a CONSTANT property, so a permission granted afterwards does not show in
    // this instance.
    if (!has_set_cursor_)
        logging::warn("not a trusted trusted accessibility client");
}

bool Platform::isMac() const
{
    return platform::is_macos;
}

int Platform::keyboardModifiers() const
{
    return static_cast<int>(QGuiApplication::keyboardModifiers());
}

int Platform::queryKeyboardModifiers() const
{
    return static_cast<int>(QGuiApplication::queryKeyboardModifiers());
}

int Platform::modHorizontalScrollWheel() const
{
    return static_cast<int>(Qt::ShiftModifier);
}

void Platform::sendHoverEvent(QObject* item, QPointF pos, QPointF oldp) const
{
    guarded("sendHoverEvent", [&] {
        if (!item)
            refuse_argument("item", "null");
        // `pos` stands for both the scene and the global position. The event can live on the stack
        // because sendEvent returns only after delivery.
        QHoverEvent event{ QEvent::HoverMove,
                           pos,
                           pos,
                           oldp,
                           Qt::NoModifier,
                           QPointingDevice::primaryPointingDevice() };
        QCoreApplication::sendEvent(item, &event);
    });
}

void Platform::sendHoverEvent(QObject* item, QPointF pos) const
{
    // Without a previous position the move claims to come from (0, 0).
    sendHoverEvent(item, pos, QPointF{ 0, 0 });
}

void Platform::setCursorPos(QPointF pos)
{
    guarded("setCursorPos", [&] {
        if (!is_pixel_coordinate(pos.x()) || !is_pixel_coordinate(pos.y()))
            refuse_argument("pos", fmt::format("({}, {})", pos.x(), pos.y()));
        platform::set_cursor_pos(pos.toPoint());
    });
}

void Platform::copyToClipboard(QString text)
{
    guarded("copyToClipboard", [&] {
        logging::info("copied text to clipboard: {}", text.toStdString());
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    });
}

void Platform::useDarkTheme()
{
    guarded("useDarkTheme", [] { platform::use_dark_appearance(); });
}

void Platform::useLightTheme()
{
    guarded("useLightTheme", [] { platform::use_light_appearance(); });
}

void Platform::checkAppPermissions()
{
    guarded("checkAppPermissions", [] { platform::request_microphone_access(); });
}

} // namespace zan::qml
