#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

namespace zan::qml {

// The singleton `Platform`: the operating-system services the interface
// needs beyond what Qt offers to QML. One process-wide instance, built on the
// GUI thread at the first read.
class Platform : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isMac READ isMac CONSTANT)
    Q_PROPERTY(bool hasSetCursor READ hasSetCursor CONSTANT)

  public:
    // Warns when this process cannot move the cursor.
    explicit Platform(QObject* parent = nullptr);

    bool isMac() const;
    bool hasSetCursor() const { return has_set_cursor_; }

    // The modifiers as of the last input event processed, and as the system
    // has them now.
    Q_INVOKABLE int keyboardModifiers() const;
    Q_INVOKABLE int queryKeyboardModifiers() const;
    // Shift: the modifier that turns the wheel into horizontal scrolling.
    Q_INVOKABLE int modHorizontalScrollWheel() const;
    // Delivers a hover move to `item` at once; a null item is refused.
    Q_INVOKABLE void sendHoverEvent(QObject* item, QPointF pos, QPointF oldp) const;
    Q_INVOKABLE void sendHoverEvent(QObject* item, QPointF pos) const;
    // Global display coordinates; a position that is not a finite pixel
    // position is refused and the cursor stays.
    Q_INVOKABLE void setCursorPos(QPointF pos);
    Q_INVOKABLE void copyToClipboard(QString text);
    Q_INVOKABLE void useDarkTheme();
    Q_INVOKABLE void useLightTheme();
    Q_INVOKABLE void checkAppPermissions();

  private:
    bool has_set_cursor_;
};

} // namespace zan::qml
