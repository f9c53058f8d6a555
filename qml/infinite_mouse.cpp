/*
 * Turns left-button drags into press, move and release signals whose deltas can go on past the
 * screen's edge. A press sets an anchor, and each move in infinite mode reports the distance
 * travelled and then holds the cursor again, by moving it or by remembering an offset. Release and
 * a lost grab both end in set_pressed, which lets update_cursor show the cursor and put it back.
 */
#include "qml/infinite_mouse.hpp"

#include "lib/platform/cursor.hpp"
#include "qml/boundary.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>

namespace zan::qml {

namespace {

bool no_restore_position(QPointF p)
{
    return p.x() == 0.0 && p.y() == 0.0;
}

int modifier_flags(QMouseEvent const* event)
{
    return static_cast<int>(event->modifiers());
}

} // namespace

InfiniteMouse::InfiniteMouse(QQuickItem* parent)
  : QQuickItem{ parent }
{
    setAcceptedMouseButtons(Qt::LeftButton);
    // Switching the mode during a drag starts again from the last known position, so the next
    // delta does not include earlier movement.
    connect(this, &InfiniteMouse::infiniteChanged, this, [this] {
        guarded("infiniteChanged", [&] { reanchor(); });
    });
    connect(this, &InfiniteMouse::preventStealingChanged, this, [this](bool keep) {
        setKeepMouseGrab(keep);
    });
    connect(this, &InfiniteMouse::allowSetCursorChanged, this, [this] {
        guarded("allowSetCursorChanged", [&] { update_available_rect(); });
    });
    update_available_rect();
}

InfiniteMouse::~InfiniteMouse()
{
    guarded("~InfiniteMouse", [&] {
        // pressed_ is cleared directly, not through set_pressed, so that no signal leaves a
        // half-destroyed item; update_cursor then takes its restoring branch. Override cursors
        // need a living application.
        if (pressed_ && qGuiApp) {
            pressed_ = false;
            update_cursor();
        }
    });
}

void InfiniteMouse::setPreventStealing(bool v)
{
    if (v == prevent_stealing_)
        return;
    prevent_stealing_ = v;
    Q_EMIT preventStealingChanged(v);
}

void InfiniteMouse::setInfinite(bool v)
{
    if (v == infinite_)
        return;
    infinite_ = v;
    Q_EMIT infiniteChanged(v);
}

void InfiniteMouse::setAllowSetCursor(bool v)
{
    if (v == allow_set_cursor_)
        return;
    allow_set_cursor_ = v;
    Q_EMIT allowSetCursorChanged(v);
}

void InfiniteMouse::update_available_rect()
{
    if (allow_set_cursor_)
        available_ = QRectF{};
    else if (auto* w = window())
        available_ = QRectF{ w->geometry().adjusted(2, 2, -2, -2) };
    else
        available_ = QRectF{ boundingRect().toRect() };
}

void InfiniteMouse::update_cursor()
{
    if (pressed_ && infinite_) {
        // Taken once, at the start: a later wrap moves anchor_, but the cursor must still return
        // to where the drag began.
        if (no_restore_position(restore_pos_))
            restore_pos_ = anchor_;
        if (!cursor_hidden_) {
            QGuiApplication::setOverrideCursor(QCursor{ Qt::BlankCursor });
            cursor_hidden_ = true;
        }
        return;
    }
    if (!no_restore_position(restore_pos_))
        platform::set_cursor_pos(restore_pos_.toPoint());
    restore_pos_ = QPointF{};
    if (cursor_hidden_) {
        QGuiApplication::restoreOverrideCursor();
        cursor_hidden_ = false;
    }
}

void InfiniteMouse::set_pressed(bool pressed)
{
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    update_cursor();
    Q_EMIT pressedChanged(pressed);
}

// Without permission to set the cursor, the offset cancels what was already reported. With the
// anchor at x 100 and the cursor at 130 it is -30, so a next event at 135 gives 135 - 100 - 30 =
// 5.
void InfiniteMouse::hold_cursor_at_anchor()
{
    if (allow_set_cursor_)
        platform::set_cursor_pos(anchor_);
    else
        offset_ = anchor_ - platform::cursor_pos();
}

void InfiniteMouse::reanchor()
{
    anchor_ = last_global_.toPoint();
    offset_ = QPoint{};
    if (infinite_)
        hold_cursor_at_anchor();
    update_cursor();
}

void InfiniteMouse::mousePressEvent(QMouseEvent* event)
{
    guarded("mousePressEvent", [&] {
        last_global_ = event->globalPosition();
        anchor_ = last_global_.toPoint();
        offset_ = QPoint{};
        update_available_rect();
        forceActiveFocus(Qt::MouseFocusReason);
        // anchor_ must be set by now, because update_cursor, called from here, copies it as the
        // position to restore.
        set_pressed(true);
        Q_EMIT pressed(event->position(), modifier_flags(event));
        if (infinite_)
            hold_cursor_at_anchor();
    });
    event->accept();
}

void InfiniteMouse::mouseMoveEvent(QMouseEvent* event)
{
    guarded("mouseMoveEvent", [&] {
        auto const g = event->globalPosition();
        auto const dpos = infinite_ ? g - QPointF{ anchor_ } + QPointF{ offset_ } : QPointF{};
        Q_EMIT moved(event->position(), dpos, modifier_flags(event));
        last_global_ = g;
        if (!infinite_)
            return;
        auto const& r = available_;
        // The wrap comes after the move is reported, so travel up to the edge is counted and the
        // jump is not. For a rectangle at x 2 with width 796 the new anchor is x 400, and an event
        // at 404 then gives 4.
        if (!allow_set_cursor_ && r.width() > 0 && r.height() > 0 && !r.contains(g)) {
            anchor_ = QPointF{ r.x() + r.width() * 0.5, r.y() + r.height() * 0.5 }.toPoint();
            platform::set_cursor_pos(anchor_);
        }
        hold_cursor_at_anchor();
    });
    event->accept();
}

void InfiniteMouse::mouseReleaseEvent(QMouseEvent* event)
{
    guarded("mouseReleaseEvent", [&] {
        // Sent before the state changes, so handlers still see the item as pressed.
        Q_EMIT released(event->position(), modifier_flags(event));
        set_pressed(false);
    });
}

void InfiniteMouse::mouseUngrabEvent()
{
    // The grab can be lost without a release; the cursor still comes back, but no released signal
    // is sent.
    guarded("mouseUngrabEvent", [&] { set_pressed(false); });
}

} // namespace zan::qml
