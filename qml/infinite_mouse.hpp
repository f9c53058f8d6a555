#pragma once

#include <QMouseEvent>
#include <QPoint>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>

namespace zan::qml {

// A mouse area for drags without end: while pressed in `infinite` mode it
// hides the cursor and holds it at the press point (`allowSetCursor`) or
// wraps it back to the window's middle at the window's edge, and reports
// each movement as a delta; when the drag ends the cursor returns to where
// it began. Global positions throughout. GUI thread only.
class InfiniteMouse : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool pressed READ isPressed NOTIFY pressedChanged)
    Q_PROPERTY(bool preventStealing READ preventStealing WRITE setPreventStealing NOTIFY
                 preventStealingChanged)
    Q_PROPERTY(bool infinite READ infinite WRITE setInfinite NOTIFY infiniteChanged)
    Q_PROPERTY(
      bool allowSetCursor READ allowSetCursor WRITE setAllowSetCursor NOTIFY allowSetCursorChanged)

  public:
    explicit InfiniteMouse(QQuickItem* parent = nullptr);
    // Gives back the cursor of a drag still in progress.
    ~InfiniteMouse() override;

    bool isPressed() const { return pressed_; }
    bool preventStealing() const { return prevent_stealing_; }
    void setPreventStealing(bool v);
    bool infinite() const { return infinite_; }
    void setInfinite(bool v);
    bool allowSetCursor() const { return allow_set_cursor_; }
    void setAllowSetCursor(bool v);

  Q_SIGNALS:
    void pressedChanged(bool pressed);
    void preventStealingChanged(bool preventStealing);
    void infiniteChanged(bool infinite);
    void allowSetCursorChanged(bool allowSetCursor);
    // Positions in item coordinates; `dpos` is the pointer's movement since
    // the previous event, (0, 0) outside `infinite` mode.
    void pressed(QPointF pos, int modifiers);
    void moved(QPointF pos, QPointF dpos, int modifiers);
    void released(QPointF pos, int modifiers);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

  private:
    void update_available_rect();
    void update_cursor();
    void set_pressed(bool pressed);
    void reanchor();
    // Where the cursor is held: on the anchor, or the anchor's distance from
    // the cursor kept in the offset.
    void hold_cursor_at_anchor();

    bool pressed_ = false;
    bool prevent_stealing_ = false;
    bool infinite_ = true;
    bool allow_set_cursor_ = true;
    // (0, 0): none.
    QPointF restore_pos_;
    QPointF last_global_;
    QPoint anchor_;
    QPoint offset_;
    // Empty while the cursor is held at the anchor rather than wrapped.
    QRectF available_;
    // Whether the top override cursor is this item's blank one, so that
    // ending a drag never removes the application's or another item's.
    bool cursor_hidden_ = false;
};

} // namespace zan::qml
