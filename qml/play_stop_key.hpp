#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace zan::qml {

// True when the item with the keys types a space into text being edited:
// an editable text field or area, but not the number field of a spin box.
bool types_space(QQuickItem const* focus);

// Space plays and stops whatever has the focus: the key goes to the window's
// transport before any control sees it, except where it is typed into text.
// Both the press and the release are taken, so that a combo box or a button
// with the focus neither opens nor clicks. GUI thread only.
class PlayStopKey : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

  public:
    explicit PlayStopKey(QObject* parent = nullptr);
    ~PlayStopKey() override;

    // Null once the window is destroyed.
    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

  Q_SIGNALS:
    void windowChanged(QQuickWindow* window);
    // Once per press of Space, not for its repeats.
    void activated();

  private:
    QPointer<QQuickWindow> window_;
};

} // namespace zan::qml
