#pragma once

#include <QMetaObject>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace zan::qml {

// Reports the mouse presses, releases, moves and double clicks that its
// target receives, and leaves them to the target. Declared inside an item it
// watches that item until `target` names another. GUI thread only.
class EventMonitor : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY targetChanged)

  public:
    explicit EventMonitor(QQuickItem* parent = nullptr);
    ~EventMonitor() override;

    // Null once the target is destroyed.
    QObject* target() const { return target_; }
    void setTarget(QObject* target);

    bool eventFilter(QObject* watched, QEvent* event) override;

  Q_SIGNALS:
    void targetChanged(QObject* target);
    void mousePress(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseDoubleClick(QMouseEvent* event);

  private:
    QPointer<QObject> target_;
    // Cut when this goes: the item's own destructor still announces the
    // parent's loss.
    QMetaObject::Connection parent_changed_;
};

} // namespace zan::qml
