/*
 * Listens to another object's mouse events through a Qt event filter and re-emits them as signals.
 * Construction, a late parent and an explicit write all go through setTarget, which moves the one
 * filter from the old target to the new.
 */
#include "qml/event_monitor.hpp"

#include "qml/boundary.hpp"

namespace zan::qml {

EventMonitor::EventMonitor(QQuickItem* parent)
  : QQuickItem{ parent }
{
    setTarget(parent);
    // QML makes the item first and gives it its parent afterwards.
    parent_changed_ = connect(this, &QQuickItem::parentChanged, this, [this](QQuickItem* p) {
        // A target named before the parent arrives is kept; only an empty one falls back to the
        // parent.
        if (!target_)
            setTarget(p);
    });
}

EventMonitor::~EventMonitor()
{
    disconnect(parent_changed_);
    if (target_)
        target_->removeEventFilter(this);
}

void EventMonitor::setTarget(QObject* target)
{
    guarded("setTarget", [&] {
        if (target == target_.data())
            return;
        if (target_)
            target_->removeEventFilter(this);
        target_ = target;
        if (target)
            target->installEventFilter(this);
        Q_EMIT targetChanged(target);
    });
}

bool EventMonitor::eventFilter(QObject* watched, QEvent* event)
{
    return guarded("eventFilter", false, [&] {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                // False lets the event travel on to the target. The pointer is good only during
                // delivery, so a handler must not keep it.
                Q_EMIT mousePress(static_cast<QMouseEvent*>(event));
                return false;
            case QEvent::MouseButtonRelease:
                Q_EMIT mouseRelease(static_cast<QMouseEvent*>(event));
                return false;
            case QEvent::MouseButtonDblClick:
                Q_EMIT mouseDoubleClick(static_cast<QMouseEvent*>(event));
                return false;
            case QEvent::MouseMove:
                Q_EMIT mouseMove(static_cast<QMouseEvent*>(event));
                return false;
            default:
                return QQuickItem::eventFilter(watched, event);
        }
    });
}

} // namespace zan::qml
