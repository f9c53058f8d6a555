/*
 * Filters a window's events so that a plain Space press emits activated() instead of reaching the
 * focused item. setWindow moves the filter from the old window to the new one; eventFilter then
 * asks types_space whether the focused item needs the key for itself.
 */
#include "qml/play_stop_key.hpp"

#include "qml/boundary.hpp"

#include <QEvent>
#include <QKeyEvent>

namespace zan::qml {

bool types_space(QQuickItem const* focus)
{
    if (!focus)
        return false;
    bool const text = focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit");
    if (!text || focus->property("readOnly").toBool())
        return false;
    // A spin box's field holds a number, where a space means nothing.
    for (auto const* up = focus->parentItem(); up; up = up->parentItem())
        if (up->inherits("QQuickSpinBox"))
            return false;
    return true;
}

PlayStopKey::PlayStopKey(QObject* parent)
  : QObject{ parent }
{
}

PlayStopKey::~PlayStopKey()
{
    if (window_)
        window_->removeEventFilter(this);
}

void PlayStopKey::setWindow(QQuickWindow* window)
{
    guarded("setWindow", [&] {
        if (window == window_.data())
            return;
        if (window_)
            window_->removeEventFilter(this);
        window_ = window;
        if (window)
            window->installEventFilter(this);
        Q_EMIT windowChanged(window);
    });
}

bool PlayStopKey::eventFilter(QObject* watched, QEvent* event)
{
    return guarded("eventFilter", false, [&] {
        auto const type = event->type();
        if (watched != window_.data() || (type != QEvent::KeyPress && type != QEvent::KeyRelease))
            return false;
        auto const* key = static_cast<QKeyEvent*>(event);
        // Shift+Space passes through, while the keypad flag alone does not matter. With no focused
        // item types_space returns false, so Space is still taken.
        if (key->key() != Qt::Key_Space ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
            types_space(window_->activeFocusItem()))
            return false;
        // Repeats and releases emit nothing but are consumed below all the same, or the focused
        // control would see part of a key stroke.
        if (type == QEvent::KeyPress && !key->isAutoRepeat())
            Q_EMIT activated();
        event->accept();
        return true;
    });
}

} // namespace zan::qml
