#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace zan::qml {

// Gives a window the application's look at every change of its properties:
// dialog and tool windows become fixed-size, the stays-on-top hint keeps the
// window above the others, and the title bar and its buttons are styled where
// the platform allows it. Nothing it changes is put back, except the
// stays-on-top level, which follows `flags` at each update. GUI thread only.
class WindowTitlebarRemover : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(int flags READ flags WRITE setFlags NOTIFY flagsChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(
      int buttonOffsetX READ buttonOffsetX WRITE setButtonOffsetX NOTIFY buttonOffsetXChanged)
    Q_PROPERTY(
      int buttonOffsetY READ buttonOffsetY WRITE setButtonOffsetY NOTIFY buttonOffsetYChanged)

  public:
    explicit WindowTitlebarRemover(QObject* parent = nullptr);

    // Null once the window is destroyed.
    QWindow* window() const { return window_; }
    void setWindow(QWindow* window);
    int flags() const { return flags_; }
    void setFlags(int flags);
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    int buttonOffsetX() const { return button_offset_x_; }
    void setButtonOffsetX(int x);
    int buttonOffsetY() const { return button_offset_y_; }
    void setButtonOffsetY(int y);

  Q_SIGNALS:
    void windowChanged(QWindow* window);
    void flagsChanged(int flags);
    void visibleChanged(bool visible);
    void buttonOffsetXChanged(int buttonOffsetX);
    void buttonOffsetYChanged(int buttonOffsetY);

  private Q_SLOTS:
    void update();

  private:
    QPointer<QWindow> window_;
    int flags_ = 0;
    bool visible_ = false;
    int button_offset_x_ = 5;
    int button_offset_y_ = 5;
};

} // namespace zan::qml
